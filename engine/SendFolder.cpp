// Sending a local folder tree: TryToSendDirectory enters or makes the
// remote folder (CdOrMdAndCd), SendFullDirectory sends what the local folder
// holds, item by item through one open folder handle, and the walk goes back
// up with CDUP.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/OtherClasses.h"
#include "engine/EngineAccess.h"
#include "engine/RemoteOpsSupport.h"
#include "engine/ErrorKeeper.h"
#include "engine/StoreSupport.h"

namespace {

struct DirCloser {
    void operator()(DIR* dir) const {
        // A folder opened only for reading has nothing to report when it closes.
        if (dir) (void)closedir(dir);
    }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

bool IsConnectionGone(ZOvaError error) {
    return error == FtpSendErr || error == FtpRecvErr || error == FtpClosedErr || error == FtpDiscErr;
}

// MKD; true when made, with `entered` the folder to change into: the name the
// server gave the folder where it gives one, else the name it was made with.
bool MakeFolder(ZIziClient& c, const XString& name, XString* entered) {
    c.fError = FtpNoErr;
    EngineAccess::Op(c).madeFolder = XString();
    if (!c.Mkd(name.c_str())) return false;
    const XString& given = EngineAccess::Op(c).madeFolder;
    *entered = given.IsEmpty() ? name : given;
    return true;
}

// One item of a local folder as the walk sends it.
struct SLocalItem {
    std::string name;
    std::string path;
    bool isFolder = false;
    unsigned long long size = 0;
    plat::UTCDateTime date;
};

// True when the walk sends the item: links only with the local-links
// preference, "." names only with the preference for them, and never a
// folder the walk has entered already (links can tie folders into a loop).
bool ReadLocalItem(const std::string& folder, const char* name, ESizeCalcSize rule,
                   const ZIziClient::SLocalFolderIds& entered, const SEnginePrefs& prefs, SLocalItem* item) {
    if (name[0] == '.' && !prefs.showPer) return false;
    item->name = name;
    item->path = folder + "/" + name;
    struct stat info {};
    if (lstat(item->path.c_str(), &info) != 0) return false;
    if (S_ISLNK(info.st_mode) && (!prefs.localLinks || stat(item->path.c_str(), &info) != 0)) return false;
    if (S_ISDIR(info.st_mode) && entered.count({info.st_dev, info.st_ino}) != 0) return false;
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) return false;  // devices, sockets, pipes
    item->isFolder = S_ISDIR(info.st_mode);
    item->date = plat::UnixToUTCDateTime(info.st_mtim.tv_sec);
    std::uint64_t size = 0;
    plat::UTCDateTime date;
    if (!item->isFolder && CMacFS::GetDateSize(plat::FSRef{item->path}, date, size, rule, true)) item->size = size;
    return true;
}

class CFolderSender {
public:
    CFolderSender(ZIziClient& client, const plat::FSSpec& folder, bool more, bool created)
        : c(client), fFolder(folder), fMore(more), fCreated(created) {}
    bool Send(unsigned long long& bytes);

private:
    bool OpenFailed();
    bool Item(const SLocalItem& item, bool more, unsigned long long& bytes);
    bool File(const SLocalItem& item, const plat::UString& shown, char* remote, bool more,
              unsigned long long offset, unsigned long long& bytes);
    bool Folder(const SLocalItem& item, char* remote, bool more, bool createFirst, unsigned long long& bytes);

