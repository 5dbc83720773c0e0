// The local copier's run: the items, the pass that moves and sizes, the
// pass that copies, and the questions the copier asks itself.
#include "transfer/local/LocalCopier.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <limits>

#include "engine/Questions.h"
#include "services/PrefsGlobals.h"
#include "transfer/local/LocalPaths.h"

namespace {

constexpr std::uint64_t kStatBlockBytes = 512;  // the unit of st_blocks

// The bytes the user may still write on the file system of `folder`;
// unknown counts as room enough.
std::uint64_t FreeBytes(const plat::FSRef& folder) {
    struct statvfs vfs;
    if (statvfs(folder.path.c_str(), &vfs) != 0) return std::numeric_limits<std::uint64_t>::max();
    // Root may use the blocks kept back for it.
    const auto blocks = geteuid() == 0 ? vfs.f_bfree : vfs.f_bavail;
    return static_cast<std::uint64_t>(blocks) * vfs.f_frsize;
}

bool SameDevice(const plat::FSRef& item, const plat::FSRef& folder) {
    struct stat a, b;
    return lstat(item.path.c_str(), &a) == 0 && stat(folder.path.c_str(), &b) == 0 && a.st_dev == b.st_dev;
}

}  // namespace

CLocalCopier::CLocalCopier(CFSCopyObject::TrashHandler moveToTrash) : fCopyObject(std::make_shared<CFSCopyObject>()) {
    fCopyObject->SetTrashHandler(std::move(moveToTrash));
    fCopyObject->SetStopTest(&UserStopRequest2, this, StopEventFd());
}

CLocalCopier::~CLocalCopier() { StopAndWaitForBody(); }

bool CLocalCopier::AddItem(CFileInfoList& items, const std::string& path) {
    const std::string name = localpaths::Leaf(path);
    struct stat st;
    if (name.empty() || name == "." || name == ".." || lstat(path.c_str(), &st) != 0) return false;
    std::uint32_t attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= kFileAttrFolder;
    if (S_ISLNK(st.st_mode)) attributes |= kFileAttrLink;
    const plat::FSSpec spec{CMacFS::VolumeOfDevice(st.st_dev), path};
    const plat::UTCDateTime modified = plat::UnixToUTCDateTime(st.st_mtim.tv_sec);
    const std::uint64_t size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    auto entry = std::make_unique<FileInfoClass>(&spec, name.c_str(), size, attributes, &modified, nullptr,
                                                 static_cast<std::uint64_t>(st.st_ino));
    entry->displayName = CFSCopyObject::NameText(name);
    if (!items.Add(entry.get())) return false;
    entry.release();  // the list owns it now
    return true;
}

bool CLocalCopier::MoveOrCopy(const CFileInfoList& items, const plat::FSSpec* destination, bool move,
                              const std::string& newName) {
    WaitForBodyEnd();
    fItems = std::make_unique<CFileInfoList>(items);
    fDuplicateInPlace = destination == nullptr;
    fDestination = destination ? *destination : plat::FSSpec{0, {}};
    // A duplicate stays beside its original: there is nothing to move.
    fMove = move && !fDuplicateInPlace;
    fNewName = items.GetCount() == 1 ? newName : std::string();
    fThousandsSeparator = gpThSep();
    fByteText = gpByteText();
    MarkStarted();
    if (CreateThread(false)) return true;
    MarkFinished();
    return false;
}

void CLocalCopier::SetPortName(const plat::UString& portName) { fCopyObject->SetPortName(portName); }

void CLocalCopier::Release() { fCopyObject->ClosePipe(); }

int CLocalCopier::AskUser(std::uint32_t buttons, ZOvaError code, const void* request) {
    const std::uint32_t remembered = fCopyObject->RememberedAnswer(code);
    if (remembered == kAnswerYesToAll) return kAskGoOn;
    if (remembered == kAnswerNoToAll) return kAskSkip;
    const int answer = fCopyObject->Ask(code, buttons, request);
    if (answer == kAnswerCancel) return kAskCancel;
    return answer == kAnswerNo || answer == kAnswerNoToAll ? kAskSkip : kAskGoOn;
}

std::vector<CLocalCopier::SRunItem> CLocalCopier::RunItems() const {
    std::vector<SRunItem> run;
    FileInfoClass* entry = nullptr;
    for (int index = 0; fItems && fItems->Get(entry, index);) {
        SRunItem item;
        item.source.path = entry->spec ? entry->spec->path : std::string();
        item.name = localpaths::Leaf(item.source.path);
        // An item without a folder above it (the root) has nowhere to go beside itself.
        item.done = item.name.empty();
        item.destination.path = fDuplicateInPlace ? localpaths::Parent(item.source.path) : fDestination.path;
        if (!fNewName.empty()) item.name = fNewName;
        run.push_back(std::move(item));
    }
    return run;
}

int CLocalCopier::RunThreadFunc() {
    CFSCopyObject& copy = *fCopyObject;
    copy.ResetForRun();
    copy.SetNumberFormat(fThousandsSeparator, fByteText);
    // A failed pipe leaves every question unanswered, which reads as Cancel.
    (void)copy.OpenPipe();
    std::vector<SRunItem> items = RunItems();
    std::uint64_t total = 0;
    if (FirstPass(items, total)) CopyPass(items, total);
    fDuplicateInPlace = false;
    fItems.reset();
    MarkFinished();
    copy.ForwardEotMsg();
    return 0;
}

