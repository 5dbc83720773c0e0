/*
 * Carries the steps that the remote file operations have in common, working on the state of the
 * client passed in: its last reply, error, current folder and trace level. A command leaves its
 * reply in the client, and the history record and the refusal question read it from there, so both
 * must run before another command is sent. Listed names are checked as a whole list before a walk
 * uses them. A progress note lowers the trace level for its lifetime and puts it back.
 */
#include "engine/RemoteOpsSupport.h"

#include <cstdio>
#include <cstring>

#include "core/Dir.h"
#include "core/MacFS.h"
#include "engine/EngineAccess.h"
#include "engine/LoginSupport.h"
#include "engine/Questions.h"

namespace remoteops {

namespace {

// A line break would end the command line in the middle of the name, and a "/" would make it a
// path. A backslash passes.
bool UsableListedName(const XString& name) {
    if (name.IsEmpty() || IsDotName(name)) return false;
    return std::strpbrk(name.c_str(), "/\r\n") == nullptr;
}

}  // namespace

bool Command(ZIziClient& client, const char* command, const char* argument) {
    if (client.SendCmd(command, argument) < 1) return false;
    return client.FinishControlCommand();
}

XString InCurrentFolder(const ZIziClient& client, const char* name) {
    XString path = EngineAccess::Server(client).currentFolder;
    path.AppendRemotePathComponent(name, EngineAccess::Server(client).pathType, true);
    return path;
}

void RecordEvent(ZIziClient& client, EHistoryCode code, const XString& item) {
    addHistoryEvent(EngineAccess::Conn(client).address.c_str(), EngineAccess::Conn(client).userName.c_str(), item.c_str(), code,
                    client.fReply.Code(), client.fReply.Message(), nullptr, nullptr);
}

void SendCurrentName(ZIziClient& client, const FileInfoClass& entry) {
    CString display = entry.displayName;
    std::string text = display.ToUTF8();
    // Without a display name, the server's name is converted into the local copy; the entry itself
    // stays unchanged.
    if (text.empty()) {
        CMacFS::RemoteFileNameToMac(entry.name.c_str(), display, EngineAccess::Conn(client).remoteConverter.get(), false);
        text = display.ToUTF8();
    }
    // The name only labels the progress; a message that cannot be delivered changes nothing.
    (void)client.ForwardName(kMsgItemName, text.c_str());
}

int AnswerRefusal(ZIziClient& client) {
    const int code = client.fReply.Code();
    // Codes remembered by an earlier "Yes to all" are looked up first, so a walk over many items
    // asks once per code.
    if (client.ErrorCodeInTable(code)) return kAnswerYes;
    const plat::UString reply = question::TextRequest(client.fReply.Message());
    const int answer = question::Ask(client, FtpReplyErr, kRefusalAnswerMask, &reply);
    if (answer == kAnswerYesToAll) client.AddErrorCode(code);
    return answer;
}

bool IsEnterableFolder(const FileInfoClass& entry) {
    return (entry.attributes & kFileAttrFolder) && !(entry.attributes & kFileAttrLink);
}

bool IsDotName(const XString& name) { return name == "." || name == ".."; }

bool ListedNamesUsable(ZIziClient& client, CFileInfoList& list) {
    FileInfoClass* entry = nullptr;
    // Get moves `i` on, so the loop has no step of its own. An empty list passes.
    for (int i = 0; list.AreMoreFiles(i);) {
        if (!list.Get(entry, i)) break;
        // The listing's own ".." entry is skipped by every walk.
        if (entry->name == ".." && (entry->attributes & kFileAttrFolder)) continue;
        if (UsableListedName(entry->name)) continue;
        std::string shown = entry->name.c_str();
        // Keeps the warning on one line: "a\rb" is shown as "a b".
        for (char& c : shown)
            if (c == '\r' || c == '\n') c = ' ';
        const std::string line = "A listed name cannot be used as a file name: \"" + shown + "\"\r";
        client.SendToTranscript(line.c_str(), kRTFWarning);
        client.fError = FtpListErr;
        return false;
    }
    return true;
}

XString LastComponent(const ZIziClient& client, const XString& path) {
    bool vms = EngineAccess::Server(client).pathType == kSrvTypeVMS;
    return CDir::SubDirName(path.c_str(), &vms);
}

XString ParentFolder(const ZIziClient& client, const XString& path) {
    bool vms = EngineAccess::Server(client).pathType == kSrvTypeVMS;
    XString parent = CDir::SuperDirName(path.c_str(), &vms);
    // A parent of one character, such as "/", is the root itself and keeps its slash.
    if (parent.Length() > 1) parent.RemoveFinishedSlash(EngineAccess::Server(client).pathType);
    return parent;
}

CProgressNote::CProgressNote(ZIziClient& client, const char* text, bool alwaysWrite)
    : fClient(client), fSaved(EngineAccess::Conn(client).traceLevel), fAlways(alwaysWrite) {
    if (fSaved == kTraceWithSegments) {
        if (fAlways) {
            fClient.SendToTranscript(text, kRTFNotice);
            fClient.SendToTranscript("\r", kRTFNotice);
        }
        return;
    }
    // The text must go out before the level drops, or it would be silenced too.
    fClient.SendToTranscript(text, kRTFNotice);
    fClient.SetSendToTranscript(kTraceNone);
}

// Covers an early return without End: the level comes back, but no outcome is written.
CProgressNote::~CProgressNote() {
    if (!fEnded) fClient.SetSendToTranscript(fSaved);
}

void CProgressNote::End(bool success) {
    fEnded = true;
    fClient.SetSendToTranscript(fSaved);
    if (fSaved == kTraceWithSegments && !fAlways) return;
    // UserStop looks at the client's current error, so End has to run before that error is
    // cleared.
    const char* outcome = success ? "completed\r" : fClient.UserStop() ? "aborted\r" : "failed\r";
    fClient.SendToTranscript(outcome, kRTFNotice);
}

void CProgressNote::EndFailedBeforeStart() {
    fEnded = true;
    fClient.SetSendToTranscript(fSaved);
    if (fSaved != kTraceWithSegments) fClient.SendToTranscript("failed\r", kRTFNotice);
}

std::string CountText(bool failed, unsigned long long bytes, unsigned files, unsigned folders,
                      char flag) {
    // Three numbers of up to 20 digits, the "!", the spaces and the flag need at most 65
    // characters. A failed count of 1500 bytes, 3 files and 2 folders with flag 'x' gives "!1500 3
    // 2 x".
    char text[96];
    std::snprintf(text, sizeof text, "%s%llu %u %u %c", failed ? "!" : "", bytes, files, folders,
                  flag);
    return text;
}

}  // namespace remoteops