    ZIziClient& c;
    const plat::FSSpec& fFolder;
    const bool fMore;
    const bool fCreated;
    CFileInfoList fListing;
    CFileInfoList fSent;  // all-files mode: the items whose dates follow the server's
};

bool CFolderSender::Send(unsigned long long& bytes) {
    bytes = 0;
    const bool check = !fCreated && !EngineAccess::Op(c).allFiles;
    if (check && !c.DoList(&fListing, kSwitchOn, kSwitchOn, kSwitchOff, nullptr, false)) {
        if (IsConnectionGone(c.fError) || c.UserStopRequest()) return false;
        // A folder that may be written but not listed (a drop folder): taken
        // as empty, the server refuses what it refuses.
        fListing.RemoveAll();
        c.fError = FtpNoErr;
    }
    DirPtr dir(opendir(fFolder.path.c_str()));
    if (!dir) return OpenFailed();
    struct stat self {};
    if (fstat(dirfd(dir.get()), &self) == 0 && !EngineAccess::Op(c).enteredLocalFolders.insert({self.st_dev, self.st_ino}).second)
        return true;  // reached a second time through a link: sent once already
    // One entry is read ahead, so each item knows whether more follow.
    std::string next;
    auto readNext = [&]() {
        while (dirent* entry = readdir(dir.get())) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            next = entry->d_name;
            return true;
        }
        return false;
    };
    bool have = readNext();
    while (have && !c.UserStopRequest()) {
        const std::string name = next;
        have = readNext();
        SLocalItem item;
        if (!ReadLocalItem(fFolder.path, name.c_str(), EngineAccess::Op(c).sizeRule, EngineAccess::Op(c).enteredLocalFolders, c.Prefs(), &item)) continue;
        if (!Item(item, have || fMore, bytes)) return false;
    }
    if (!c.UserStopRequest() && EngineAccess::Op(c).allFiles && !EngineAccess::Op(c).dateSwitch) store::AdoptServerDates(c, &fSent);
    return !c.UserStopRequest();
}

bool CFolderSender::OpenFailed() {
    EngineAccess::Op(c).uploadIncomplete = true;
    c.fError = FtpDirOpenErr;
    if (EngineAccess::Cmd(c).answers[FtpDirOpenErr] != kAnswerYesToAll) {
        const plat::UString shown = store::LocalDisplayName(fFolder.path);
        if (question::Ask(c, FtpDirOpenErr, question::kMaskOkCancelYesToAll, &shown) == kAnswerCancel) return false;
    }
    c.fError = FtpNoErr;
    return true;
}

bool CFolderSender::Item(const SLocalItem& item, bool more, unsigned long long& bytes) {
    const plat::UString shown = store::LocalDisplayName(item.name);
    char remote[ZIziClient::kRemoteNameCapacity + 1] = {};
    store::RemoteName(c, shown, remote);
    unsigned long long offset = 0;
    bool createFirst = true;
    if (!fCreated && !EngineAccess::Op(c).allFiles) {
        const int exists = c.CheckFileDirExistence(&fListing, remote, item.isFolder, createFirst, item.size,
                                                   &item.date, offset, true, false, item.path.c_str());
        if (exists == ZIziClient::kExistStop) return false;
        if (exists == ZIziClient::kExistSkip) {
            EngineAccess::Op(c).uploadIncomplete = true;
            return true;
        }
    }
    if (item.isFolder) return Folder(item, remote, more, createFirst, bytes);
    return File(item, shown, remote, more, offset, bytes);
}

bool CFolderSender::File(const SLocalItem& item, const plat::UString& shown, char* remote, bool more,
                         unsigned long long offset, unsigned long long& bytes) {
    int state = 0;
    if (store::RecordedState(c, item.path, &state) && store::IsDoneOrRefused(state)) {
        c.CorrectSize(item.size);
        bytes += item.size;
        return true;
    }
    if (c.Prefs().dsStore && item.name == store::kDSStoreName) return true;
    const plat::FSSpec spec{fFolder.volume, item.path};
    if (!c.TryToSendFile(&spec, &shown, remote, more, offset, false, item.path.c_str())) return false;
    bytes += item.size;
    if (EngineAccess::Op(c).allFiles && !EngineAccess::Op(c).dateSwitch) {
        auto* sent = new FileInfoClass(&spec, item.name.c_str(), item.size, 0, &item.date, nullptr, 0);
        sent->displayName = CString(shown);
        fSent.Add(sent);
    }
    return true;
}

bool CFolderSender::Folder(const SLocalItem& item, char* remote, bool more, bool createFirst,
                           unsigned long long& bytes) {
    int state = 0;
    if (store::RecordedState(c, item.path, &state) && store::IsDoneOrRefused(state)) {
        const unsigned long long recorded = c.GetSizeOfTMFolder(item.path.c_str());
        c.CorrectSize(recorded);
        bytes += recorded;
        return true;
    }
    const plat::FSSpec spec{fFolder.volume, item.path};
    const bool incompleteBefore = EngineAccess::Op(c).uploadIncomplete;
    EngineAccess::Op(c).uploadIncomplete = false;
    unsigned long long sub = 0;
    if (!c.TryToSendDirectory(&spec, remote, more, createFirst, false, sub)) return false;
    // A folder with a failed or skipped item inside is not done: a re-run enters it again.
    if (!EngineAccess::Op(c).uploadIncomplete) {
        c.StoreFileNameForTM(item.path.c_str(), nullptr, true);
        c.FileTransferedTM(ResumeTableService::kDone, sub);
    }
    EngineAccess::Op(c).uploadIncomplete = EngineAccess::Op(c).uploadIncomplete || incompleteBefore;
    bytes += sub;
    return true;
}

}  // namespace

