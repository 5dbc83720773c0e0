// Deleting remote files and removing folder trees. A folder is emptied
// through its own listing before RMD; a folder that still cannot be removed
// is listed once more with "LIST -la" so that hidden entries go too. A link,
// also one to a folder, is deleted as the link itself: the walk never
// enters it, so nothing outside the chosen tree is touched.
#include <strings.h>

#include "engine/EngineAccess.h"
#include "engine/ErrorKeeper.h"
#include "engine/RemoteOpsSupport.h"
#include "engine/RemoteWalkLevel.h"

using namespace remoteops;

namespace {

constexpr const char* kRetryNote = "Couldn't remove directory. Trying again with LIST -la command.\r";
constexpr const char* kRetryHelped = "LIST -la command did help. Will use it for every directory listing.\r";
constexpr const char* kRetryFailed = "LIST -la command didn't help. Will not use it again.\r";
// No folder part of a name equals it: the next relative name enters its folder again.
constexpr const char* kFolderUnknown = "\n";

}  // namespace

bool ZIziClient::Dele(const char* name) {
    if (SendCmd("DELE", name) < 1) return false;
    const bool deleted = FinishControlCommand();
    RecordEvent(*this, kHistoryDelete, InCurrentFolder(*this, name));
    return deleted;
}

namespace {

// Removes the list below the current folder and returns there; a failure
// shows the reply of the step that failed.
bool RemoveFromCurrentFolder(ZIziClient& client, CFileInfoList* list) {
    EngineAccess::Op(client).removeFirstAttempt = true;
    EngineAccess::Op(client).removeWithLa = false;
    EngineAccess::Op(client).removeReplyKept = false;
    XString base;
    bool removed = client.Pwd(&base) && client.RemoveFullDirectory(list, base.c_str(), true);
    const CReply failing = client.fReply;
    bool back = false;
    {
        // The way back must not clear the failure's error (a protocol's folder change starts
        // without one); after a removal that went well, the way back's own error stands.
        CErrorKeeper keepFailure(client);
        back = !base.IsEmpty() && client.Cwd(base.c_str());
        if (removed || keepFailure.Kept() == FtpNoErr) keepFailure.Drop();
    }
    if (removed && back) return true;
    if (EngineAccess::Op(client).removeReplyKept)
        client.fReply = EngineAccess::Op(client).removeReply;
    else if (!removed)
        client.fReply = failing;
    return false;
}

}  // namespace

bool ZIziClient::RemoveFiles() {
    const bool removed = RemoveFromCurrentFolder(*this, fCmd.paramList.get());
    FreeParams();
    return removed;
}

bool ZIziClient::RemoveFullDirectory(const char* name) {
    CFileInfoList list;
    list.Add(new FileInfoClass(name, 0, kFileAttrFolder, static_cast<const FTIME_T*>(nullptr),
                               nullptr, nullptr, nullptr));
    return RemoveFromCurrentFolder(*this, &list);
}

bool ZIziClient::ChangeDirForRelativeFile(FileInfoClass* entry, XString& current, const char* base,
                                          bool clearCache) {
    XString name = entry->name;
    const XString parent = name.SuperPathComponent();
    if (parent == current) return true;
    XString folder = base;
    if (parent != entry->name) {
        folder.AppendRemotePathComponent(parent.c_str(), kSrvTypeGuess, false);
        current = parent;
    } else {
        current = "";
    }
    if (!Cwd(folder.c_str())) return false;
    if (clearCache) ClearCachedListing(folder.c_str());
    return true;
}

namespace {

class CRemoval {
public:
    CRemoval(ZIziClient& client, const char* base) : c(client), fBase(base ? base : "") {}

    bool Walk(CFileInfoList* list, bool top);

private:
    bool RemoveFile(FileInfoClass& entry, bool top);
    bool RemoveFolder(FileInfoClass& entry, bool top);
    bool EmptyFolder(const XString& path, const XString& leaf, const XString& back);
    bool AfterFailedRmd(bool retried);
    void KeepReply() {
        EngineAccess::Op(c).removeReply = c.fReply;
        EngineAccess::Op(c).removeReplyKept = true;
    }

