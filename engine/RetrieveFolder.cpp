// The walk over a download list (RetriveFilesFromList), on the one folder
// walker: folders are entered, listed and made locally, files go to
// RetriveFile, and each failure is asked about or ends the walk.
#include <deque>
#include <string>

#include "core/LocalName.h"
#include "core/OtherClasses.h"
#include "engine/EngineAccess.h"
#include "engine/Questions.h"
#include "engine/ErrorKeeper.h"
#include "engine/FtpClient.h"
#include "engine/FolderWalk.h"
#include "engine/ProtocolLocation.h"

namespace {

constexpr std::uint32_t kAttrLinkToFolder = 0x2000;
constexpr int kNotFoundCode = 550;
constexpr const char* kDSStoreName = ".DS_Store";

// The local name of an entry: its display name, else its converted remote name.
plat::UString LocalNameOf(ZIziClient& client, const FileInfoClass& entry) {
    if (const plat::UString* shown = entry.displayName.Get()) return *shown;
    const CString converted = client.ConvertFileName(entry.name.c_str());
    return converted.Get() ? *converted.Get() : plat::UString();
}

std::string LocalPathOf(const plat::FSRef& folder, const plat::UString& name) {
    std::string component;
    // A name the guard refuses has no record: nothing could have been made under it.
    if (!SafeLocalComponent(name.ToUTF8(), &component)) return std::string();
    return folder.path + "/" + component;
}

using WalkStep = CFolderWalk::EStep;

// The download as a walk: each folder is made locally once it is listed, each
// file goes to RetriveFile, and each failure is asked about or ends the walk.
class CListWalk final : public CFolderWalk::CVisitor {
public:
    CListWalk(ZIziClient& client, CFileInfoList& top, const plat::FSRef* folder, int first,
              const plat::UString* localName)
        : c(client), fTopList(&top), fTopFolder(folder), fFirst(first), fLocalName(localName) {}
    void SetWalk(const CFolderWalk* walk) { fWalk = walk; }

    CLocation::SListing Listing() const override {
        CLocation::SListing how;
        how.hidden = kSwitchFromPrefs;
        how.resolve = c.Prefs().followLinks ? kSwitchOn : kSwitchOff;
        how.cached = c.Prefs().preCalcSize || c.fQueueClient;
        return how;
    }
    bool MeetsStopItself() const override { return true; }
    bool TakesKnownFolder() const override { return true; }

    WalkStep File(FileInfoClass& entry, int depth) override;
    WalkStep Folder(FileInfoClass& entry, int depth) override;
    WalkStep Refused(FileInfoClass& entry, int depth) override;
    bool Listed(CFileInfoList& list, const XString& folder, int depth) override;
    void Leaving(FileInfoClass& entry, int depth, bool walked) override;
    WalkStep Left(FileInfoClass& entry, int depth, bool walked, bool whole) override;

private:
    enum class EStep { kNext, kStop, kRetry };

    // A folder being walked, by depth.
    struct SLevel {
        FileInfoClass* entry = nullptr;       // its entry in its parent's listing
        XString parent;                       // the remote folder it is in
        const plat::FSRef* folder = nullptr;  // the local folder it is made in
        plat::FSRef made;                     // the local folder made for it (when entered)
        int madeResult = ZIziClient::kFolderReady;
        bool listed = false;
        bool more = true;
        double start = 0;
        CReply reply;
        CFileInfoList* entries = nullptr;  // its listing, as the walk goes over it
        int cursor = 0;                    // where the walk's entry was last found in it
    };

    bool AtTop(int depth) const { return depth == 0 && fFirst == 1; }
    SLevel& Level(int depth) {
        if (fLevels.size() <= static_cast<std::size_t>(depth)) fLevels.resize(static_cast<std::size_t>(depth) + 1);
        return fLevels[static_cast<std::size_t>(depth)];
    }
    // The local folder the items at `depth` go into.
    const plat::FSRef* FolderAt(int depth) { return depth == 0 ? fTopFolder : &Level(depth - 1).made; }
    bool More(int depth) const { return AtTop(depth) ? fWalk->MoreFollow() : true; }
    WalkStep AsFile(FileInfoClass& entry, int depth);
    WalkStep EnterFailed(FileInfoClass& entry, bool more);
    EStep FileStep(FileInfoClass& entry, int depth, bool more);
    EStep AfterFailure(FileInfoClass& entry, bool more, const plat::UString& localName);
    XString NextFile(const FileInfoClass& entry, int depth);
    void History(const FileInfoClass& entry, double start, const XString& folder);
    static WalkStep Walked(EStep step) { return step == EStep::kStop ? WalkStep::kStop : WalkStep::kDone; }

