// Deleting remote files and removing folder trees. A folder is emptied
// through its own listing before RMD; a folder that still cannot be removed
// is listed once more where the session has a fuller listing (FTP's "LIST -la")
// so that hidden entries go too. A link,
// also one to a folder, is deleted as the link itself: the walk never
// enters it, so nothing outside the chosen tree is touched.
#include <strings.h>

#include <vector>

#include "engine/EngineAccess.h"
#include "engine/ErrorKeeper.h"
#include "engine/FtpSession.h"
#include "engine/RemoteOpsSupport.h"
#include "engine/FolderWalk.h"
#include "engine/ProtocolLocation.h"

using namespace remoteops;

namespace {

constexpr const char* kRetryNote = "Couldn't remove directory. Trying again with LIST -la command.\r";
constexpr const char* kRetryHelped = "LIST -la command did help. Will use it for every directory listing.\r";
constexpr const char* kRetryFailed = "LIST -la command didn't help. Will not use it again.\r";
// No folder part of a name equals it: the next relative name enters its folder again.
constexpr const char* kFolderUnknown = "\n";

}  // namespace

void CFtpSession::ArmFullerListing() {
    fRemoveFirstAttempt = true;
    fRemoveWithLa = false;
}

bool CFtpSession::ListFullerAfterRefusal() {
    if (!fRemoveFirstAttempt || fServer.longListing) return false;
    if (!fRemoveWithLa) SendToTranscript(kRetryNote, kRTFNotice);
    fRemoveWithLa = true;
    return true;
}

void CFtpSession::FullerListingEnded(bool retried, bool removed) {
    if (removed) {
        // "-la" stays in force for the rest of the command.
        if (retried && !fServer.longListing) SendToTranscript(kRetryHelped, kRTFNotice);
        return;
    }
    if (retried) {
        SendToTranscript(kRetryFailed, kRTFNotice);
        fRemoveWithLa = false;
    }
    fRemoveFirstAttempt = false;
}

bool CFtpSession::Dele(const char* name) {
    if (SendCmd("DELE", name) < 1) return false;
    const bool deleted = FinishControlCommand();
    RecordEvent(*this, kHistoryDelete, InCurrentFolder(*this, name));
    return deleted;
}

