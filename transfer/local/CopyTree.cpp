// The walk of a copy: the item and, for a folder, everything below it, with
// the answers about names that exist at the destination.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/ExistingItem.h"
#include "core/LocalName.h"
#include "core/OverwritePayload.h"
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
    CUniqueFd fromFd(open(sourceFolder.c_str(), kFolderOpenFlags & ~O_NOFOLLOW));
    CUniqueFd toFd(open(destinationFolder.path.c_str(), kFolderOpenFlags & ~O_NOFOLLOW));
    struct stat fromSt, toSt, itemSt;
    if (!fromFd.Valid() || !toFd.Valid() || fstat(fromFd.Get(), &fromSt) != 0 || fstat(toFd.Get(), &toSt) != 0)
        return CMacFS::ErrnoToError(errno);
    if (fstatat(fromFd.Get(), sourceName.c_str(), &itemSt, AT_SYMLINK_NOFOLLOW) != 0)
        return CMacFS::ErrnoToError(errno);
    fSameFolder = SameItem(fromSt, toSt);

    RemoveLeftoverTemporaries(toFd.Get());
    const SFolder from{fromFd.Get(), sourceFolder, fromSt.st_dev};
    const SFolder to{toFd.Get(), destinationFolder.path, toSt.st_dev};
    fCopiedWhole = true;
    switch (CopyItem(SItem{from, sourceName, itemSt}, to, name, true)) {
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
    if (S_ISDIR(item.st.st_mode)) return CopyFolder(item, to, name, clash);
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

CFSCopyObject::EStep CFSCopyObject::CopyFolder(const SItem& item, const SFolder& to, const std::string& name,
                                               EClash clash) {
    CUniqueFd sourceFd(openat(item.from.fd, item.name.c_str(), kFolderOpenFlags));
    if (!sourceFd.Valid()) {
        const int err = errno;
        return AskToGoOn(FtpFileReadErr, item.name, err);
    }
    const bool made = clash != EClash::kMerge;
    if (made && mkdirat(to.fd, name.c_str(), kFolderWhileFilling) != 0) {
        const int err = errno;
        if (DiskFull(err)) return DiskFullStop(name, err);
        return AskToGoOn(FtpDirCreateErr, name, err);
    }
    CUniqueFd targetFd(openat(to.fd, name.c_str(), kFolderOpenFlags));
    if (!targetFd.Valid()) {
        const int err = errno;
        return AskToGoOn(FtpDirCreateErr, name, err);
    }
    // A folder that was there may hold what a killed copy into it left.
    if (!made) RemoveLeftoverTemporaries(targetFd.Get());
    const SFolder from{sourceFd.Get(), localpaths::Join(item.from.path, item.name), item.st.st_dev};
    const SFolder into{targetFd.Get(), localpaths::Join(to.path, name), to.device};
    const EStep step = CopyFolderEntries(from, into);
    // The folder's own details go on last: filling it changed its times.
    if (made) {
        const EStep kept = KeepMetadata(item, sourceFd.Get(), targetFd.Get());
        return step == EStep::kDone ? kept : step;
    }
    // A folder that was there takes the source's bits and times as cp -a
    // gives them, unless the run ends inside it.
    if (step == EStep::kCancel || step == EStep::kFailed) return step;
    const EStep kept = KeepModeAndTimes(item, targetFd.Get());
    return step == EStep::kDone ? kept : step;
}

CFSCopyObject::EStep CFSCopyObject::CopyFolderEntries(const SFolder& from, const SFolder& to) {
    std::vector<std::string> names;
    if (!localpaths::ReadFolderNames(from.fd, names)) {
        const int err = errno;
        const EStep step = AskToGoOn(FtpFileReadErr, localpaths::Leaf(from.path), err);
        if (step == EStep::kCancel) return step;
    }
    for (const std::string& name : names) {
        struct stat st;
        if (fstatat(from.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Gone since the folder was read, or not to be examined: not copied.
            fCopiedWhole = false;
            continue;
        }
        const EStep step = CopyItem(SItem{from, name, st}, to, name, false);
        if (step == EStep::kCancel || step == EStep::kFailed) return step;
    }
    return EStep::kDone;
}