bool CLocalCopier::FirstPass(std::vector<SRunItem>& items, std::uint64_t& total) {
    fSizes.SetSizeRule(kSizeBothLogical);
    fSizes.Reset();
    for (SRunItem& item : items) {
        if (ThreadShouldStop()) return false;
        struct stat st;
        if (item.done) continue;
        if (lstat(item.source.path.c_str(), &st) != 0) {
            // Gone since it was chosen, or not to be looked at: its copy tells the user so.
            item.unseen = true;
            continue;
        }
        if (fMove && SameDevice(item.source, item.destination)) {
            const int moved = TryToMoveObject(item);
            if (moved == kMoveCancel) return false;
            if (moved != kMoveCopyInstead) {
                item.done = true;
                continue;
            }
        }
        if (S_ISDIR(st.st_mode)) {
            item.size = fSizes.FolderSize(item.source.path);
            if (item.size == CLocalSizes::kStopped) return false;
            item.allocated = fSizes.PhysicalSize();
        } else if (S_ISREG(st.st_mode)) {
            item.size = static_cast<std::uint64_t>(st.st_size);
            item.allocated = static_cast<std::uint64_t>(st.st_blocks) * kStatBlockBytes;
        }
        total += item.size;
    }
    return !ThreadShouldStop();
}

void CLocalCopier::CopyPass(std::vector<SRunItem>& items, std::uint64_t total) {
    CFSCopyObject& copy = *fCopyObject;
    copy.ResetJobCounters(static_cast<double>(total));
    for (SRunItem& item : items) {
        if (item.done) continue;
        if (ThreadShouldStop()) return;
        const plat::UString shown = CFSCopyObject::NameText(item.name);
        // Nothing is replaced or made room for an item that could not be looked at.
        int answer = fMove && !item.unseen ? AnswerExisting(item) : kAskGoOn;
        if (answer == kAskGoOn && !item.unseen) answer = AskAboutRoom(item);
        if (answer == kAskCancel) return;
        if (answer == kAskSkip) {
            copy.SetOverwrite(false);  // the answer about an existing item was for this one
            total -= item.size;
            continue;
        }
        copy.SetDestinationName(item.name);
        const int result = copy.FSCopyObject(item.source, item.destination, total, &UserStopRequest2, this);
        if (result == kNoErr) {
            // A source goes only when all of it arrived: a skipped part stays where it was.
            if (fMove && copy.CopiedWhole() && copy.FSDeleteObjects(item.source) != kNoErr)
                (void)AskUser(question::kMaskOkCancel, FtpDelErr, &shown);  // both copies stay, whatever the answer
        } else if (result == CFSCopyObject::kErrDestInsideSource) {
            if (AskUser(question::kMaskOkCancel, MsgDirSubDir, &shown) == kAskCancel) return;
        } else {
            return;  // asked about already, or nothing to ask: what was copied stays
        }
    }
}

int CLocalCopier::AnswerExisting(const SRunItem& item) {
    const std::string target = localpaths::Join(item.destination.path, item.name);
    struct stat existing;
    if (lstat(target.c_str(), &existing) != 0) return kAskGoOn;
    const int answer = AskAboutExisting(item, existing);
    if (answer != kAskGoOn) return answer;
    struct stat source;
    const bool sourceIsFolder = lstat(item.source.path.c_str(), &source) == 0 && S_ISDIR(source.st_mode);
    if (!S_ISDIR(existing.st_mode) && !sourceIsFolder) {
        // A file over a file: the copy takes the old one's place only once it is whole.
        fCopyObject->SetOverwrite(true);
        return kAskGoOn;
    }
    if (fCopyObject->FSDeleteObjects(plat::FSRef{target}) != kNoErr) {
        const plat::UString shown = CFSCopyObject::NameText(item.name);
        if (AskUser(question::kMaskOkCancel, FtpDirOverErr, &shown) == kAskCancel) return kAskCancel;
    }
    return kAskGoOn;
}

int CLocalCopier::AskAboutExisting(const SRunItem& item, const struct stat& existing) {
    struct stat source{};
    // A source that cannot be read shows no size or date.
    (void)lstat(item.source.path.c_str(), &source);
    const plat::Value details = fCopyObject->OverwriteDetails(item.name, source, existing, item.destination.path);
    const ZOvaError code = S_ISDIR(existing.st_mode) ? FtpDirExistErr : FtpFileExistErr;
    return AskUser(question::kMaskAllButtons, code, &details);
}

int CLocalCopier::AskAboutRoom(const SRunItem& item) {
    // The copy takes what the item takes, not its length: holes stay holes.
    if (item.allocated <= FreeBytes(item.destination)) return kAskGoOn;
    const plat::UString shown = CFSCopyObject::NameText(item.name);
    return AskUser(question::kMaskOkCancelNo, FtpDiskFullErr, &shown);
}
