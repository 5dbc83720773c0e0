#include "engine/LocalLocation.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

constexpr unsigned kPermissionBits = 0777;

// The listed permission text of a mode, as a Unix listing line shows it.
std::string PermissionText(mode_t mode) {
    std::string text = S_ISDIR(mode) ? "d" : S_ISLNK(mode) ? "l" : "-";
    const char* const letters = "rwxrwxrwx";
    for (int bit = 0; bit < 9; ++bit) text += (mode & (0400u >> bit)) ? letters[bit] : '-';
    return text;
}

ZOvaError ErrorOf(int error, ZOvaError otherwise) {
    if (error == ENOSPC || error == EDQUOT) return FtpDiskFullErr;
    return otherwise;
}

// `name` as `folder` (a handle, or AT_FDCWD for a path) holds it.
bool FillEntry(int folder, const char* path, const char* name, FileInfoClass& entry) {
    struct stat info {};
    if (::fstatat(folder, path, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    std::uint32_t attributes = 0;
    if (S_ISLNK(info.st_mode)) {
        attributes |= kFileAttrLink;
        struct stat target {};
        // A link to a folder shows as a folder, as a listing line does; it is still a link.
        if (::fstatat(folder, path, &target, 0) == 0 && S_ISDIR(target.st_mode)) attributes |= kFileAttrFolder;
    } else if (S_ISDIR(info.st_mode)) {
        attributes |= kFileAttrFolder;
    }
    if (name[0] == '.') attributes |= kFileAttrHidden;
    const std::uint64_t size = S_ISREG(info.st_mode) || S_ISLNK(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
    entry = FileInfoClass(name, size, attributes, static_cast<const FTIME_T*>(nullptr), "", "",
                          PermissionText(info.st_mode).c_str());
    entry.modTime = plat::UnixToUTCDateTime(info.st_mtim.tv_sec);
    entry.fileNumber = info.st_ino;
    return true;
}

// The name and kind of a plain file or a folder as the folder's own entry tells them; false for a
// link (whose target decides how it shows) or a kind the file system does not say.
bool KindOnly(unsigned char type, const char* name, FileInfoClass& entry) {
    std::uint32_t attributes = 0;
    if (type == DT_DIR) {
        attributes |= kFileAttrFolder;
    } else if (type == DT_UNKNOWN || type == DT_LNK) {
        return false;
    }
    if (name[0] == '.') attributes |= kFileAttrHidden;
    entry = FileInfoClass(name, 0, attributes, static_cast<const FTIME_T*>(nullptr), "", "", "");
    return true;
}

}  // namespace

CLocalLocation::CLocalLocation(std::string folder) : fFolder(std::move(folder)) {
    while (fFolder.size() > 1 && fFolder.back() == '/') fFolder.pop_back();
}

CLocalLocation::~CLocalLocation() {
    if (fReadFile >= 0) ::close(fReadFile);
    if (fWriteFile >= 0) ::close(fWriteFile);
    CloseHandles();
}

void CLocalLocation::CloseHandles() {
    for (const int handle : fHandles) ::close(handle);
    fHandles.clear();
    fHandlePaths.clear();
}

namespace {

// A folder's handle: one to read it by where it may be read, else one that only holds it (a folder
// that may be searched but not read is entered and fails as it is listed).
int OpenFolder(int at, const char* path) {
    const int handle = ::openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0 || errno != EACCES) return handle;
    return ::openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

int CLocalLocation::Handle() {
    if (fHandles.empty()) {
        const int handle = OpenFolder(AT_FDCWD, fFolder.c_str());
        if (handle < 0) return -1;
        fHandles.push_back(handle);
        fHandlePaths.push_back(fFolder);
    }
    return fHandles.back();
}

CLocation::SFeatures CLocalLocation::Features() const {
    SFeatures features;
    features.movesFiles = true;
    features.movesFolders = true;
    features.links = true;
    features.modes = true;
    features.settableTimes = true;
    features.writesAtOffset = true;
    features.readsAtOffset = true;
    return features;
}

std::string CLocalLocation::Full(const XString& name) const {
    if (name.IsEmpty()) return fFolder;
    if (name.c_str()[0] == '/') return name.str();
    return fFolder == "/" ? "/" + name.str() : fFolder + "/" + name.str();
}

bool CLocalLocation::Fail(ZOvaError error) {
    fError = error;
    return false;
}

bool CLocalLocation::Here(XString& folder) {
    folder = fFolder.c_str();
    return true;
}

bool CLocalLocation::Enter(const XString& folder) {
    std::string path = Full(folder);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (folder.c_str()[0] == '/') {
        // Back to a folder entered before (the way a walk comes back out): its handle is still open.
        for (std::size_t level = fHandlePaths.size(); level-- > 0;) {
            if (fHandlePaths[level] != path) continue;
            while (fHandles.size() > level + 1) {
                ::close(fHandles.back());
                fHandles.pop_back();
                fHandlePaths.pop_back();
            }
            fFolder = path;
            fError = FtpNoErr;
            return true;
        }
    }
    // A link is entered only by a caller that asks for it by name; the walker never does.
    const int handle = folder.c_str()[0] == '/' ? OpenFolder(AT_FDCWD, path.c_str())
                       : Handle() >= 0       ? OpenFolder(Handle(), folder.c_str())
                                             : -1;
    if (handle < 0) return Fail(FtpCdListErr);
    if (folder.c_str()[0] == '/') CloseHandles();
    fHandles.push_back(handle);
    fHandlePaths.push_back(path);
    fFolder = path;
    fError = FtpNoErr;
    return true;
}

bool CLocalLocation::Up() {
    if (fFolder == "/") return Fail(FtpCdListErr);
    if (fHandles.size() >= 2) {
        ::close(fHandles.back());
        fHandles.pop_back();
        fHandlePaths.pop_back();
        fFolder = fHandlePaths.back();
        return true;
    }
    CloseHandles();
    const std::size_t slash = fFolder.rfind('/');
    fFolder = slash == 0 ? "/" : fFolder.substr(0, slash);
    return true;
}

XString CLocalLocation::Known() const { return fFolder.c_str(); }

std::string CLocalLocation::PathOf(const XString& name) const { return Full(name); }

bool CLocalLocation::AddItem(DIR* folder, const char* name, unsigned char type, const SListing& how,
                             CFileInfoList& list) {
    auto entry = std::make_unique<FileInfoClass>();
    // Only the kind asked for, and the folder tells it: the item need not be looked at.
    const bool known = !how.details && KindOnly(type, name, *entry);
    // Looked at through the folder's handle, so no length of the folder's path hides an item.
    if (!known && !FillEntry(::dirfd(folder), name, name, *entry)) {
        // An item gone between the folder's reading and its own is left out, as a later
        // listing would; one that is there but cannot be looked at stays, a plain item
        // whose step meets the failure, so that no walk over it ends as a success.
        if (errno == ENOENT) return true;
        *entry = FileInfoClass(name, 0, name[0] == '.' ? kFileAttrHidden : 0u, static_cast<const FTIME_T*>(nullptr), "",
                               "", "");
    }
    if (!list.Add(entry.get())) return false;
    entry.release();  // the list owns it now
    return true;
}

bool CLocalLocation::ListByRuns(DIR* folder, CFileInfoList& list, const SListing& how) {
    SItemRun run;
    for (bool more = true; more;) {
        run.names.clear();
        run.starts.clear();
        run.types.clear();
        while (run.Size() < kItemsPerRun) {
            errno = 0;
            const dirent* item = ::readdir(folder);
            if (!item) {
                more = false;
                break;
            }
            const char* name = item->d_name;
            if ((name[0] == '.' && name[1] == '\0') || (name[0] == '.' && name[1] == '.' && name[2] == '\0')) continue;
            if (how.hidden == kSwitchOff && name[0] == '.') continue;
            run.starts.push_back(run.names.size());
            run.names.append(name);
            run.names.push_back('\0');
            run.types.push_back(item->d_type);
        }
        // Only readdir's own failure counts, kept over the look's own calls.
        const int readError = errno;
        run.keep.assign(run.Size(), 0);
        if (run.Size() > 0) fRunLook(::dirfd(folder), run);
        for (std::size_t i = 0; i < run.Size(); ++i) {
            if (run.keep[i] && !AddItem(folder, run.Name(i), run.types[i], how, list)) return Fail(FtpMemErr);
        }
        if (!more && readError != 0) return Fail(FtpListErr);
    }
    return true;
}

bool CLocalLocation::List(CFileInfoList& list, const SListing& how) {
    // A copy of the held handle, read from the folder's start however often it is listed (a
    // handle that only holds the folder cannot be read: the listing fails as the folder's would).
    const int here = Handle();
    const bool readable = here >= 0 && (::fcntl(here, F_GETFL) & O_PATH) == 0;
    const int handle = readable ? ::fcntl(here, F_DUPFD_CLOEXEC, 0) : -1;
    DIR* folder = handle >= 0 ? ::fdopendir(handle) : nullptr;
    if (!folder) {
        if (handle >= 0) ::close(handle);
        return Fail(FtpListErr);
    }
    ::rewinddir(folder);
    if (fRunLook) {
        const bool listed = ListByRuns(folder, list, how);
        ::closedir(folder);
        if (listed) fError = FtpNoErr;
        return listed;
    }
    for (;;) {
        // Only readdir's own failure counts: looking at a dangling link sets errno too.
        errno = 0;
        const dirent* item = ::readdir(folder);
        if (!item) break;
        const char* name = item->d_name;
        if ((name[0] == '.' && name[1] == '\0') || (name[0] == '.' && name[1] == '.' && name[2] == '\0')) continue;
        if (how.hidden == kSwitchOff && name[0] == '.') continue;
        if (fLook) {
            struct stat status {};
            if (::fstatat(::dirfd(folder), name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) continue;  // gone since the folder was read
                status = {};
            }
            if (!fLook(name, status)) continue;
        }
        if (!AddItem(folder, name, item->d_type, how, list)) {
            ::closedir(folder);
            return Fail(FtpMemErr);
        }
    }
    const bool read = errno == 0;
    ::closedir(folder);
    if (!read) return Fail(FtpListErr);
    fError = FtpNoErr;
    return true;
}

bool CLocalLocation::Status(const XString& name, struct stat& status) {
    const SAt at = At(name);
    if (::fstatat(at.folder, at.path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return Fail(FtpFileReadErr);
    return true;
}

bool CLocalLocation::Stat(const XString& name, FileInfoClass& entry) {
    const SAt at = At(name);
    const std::string path = Full(name);
    const std::size_t slash = path.rfind('/');
    if (!FillEntry(at.folder, at.path.c_str(), path.c_str() + slash + 1, entry)) return Fail(FtpFileReadErr);
    return true;
}

CLocalLocation::SAt CLocalLocation::At(const XString& name) {
    // An item of the working folder through its handle, so no length of the folder's path stops it.
    if (!name.IsEmpty() && name.c_str()[0] != '/') {
        const int folder = Handle();
        if (folder >= 0) return {folder, name.str()};
    }
    return {AT_FDCWD, Full(name)};
}

bool CLocalLocation::MakeFolder(const XString& name) {
    const SAt at = At(name);
    if (::mkdirat(at.folder, at.path.c_str(), 0777) == 0) return true;
    return Fail(errno == EEXIST ? FtpDirExistErr : ErrorOf(errno, FtpDirCreateErr));
}

bool CLocalLocation::RemoveFolder(const XString& name) {
    const SAt at = At(name);
    if (::unlinkat(at.folder, at.path.c_str(), AT_REMOVEDIR) == 0) return true;
    return Fail(FtpDelErr);
}

bool CLocalLocation::Delete(const XString& name) {
    const SAt at = At(name);
    if (::unlinkat(at.folder, at.path.c_str(), 0) == 0) return true;
    return Fail(FtpDelErr);
}

bool CLocalLocation::Rename(const XString& from, const XString& to, bool) {
    const SAt source = At(from);
    const SAt target = At(to);
    if (::renameat(source.folder, source.path.c_str(), target.folder, target.path.c_str()) == 0) return true;
    return Fail(errno == EEXIST || errno == ENOTEMPTY ? FtpFileExistErr : FtpFileWriteErr);
}

bool CLocalLocation::SetTime(const XString& name, std::int64_t unixSeconds) {
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(unixSeconds), 0}};
    const SAt at = At(name);
    if (::utimensat(at.folder, at.path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0) return true;
    return Fail(FtpFileWriteErr);
}

bool CLocalLocation::SetMode(const XString& name, unsigned mode) {
    const SAt at = At(name);
    if (::fchmodat(at.folder, at.path.c_str(), mode & kPermissionBits, 0) == 0) return true;
    return Fail(FtpFileWriteErr);
}

bool CLocalLocation::OpenRead(const XString& name, std::uint64_t offset, std::uint64_t* start) {
    if (fReadFile >= 0) ::close(fReadFile);
    const SAt at = At(name);
    fReadFile = ::openat(at.folder, at.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fReadFile < 0) return Fail(FtpFileReadErr);
    if (offset > 0 && ::lseek(fReadFile, static_cast<off_t>(offset), SEEK_SET) < 0) return Fail(FtpFileReadErr);
    if (start) *start = offset;
    return true;
}

int CLocalLocation::ReadBlock(char* buffer, int capacity) {
    for (;;) {
        const ssize_t count = ::read(fReadFile, buffer, static_cast<std::size_t>(capacity));
        if (count >= 0) return static_cast<int>(count);
        if (errno == EINTR) continue;
        fError = FtpFileReadErr;
        return -1;
    }
}

bool CLocalLocation::EndRead(bool whole) {
    const bool closed = fReadFile >= 0 && ::close(fReadFile) == 0;
    fReadFile = -1;
    return whole && closed;
}

bool CLocalLocation::OpenWrite(const XString& name, std::uint64_t offset, std::uint64_t* start) {
    if (fWriteFile >= 0) ::close(fWriteFile);
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (offset == 0 ? O_TRUNC : 0);
    const SAt at = At(name);
    fWriteFile = ::openat(at.folder, at.path.c_str(), flags, 0666);
    if (fWriteFile < 0) return Fail(ErrorOf(errno, FtpFileCreateErr));
    if (offset > 0 && ::lseek(fWriteFile, static_cast<off_t>(offset), SEEK_SET) < 0) return Fail(FtpFileWriteErr);
    if (start) *start = offset;
    return true;
}

int CLocalLocation::WriteBlock(const char* data, int length) {
    int written = 0;
    while (written < length) {
        const ssize_t count = ::write(fWriteFile, data + written, static_cast<std::size_t>(length - written));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            fError = ErrorOf(errno, FtpFileWriteErr);
            return -1;
        }
        written += static_cast<int>(count);
    }
    return length;
}

bool CLocalLocation::EndWrite(bool whole) {
    // A close that fails (a full disk found late) makes the write fail.
    const bool closed = fWriteFile >= 0 && ::close(fWriteFile) == 0;
    fWriteFile = -1;
    if (whole && !closed) fError = FtpFileWriteErr;
    return whole && closed;
}

bool CLocalLocation::Stopped() {
    if (!fStopRequest && !(fStopTest && fStopTest())) return false;
    if (fError == FtpNoErr) fError = FtpUserErr;
    return true;
}

void CLocalLocation::Warn(const char* line) {
    fWarnings += line;
    fWarnings += '\n';
}