namespace {

// Removes the list below the current folder and returns there; a failure
// shows the reply of the step that failed.
bool RemoveFromCurrentFolder(ZIziClient& client, CFileInfoList* list) {
    client.ArmFullerListing();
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

using EStep = CFolderWalk::EStep;

// The removal as a walk: files are deleted as they are met, a folder is
// emptied through its own listing and removed once left again.
class CRemoval final : public CFolderWalk::CVisitor {
public:
    CRemoval(ZIziClient& client, const char* base, bool top) : c(client), fBase(base ? base : ""), fTop(top) {}
    void SetWalk(const CFolderWalk* walk) { fWalk = walk; }

    CLocation::SListing Listing() const override {
        CLocation::SListing how;
        how.argument = c.RemovalListingArgument();
        return how;
    }

    EStep File(FileInfoClass& entry, int depth) override { return RemoveFile(entry, Top(depth)); }

    EStep Folder(FileInfoClass& entry, int depth) override;

    // A folder of the selection is entered by its whole path below the base.
    XString EnterName(const FileInfoClass& entry, int depth) override { return Level(depth).path; }

    // A folder that cannot be entered ends the removal.
    EStep Refused(FileInfoClass&, int) override { return EStep::kStop; }

    bool Listed(CFileInfoList& list, const XString&, int depth) override;

    EStep Left(FileInfoClass& entry, int depth, bool walked, bool whole) override;

private:
    struct SFolder {
        XString path;  // as entered
        XString leaf;  // as removed from its parent
        XString back;  // where it is removed from
        bool retried = false;
    };

    bool Top(int depth) const { return fTop && depth == 0; }
    SFolder& Level(int depth) {
        if (fLevels.size() <= static_cast<std::size_t>(depth)) fLevels.resize(static_cast<std::size_t>(depth) + 1);
        return fLevels[static_cast<std::size_t>(depth)];
    }
    EStep RemoveFile(FileInfoClass& entry, bool top);
    bool AfterFailedRmd(bool retried);
    void KeepReply() {
        EngineAccess::Op(c).removeReply = c.fReply;
        EngineAccess::Op(c).removeReplyKept = true;
    }

    ZIziClient& c;
    const CFolderWalk* fWalk = nullptr;
    XString fBase;
    bool fTop;
    // The folder part entered last by ChangeDirForRelativeFile.
    XString fRelative;
    // By depth: the folder being emptied at that level.
    std::vector<SFolder> fLevels;
    // The folder whose listing comes next.
    int fListing = 0;
};

EStep CRemoval::RemoveFile(FileInfoClass& entry, bool top) {
    XString name = entry.name;
    if (top) {
        SendCurrentName(c, entry);
        if (!c.ChangeDirForRelativeFile(&entry, fRelative, fBase.c_str(), true)) return EStep::kStop;
        name = LastComponent(c, name);
    }
    if (c.Dele(name.c_str())) return EStep::kDone;
    KeepReply();
    if (c.fError != FtpReplyErr) return EStep::kStop;
    if (AnswerRefusal(c) == kAnswerCancel) return EStep::kStop;
    c.fError = FtpNoErr;
    return EStep::kSkipped;
}

EStep CRemoval::Folder(FileInfoClass& entry, int depth) {
    const bool top = Top(depth);
    // A link, also one to a folder, goes as the link itself.
    if (entry.attributes & kFileAttrLink) return RemoveFile(entry, top);
    SFolder& level = Level(depth);
    level.retried = false;
    level.path = entry.name;
    level.back = fWalk->Folder();
    if (top) {
        level.path = fBase;
        level.path.AppendRemotePathComponent(entry.name.c_str(), EngineAccess::Server(c).pathType, false);
        level.back = ParentFolder(c, level.path);
        // The folder walk leaves the server in the folder it came from, not in the last relative folder.
        fRelative = kFolderUnknown;
    }
    level.leaf = LastComponent(c, level.path);
    if (c.Features().removesFolderTrees) {
        if (!c.Cwd(level.back.c_str())) return EStep::kStop;
        if (top) SendCurrentName(c, entry);
        if (c.Rmd(level.leaf.c_str())) return EStep::kDone;
        return AfterFailedRmd(false) ? EStep::kSkipped : EStep::kStop;
    }
    fListing = depth;
    return EStep::kEnter;
}

bool CRemoval::Listed(CFileInfoList& list, const XString&, int) {
    const XString listed = EngineAccess::Cmd(c).resultText;
    // The listing must be of the folder to be emptied, never of another one.
    if (strcasecmp(LastComponent(c, listed).c_str(), Level(fListing).leaf.c_str()) != 0) {
        c.SendToTranscript("The folder listed is not the folder to remove.\r", kRTFWarning);
        c.fError = FtpCdListErr;
        return false;
    }
    if (!ListedNamesUsable(c, list)) return false;
    c.ClearCachedListing(listed.c_str());
    return true;
}

EStep CRemoval::Left(FileInfoClass& entry, int depth, bool walked, bool) {
    if (!walked || c.UserStop()) return EStep::kStop;
    SFolder& level = Level(depth);
    const bool top = Top(depth);
    // A selected name with a folder part is removed from that folder.
    if (top && level.back != fWalk->Folder() && !c.Cwd(level.back.c_str())) return EStep::kStop;
    if (top) SendCurrentName(c, entry);
    if (c.Rmd(level.leaf.c_str())) {
        c.FullerListingEnded(level.retried, true);
        return EStep::kDone;
    }
    if (level.retried || c.fError != FtpReplyErr || !c.ListFullerAfterRefusal())
        return AfterFailedRmd(level.retried) ? EStep::kSkipped : EStep::kStop;
    // Once more with what the plain listing left out.
    KeepReply();
    c.fError = FtpNoErr;
    level.retried = true;
    fListing = depth;
    return EStep::kAgain;
}

bool CRemoval::AfterFailedRmd(bool retried) {
    c.FullerListingEnded(retried, false);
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
    if (!list) {
        fError = FtpInitErr;
        return false;
    }
    CRemoval removal(*this, base, top);
    CProtocolLocation here(*this);
    CFolderWalk walk(here, removal);
    removal.SetWalk(&walk);
    // An item the user chose to go on past stays a success of the command, as the question
    // promised; the walk's account still counts it as skipped.
    return walk.Walk(*list);
}