bool ZIziClient::SendFullDirectory(const plat::FSSpec* folder, XString /*remoteFolder: entered already*/,
                                   bool more, bool created, unsigned long long& bytes) {
    bytes = 0;
    if (!folder) {
        fError = FtpInitErr;
        return false;
    }
    CFolderSender sender(*this, *folder, more, created);
    return sender.Send(bytes);
}

bool ZIziClient::TryToSendDirectory(const plat::FSSpec* folder, const char* remoteName, bool more,
                                    bool createFirst, bool quiet, unsigned long long& bytes) {
    bytes = 0;
    const XString item = remoteops::InCurrentFolder(*this, remoteName ? remoteName : "");
    bool created = createFirst;
    XString reply;
    if (!CdOrMdAndCd(created, remoteName ? remoteName : "", reply)) {
        fOp.uploadIncomplete = true;
        if (quiet || IsConnectionGone(fError)) return false;
        return ReportNoDirUploadError(more, remoteName ? remoteName : "", reply);
    }
    ++fCount.uploadFolders;
    const bool top = fCmd.topLevel;
    fCmd.topLevel = false;
    const bool sent = SendFullDirectory(folder, remoteName, more, created, bytes);
    fCmd.topLevel = top;
    addHistoryEvent(fLink.address.c_str(), fLink.userName.c_str(), item.c_str(), kHistoryUpload, fReply.Code(),
                    fReply.Message(), nullptr, nullptr);
    CErrorKeeper keepError(*this);
    const bool back = Cdup();
    if (!sent) return false;
    keepError.Drop();
    return back;
}

bool ZIziClient::CdOrMdAndCd(bool& created, XString name, XString& replyText) {
    XString entered;
    if (!created) {
        if (Cwd(name.c_str())) return true;
        if (IsConnectionGone(fError)) return false;
        replyText = fReply.Message();
        if (!MakeFolder(*this, name, &entered) || !Cwd(entered.c_str())) return false;
        created = true;
        fError = FtpNoErr;
        return true;
    }
    if (MakeFolder(*this, name, &entered)) {
        if (Cwd(entered.c_str())) return true;
    } else {
        created = false;
    }
    if (IsConnectionGone(fError)) return false;
    replyText = fReply.Message();
    fError = FtpNoErr;
    if (!Cwd(name.c_str())) return false;
    fError = FtpNoErr;
    return true;
}

bool ZIziClient::ReportNoDirUploadError(bool more, XString folder, XString replyText) {
    if (fError == FtpReplyErr || fError == FtpNoErr) fError = FtpCdMakeErr;
    const ZOvaError code = fError;
    if (code < kErrorKeyCount && fCmd.answers[code] == kAnswerYesToAll) {
        fError = FtpNoErr;
        return true;
    }
    CString text;
    CString shownFolder = ConvertFileName(folder.c_str());
    CString shownReply;
    CMacFS::RemoteFileNameToMac(replyText.c_str(), shownReply, fLink.remoteConverter.get(), false);
    const plat::UString placeholder = plat::UString::Lit("%@");
    // Never false for a key that is not null.
    (void)text.GetFromRes("MsgDCrErr");
    const plat::UString empty;
    // A text without its three places is asked as it stands.
    (void)text.Insert3Params(shownFolder.Get() ? *shownFolder.Get() : empty,
                             shownReply.Get() ? *shownReply.Get() : empty, placeholder);
    const plat::UString question = text.Get() ? *text.Get() : empty;
    if (question::Ask(*this, code, more ? question::kMaskOkCancelYesToAll : question::kMaskOk, &question) == kAnswerCancel)
        return false;
    fError = FtpNoErr;
    return true;
}
