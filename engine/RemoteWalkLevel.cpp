/*
 * Keeps the client's stack of folder paths in step with a nested remote walk: construction pushes
 * a level's path unless it is refused, and destruction pops it.
 */
#include "engine/RemoteWalkLevel.h"

#include <string>
#include <vector>

#include "engine/EngineAccess.h"
#include "engine/FtpClient.h"

CRemoteWalkLevel::CRemoteWalkLevel(ZIziClient& client, const XString& folder) : c(client) {
    static_assert(kDepthLimit == 256, "the transcript line names the limit");
    // The path the folder will have: the current folder is known while the
    // client keeps track of it.
    std::string path;
    // With a relative folder and no known current folder, the path stays empty, yet it still goes
    // through the check below.
    if (folder.IsAbsolutePath(EngineAccess::Server(c).pathType)) {
        path = folder.str();
    } else if (!EngineAccess::Server(c).currentFolder.IsEmpty()) {
        XString joined = EngineAccess::Server(c).currentFolder;
        joined.AppendRemotePathComponent(folder.c_str(), EngineAccess::Server(c).pathType, false);
        path = joined.str();
    }
    if (const char* refusal = Refusal(c.fRemoteWalkPath, path)) {
        c.SendToTranscript(refusal, kRTFWarning);
        c.fError = FtpCdListErr;
        return;
    }
    c.fRemoteWalkPath.push_back(path);
    fAllowed = true;
}

CRemoteWalkLevel::~CRemoteWalkLevel() {
    // A refused level pushed nothing, so popping here would drop the enclosing level's path.
    if (fAllowed) c.fRemoteWalkPath.pop_back();
}
