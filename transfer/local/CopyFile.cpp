// One item of a copy that is no folder: a file with its bytes (its holes
// kept as holes), a link, or a special file; with its permission bits,
// owner, times and attributes.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Questions.h"
#include "transfer/local/CopyObject.h"
#include "transfer/local/ExtendedAttributes.h"
#include "transfer/local/LocalPaths.h"
#include "transfer/local/UniqueFd.h"

namespace {

constexpr int kNewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
// A file is closed to others until its own bits are set at the end.
constexpr mode_t kFileWhileFilling = 0600;
constexpr mode_t kModeBits = 07777;
constexpr std::string_view kTemporaryMark = ".ostrel-";
// The digits of the two numbers of a temporary name: the process id and the count.
constexpr std::size_t kPidDigits = 8;
constexpr std::size_t kCountDigits = 16;
// Room a temporary name needs besides the item's name: the dot, the mark
// and two numbers.
constexpr std::size_t kTemporaryRoom = 1 + 8 + 2 * 16 + 1;
constexpr std::size_t kNameMaxBytes = 255;
constexpr int kTemporaryAttempts = 8;
constexpr std::size_t kLinkTargetStart = 256;

// How the bytes of a file move: in the kernel within one file system or
// between two, or through a buffer of our own.
enum class EWay { kCopyRange, kSendfile, kBuffer };

// Fewer bytes allocated than the file is long: holes, or a file system
// that packs its data; either way the holes are looked for.
bool MayHoldHoles(const struct stat& st) {
    constexpr std::uint64_t kStatBlockBytes = 512;  // the unit of st_blocks
    return static_cast<std::uint64_t>(st.st_blocks) * kStatBlockBytes < static_cast<std::uint64_t>(st.st_size);
}

// Errors that say the kernel cannot copy this way between these files.
bool WayUnsupported(int err) { return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

// Copies up to `want` bytes through the buffer; the bytes copied, 0 at the
// end of the file, or -1 with errno set and `readFailed` telling which side.
ssize_t BufferPiece(int in, int out, std::size_t want, std::vector<char>& buffer, bool& readFailed) {
    if (buffer.empty()) buffer.resize(CFSCopyObject::kBufferBytes);
    const ssize_t got = read(in, buffer.data(), std::min(want, buffer.size()));
    readFailed = got < 0;
    if (got <= 0) return got;
    for (ssize_t done = 0; done < got;) {
        const ssize_t wrote = write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            if (wrote == 0) errno = EIO;
            return -1;
        }
        done += wrote;
    }
    return got;
}

bool HexNumber(std::string_view text, std::size_t mostDigits) {
    const auto lowerHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    return !text.empty() && text.size() <= mostDigits && std::all_of(text.begin(), text.end(), lowerHex);
}

// The process that wrote a temporary name of ours (".NAME.ostrel-PID-N",
// see TemporaryName), or 0 for any other name.
pid_t TemporaryOwner(std::string_view name) {
    const std::size_t mark = name.rfind(kTemporaryMark);
    if (name.size() < 2 || name[0] != '.' || mark == std::string_view::npos || mark < 2) return 0;
    const std::string_view numbers = name.substr(mark + kTemporaryMark.size());
    const std::size_t dash = numbers.find('-');
    if (dash == std::string_view::npos || !HexNumber(numbers.substr(0, dash), kPidDigits) ||
        !HexNumber(numbers.substr(dash + 1), kCountDigits))
        return 0;
    const unsigned long pid = std::stoul(std::string(numbers.substr(0, dash)), nullptr, 16);
    return pid > 0 && pid <= static_cast<unsigned long>(std::numeric_limits<pid_t>::max()) ? static_cast<pid_t>(pid)
                                                                                          : 0;
}

// A process of another user counts as alive: only a run that is gone leaves leftovers.
bool ProcessAlive(pid_t pid) { return pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH; }

// 0 or the errno of a rename within the folder that never replaces an item.
int RenameNoReplaceAt(int folderFd, const std::string& from, const std::string& to) {
    if (renameat2(folderFd, from.c_str(), folderFd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace rename: look first; the gap is
    // the best such a system allows.
    struct stat st;
    if (fstatat(folderFd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return renameat(folderFd, from.c_str(), folderFd, to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

void CFSCopyObject::RemoveLeftoverTemporaries(int folderFd) {
    std::vector<std::string> names;
    // What cannot be read keeps its leftovers for another time.
    (void)localpaths::ReadFolderNames(folderFd, names);
    for (const std::string& name : names) {
        const pid_t owner = TemporaryOwner(name);
        if (owner == 0 || ProcessAlive(owner)) continue;
        struct stat st;
        if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
        (void)unlinkat(folderFd, name.c_str(), 0);  // a leftover that stays is tried at the next copy
    }
}

bool CFSCopyObject::DiskFull(int err) { return err == ENOSPC || err == EDQUOT; }

CFSCopyObject::EStep CFSCopyObject::AskToGoOn(ZOvaError code, const std::string& name, int err) {
    fLastError = CMacFS::ErrnoToError(err);
    fCopiedWhole = false;
    const plat::UString shown = NameText(name);
    fQuestionErrno.store(err);
    const int answer = Ask(code, question::kMaskOkCancel, &shown);
    fQuestionErrno.store(0);
    return answer == kAnswerCancel ? EStep::kCancel : EStep::kSkipped;
}

CFSCopyObject::EStep CFSCopyObject::DiskFullStop(const std::string& name, int err) {
    fLastError = CMacFS::ErrnoToError(err);
    fCopiedWhole = false;
    const plat::UString shown = NameText(name);
    // A notice: the copy of the item ends whatever the answer.
    (void)Ask(FtpDiskFullErr, question::kMaskOk, &shown);
    return EStep::kFailed;
}

CFSCopyObject::EStep CFSCopyObject::SkipFile(const SItem& item) {
    // What is left of a file passed over counts as done, so the job still reaches its end.
    const double rest = static_cast<double>(item.st.st_size) - fStats.itemBytes;
    if (rest > 0) fStats.jobBytes += rest;
    fStats.itemBytes = 0;
    return EStep::kSkipped;
}

std::string CFSCopyObject::TemporaryName(const std::string& name) {
    std::string base = name.substr(0, std::min(name.size(), kNameMaxBytes - kTemporaryRoom));
    // Cut between characters, never inside one.
    while (!base.empty() && base.size() < name.size() && (static_cast<unsigned char>(name[base.size()]) & 0xC0) == 0x80)
        base.pop_back();
    char numbers[2 * 16 + 2];
    std::snprintf(numbers, sizeof numbers, "%x-%llx", static_cast<unsigned>(getpid()),
                  static_cast<unsigned long long>(++fTempCounter));
    return "." + base + std::string(kTemporaryMark) + numbers;
}

int CFSCopyObject::CreateBeside(const SFolder& to, const std::string& name, std::string& made) {
    int err = EEXIST;
    for (int attempt = 0; attempt < kTemporaryAttempts && err == EEXIST; ++attempt) {
        made = TemporaryName(name);
        const int fd = openat(to.fd, made.c_str(), kNewFileFlags, kFileWhileFilling);
        if (fd >= 0) return fd;
        err = errno;
    }
    return -err;
}

CFSCopyObject::EStep CFSCopyObject::PutInPlace(const SFolder& to, const std::string& made, const std::string& name,
                                               EClash clash) {
    if (made == name) return EStep::kDone;
    // One step: the old item stays whole until the new one takes its name,
    // and a new name never takes the place of an item made there meanwhile.
    const int err = clash == EClash::kReplace
                        ? (renameat(to.fd, made.c_str(), to.fd, name.c_str()) == 0 ? 0 : errno)
                        : RenameNoReplaceAt(to.fd, made, name);
    if (err == 0) return EStep::kDone;
    // Only our own temporary item goes; the old one stays as it was.
    (void)unlinkat(to.fd, made.c_str(), 0);
    return AskToGoOn(FtpFileCreateErr, name, err);
}

CFSCopyObject::EStep CFSCopyObject::CopyFile(const SItem& item, const SFolder& to, const std::string& name,
                                             EClash clash) {
    StartFile(name);
    CUniqueFd in(openat(item.from.fd, item.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!in.Valid()) {
        const int err = errno;
        const EStep step = AskToGoOn(FtpFileReadErr, item.name, err);
        return step == EStep::kCancel ? step : SkipFile(item);
    }
    // Every file is filled under a temporary name beside its own: a copy
    // that stops half-way never leaves a part of a file under the real name.
    std::string made;
    CUniqueFd out(CreateBeside(to, name, made));
    if (!out.Valid()) {
        const int err = -out.Get();
        out = CUniqueFd();
        if (DiskFull(err)) return DiskFullStop(name, err);
        const EStep step = AskToGoOn(FtpFileCreateErr, name, err);
        return step == EStep::kCancel ? step : SkipFile(item);
    }
    const auto size = static_cast<std::uint64_t>(item.st.st_size);
    // A file with holes gets its space as its data comes: allocating it all would fill the holes.
    if (size >= kAllocateAheadBytes && !MayHoldHoles(item.st) &&
        fallocate(out.Get(), FALLOC_FL_KEEP_SIZE, 0, item.st.st_size) != 0 && DiskFull(errno)) {
        const int err = errno;
        out = CUniqueFd();
        (void)unlinkat(to.fd, made.c_str(), 0);  // our own, just made
        return DiskFullStop(name, err);
    }
    const EStep data = CopyFileData(item, in.Get(), out.Get(), to.device);
    const EStep kept = data == EStep::kDone ? KeepMetadata(item, in.Get(), out.Get()) : data;
    const int closeErr = out.Close();
    if (data != EStep::kDone || closeErr != 0) {
        // Never a part of a file: what was written goes, the old file stays.
        (void)unlinkat(to.fd, made.c_str(), 0);
        if (data != EStep::kDone) return data == EStep::kSkipped ? SkipFile(item) : data;
        if (DiskFull(closeErr)) return DiskFullStop(name, closeErr);
        const EStep step = AskToGoOn(FtpFileWriteErr, name, closeErr);
        return step == EStep::kCancel ? step : SkipFile(item);
    }
    const EStep placed = PutInPlace(to, made, name, clash);
    return placed == EStep::kDone ? kept : placed;
}

CFSCopyObject::EStep CFSCopyObject::CopyFileData(const SItem& item, int in, int out, dev_t toDevice) {
    const auto size = static_cast<std::uint64_t>(item.st.st_size);
    const bool holes = MayHoldHoles(item.st);
    const std::pair<dev_t, dev_t> devices{item.st.st_dev, toDevice};
    EWay way = fNoKernelCopy.count(devices) != 0 ? EWay::kSendfile : EWay::kCopyRange;
    std::vector<char> buffer;
    std::uint64_t at = 0;  // the source is copied or passed over up to here
    bool shorter = false;
    while (at < size && !shorter) {
        // The next run of data; the hole before it is passed over.
        std::uint64_t start = at;
        std::uint64_t end = size;
        if (holes) {
            const off_t data = lseek(in, static_cast<off_t>(at), SEEK_DATA);
            if (data < 0 && errno == ENXIO) {
                CountDone(size - at);
                break;  // only a hole is left
            }
            // A file system that cannot tell holes gives all of it as data.
            if (data >= 0) {
                start = std::min(static_cast<std::uint64_t>(data), size);
                const off_t hole = lseek(in, data, SEEK_HOLE);
                if (hole >= 0) end = std::min(static_cast<std::uint64_t>(hole), size);
            }
            if (lseek(in, static_cast<off_t>(start), SEEK_SET) < 0) {
                const int err = errno;
                return AskToGoOn(FtpFileReadErr, item.name, err);
            }
            if (lseek(out, static_cast<off_t>(start), SEEK_SET) < 0) {
                const int err = errno;
                return AskToGoOn(FtpFileWriteErr, item.name, err);
            }
            CountDone(start - at);
            at = start;
        }
        while (at < end) {
            if (UserStopRequest()) return EStep::kCancel;
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, kPieceBytes));
            bool readFailed = false;
            ssize_t moved = 0;
            if (way == EWay::kCopyRange) {
                moved = copy_file_range(in, nullptr, out, nullptr, want, 0);
                if (moved < 0 && WayUnsupported(errno)) {
                    fNoKernelCopy[devices] = true;
                    way = EWay::kSendfile;
                    continue;
                }
            } else if (way == EWay::kSendfile) {
                moved = sendfile(out, in, nullptr, want);
                if (moved < 0 && (errno == EINVAL || errno == ENOSYS)) {
                    way = EWay::kBuffer;
                    continue;
                }
            } else {
                moved = BufferPiece(in, out, want, buffer, readFailed);
            }
            if (moved < 0) {
                const int err = errno;
                if (err == EINTR) continue;
                if (DiskFull(err)) return DiskFullStop(item.name, err);
                return AskToGoOn(readFailed ? FtpFileReadErr : FtpFileWriteErr, item.name, err);
            }
            // The file got shorter while it was copied: what there was is the copy.
            if (moved == 0) {
                shorter = true;
                break;
            }
            at += static_cast<std::uint64_t>(moved);
            ForwardProgress(static_cast<int>(moved), size, true);
        }
    }
    // A hole at the end has no data to write: the length makes it. Space
    // allocated ahead for bytes that never came is given back.
    const std::uint64_t length = shorter ? at : size;
    if ((holes || (shorter && size >= kAllocateAheadBytes)) && ftruncate(out, static_cast<off_t>(length)) != 0) {
        const int err = errno;
        if (DiskFull(err)) return DiskFullStop(item.name, err);
        return AskToGoOn(FtpFileWriteErr, item.name, err);
    }
    return EStep::kDone;
}

void CFSCopyObject::CountDone(std::uint64_t bytes) {
    fStats.jobBytes += static_cast<double>(bytes);
    fStats.itemBytes += static_cast<double>(bytes);
}

CFSCopyObject::EStep CFSCopyObject::KeepMetadata(const SItem& item, int in, int out) {
    const struct stat& st = item.st;
    bool kept = true;
    // Only root gives items away; anyone else keeps at least the group where allowed.
    if (fchown(out, st.st_uid, st.st_gid) != 0) {
        if (errno != EPERM) kept = false;
        else (void)fchown(out, static_cast<uid_t>(-1), st.st_gid);  // a refusal leaves our own group
    }
    // After the owner: a change of owner clears the set-id bits.
    if (fchmod(out, st.st_mode & kModeBits) != 0) kept = false;
    if (!CopyExtendedAttributes(in, out)) kept = false;
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (futimens(out, times) != 0) kept = false;
    return KeptOrAsk(item, kept);
}

CFSCopyObject::EStep CFSCopyObject::KeepModeAndTimes(const SItem& item, int out) {
    const timespec times[2] = {item.st.st_atim, item.st.st_mtim};
    const bool kept = fchmod(out, item.st.st_mode & kModeBits) == 0 && futimens(out, times) == 0;
    return KeptOrAsk(item, kept);
}

CFSCopyObject::EStep CFSCopyObject::KeptOrAsk(const SItem& item, bool kept) {
    if (kept || RememberedAnswer(FtpSetInfo) == kAnswerYesToAll) return EStep::kDone;
    const plat::UString shown = NameText(item.name);
    return Ask(FtpSetInfo, question::kMaskOkCancelYesToAll, &shown) == kAnswerCancel ? EStep::kCancel
                                                                                      : EStep::kDone;
}

CFSCopyObject::EStep CFSCopyObject::KeepLinkMetadata(const SItem& item, const SFolder& to, const std::string& made) {
    const struct stat& st = item.st;
    bool kept = true;
    if (fchownat(to.fd, made.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW) != 0 && errno != EPERM) kept = false;
    // A link has no bits of its own; a special file was made under the umask.
    if (!S_ISLNK(st.st_mode) && fchmodat(to.fd, made.c_str(), st.st_mode & kModeBits, 0) != 0) kept = false;
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (utimensat(to.fd, made.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) kept = false;
    return KeptOrAsk(item, kept);
}

CFSCopyObject::EStep CFSCopyObject::CopySpecial(const SItem& item, const SFolder& to, const std::string& name,
                                                EClash clash) {
    StartFile(name);
    std::string target;
    if (S_ISLNK(item.st.st_mode)) {
        std::vector<char> buffer(std::max<std::size_t>(kLinkTargetStart, static_cast<std::size_t>(item.st.st_size) + 1));
        ssize_t length = readlinkat(item.from.fd, item.name.c_str(), buffer.data(), buffer.size());
        if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) {
            const int err = length < 0 ? errno : ENAMETOOLONG;
            return AskToGoOn(FtpFileReadErr, item.name, err);
        }
        target.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    std::string made = name;
    int result = -1;
    int err = EEXIST;
    for (int attempt = 0; attempt < kTemporaryAttempts && err == EEXIST; ++attempt) {
        if (clash == EClash::kReplace) made = TemporaryName(name);
        result = S_ISLNK(item.st.st_mode)
                     ? symlinkat(target.c_str(), to.fd, made.c_str())
                     : mknodat(to.fd, made.c_str(), item.st.st_mode & (S_IFMT | kModeBits), item.st.st_rdev);
        err = result == 0 ? 0 : errno;
        if (clash != EClash::kReplace) break;
    }
    if (result != 0) {
        if (DiskFull(err)) return DiskFullStop(name, err);
        return AskToGoOn(FtpFileCreateErr, name, err);
    }
    const EStep kept = KeepLinkMetadata(item, to, made);
    const EStep placed = PutInPlace(to, made, name, clash);
    return placed == EStep::kDone ? kept : placed;
}

bool CFSCopyObject::LinkToCopy(const SItem& item, const SFolder& to, const std::string& name, EClash clash,
                               const SCopied& copy, EStep& step) {
    struct stat st;
    // Only the copy this run made: not a file put under its name since.
    if (lstat(copy.path.c_str(), &st) != 0 || st.st_dev != copy.device || st.st_ino != copy.inode) return false;
    StartFile(name);
    struct stat existing;
    if (clash == EClash::kReplace && fstatat(to.fd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        existing.st_dev == copy.device && existing.st_ino == copy.inode) {
        step = EStep::kDone;  // a name of the copy already
    } else {
        std::string made = name;
        int err = EEXIST;
        for (int attempt = 0; attempt < kTemporaryAttempts && err == EEXIST; ++attempt) {
            // A replaced file stays until the link takes its name.
            if (clash == EClash::kReplace) made = TemporaryName(name);
            err = linkat(AT_FDCWD, copy.path.c_str(), to.fd, made.c_str(), 0) == 0 ? 0 : errno;
            if (clash != EClash::kReplace) break;
        }
        if (err != 0) return false;
        step = PutInPlace(to, made, name, clash);
    }
    fStats.itemBytes = 0;
    if (S_ISREG(item.st.st_mode)) CountDone(static_cast<std::uint64_t>(item.st.st_size));
    return true;
}

void CFSCopyObject::RememberCopy(const SItem& item, const SFolder& to, const std::string& name) {
    struct stat st;
    if (fstatat(to.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    fCopiesOfLinked.emplace(std::make_pair(item.st.st_dev, item.st.st_ino),
                            SCopied{localpaths::Join(to.path, name), st.st_dev, st.st_ino});
}
