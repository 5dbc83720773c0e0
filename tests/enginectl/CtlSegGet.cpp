/*
 * Parses the arguments of segget and downloads one remote file while a segment coordinator is
 * installed on the session's client. Parsing touches no session: it fills a record whose two
 * options stay empty unless they were given. The download lays those options over the
 * coordinator's own values, changes into the file's folder if the path has one, fetches the file
 * by name and then takes the coordinator off. The session must already be started, because its
 * client is used straight away.
 */
#include "enginectl/CtlSegGet.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "enginectl/CtlGet.h"
#include "enginectl/CtlOptions.h"
#include "enginectl/CtlSession.h"
#include "transfer/FTPSegments.h"

namespace enginectl {
namespace {

bool ReadCount(const std::string& text, std::uint64_t* value) {
    if (text.empty() || text[0] == '-') return false;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    *value = std::strtoull(text.c_str(), &end, 10);
    // The whole text must be digits up to its end: "4x" stops at the x and is refused, though
    // *value already holds 4.
    return errno == 0 && end && *end == '\0';
}

}  // namespace

bool ParseSegGetArguments(const std::vector<std::string>& args, SSegGetArguments* out, std::string* error) {
    std::vector<std::string> plain;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg != "--segments" && arg != "--min-segment") {
            plain.push_back(arg);
            continue;
        }
        std::uint64_t value = 0;
        const bool given = i + 1 < args.size() && ReadCount(args[i + 1], &value);
        // Steps over the value so that it is not taken for a path. With no value left the index
        // passes the end, which does no harm: both branches below then return false.
        ++i;
        if (arg == "--segments") {
            if (!given || value < 1 || value > segmentparts::kMaxSegments) {
                *error = "--segments takes a number from 1 to 4";
                return false;
            }
            out->segments = static_cast<int>(value);
        } else {
            if (!given) {
                *error = "--min-segment takes a number of bytes";
                return false;
            }
            out->minSegment = value;
        }
    }
    if (plain.size() != 2) {
        *error = "segget takes REMOTE LOCALDIR";
        return false;
    }
    out->remote = plain[0];
    out->localFolder = plain[1];
    return true;
}

namespace {

void* StringParam(const std::string& text) { return const_cast<char*>(text.c_str()); }

// One file, named by its path: no listing is needed to know what it is,
// and the download asks the server for its size.
int GetFile(CEngineSession& session, const std::string& remote, const std::string& localFolder) {
    SRemoteItem item;
    if (!SplitRemotePath(remote, &item) || item.markedFolder) {
        std::cerr << "enginectl: segget: \"" << remote << "\" names no file\n";
        return kExitUsage;
    }
    if (!item.folder.empty())
        if (const int status = session.Run(cmdCwd, StringParam(item.folder))) return status;
    CFileInfoList list = DownloadList(localFolder, new FileInfoClass(item.name.c_str(), 0, 0,
                                                                     static_cast<const FTIME_T*>(nullptr), nullptr,
                                                                     nullptr, nullptr));
    return session.Run(cmdGetFiles, &list);
}

}  // namespace

int SegGet(CEngineSession& session, const SSegGetArguments& arguments) {
    auto coordinator = std::make_shared<FTPSegments>();
    FTPSegments::SOptions options = coordinator->Options();
    if (arguments.segments) options.maxSegments = *arguments.segments;
    if (arguments.minSegment) options.minSegmentSize = *arguments.minSegment;
    coordinator->SetOptions(options);
    ZIziClient& client = session.Client();
    client.SetSegmentCoordinator(coordinator);
    // The segments' own dialogue shows only at this level.
    client.SetSendToTranscript(kTraceWithSegments);
    // The status is kept, not returned at once, so the transcript level and the coordinator are
    // reset after a failed download too.
    const int status = GetFile(session, arguments.remote, arguments.localFolder);
    client.SetSendToTranscript(kTraceAll);
    client.SetSegmentCoordinator(nullptr);
    return status;
}

}  // namespace enginectl
