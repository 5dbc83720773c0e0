// The walk over a download list (RetriveFilesFromList): folders are entered,
// listed and made locally, files go to RetriveFile, and each failure is
// asked about or ends the walk.
#include <string>

#include "core/LocalName.h"
#include "core/OtherClasses.h"
#include "engine/EngineAccess.h"
#include "engine/Questions.h"
#include "engine/ErrorKeeper.h"
#include "engine/FtpClient.h"
#include "engine/RemoteWalkLevel.h"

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

class CListWalk {
public:
    CListWalk(ZIziClient& client, CFileInfoList* list, const plat::FSRef* folder, int first,
              const plat::UString* localName, bool top)
        : c(client), fList(list), fFolder(folder), fFirst(first), fLocalName(localName), fTop(top) {}

    bool Walk(const char* remoteFolder);

private:
    enum class EStep { kNext, kStop, kRetry };

    bool AtTop() const { return fFirst == 1; }
    EStep Folder(FileInfoClass& entry, bool more, bool* asFile);
    EStep EnterAndList(FileInfoClass& entry, bool more, CFileInfoList* listing, bool* asFile);
    bool ChangeBack();
    EStep File(FileInfoClass& entry, bool more);
    EStep AfterFailure(FileInfoClass& entry, bool more, const plat::UString& localName);
    void History(const FileInfoClass& entry, double start);

    ZIziClient& c;
    CFileInfoList* fList;
    const plat::FSRef* fFolder;
    int fFirst;
    const plat::UString* fLocalName;
    bool fTop;
    XString fHere;          // the remote folder of this list
    XString fRelative;      // the folder part of the relative name entered last
};

bool CListWalk::Walk(const char* remoteFolder) {
    if (remoteFolder) {
        fHere = remoteFolder;
    } else if (!(AtTop() && !fTop) && !c.Pwd(&fHere) && c.fError != FtpNoErr) {
        return false;
    }
    FileInfoClass* entry = nullptr;
    int index = fFirst;
    while (fList->Get(entry, index)) {
        const bool more = AtTop() ? fList->AreMoreFiles(index) : true;
        const bool isLink = (entry->attributes & kFileAttrLink) != 0;
        if (entry->name == ".." || entry->name == "." || entry->name.IsEmpty()) continue;
        if (isLink && !AtTop() && !c.Prefs().followLinks) continue;
        const bool isFolder = (entry->attributes & kFileAttrFolder) != 0 ||
                              (isLink && AtTop() && (entry->attributes & kAttrLinkToFolder) != 0);
        EStep step = EStep::kRetry;
        bool asFile = !isFolder;
        if (isFolder) step = Folder(*entry, more, &asFile);
        while (asFile && (step = File(*entry, more)) == EStep::kRetry) {}
        if (step == EStep::kStop) return false;
    }
    return true;
}

CListWalk::EStep CListWalk::Folder(FileInfoClass& entry, bool more, bool* asFile) {
    const bool isLink = (entry.attributes & kFileAttrLink) != 0;
    // A link below the top could lead anywhere, also back up the tree.
    if (isLink && !AtTop()) return EStep::kNext;
    const plat::UString localName = LocalNameOf(c, entry);
    int state = 0;
    const std::string localPath = fFolder ? LocalPathOf(*fFolder, localName) : std::string();
    if (!localPath.empty() && c.IsFileNameInTMFile(localPath.c_str(), "", &state) &&
        (state == ResumeTableService::kDone || state == ResumeTableService::kRefused)) {
        // Done before: its bytes count as moved, so the progress reaches the whole.
        c.CorrectSize(c.GetSizeOfTMFolder(localPath.c_str()));
        return EStep::kNext;
    }
    const double start = PreciseTime();
    const CRemoteWalkLevel level(c, entry.name);
    if (!level.Allowed()) return EStep::kStop;
    CFileInfoList listing;
    const EStep entered = EnterAndList(entry, more, &listing, asFile);
    if (*asFile || entered != EStep::kRetry) return entered;
    plat::FSRef made;
    const int madeResult = fFolder ? c.MakeLocalFolder(&localName, fFolder, more, &made)
                                   : ZIziClient::kFolderSkip;
    if (madeResult == ZIziClient::kFolderSkip) EngineAccess::Op(c).downloadIncomplete = true;
    bool walked = true;
    if (madeResult == ZIziClient::kFolderReady) {
        const XString inside = EngineAccess::Server(c).currentFolder;
        walked = c.RetriveFilesFromList(&listing, &made, 0, nullptr,
                                        inside.IsEmpty() ? nullptr : inside.c_str(), false);
        History(entry, start);
        c.PreserveDateIfNeeded(made, &entry.modTime);
    }
    {
        // The way back must not replace the error that ended the walk inside.
        CErrorKeeper keepError(c);
        const CReply reply = c.fReply;
        const bool back = ChangeBack();
        if (walked && madeResult != ZIziClient::kFolderStop) keepError.Drop();
        else c.fReply = reply;
        if (!back) return EStep::kStop;
    }
    if (madeResult == ZIziClient::kFolderStop || !walked) return EStep::kStop;
    return EStep::kNext;
}