    ZIziClient& c;
    XString fBase;
    // The folder part entered last by ChangeDirForRelativeFile.
    XString fRelative;
};

bool CRemoval::Walk(CFileInfoList* list, bool top) {
    if (!list) {
        c.fError = FtpInitErr;
        return false;
    }
    FileInfoClass* entry = nullptr;
    for (int i = 0; list->AreMoreFiles(i);) {
        if (!list->Get(entry, i)) break;
        if (c.UserStop()) return true;
        const bool isFolder = IsEnterableFolder(*entry);
        if (isFolder && IsDotName(entry->name)) continue;
        if (!(isFolder ? RemoveFolder(*entry, top) : RemoveFile(*entry, top))) return false;
    }
    return true;
}

bool CRemoval::RemoveFile(FileInfoClass& entry, bool top) {
    XString name = entry.name;
    if (top) {
        SendCurrentName(c, entry);
        if (!c.ChangeDirForRelativeFile(&entry, fRelative, fBase.c_str(), true)) return false;
        name = LastComponent(c, name);
    }
    if (c.Dele(name.c_str())) return true;
    KeepReply();
    if (c.fError != FtpReplyErr) return false;
    if (AnswerRefusal(c) == kAnswerCancel) return false;
    c.fError = FtpNoErr;
    return true;
}

bool CRemoval::RemoveFolder(FileInfoClass& entry, bool top) {
    XString remembered;
    if (!c.Pwd(&remembered)) return false;
    XString path = entry.name;
    XString back = remembered;
    if (top) {
        path = fBase;
        path.AppendRemotePathComponent(entry.name.c_str(), EngineAccess::Server(c).pathType, false);
        back = ParentFolder(c, path);
    }
    const XString leaf = LastComponent(c, path);
    // The folder walk leaves the server in `back`, not in the last relative folder.
    if (top) fRelative = kFolderUnknown;
    if (c.Features().removesFolderTrees) {
        if (!c.Cwd(back.c_str())) return false;
        if (top) SendCurrentName(c, entry);
        return c.Rmd(leaf.c_str()) || AfterFailedRmd(false);
    }
    for (bool retried = false;; retried = true) {
        if (!EmptyFolder(path, leaf, back)) return false;
        if (c.UserStop()) return true;
        if (top) SendCurrentName(c, entry);
        if (c.Rmd(leaf.c_str())) {
            if (retried && !EngineAccess::Server(c).longListing) c.SendToTranscript(kRetryHelped, kRTFNotice);
            return true;
        }
        const bool mayRetry = !retried && EngineAccess::Op(c).removeFirstAttempt && !EngineAccess::Server(c).longListing &&
                              c.fError == FtpReplyErr;
        if (!mayRetry) return AfterFailedRmd(retried);
        KeepReply();
        c.fError = FtpNoErr;
        if (!EngineAccess::Op(c).removeWithLa) c.SendToTranscript(kRetryNote, kRTFNotice);
        EngineAccess::Op(c).removeWithLa = true;
    }
}

// Steps into the folder, removes what its listing shows and comes back.
bool CRemoval::EmptyFolder(const XString& path, const XString& leaf, const XString& back) {
    const CRemoteWalkLevel level(c, path);
    if (!level.Allowed()) return false;
    if (!c.Cwd(path.c_str())) return false;
    CFileInfoList sub;
    if (!c.DoList(&sub, kSwitchOn, kSwitchOn, kSwitchOff, EngineAccess::Op(c).removeWithLa ? "-la" : nullptr, false))
        return false;
    const XString listed = EngineAccess::Cmd(c).resultText;
    // The listing must be of the folder to be emptied, never of another one.
    if (strcasecmp(LastComponent(c, listed).c_str(), leaf.c_str()) != 0) {
        c.SendToTranscript("The folder listed is not the folder to remove.\r", kRTFWarning);
        c.fError = FtpCdListErr;
        return false;
    }
    if (!ListedNamesUsable(c, sub)) return false;
    c.ClearCachedListing(listed.c_str());
    if (!c.RemoveFullDirectory(&sub, fBase.c_str(), false)) return false;
    return c.Cwd(back.c_str());
}

bool CRemoval::AfterFailedRmd(bool retried) {
    if (retried) {
        c.SendToTranscript(kRetryFailed, kRTFNotice);
        EngineAccess::Op(c).removeWithLa = false;
    }
    EngineAccess::Op(c).removeFirstAttempt = false;
    if (c.fError != FtpReplyErr) {
        KeepReply();
        return false;
    }
    if (!retried) KeepReply();
    if (EngineAccess::Cmd(c).answers[FtpReplyErr] == kAnswerCancel || AnswerRefusal(c) == kAnswerCancel) return false;
    c.fError = FtpNoErr;
    return true;
}

}  // namespace

bool ZIziClient::RemoveFullDirectory(CFileInfoList* list, const char* base, bool top) {
    return CRemoval(*this, base).Walk(list, top);
}