    ZIziClient& c;
    const CFolderWalk* fWalk = nullptr;
    CFileInfoList* fTopList;
    int fTopCursor = 0;
    const plat::FSRef* fTopFolder;
    int fFirst;
    const plat::UString* fLocalName;
    std::deque<SLevel> fLevels;  // a deque: a level stays where it is while deeper ones are added
    XString fRelative;  // the folder part of the relative name entered last (at the top)
};

CFolderWalk::EStep CListWalk::File(FileInfoClass& entry, int depth) {
    const bool isLink = (entry.attributes & kFileAttrLink) != 0;
    if (isLink && !AtTop(depth)) {
        if (!c.Prefs().followLinks) return WalkStep::kPassed;
        // A link below the top could lead anywhere, also back up the tree.
        if (entry.attributes & kFileAttrFolder) return WalkStep::kPassed;
    }
    return AsFile(entry, depth);
}

CFolderWalk::EStep CListWalk::AsFile(FileInfoClass& entry, int depth) {
    const bool more = More(depth);
    EStep step;
    while ((step = FileStep(entry, depth, more)) == EStep::kRetry) {}
    return Walked(step);
}

CFolderWalk::EStep CListWalk::Folder(FileInfoClass& entry, int depth) {
    const bool isLink = (entry.attributes & kFileAttrLink) != 0;
    // A link below the top could lead anywhere, also back up the tree.
    if (isLink && !AtTop(depth)) return WalkStep::kPassed;
    const plat::FSRef* folder = FolderAt(depth);
    const plat::UString localName = LocalNameOf(c, entry);
    int state = 0;
    const std::string localPath = folder ? LocalPathOf(*folder, localName) : std::string();
    if (!localPath.empty() && c.IsFileNameInTMFile(localPath.c_str(), "", &state) &&
        (state == ResumeTableService::kDone || state == ResumeTableService::kRefused)) {
        // Done before: its bytes count as moved, so the progress reaches the whole.
        c.CorrectSize(c.GetSizeOfTMFolder(localPath.c_str()));
        return WalkStep::kDone;
    }
    SLevel& level = Level(depth);
    level.entry = &entry;
    level.parent = fWalk->Folder();
    level.folder = folder;
    level.made = plat::FSRef{};
    level.madeResult = ZIziClient::kFolderReady;
    level.listed = false;
    level.more = More(depth);
    level.start = PreciseTime();
    return WalkStep::kEnter;
}

CFolderWalk::EStep CListWalk::Refused(FileInfoClass& entry, int depth) {
    const bool isLink = (entry.attributes & kFileAttrLink) != 0;
    if (isLink && c.fError != FtpRecvErr && c.fError != FtpClosedErr) {
        // A link that is no folder is fetched as a file.
        c.fError = FtpNoErr;
        return AsFile(entry, depth);
    }
    return EnterFailed(entry, Level(depth).more);
}

// A folder the walk could not enter or list.
CFolderWalk::EStep CListWalk::EnterFailed(FileInfoClass& entry, bool more) {
    if (c.fError == FtpSendErr || c.fError == FtpRecvErr || c.fError == FtpClosedErr) return WalkStep::kStop;
    // A folder the walk cannot enter is not downloaded: the command fails with it.
    if (EngineAccess::Op(c).itemFailure == FtpNoErr) {
        EngineAccess::Op(c).itemFailure = FtpCdListErr;
        EngineAccess::Op(c).itemFailureReply = c.fReply;
    }
    if (EngineAccess::Cmd(c).answers[FtpCdListErr] == kAnswerYesToAll) {
        c.fError = FtpNoErr;
        return WalkStep::kFailed;
    }
    const plat::UString shown = LocalNameOf(c, entry);
    if (question::Ask(c, FtpCdListErr, more ? question::kMaskOkCancelYesToAll : question::kMaskOk, &shown) == kAnswerCancel)
        return WalkStep::kStop;
    c.fError = FtpNoErr;
    return WalkStep::kFailed;
}

bool CListWalk::Listed(CFileInfoList& list, const XString&, int inside) {
    SLevel& level = Level(inside - 1);
    level.listed = true;
    level.entries = &list;
    level.cursor = 0;
    const plat::UString localName = LocalNameOf(c, *level.entry);
    level.madeResult = level.folder ? c.MakeLocalFolder(&localName, level.folder, level.more, &level.made)
                                    : ZIziClient::kFolderSkip;
    if (level.madeResult == ZIziClient::kFolderSkip) EngineAccess::Op(c).downloadIncomplete = true;
    // A folder left out or failed locally is not walked.
    return level.madeResult == ZIziClient::kFolderReady;
}

void CListWalk::Leaving(FileInfoClass& entry, int depth, bool) {
    SLevel& level = Level(depth);
    if (level.listed && level.madeResult == ZIziClient::kFolderReady) {
        History(entry, level.start, level.parent);
        c.PreserveDateIfNeeded(level.made, &entry.modTime);
    }
    // The way back must not replace the reply that ended the walk inside.
    level.reply = c.fReply;
}

CFolderWalk::EStep CListWalk::Left(FileInfoClass& entry, int depth, bool walked, bool) {
    SLevel& level = Level(depth);
    if (!level.listed) return EnterFailed(entry, level.more);
    if (level.madeResult == ZIziClient::kFolderSkip) return walked || c.fError == FtpNoErr ? WalkStep::kSkipped : WalkStep::kStop;
    if (!walked || level.madeResult == ZIziClient::kFolderStop) {
        c.fReply = level.reply;
        return WalkStep::kStop;
    }
    return WalkStep::kDone;
}

void CListWalk::History(const FileInfoClass& entry, double start, const XString& folder) {
    // At the root the folder already ends in its separator: "/name", never "//name".
    XString item = folder;
    item.AppendRemotePathComponent(entry.name.c_str(), EngineAccess::Server(c).pathType, true);
    const plat::Date begin{start};
    const plat::Date end{PreciseTime()};
    const XString host = EngineAccess::Conn(c).address;
    addHistoryEvent(host.c_str(), EngineAccess::Conn(c).userName.c_str(), item.c_str(), kHistoryDownload, c.fReply.Code(),
                    c.fReply.Message(), &begin, &end);
}

CListWalk::EStep CListWalk::FileStep(FileInfoClass& entry, int depth, bool more) {
    if (c.Prefs().dsStore && entry.name == kDSStoreName) return EStep::kNext;
    const plat::FSRef* folder = FolderAt(depth);
    // The name to save under is the caller's for the top list only.
    const plat::UString* givenName = depth == 0 ? fLocalName : nullptr;
    const XString here = fWalk->Folder();
    // Without a destination folder the entry names its own local file (an editor file).
    plat::FSRef own;
    const plat::FSRef* destination = folder;
    const bool editorFile = !folder;
    if (editorFile) {
        if (!entry.spec) {
            c.fError = FtpFileCreateErr;
            return EStep::kStop;
        }
        own.path = entry.spec->path;
        destination = &own;
    }
    const plat::UString localName = givenName ? *givenName : LocalNameOf(c, entry);
    int state = 0;
    const std::string localPath = editorFile ? own.path : LocalPathOf(*folder, localName);
    if (!localPath.empty() && c.IsFileNameInTMFile(localPath.c_str(), "", &state) &&
        (state == ResumeTableService::kDone || state == ResumeTableService::kRefused)) {
        c.CorrectSize(entry.size);
        return EStep::kNext;
    }
    XString remoteName = entry.name;
    if (AtTop(depth) && remoteName.Find('/') > 0) {
        // A name relative to the current folder: enter its folder, fetch the last part.
        if (const plat::UString* shown = entry.displayName.Get()) c.ForwardName(kMsgItemName, *shown);
        if (!c.ChangeDirForRelativeFile(&entry, fRelative, here.c_str(), false)) return EStep::kStop;
        remoteName = XString(entry.name).LastPathComponent();
    }
    const double start = PreciseTime();
    // A link's listed mode is the link's own (rwxrwxrwx), not its target's: the file keeps the default mode.
    const bool isLink = (entry.attributes & kFileAttrLink) != 0;
    EngineAccess::Op(c).fetchNext = editorFile ? XString() : NextFile(entry, depth);
    const bool got = c.RetriveFile(remoteName.c_str(), editorFile ? nullptr : &localName, destination,
                                   isLink ? nullptr : entry.permissions.c_str(), entry.size, more,
                                   &entry.modTime, here.c_str());
    EngineAccess::Op(c).fetchNext = "";
    History(entry, start, here);
    if (got) {
        if (EngineAccess::Op(c).recordedForTM) c.FileTransferedTM(ResumeTableService::kDone, entry.size);
        if (editorFile) {
            question::Ask(c, FtpBBEReady, question::kMaskOk, &entry);
            c.fError = FtpNoErr;
        }
        if (c.UserStopRequest()) {
            c.fError = FtpAbortErr;
            return EStep::kStop;
        }
        return EStep::kNext;
    }
    return AfterFailure(entry, more, localName);
}

// The plain file the walk fetches right after `entry` in the same folder, by its remote name;
// empty when a folder, a link or a name of another folder comes next, or nothing.
XString CListWalk::NextFile(const FileInfoClass& entry, int depth) {
    CFileInfoList* list = depth == 0 ? fTopList : Level(depth - 1).entries;
    int& cursor = depth == 0 ? fTopCursor : Level(depth - 1).cursor;
    // A relative name left its own folder: the next entry is not in the one the server is in.
    if (!list || (AtTop(depth) && std::string(entry.name.c_str()).find('/') != std::string::npos)) return XString();
    // From where the last entry was found: the walk goes forward, so the search stays short.
    int index = cursor;
    while (list->At(index) && list->At(index) != &entry) ++index;
    if (!list->At(index)) {
        for (index = 0; list->At(index) && list->At(index) != &entry; ++index) {}
        if (!list->At(index)) return XString();
    }
    cursor = index;
    for (++index; const FileInfoClass* item = list->At(index); ++index) {
        const std::string name = item->name.c_str();
        if (name.empty() || name == "." || name == "..") continue;
        if (item->attributes & (kFileAttrFolder | kFileAttrLink | kAttrLinkToFolder)) return XString();
        if (c.Prefs().dsStore && name == kDSStoreName) return XString();
        // A relative name is fetched from its own folder.
        if (AtTop(depth) && name.find('/') != std::string::npos) return XString();
        return item->name;
    }
    return XString();
}

CListWalk::EStep CListWalk::AfterFailure(FileInfoClass& entry, bool more, const plat::UString& localName) {
    const ZOvaError error = c.fError;
    if (EngineAccess::Conn(c).disconnectRequest.Get() || error == FtpFileIncompl || error == FtpAbortErr) return EStep::kStop;
    if (error == FtpFileExistErr) return EStep::kStop;
    int answer = kAnswerYes;
    if (error == FtpReplyErr) {
        const int code = c.fReply.Code();
        if (code == kNotFoundCode && EngineAccess::Op(c).recordedForTM) c.FileTransferedTM(ResumeTableService::kRefused, 0);
        const bool isLink = (entry.attributes & kFileAttrLink) != 0;
        // A link that fails is not asked about unless the preference says so;
        // it is still not downloaded, and the command fails with it.
        if ((!isLink || c.Prefs().informLinkErrors) && !c.ErrorCodeInTable(code)) {
            const plat::UString text = question::RefusalAbout(LocalNameOf(c, entry), c.fReply.Message());
            answer = question::Ask(c, FtpReplyErr, question::kMaskOkCancelYesToAll, &text);
        }
        if (answer == kAnswerYesToAll) c.AddErrorCode(code);
    } else if (error >= 0 && error < kErrorKeyCount && EngineAccess::Cmd(c).answers[error] == kAnswerYesToAll) {
        answer = kAnswerYesToAll;
    } else {
        const std::uint32_t mask = !more && error != FtpResumeDiffErr ? question::kMaskOk : EngineAccess::Cmd(c).answerMask;
        answer = question::Ask(c, error, mask, &localName);
    }
    if (error == FtpResumeDiffErr && answer == kAnswerYes) {
        // Replace: the file is fetched again from its start, whatever the protocol.
        if (EngineAccess::Op(c).recordedForTM) c.FileTransferedTM(ResumeTableService::kStopped, 0);
        c.fError = FtpNoErr;
        return EStep::kRetry;
    }
    if (answer == kAnswerCancel || error == FtpDiskFullErr) {
        // Only a protocol that aborts a transfer on the server's side (FTP's ABOR) leaves abortedFile.
        if (EngineAccess::Op(c).abortedFile)
            c.fError = error == FtpResumeDiffErr || c.UserStopRequest() ? FtpAbortErr : FtpAbortErr2;
        else
            c.fError = error;
        return EStep::kStop;
    }
    // Going on past the item does not make it done: the command ends with its error.
    if (EngineAccess::Op(c).itemFailure == FtpNoErr) {
        EngineAccess::Op(c).itemFailure = error;
        EngineAccess::Op(c).itemFailureReply = c.fReply;
    }
    c.fError = FtpNoErr;
    if (c.UserStopRequest()) {
        c.fError = FtpAbortErr;
        return EStep::kStop;
    }
    return EStep::kNext;
}

}  // namespace

bool ZIziClient::RetriveFilesFromList(CFileInfoList* list, const plat::FSRef* folder, int first,
                                      const plat::UString* displayName, const char* remoteFolder,
                                      bool top) {
    if (!list) return false;
    XString start;
    if (remoteFolder) {
        start = remoteFolder;
    } else if (!(first == 1 && !top) && !Pwd(&start) && fError != FtpNoErr) {
        return false;
    }
    CListWalk visitor(*this, *list, folder, first, displayName);
    CProtocolLocation here(*this);
    CFolderWalk walk(here, visitor);
    visitor.SetWalk(&walk);
    return walk.WalkIn(*list, first, start);
}
