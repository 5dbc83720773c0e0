// The walk of a copy: the item and, for a folder, everything below it, with
// the answers about names that exist at the destination. The tree is walked
// by the engine's one folder walker over the local disk, so its depth limit,
// its link rule, its stop and its account of skipped and failed items are
// the same as in every other walk.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "core/ExistingItem.h"
#include "core/LocalName.h"
#include "core/OverwritePayload.h"
#include "engine/FolderWalk.h"
#include "engine/LocalLocation.h"
#include "engine/Questions.h"
#include "transfer/local/CopyObject.h"
#include "transfer/local/DuplicateNames.h"
#include "transfer/local/LocalPaths.h"
#include "transfer/local/UniqueFd.h"

namespace {

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A folder is made closed to others until its contents are in; it gets the
// source's bits at the end.
constexpr mode_t kFolderWhileFilling = 0700;

bool SameItem(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

class CFSCopyObject::CCopyWalk final : public CFolderWalk::CVisitor {
public:
    using WalkStep = CFolderWalk::EStep;

    CCopyWalk(CFSCopyObject& copy, const SFolder& from, const SFolder& to, std::string topName)
        : fCopy(copy), fTopFrom(from), fTopTo(to), fTopName(std::move(topName)) {}
    void SetWalk(const CFolderWalk* walk) { fWalk = walk; }

    // Each item is looked at through its folder's handle anyway: names and kinds are enough.
    CLocation::SListing Listing() const override {
        CLocation::SListing how;
        how.details = false;
        return how;
    }

    WalkStep File(FileInfoClass& entry, int depth) override;
    WalkStep Folder(FileInfoClass& entry, int depth) override;
    void Entered(FileInfoClass& entry, int depth) override;
    WalkStep Refused(FileInfoClass& entry, int depth) override;
    void Leaving(FileInfoClass& entry, int depth, bool walked) override;
    WalkStep Left(FileInfoClass& entry, int depth, bool walked, bool whole) override;

    // How the copy ended, once the walk is over.
    EStep End(CLocation& place);

private:
    // A folder being filled: the source and its copy, open.
    struct SLevel {
        CUniqueFd sourceFd;
        CUniqueFd targetFd;
        SFolder from;
        SFolder to;
        const SFolder* parent;  // the source folder holding it
        int targetParentFd;     // the destination folder holding its copy
        std::string sourceName;
        std::string targetName;
        struct stat st;
        bool made;  // made by this copy (else merged into one that was there)
    };

    const SFolder& From() const { return fLevels.empty() ? fTopFrom : fLevels.back()->from; }
    const SFolder& To() const { return fLevels.empty() ? fTopTo : fLevels.back()->to; }
    // The item's name at the destination: the top item may take another.
    std::string TargetName(const FileInfoClass& entry, int depth) const {
        return depth == 0 ? fTopName : entry.name.str();
    }
    // What the copier's step is to the walk: a cancel or a failure ends it.
    WalkStep Step(EStep step);
    // The folder's own details once its contents are in (or the copy ends inside it).
    EStep Finish(SLevel& level, bool walkEnded);
    // An item that is no folder, or one whose details cannot be read.
    WalkStep NotAFolder(FileInfoClass& entry, int depth);
    // The folder made ready and then not entered.
    void DropPending();

    CFSCopyObject& fCopy;
    SFolder fTopFrom;
    SFolder fTopTo;
    std::string fTopName;
    const CFolderWalk* fWalk = nullptr;
    std::vector<std::unique_ptr<SLevel>> fLevels;
    // Made at the destination, waiting for the walk to enter its source.
    std::unique_ptr<SLevel> fPending;
    std::string fRefusedName;  // the folder the walk's limits kept it out of
    EStep fLeft = EStep::kDone;  // the step of the folder being left
    EStep fEnd = EStep::kDone;   // a cancel or failure that ended the walk
};

CFolderWalk::EStep CFSCopyObject::CCopyWalk::Step(EStep step) {
    switch (step) {
        case EStep::kDone: return WalkStep::kDone;
        case EStep::kSkipped: return WalkStep::kSkipped;
        case EStep::kCancel:
        case EStep::kFailed: break;
    }
    fEnd = step;
    return WalkStep::kStop;
}

CFolderWalk::EStep CFSCopyObject::CCopyWalk::File(FileInfoClass& entry, int depth) { return NotAFolder(entry, depth); }

CFolderWalk::EStep CFSCopyObject::CCopyWalk::NotAFolder(FileInfoClass& entry, int depth) {
    const SFolder& from = From();
    struct stat st;
    if (fstatat(from.fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // Gone since the folder was read, or not to be looked at: the user hears which and why.
        const int err = errno;
        return Step(fCopy.AskToGoOn(FtpFileReadErr, localpaths::Join(from.path, entry.name.str()), err));
    }
    // A folder only now: not copied.
    if (S_ISDIR(st.st_mode)) {
        fCopy.fCopiedWhole = false;
        return WalkStep::kSkipped;
    }
    return Step(fCopy.CopyItem(SItem{from, entry.name.str(), st}, To(), TargetName(entry, depth), depth == 0));
}

CFolderWalk::EStep CFSCopyObject::CCopyWalk::Folder(FileInfoClass& entry, int depth) {
    const SFolder& from = From();
    const SFolder& to = To();
    struct stat st;
    // A link to a folder is listed as a folder; it is copied as the link it is.
    if (fstatat(from.fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
        return NotAFolder(entry, depth);
    if (fCopy.UserStopRequest()) return Step(EStep::kCancel);
    fCopy.fStats.itemBytes = 0;
    const SItem item{from, entry.name.str(), st};
    std::string name = TargetName(entry, depth);
    const EClash clash = fCopy.ResolveClash(item, to, name, depth == 0);
    if (clash == EClash::kCancel) return Step(EStep::kCancel);
    if (clash == EClash::kSkip) {
        fCopy.fCopiedWhole = false;
        return WalkStep::kSkipped;
    }
    CUniqueFd sourceFd(openat(from.fd, item.name.c_str(), kFolderOpenFlags));
    if (!sourceFd.Valid()) {
        const int err = errno;
        return Step(fCopy.AskToGoOn(FtpFileReadErr, item.name, err));
    }
    const bool made = clash != EClash::kMerge;
    if (made && mkdirat(to.fd, name.c_str(), kFolderWhileFilling) != 0) {
        const int err = errno;
        if (DiskFull(err)) return Step(fCopy.DiskFullStop(name, err));
        return Step(fCopy.AskToGoOn(FtpDirCreateErr, name, err));
    }
    CUniqueFd targetFd(openat(to.fd, name.c_str(), kFolderOpenFlags));
    if (!targetFd.Valid()) {
        const int err = errno;
        return Step(fCopy.AskToGoOn(FtpDirCreateErr, name, err));
    }
    // A folder that was there may hold what a killed copy into it left.
    if (!made) RemoveLeftoverTemporaries(targetFd.Get());
    auto level = std::make_unique<SLevel>();
    level->from = SFolder{sourceFd.Get(), localpaths::Join(from.path, item.name), st.st_dev};
    level->to = SFolder{targetFd.Get(), localpaths::Join(to.path, name), to.device};
    level->sourceFd = std::move(sourceFd);
    level->targetFd = std::move(targetFd);
    level->parent = &from;
    level->targetParentFd = to.fd;
    level->sourceName = item.name;
    level->targetName = name;
    level->st = st;
    level->made = made;
    fPending = std::move(level);
    return WalkStep::kEnter;
}

void CFSCopyObject::CCopyWalk::Entered(FileInfoClass&, int) {
    if (fPending) fLevels.push_back(std::move(fPending));
}

CFolderWalk::EStep CFSCopyObject::CCopyWalk::Refused(FileInfoClass& entry, int) {
    // The folder went or changed between its handle's opening and the walk's entering it.
    const int err = errno;
    DropPending();
    return Step(fCopy.AskToGoOn(FtpFileReadErr, entry.name.str(), err));
}

CFSCopyObject::EStep CFSCopyObject::CCopyWalk::Finish(SLevel& level, bool walkEnded) {
    const SItem item{*level.parent, level.sourceName, level.st};
    // The folder's own details go on last: filling it changed its times.
    if (level.made) return fCopy.KeepMetadata(item, level.sourceFd.Get(), level.targetFd.Get());
    // A folder that was there takes the source's bits and times as cp -a
    // gives them, unless the run ends inside it.
    if (walkEnded) return EStep::kDone;
    return fCopy.KeepModeAndTimes(item, level.targetFd.Get());
}

void CFSCopyObject::CCopyWalk::DropPending() {
    if (!fPending) return;
    // A folder this copy made for nothing stays empty: it goes; one that was there stays as it is.
    if (fPending->made) (void)unlinkat(fPending->targetParentFd, fPending->targetName.c_str(), AT_REMOVEDIR);
    fPending.reset();
}

void CFSCopyObject::CCopyWalk::Leaving(FileInfoClass&, int, bool walked) {
    const int err = errno;
    // A folder inside this one was made and then not entered (the walk's limits): it goes while
    // its parent is still open.
    if (fPending) {
        fRefusedName = fPending->sourceName;
        DropPending();
    }
    std::unique_ptr<SLevel> level = std::move(fLevels.back());
    fLevels.pop_back();
    const bool ended = fWalk && fWalk->Count().stopped;
    fLeft = EStep::kDone;
    // Listed and walked, or the walk ended inside it: else its items could not be read.
    if (!walked && !ended) fLeft = fCopy.AskToGoOn(FtpFileReadErr, level->sourceName, err);
    const EStep kept = Finish(*level, ended || fLeft == EStep::kCancel);
    if (fLeft == EStep::kDone) fLeft = kept;
}

CFolderWalk::EStep CFSCopyObject::CCopyWalk::Left(FileInfoClass&, int, bool, bool) { return Step(fLeft); }

CFSCopyObject::EStep CFSCopyObject::CCopyWalk::End(CLocation& place) {
    if (fPending) {
        fRefusedName = fPending->sourceName;
        DropPending();
    }
    if (!fRefusedName.empty()) {
        // Ready, then not entered: the walk's limits ended it there.
        const std::string name = fRefusedName;
        if (fEnd == EStep::kDone && !place.Stopped() && place.Error() == FtpCdListErr) {
            fCopy.fLastError = kErrIO;
            fCopy.fCopiedWhole = false;
            const plat::UString shown = NameText(name);
            // A notice: the copy ends here whatever the answer.
            (void)fCopy.Ask(FtpCdListErr, question::kMaskOk, &shown);
            return EStep::kFailed;
        }
    }
    if (fEnd != EStep::kDone) return fEnd;
    const CFolderWalk::SCount& count = fWalk->Count();
    if (count.stopped) return EStep::kCancel;
    return count.Whole() ? EStep::kDone : EStep::kSkipped;
}

int CFSCopyObject::FSCopyObject(const plat::FSRef& source, const plat::FSRef& destinationFolder,
                                std::uint64_t jobTotal, StopCallback stop, void* context) {
    fStop = stop;
    fStopContext = context;
    SetJobTotal(static_cast<double>(jobTotal));
    fCopiedWhole = false;
    fLastError = kNoErr;
    std::string name = std::move(fDestinationName);
    fDestinationName.clear();
    fOverwriteTop = fOverwrite;
    fOverwrite = false;

    const std::string sourceName = localpaths::Leaf(source.path);
    if (sourceName.empty() || sourceName == "." || sourceName == "..") return kErrParam;
    if (name.empty()) name = sourceName;
    if (CheckForDestInsideSource(source, destinationFolder) == kErrDestInsideSource) return kErrDestInsideSource;

    const std::string sourceFolder = localpaths::Parent(source.path);
    // The item is not copied: the user hears which and why, and the run goes on with the
    // other items unless told to stop.
    const auto notCopied = [this](ZOvaError code, const std::string& shown, int err) {
        return AskToGoOn(code, shown, err) == EStep::kCancel ? kErrUserCanceled : kNoErr;
    };
    CUniqueFd fromFd(open(sourceFolder.c_str(), kFolderOpenFlags & ~O_NOFOLLOW));
    struct stat fromSt, toSt, itemSt;
    if (!fromFd.Valid() || fstat(fromFd.Get(), &fromSt) != 0) return notCopied(FtpDirOpenErr, sourceFolder, errno);
    CUniqueFd toFd(open(destinationFolder.path.c_str(), kFolderOpenFlags & ~O_NOFOLLOW));
    if (!toFd.Valid() || fstat(toFd.Get(), &toSt) != 0)
        return notCopied(FtpDirOpenErr, destinationFolder.path, errno);
    if (fstatat(fromFd.Get(), sourceName.c_str(), &itemSt, AT_SYMLINK_NOFOLLOW) != 0)
        return notCopied(FtpFileReadErr, source.path, errno);
    fSameFolder = SameItem(fromSt, toSt);

    RemoveLeftoverTemporaries(toFd.Get());
    CLocalLocation place(sourceFolder);
    place.SetStopTest([this] { return UserStopRequest(); });
    CFileInfoList top;
    auto entry = std::make_unique<FileInfoClass>();
    if (!place.Stat(sourceName.c_str(), *entry)) return notCopied(FtpFileReadErr, source.path, errno);
    if (!top.Add(entry.get())) return kErrIO;
    entry.release();  // the list owns it now
    CCopyWalk copy(*this, SFolder{fromFd.Get(), sourceFolder, fromSt.st_dev},
                   SFolder{toFd.Get(), destinationFolder.path, toSt.st_dev}, name);
    CFolderWalk walk(place, copy);
    copy.SetWalk(&walk);
    fCopiedWhole = true;
    (void)walk.WalkIn(top, 0, sourceFolder.c_str());
    switch (copy.End(place)) {
        case EStep::kDone: return kNoErr;
        case EStep::kSkipped: fCopiedWhole = false; return kNoErr;
        case EStep::kCancel: fCopiedWhole = false; return kErrUserCanceled;
        case EStep::kFailed: break;
    }
    fCopiedWhole = false;
    return fLastError != kNoErr ? fLastError : kErrIO;
}

CFSCopyObject::EStep CFSCopyObject::CopyItem(const SItem& item, const SFolder& to, std::string name, bool top) {
    if (UserStopRequest()) return EStep::kCancel;
    fStats.itemBytes = 0;
    const EClash clash = ResolveClash(item, to, name, top);
    if (clash == EClash::kCancel) return EStep::kCancel;
    if (clash == EClash::kSkip) {
        fCopiedWhole = false;
        return S_ISREG(item.st.st_mode) ? SkipFile(item) : EStep::kSkipped;
    }
    // Names of one file stay names of one file in the copy, as far as the run copies them.
    const bool linked = item.st.st_nlink > 1;
    if (linked) {
        const auto copy = fCopiesOfLinked.find({item.st.st_dev, item.st.st_ino});
        EStep step = EStep::kDone;
        if (copy != fCopiesOfLinked.end() && LinkToCopy(item, to, name, clash, copy->second, step)) return step;
    }
    const EStep step = S_ISREG(item.st.st_mode) ? CopyFile(item, to, name, clash) : CopySpecial(item, to, name, clash);
    if (linked && step == EStep::kDone) RememberCopy(item, to, name);
    return step;
}

CFSCopyObject::EClash CFSCopyObject::ResolveClash(const SItem& item, const SFolder& to, std::string& name, bool top) {
    for (;;) {
        struct stat existing;
        // A name that cannot be looked at is tried anyway: making it says why.
        if (fstatat(to.fd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) return EClash::kCreate;
        const bool itself = SameItem(existing, item.st);
        EClash clash = EClash::kAgain;
        if ((top && fSameFolder) || itself) {
            // A copy beside its original takes a name of its own.
            std::string free;
            if (FreeDuplicateName(to, name, free)) {
                name = free;
                return EClash::kCreate;
            }
            clash = AskForAnotherName(item, to, name, existing);
        } else if (S_ISDIR(existing.st_mode)) {
            if (S_ISDIR(item.st.st_mode)) return EClash::kMerge;
            const plat::UString shown = NameText(name);
            clash = Ask(MsgFileOverDir, question::kMaskOkCancel, &shown) == kAnswerCancel ? EClash::kCancel
                                                                                           : EClash::kSkip;
        } else if (S_ISDIR(item.st.st_mode)) {
            const plat::UString shown = NameText(name);
            clash = Ask(MsgDirOverFile, question::kMaskOkCancel, &shown) == kAnswerCancel ? EClash::kCancel
                                                                                            : EClash::kSkip;
        } else {
            clash = AskAboutExistingFile(item, to, name, existing, top);
        }
        if (clash != EClash::kAgain) return clash;
    }
}

plat::Array CFSCopyObject::OverwriteDetails(const std::string& name, const struct stat& source,
                                            const struct stat& existing, const std::string& folder) const {
    const plat::UTCDateTime sourceDate = plat::UnixToUTCDateTime(source.st_mtim.tv_sec);
    const plat::UTCDateTime targetDate = plat::UnixToUTCDateTime(existing.st_mtim.tv_sec);
    plat::Array details = ConvertOWFilesIntoArray(NameText(name), static_cast<std::uint64_t>(source.st_size),
                                                  static_cast<std::uint64_t>(existing.st_size), &sourceDate,
                                                  &targetDate, kOWLocal, fThousandsSeparator, fByteText);
    details.push_back(plat::Value(NameText(folder)));
    return details;
}

CFSCopyObject::EClash CFSCopyObject::AskAboutExistingFile(const SItem& item, const SFolder& to, std::string& name,
                                                          const struct stat& existing, bool top) {
    if (top && fOverwriteTop) return EClash::kReplace;
    // The local copier writes whole files: nothing here resumes.
    const existing::SFacts facts{};
    existing::SDecision decision = existing::Decide(facts, 0, RememberedAnswer(FtpFileExistErr));
    std::string typed;
    if (decision.action == existing::EAction::kAsk) {
        const plat::Value details = OverwriteDetails(name, item.st, existing, to.path);
        const int answer = Ask(FtpFileExistErr, question::kMaskAllButtons, &details, &typed);
        decision = existing::Decide(facts, static_cast<unsigned>(answer), 0);
    }
    switch (decision.action) {
        case existing::EAction::kNewName: return TakeTypedName(typed, name);
        case existing::EAction::kSkip: return EClash::kSkip;
        case existing::EAction::kReplace:
        case existing::EAction::kResume: return EClash::kReplace;
        default: return EClash::kCancel;
    }
}

CFSCopyObject::EClash CFSCopyObject::AskForAnotherName(const SItem& item, const SFolder& to, std::string& name,
                                                       const struct stat& existing) {
    // Every copy name is taken: only a name the user types lets the item
    // through, since replacing would put the item over itself or a copy.
    const ZOvaError code = S_ISDIR(existing.st_mode) ? FtpDirExistErr : FtpFileExistErr;
    const plat::Value details = OverwriteDetails(name, item.st, existing, to.path);
    std::string typed;
    const int answer = Ask(code, question::kMaskAllButtons, &details, &typed, false);
    if (answer == kAnswerNewName) return TakeTypedName(typed, name);
    return answer == kAnswerCancel ? EClash::kCancel : EClash::kSkip;
}

CFSCopyObject::EClash CFSCopyObject::TakeTypedName(const std::string& typed, std::string& name) {
    std::string component;
    // The typed name stays one name inside the destination folder; a name
    // that cannot be one is the creation error it would meet.
    if (typed.find('/') != std::string::npos || !SafeLocalComponent(typed, &component)) {
        const plat::UString shown = NameText(typed);
        return Ask(FtpFileCreateErr, question::kMaskOkCancel, &shown) == kAnswerCancel ? EClash::kCancel
                                                                                        : EClash::kSkip;
    }
    name = component;
    return EClash::kAgain;
}

bool CFSCopyObject::FreeDuplicateName(const SFolder& to, const std::string& name, std::string& free) const {
    for (int number = 0; number <= kLastDuplicateNumber; ++number) {
        const std::string candidate = DuplicateName(name, number);
        struct stat st;
        if (fstatat(to.fd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
            free = candidate;
            return true;
        }
    }
    return false;
}
