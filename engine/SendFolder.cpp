// Sending a local folder tree: TryToSendDirectory enters or makes the
// remote folder (CdOrMdAndCd), SendFullDirectory sends what the local folder
// holds by walking it on the one folder walker over the local disk (each
// folder below is entered or made on the server as the walk enters it), and
// the walk goes back up with CDUP.
#include <sys/stat.h>

#include <cstring>
#include <deque>
#include <string>

#include "core/OtherClasses.h"
#include "engine/EngineAccess.h"
#include "engine/ErrorKeeper.h"
#include "engine/FolderWalk.h"
#include "engine/LocalLocation.h"
#include "engine/RemoteOpsSupport.h"
#include "engine/StoreSupport.h"

namespace {

bool IsConnectionGone(ZOvaError error) {
    return error == FtpSendErr || error == FtpRecvErr || error == FtpClosedErr || error == FtpDiscErr;
}

// MKD; true when made, with `entered` the folder to change into: the name the
// server gave the folder where it gives one, else the name it was made with.
bool MakeFolder(ZIziClient& c, const XString& name, XString* entered) {
    c.fError = FtpNoErr;
    if (!c.Mkd(name.c_str())) return false;
    *entered = c.MadeFolderName(name);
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

// Enters or makes the remote folder `remote` for a local folder being sent.
enum class ERemoteFolder { kEntered, kPassed, kStop };
ERemoteFolder EnterRemoteFolder(ZIziClient& c, const char* remote, bool more, bool quiet, bool& created) {
    XString reply;
    if (!c.CdOrMdAndCd(created, remote, reply)) {
        EngineAccess::Op(c).uploadIncomplete = true;
        if (quiet || IsConnectionGone(c.fError)) return ERemoteFolder::kStop;
        return c.ReportNoDirUploadError(more, remote, reply) ? ERemoteFolder::kPassed : ERemoteFolder::kStop;
    }
    ++EngineAccess::Count(c).uploadFolders;
    return ERemoteFolder::kEntered;
}

// Goes back up out of a remote folder that was sent into (`item`: its path, for the history).
// False when the folder's contents failed (`sent`) or the way back did; the contents' error stands.
bool LeaveRemoteFolder(ZIziClient& c, const XString& item, bool sent) {
    addHistoryEvent(EngineAccess::Conn(c).address.c_str(), EngineAccess::Conn(c).userName.c_str(), item.c_str(),
                    kHistoryUpload, c.fReply.Code(), c.fReply.Message(), nullptr, nullptr);
    CErrorKeeper keepError(c);
    const bool back = c.Cdup();
    if (!sent) return false;
    keepError.Drop();
    return back;
}

// A local folder that could not be read: asked about; false when the upload ends.
bool LocalFolderUnreadable(ZIziClient& c, const std::string& path) {
    EngineAccess::Op(c).uploadIncomplete = true;
    c.fError = FtpDirOpenErr;
    if (EngineAccess::Cmd(c).answers[FtpDirOpenErr] != kAnswerYesToAll) {
        const plat::UString shown = store::LocalDisplayName(path);
        if (question::Ask(c, FtpDirOpenErr, question::kMaskOkCancelYesToAll, &shown) == kAnswerCancel) return false;
    }
    c.fError = FtpNoErr;
    return true;
}

using WalkStep = CFolderWalk::EStep;

// The upload of a local folder tree as a walk over the local disk: each local
// folder is entered or made on the server as the walk enters it, listed there
// for the questions about existing names, and left on the server as the walk
// leaves it; each file goes to TryToSendFile.
class CFolderSender final : public CFolderWalk::CVisitor {
public:
    explicit CFolderSender(ZIziClient& client) : c(client) {}
    // The items of the local folder `folder` into the working remote folder.
    bool Send(const plat::FSSpec& folder, bool more, bool created, unsigned long long& bytes);

    CLocation::SListing Listing() const override {
        // Every name is read: the preferences' rules for dots and links are the walk's own (ReadLocalItem).
        return {};
    }
    bool MeetsStopItself() const override { return true; }
    // With the local-links preference a link to a folder is sent as the folder; the loop rule
    // is the folders' identities (enteredLocalFolders).
    bool FollowsLinks() const override { return c.Prefs().localLinks; }

    WalkStep File(FileInfoClass& entry, int depth) override;
    WalkStep Folder(FileInfoClass& entry, int depth) override;
    void Entered(FileInfoClass& entry, int depth) override;
    WalkStep Refused(FileInfoClass& entry, int depth) override;
    bool Listed(CFileInfoList& list, const XString& folder, int depth) override;
    void Leaving(FileInfoClass& entry, int depth, bool walked) override;
    WalkStep Left(FileInfoClass& entry, int depth, bool walked, bool whole) override;

private:
    // A local folder being sent, by the depth of its items.
    struct SLevel {
        std::string path;          // the local folder
        bool more = true;          // items follow it (or, at the top, the caller's items)
        bool created = false;      // its remote folder was just made: nothing there to ask about
        ERemoteFolder remote = ERemoteFolder::kEntered;
        XString item;              // its remote path, for the history
        char name[ZIziClient::kRemoteNameCapacity + 1] = {};
        bool listed = false;       // read locally
        bool back = true;          // left again on the server
        bool incompleteBefore = false;
        int count = 0;             // its items
        int seen = 0;              // its items met so far
        unsigned long long bytes = 0;
        CFileInfoList listing;     // the remote folder's items
        CFileInfoList* entries = nullptr;  // the local folder's items, as the walk goes over them
        int cursor = 0;                    // where the walk's entry was last found in them
        CFileInfoList sent;        // all-files mode: the items whose dates follow the server's

        void Reset(std::string folder, bool itemsFollow, bool madeNew) {
            path = std::move(folder);
            more = itemsFollow;
            created = madeNew;
            remote = ERemoteFolder::kEntered;
            item = XString();
            name[0] = '\0';
            listed = false;
            back = true;
            incompleteBefore = false;
            count = 0;
            seen = 0;
            bytes = 0;
            listing.RemoveAll();
            sent.RemoveAll();
        }
    };

    SLevel& Level(int depth) {
        while (fLevels.size() <= static_cast<std::size_t>(depth)) fLevels.emplace_back();
        return fLevels[static_cast<std::size_t>(depth)];
    }
    // Reads the item and asks about its name on the server; false when the walk's step is decided.
    bool Prepare(const FileInfoClass& entry, int depth, bool isFolder, SLocalItem* item, char* remote,
                 unsigned long long* offset, bool* createFirst, WalkStep* step);
    void AdoptDates(SLevel& level);
    // Whether items follow the one just met at this level or above it.
    static bool More(const SLevel& level) { return level.seen < level.count || level.more; }
    // Whether the walk's next item after `entry` in its folder is a plain file (the walk goes
    // over the items in their order, leaving out dot names).
    static bool FileFollows(SLevel& level, const FileInfoClass& entry);

    ZIziClient& c;
    std::int16_t fVolume = 1;
    std::deque<SLevel> fLevels;  // a deque: a level stays where it is while deeper ones are added
};

bool CFolderSender::Send(const plat::FSSpec& folder, bool more, bool created, unsigned long long& bytes) {
    fVolume = folder.volume;
    SLevel& top = Level(0);
    top.Reset(folder.path, more, created);
    CLocalLocation disk(folder.path);
    CFolderWalk walk(disk, *this);
    const bool ran = walk.WalkHere();
    bytes = top.bytes;
    if (!top.listed) return LocalFolderUnreadable(c, folder.path);
    if (!ran) {
        // The walk's depth or loop limit: its warning and error are the upload's.
        std::string warning = disk.Warnings();
        if (!warning.empty()) {
            warning.pop_back();  // the location's own line end; the line keeps the transcript's
            c.SendToTranscript(warning.c_str(), kRTFWarning);
            c.fError = disk.Error();
        }
        return false;
    }
    AdoptDates(top);
    return !c.UserStopRequest();
}

void CFolderSender::AdoptDates(SLevel& level) {
    if (!c.UserStopRequest() && EngineAccess::Op(c).allFiles && !EngineAccess::Op(c).dateSwitch)
        store::AdoptServerDates(c, &level.sent);
}

bool CFolderSender::Prepare(const FileInfoClass& entry, int depth, bool isFolder, SLocalItem* item, char* remote,
                            unsigned long long* offset, bool* createFirst, WalkStep* step) {
    if (c.UserStopRequest()) {
        *step = WalkStep::kStop;
        return false;
    }
    SLevel& level = Level(depth);
    ++level.seen;
    if (!ReadLocalItem(level.path, entry.name.c_str(), EngineAccess::Op(c).sizeRule,
                       EngineAccess::Op(c).enteredLocalFolders, c.Prefs(), item) ||
        item->isFolder != isFolder) {
        *step = WalkStep::kPassed;
        return false;
    }
    const plat::UString shown = store::LocalDisplayName(item->name);
    store::RemoteName(c, shown, remote);
    *offset = 0;
    *createFirst = true;
    if (!level.created && !EngineAccess::Op(c).allFiles) {
        const int exists = c.CheckFileDirExistence(&level.listing, remote, item->isFolder, *createFirst, item->size,
                                                   &item->date, *offset, true, false, item->path.c_str());
        if (exists == ZIziClient::kExistStop) {
            *step = WalkStep::kStop;
            return false;
        }
        if (exists == ZIziClient::kExistSkip) {
            EngineAccess::Op(c).uploadIncomplete = true;
            *step = WalkStep::kSkipped;
            return false;
        }
    }
    return true;
}

bool CFolderSender::FileFollows(SLevel& level, const FileInfoClass& entry) {
    if (!level.entries) return false;
    FileInfoClass* item = nullptr;
    // From where the last entry was found: the walk goes forward, so the search stays short.
    int index = level.cursor;
    bool found = false;
    while (level.entries->Get(item, index)) {
        if (item == &entry) {
            found = true;
            break;
        }
    }
    if (!found) return false;
    level.cursor = index;
    while (level.entries->Get(item, index)) {
        const std::string name = item->name.c_str();
        if (name.empty() || name == "." || name == "..") continue;
        return (item->attributes & (kFileAttrFolder | kFileAttrLink)) == 0;
    }
    return false;
}

CFolderWalk::EStep CFolderSender::File(FileInfoClass& entry, int depth) {
    SLocalItem item;
    char remote[ZIziClient::kRemoteNameCapacity + 1] = {};
    unsigned long long offset = 0;
    bool createFirst = true;
    WalkStep step = WalkStep::kDone;
    if (!Prepare(entry, depth, false, &item, remote, &offset, &createFirst, &step)) return step;
    SLevel& level = Level(depth);
    int state = 0;
    if (store::RecordedState(c, item.path, &state) && store::IsDoneOrRefused(state)) {
        c.CorrectSize(item.size);
        level.bytes += item.size;
        return WalkStep::kDone;
    }
    if (c.Prefs().dsStore && item.name == store::kDSStoreName) return WalkStep::kPassed;
    const plat::UString shown = store::LocalDisplayName(item.name);
    const plat::FSSpec spec{fVolume, item.path};
    EngineAccess::Op(c).uploadIntoNewFolder = level.created;
    EngineAccess::Op(c).fileFollows = FileFollows(level, entry);
    const bool carriedOn = c.TryToSendFile(&spec, &shown, remote, More(level), offset, false, item.path.c_str());
    EngineAccess::Op(c).uploadIntoNewFolder = false;
    EngineAccess::Op(c).fileFollows = false;
    if (!carriedOn) return WalkStep::kStop;
    level.bytes += item.size;
    if (EngineAccess::Op(c).allFiles && !EngineAccess::Op(c).dateSwitch) {
        auto* sent = new FileInfoClass(&spec, item.name.c_str(), item.size, 0, &item.date, nullptr, 0);
        sent->displayName = CString(shown);
        level.sent.Add(sent);
    }
    return WalkStep::kDone;
}
CFolderWalk::EStep CFolderSender::Folder(FileInfoClass& entry, int depth) {
    SLocalItem item;
    char remote[ZIziClient::kRemoteNameCapacity + 1] = {};
    unsigned long long offset = 0;
    bool createFirst = true;
    WalkStep step = WalkStep::kDone;
    if (!Prepare(entry, depth, true, &item, remote, &offset, &createFirst, &step)) return step;
    SLevel& level = Level(depth);
    int state = 0;
    if (store::RecordedState(c, item.path, &state) && store::IsDoneOrRefused(state)) {
        const unsigned long long recorded = c.GetSizeOfTMFolder(item.path.c_str());
        c.CorrectSize(recorded);
        level.bytes += recorded;
        return WalkStep::kDone;
    }
    SLevel& inside = Level(depth + 1);
    inside.Reset(item.path, More(level), createFirst);
    std::memcpy(inside.name, remote, sizeof inside.name);
    inside.item = remoteops::InCurrentFolder(c, remote);
    return WalkStep::kEnter;
}

void CFolderSender::Entered(FileInfoClass&, int depth) {
    SLevel& inside = Level(depth + 1);
    inside.incompleteBefore = EngineAccess::Op(c).uploadIncomplete;
    EngineAccess::Op(c).uploadIncomplete = false;
    inside.remote = EnterRemoteFolder(c, inside.name, inside.more, false, inside.created);
}

CFolderWalk::EStep CFolderSender::Refused(FileInfoClass&, int depth) {
    // Gone or no longer a folder since it was listed: nothing of it is sent.
    return LocalFolderUnreadable(c, Level(depth + 1).path) ? WalkStep::kFailed : WalkStep::kStop;
}

bool CFolderSender::Listed(CFileInfoList& list, const XString&, int depth) {
    SLevel& level = Level(depth);
    level.listed = true;
    level.entries = &list;
    level.cursor = 0;
    if (level.remote != ERemoteFolder::kEntered) return false;
    struct stat self {};
    if (::stat(level.path.c_str(), &self) == 0 &&
        !EngineAccess::Op(c).enteredLocalFolders.insert({self.st_dev, self.st_ino}).second) {
        // Reached a second time through a link: sent once already.
        list.RemoveAll();
        return true;
    }
    level.count = list.GetCount();
    if (level.created || EngineAccess::Op(c).allFiles) return true;
    if (!c.DoList(&level.listing, kSwitchOn, kSwitchOn, kSwitchOff, nullptr, false)) {
        if (IsConnectionGone(c.fError) || c.UserStopRequest()) return false;
        // A folder that may be written but not listed (a drop folder): taken
        // as empty, the server refuses what it refuses.
        level.listing.RemoveAll();
        c.fError = FtpNoErr;
    }
    return true;
}

void CFolderSender::Leaving(FileInfoClass&, int depth, bool walked) {
    SLevel& inside = Level(depth + 1);
    if (inside.remote != ERemoteFolder::kEntered) return;
    bool sent = false;
    if (!inside.listed) {
        sent = LocalFolderUnreadable(c, inside.path);
    } else if (walked) {
        AdoptDates(inside);
        sent = !c.UserStopRequest();
    }
    inside.back = LeaveRemoteFolder(c, inside.item, sent);
}

CFolderWalk::EStep CFolderSender::Left(FileInfoClass&, int depth, bool walked, bool) {
    SLevel& inside = Level(depth + 1);
    switch (inside.remote) {
        case ERemoteFolder::kStop: return WalkStep::kStop;
        case ERemoteFolder::kPassed:
            // Nothing of the folder went; the items before it keep their own mark.
            EngineAccess::Op(c).uploadIncomplete = true;
            return WalkStep::kFailed;
        case ERemoteFolder::kEntered: break;
    }
    if (!inside.back || (!walked && inside.listed)) return WalkStep::kStop;
    const bool incomplete = EngineAccess::Op(c).uploadIncomplete;
    // A folder with a failed or skipped item inside is not done: a re-run enters it again.
    if (!incomplete) {
        c.StoreFileNameForTM(inside.path.c_str(), nullptr, true);
        c.FileTransferedTM(ResumeTableService::kDone, inside.bytes);
    }
    EngineAccess::Op(c).uploadIncomplete = incomplete || inside.incompleteBefore;
    Level(depth).bytes += inside.bytes;
    if (!inside.listed) return WalkStep::kFailed;
    return incomplete ? WalkStep::kSkipped : WalkStep::kDone;
}

}  // namespace

bool ZIziClient::SendFullDirectory(const plat::FSSpec* folder, XString /*remoteFolder: entered already*/,
                                   bool more, bool created, unsigned long long& bytes) {
    bytes = 0;
    if (!folder) {
        fError = FtpInitErr;
        return false;
    }
    CFolderSender sender(*this);
    return sender.Send(*folder, more, created, bytes);
}

bool ZIziClient::TryToSendDirectory(const plat::FSSpec* folder, const char* remoteName, bool more,
                                    bool createFirst, bool quiet, unsigned long long& bytes) {
    bytes = 0;
    const char* remote = remoteName ? remoteName : "";
    const XString item = remoteops::InCurrentFolder(*this, remote);
    bool created = createFirst;
    switch (EnterRemoteFolder(*this, remote, more, quiet, created)) {
        case ERemoteFolder::kStop: return false;
        case ERemoteFolder::kPassed: return true;
        case ERemoteFolder::kEntered: break;
    }
    const bool top = fCmd.topLevel;
    fCmd.topLevel = false;
    const bool sent = SendFullDirectory(folder, remoteName, more, created, bytes);
    fCmd.topLevel = top;
    return LeaveRemoteFolder(*this, item, sent);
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