// kRetry: entered and listed, go on with the folder.
CListWalk::EStep CListWalk::EnterAndList(FileInfoClass& entry, bool more, CFileInfoList* listing,
                                         bool* asFile) {
    const bool isLink = (entry.attributes & kFileAttrLink) != 0;
    bool entered = c.Cwd(entry.name.c_str());
    if (!entered && isLink && c.fError != FtpRecvErr && c.fError != FtpClosedErr) {
        // A link that is no folder is fetched as a file.
        c.fError = FtpNoErr;
        *asFile = true;
        return EStep::kRetry;
    }
    if (entered) {
        entered = c.DoList(listing, kSwitchFromPrefs, kSwitchOn, c.Prefs().followLinks ? kSwitchOn : kSwitchOff,
                           nullptr, c.Prefs().preCalcSize || c.fQueueClient);
        if (!entered && !ChangeBack()) return EStep::kStop;
    }
    if (entered) return EStep::kRetry;
    if (c.fError == FtpSendErr || c.fError == FtpRecvErr || c.fError == FtpClosedErr) return EStep::kStop;
    // A folder the walk cannot enter is not downloaded: the command fails with it.
    if (EngineAccess::Op(c).itemFailure == FtpNoErr) {
        EngineAccess::Op(c).itemFailure = FtpCdListErr;
        EngineAccess::Op(c).itemFailureReply = c.fReply;
    }
    if (EngineAccess::Cmd(c).answers[FtpCdListErr] == kAnswerYesToAll) {
        c.fError = FtpNoErr;
        return EStep::kNext;
    }
    const plat::UString shown = LocalNameOf(c, entry);
    if (question::Ask(c, FtpCdListErr, more ? question::kMaskOkCancelYesToAll : question::kMaskOk, &shown) == kAnswerCancel)
        return EStep::kStop;
    c.fError = FtpNoErr;
    return EStep::kNext;
}

bool CListWalk::ChangeBack() {
    if (!fHere.IsEmpty() && c.Cwd(fHere.c_str())) return true;
    return c.Cdup();
}

void CListWalk::History(const FileInfoClass& entry, double start) {
    // At the root the folder already ends in its separator: "/name", never "//name".
    XString item = fHere;
    item.AppendRemotePathComponent(entry.name.c_str(), EngineAccess::Server(c).pathType, true);
    const plat::Date begin{start};
    const plat::Date end{PreciseTime()};
    const XString host = EngineAccess::Conn(c).address;
    addHistoryEvent(host.c_str(), EngineAccess::Conn(c).userName.c_str(), item.c_str(), kHistoryDownload, c.fReply.Code(),
                    c.fReply.Message(), &begin, &end);
}

CListWalk::EStep CListWalk::File(FileInfoClass& entry, bool more) {
    if (c.Prefs().dsStore && entry.name == kDSStoreName) return EStep::kNext;
    // Without a destination folder the entry names its own local file (an editor file).
    plat::FSRef own;
    const plat::FSRef* destination = fFolder;
    const bool editorFile = !fFolder;
    if (editorFile) {
        if (!entry.spec) {
            c.fError = FtpFileCreateErr;
            return EStep::kStop;
        }
        own.path = entry.spec->path;
        destination = &own;
    }
    const plat::UString localName = fLocalName ? *fLocalName : LocalNameOf(c, entry);
    int state = 0;
    const std::string localPath = editorFile ? own.path : LocalPathOf(*fFolder, localName);
    if (!localPath.empty() && c.IsFileNameInTMFile(localPath.c_str(), "", &state) &&
        (state == ResumeTableService::kDone || state == ResumeTableService::kRefused)) {
        c.CorrectSize(entry.size);
        return EStep::kNext;
    }
    XString remoteName = entry.name;
    if (AtTop() && remoteName.Find('/') > 0) {
        // A name relative to the current folder: enter its folder, fetch the last part.
        if (const plat::UString* shown = entry.displayName.Get()) c.ForwardName(kMsgItemName, *shown);
        if (!c.ChangeDirForRelativeFile(&entry, fRelative, fHere.c_str(), false)) return EStep::kStop;
        remoteName = XString(entry.name).LastPathComponent();
    }
    const double start = PreciseTime();
    // A link's listed mode is the link's own (rwxrwxrwx), not its target's: the file keeps the default mode.
    const bool isLink = (entry.attributes & kFileAttrLink) != 0;
    const bool got = c.RetriveFile(remoteName.c_str(), editorFile ? nullptr : &localName, destination,
                                   isLink ? nullptr : entry.permissions.c_str(), entry.size, more,
                                   &entry.modTime, fHere.c_str());
    History(entry, start);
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
    CListWalk walk(*this, list, folder, first, displayName, top);
    return walk.Walk(remoteFolder);
}
