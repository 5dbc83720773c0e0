// Local items: temporary items, free names, moving aside on a name clash,
// tree removal and the synchronisation test.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/MacFS.h"
#include "core/MacFSSupport.h"
#include "core/SyncFileRule.h"
#include "core/XFileInfo.h"

namespace {

constexpr const char* kTempPrefix = "zvek.";
constexpr const char* kTempTemplateTail = "XXXXXX";
constexpr const char* kAppFolderName = "Ostrel";
constexpr const char* kUserFolderPrefix = "ostrel-";  // per-user folder under /tmp
constexpr const char* kDefaultTempRoot = "/tmp";
constexpr const char* kCopyWord = " copy ";
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kGroupOtherBits = 0077;
// A name and its " copy NNNN" must fit in one file-name component.
constexpr std::size_t kNameMax = 255;
constexpr std::size_t kCopySuffixRoom = 10;
constexpr std::size_t kCutNameBytes = 244;
// Entries read per pass of a tree removal; the folder is re-read after each pass.
constexpr int kRemovalBatch = 16;

// --- Paths ---

std::string Leaf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Parent(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
    std::string out = folder;
    if (out.empty() || out.back() != '/') out.push_back('/');
    return out + name;
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// --- The per-user temporary folder ---

// A folder only we can use: a real folder (not a link), ours, closed to
// group and others. Created with mode 0700 when missing and `create` is set.
bool IsPrivateFolder(const std::string& path, bool create) {
    if (path.empty()) return false;
    // An existing folder is fine here; the checks below decide.
    if (create && mkdir(path.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & kGroupOtherBits) == 0;
}

std::string EnvOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : fallback;
}

// The user's own temporary area: the session's runtime folder, else a
// folder of our own in the shared temporary folder.
std::optional<std::string> UserTempArea() {
    std::string runtime = EnvOr("XDG_RUNTIME_DIR", "");
    if (IsPrivateFolder(runtime, false)) return runtime;
    std::string own = Join(EnvOr("TMPDIR", kDefaultTempRoot),
                           kUserFolderPrefix + std::to_string(geteuid()));
    if (IsPrivateFolder(own, true)) return own;
    return std::nullopt;
}

// --- Renaming without replacing ---

// 0 or the errno of a rename that never replaces an existing item; the
// names are relative to the two folder handles.
int RenameNoReplaceAt(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
    if (renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace flag: check first. The window
    // between check and rename is the best such a system allows.
    struct stat st;
    if (fstatat(toFolder, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return renameat(fromFolder, from.c_str(), toFolder, to.c_str()) == 0 ? 0 : errno;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
    return RenameNoReplaceAt(AT_FDCWD, from, AT_FDCWD, to);
}

// A rename refused for access still counts when the new name took.
bool RenameTook(int err, const std::string& from, const std::string& to) {
    if (err == 0) return true;
    return (err == EACCES || err == EPERM) && Exists(to) && !Exists(from);
}

// The wanted name cut so that " copy NNNN" still fits, on a UTF-8 boundary.
std::string CopyBase(const std::string& name) {
    if (name.size() + kCopySuffixRoom <= kNameMax) return name;
    std::size_t cut = kCutNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

// --- Tree removal ---

struct DirCloser {
    void operator()(DIR* dir) const {
        // closedir of a stream we opened only fails on a bad stream.
        if (dir != nullptr) (void)closedir(dir);
    }
};

bool IsDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Up to kRemovalBatch names from the start of the folder; false on a read
// error. `atEnd` says the folder had no more.
bool ReadBatch(int folderFd, std::vector<std::string>& names, bool& atEnd) {
    names.clear();
    atEnd = false;
    int fd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* raw = fdopendir(fd);
    if (raw == nullptr) {
        close(fd);
        return false;
    }
    std::unique_ptr<DIR, DirCloser> dir(raw);
    while (static_cast<int>(names.size()) < kRemovalBatch) {
        errno = 0;
        dirent* entry = readdir(dir.get());
        if (entry == nullptr) {
            atEnd = errno == 0;
            return errno == 0;
        }
        if (!IsDotEntry(entry->d_name)) names.emplace_back(entry->d_name);
    }
    return true;
}

bool RemoveBelow(int folderFd);

// Removes one entry of the folder; a subfolder with everything below it.
// `fatal` is set when a subfolder could not be removed.
bool RemoveEntry(int folderFd, const std::string& name, bool& fatal) {
    struct stat st;
    if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return unlinkat(folderFd, name.c_str(), 0) == 0;
    int child = openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    bool emptied = child >= 0 && RemoveBelow(child);
    if (child >= 0) close(child);
    fatal = !emptied || unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0;
    return !fatal;
}

// Empties the folder in passes. A pass that removes nothing ends the
// removal with false, so undeletable items never make it loop.
bool RemoveBelow(int folderFd) {
    std::vector<std::string> names;
    for (;;) {
        bool atEnd = false;
        bool readOk = ReadBatch(folderFd, names, atEnd);
        if (names.empty()) return readOk;
        int removed = 0;
        for (const auto& name : names) {
            bool fatal = false;
            // A single file that stays is reported by the pass count below.
            if (RemoveEntry(folderFd, name, fatal)) ++removed;
            if (fatal) return false;
        }
        if (removed == 0) return false;
        if (atEnd || !readOk) return readOk;
    }
}

// Moves one child, named relative to its folder's handle, into the
// destination's handle; a clash arrives under a free temporary name and then
// takes a copy name.
bool MoveChildAt(int folderFd, const std::string& name, int destinationFd, const std::string& destination) {
    int err = RenameNoReplaceAt(folderFd, name, destinationFd, name);
    if (err == 0) return true;
    if (err != EEXIST) return false;
    std::string tempName;
    if (!CMacFS::GetUniqueTempName(plat::FSRef{destination}, tempName)) return false;
    if (RenameNoReplaceAt(folderFd, name, destinationFd, tempName) != 0) return false;
    plat::FSRef moved{Join(destination, tempName)};
    std::string wanted = name;
    // Arrived; a copy name that cannot be given keeps the temporary one, which loses nothing.
    (void)CMacFS::RenameToUniqueName(moved, wanted);
    return true;
}

// Moves every child of the folder into the destination, in passes like
// RemoveBelow. Both folders are held open and the children named relative
// to them, so a link swapped in for either path is never followed.
bool MoveChildren(const std::string& folder, const plat::FSRef& destination) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    int destinationFd = open(destination.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (destinationFd < 0) {
        close(fd);
        return false;
    }
    std::vector<std::string> names;
    bool result = true;
    for (;;) {
        bool atEnd = false;
        bool readOk = ReadBatch(fd, names, atEnd);
        int moved = 0;
        for (const auto& name : names)
            if (MoveChildAt(fd, name, destinationFd, destination.path)) ++moved;
        if (names.empty() || !readOk || moved == 0) {
            result = readOk && names.empty();
            break;
        }
        if (atEnd) break;
    }
    close(destinationFd);
    close(fd);
    return result;
}

}  // namespace

// --- Temporary items ---

std::optional<std::string> CMacFS::TempFolderPath() {
    auto area = UserTempArea();
    if (!area) return std::nullopt;
    std::string app = Join(*area, kAppFolderName);
    if (IsPrivateFolder(app, true)) return app;
    return area;  // the area itself is private too
}

bool CMacFS::MakeTempFileRef(plat::FSRef& ref, bool file) {
    auto folder = TempFolderPath();
    if (!folder) return false;
    std::string pattern = Join(*folder, std::string(kTempPrefix) + kTempTemplateTail);
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (file) {
        int fd = mkstemp(buffer.data());
        if (fd < 0) return false;
        close(fd);
    } else if (mkdtemp(buffer.data()) == nullptr) {
        return false;
    }
    ref.path = buffer.data();
    return true;
}

// --- Free names ---

bool CMacFS::GetUniqueTempName(const plat::FSRef& folder, std::string& name) {
    if (folder.path.empty()) return false;
    int lastError = 0;
    for (int n = 1; n <= kMaxCopyNumber; ++n) {
        name = std::string(kTempPrefix) + "_" + std::to_string(n);
        struct stat st;
        if (lstat(Join(folder.path, name).c_str(), &st) != 0) {
            lastError = errno;
            break;
        }
    }
    return lastError == ENOENT;
}

bool CMacFS::RenameToUniqueName(plat::FSRef& item, std::string& name) {
    if (item.path.empty()) return false;
    std::string folder = Parent(item.path);
    std::string base = CopyBase(name);
    for (int n = 1; n <= kMaxCopyNumber; ++n) {
        name = base + kCopyWord + std::to_string(n);
        std::string target = Join(folder, name);
        if (RenameTook(RenameNoReplace(item.path, target), item.path, target)) {
            item.path = target;
            return true;
        }
    }
    return false;
}

int CMacFS::MoveObject(const plat::FSSpec& item, const plat::FSRef& destination) {
    if (item.path.empty() || destination.path.empty()) return kErrParam;
    std::string oldName = Leaf(item.path);
    int err = RenameNoReplace(item.path, Join(destination.path, oldName));
    if (err != EEXIST) return ErrnoToError(err);

    // A clash: move it under a free temporary name, then give it a copy name.
    std::string folder = Parent(item.path);
    std::string tempName;
    if (!GetUniqueTempName(plat::FSRef{folder}, tempName)) return kErrDuplicateName;
    std::string tempPath = Join(folder, tempName);
    err = RenameNoReplace(item.path, tempPath);
    if (!RenameTook(err, item.path, tempPath)) return ErrnoToError(err);
    std::string arrived = Join(destination.path, tempName);
    err = RenameNoReplace(tempPath, arrived);
    if (err != 0) {
        // Back under its old name; if even that fails the item keeps the
        // temporary name in its own folder, and the move's error says why.
        (void)RenameNoReplace(tempPath, item.path);
        return ErrnoToError(err);
    }
    plat::FSRef moved{arrived};
    // The item has arrived; a copy name that cannot be given leaves it under
    // the temporary name, which loses nothing.
    (void)RenameToUniqueName(moved, oldName);
    return kNoErr;
}

// --- Tree removal ---

bool CMacFS::RemoveDirectory(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    struct stat st {};
    const std::int16_t volume = lstat(path, &st) == 0 ? VolumeOfDevice(st.st_dev) : 1;
    return RemoveDirectory(plat::FSSpec{volume, path}, nullptr);
}

bool CMacFS::RemoveDirectory(const plat::FSSpec& folder, const plat::FSRef* destination) {
    if (folder.volume == 0 || folder.path.empty()) return false;
    struct stat st;
    if (lstat(folder.path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        if (destination != nullptr) return MoveObject(folder, *destination) == kNoErr;
        return unlink(folder.path.c_str()) == 0;
    }
    if (destination != nullptr) {
        return MoveChildren(folder.path, *destination) &&
               MoveObject(folder, *destination) == kNoErr;
    }
    int fd = open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool emptied = RemoveBelow(fd);
    close(fd);
    return emptied && rmdir(folder.path.c_str()) == 0;
}

// --- The synchronisation test ---

namespace {

// The local file's size for the comparison: the client's text size, or the
// data size (through a link when links are followed). Nothing when unreadable.
std::optional<std::uint64_t> LocalCompareSize(const plat::FSRef& local,
                                              const CMacFS::SSyncOptions& options,
                                              std::uint64_t& localSize) {
    if (options.clientTextSize) return options.clientTextSize(local);
    plat::FSRef target = local;
    struct stat st;
    if (options.followLocalLinks && lstat(local.path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* resolved = realpath(local.path.c_str(), nullptr);
        if (resolved == nullptr) return std::nullopt;
        target.path = resolved;
        std::free(resolved);
    }
    std::uint64_t size = 0;
    if (!CMacFS::GetSize(target, size, kSizeDataLogical)) return std::nullopt;
    localSize = size;
    return size;
}

plat::UTCDateTime FileTimeOfNs(std::int64_t ns) {
    constexpr std::int64_t kNanosPerSecond = 1000000000;
    // Floored, so that a time before 1970 keeps its fraction positive as stat gives it.
    std::int64_t seconds = ns / kNanosPerSecond;
    std::int64_t rest = ns % kNanosPerSecond;
    if (rest < 0) {
        rest += kNanosPerSecond;
        --seconds;
    }
    struct timespec t {};
    t.tv_sec = static_cast<time_t>(seconds);
    t.tv_nsec = static_cast<long>(rest);
    return macfs::FileTime(t);
}

// The date test of both forms: the listed date against the local one, within the slack.
bool DatesDiffer(const FileInfoClass& entry, const plat::UTCDateTime& localDate, int& reason) {
    if (!CMacFS::UTCDateTimeOK(entry.modTime) || !CMacFS::UTCDateTimeOK(localDate)) return true;
    const double difference =
        CMacFS::UTCDateToDate(entry.modTime).seconds - CMacFS::UTCDateToDate(localDate).seconds;
    if (difference > -CMacFS::kSyncDateSlackSeconds && difference < CMacFS::kSyncDateSlackSeconds) return false;
    reason = difference > 0 ? CMacFS::kSyncServerNewer : CMacFS::kSyncLocalNewer;
    return true;
}

}  // namespace

bool CMacFS::ShouldBeSynchronized(const FileInfoClass& entry, const plat::FSRef* localFolder,
                                  const SSyncOptions& options, int& reason,
                                  plat::UTCDateTime& localDate, std::uint64_t& localSize) {
    localDate = plat::UTCDateTime{};
    localSize = 0;
    if (localFolder == nullptr) return true;
    std::string name = entry.displayName.IsEmpty() ? std::string(entry.name.c_str())
                                                   : entry.displayName.ToUTF8();
    // A name that is no single local component has no local item.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        !Exists(Join(localFolder->path, name))) {
        reason = kSyncNoLocalItem;
        return true;
    }
    plat::FSRef local{Join(localFolder->path, name)};
    auto compareSize = LocalCompareSize(local, options, localSize);
    if (!compareSize) {
        reason = kSyncNone;
        return true;
    }
    if (options.sizeOnly) {
        if (entry.size == *compareSize) return false;
        reason = kSyncSizeDiffers;
        return true;
    }
    // An unreadable date stays cleared and is caught by the date check below.
    (void)GetDateSize(local, localDate, localSize, kSizeDataLogical, options.followLocalLinks);
    return DatesDiffer(entry, localDate, reason);
}

namespace syncrule {

bool ShouldBeSynchronized(const FileInfoClass& entry, const SLocalFile* local, bool sizeOnly, int& reason,
                          plat::UTCDateTime& localDate, std::uint64_t& localSize) {
    localDate = plat::UTCDateTime{};
    localSize = 0;
    if (local == nullptr) {
        reason = CMacFS::kSyncNoLocalItem;
        return true;
    }
    // The sizes and date the path form reads with its stats.
    localSize = local->size > CMacFS::kMaxReportedSize ? 0 : local->size;
    if (sizeOnly) {
        if (entry.size == localSize) return false;
        reason = CMacFS::kSyncSizeDiffers;
        return true;
    }
    localDate = FileTimeOfNs(local->modifiedNs);
    return DatesDiffer(entry, localDate, reason);
}

}  // namespace syncrule
