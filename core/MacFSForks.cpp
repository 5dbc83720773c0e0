// Forks: opening, reading, writing and closing the data of local files.
#include "core/MacFS.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

int OpenFlags(int permission) {
    switch (permission) {
        case kForkRead: return O_RDONLY;
        case kForkWrite: return O_WRONLY;
        default: return O_RDWR;
    }
}

// Opens for the permission; "whatever is allowed" falls back to reading
// when writing is refused.
// Opens without blocking: a named pipe or a device at the path must never
// hold the thread in open(); Open2GBDF refuses them once opened.
int OpenForPermission(const std::string& path, int permission) {
    int fd = open(path.c_str(), OpenFlags(permission) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && permission == kForkCurrent && (errno == EACCES || errno == EROFS)) {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    }
    return fd;
}

// Writes or reads `count` bytes, resuming after interruptions and short
// transfers; the error code and the bytes done come out.
template <class Op>
int TransferAll(std::uint32_t count, std::uint32_t& done, Op op) {
    done = 0;
    while (done < count) {
        ssize_t n = op(done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return CMacFS::ErrnoToError(errno);
        }
        if (n == 0) return kErrEOF;
        done += static_cast<std::uint32_t>(n);
    }
    return kNoErr;
}

int WriteFork(int fork, std::uint32_t count, const void* data, std::uint32_t& done) {
    if (data == nullptr && count > 0) return kErrParam;
    const char* bytes = static_cast<const char*>(data);
    return TransferAll(count, done, [&](std::uint32_t at, std::uint32_t left) {
        return write(fork, bytes + at, left);
    });
}

int ReadFork(int fork, std::uint32_t count, void* data, std::uint32_t& done) {
    if (data == nullptr && count > 0) return kErrParam;
    char* bytes = static_cast<char*>(data);
    return TransferAll(count, done, [&](std::uint32_t at, std::uint32_t left) {
        return read(fork, bytes + at, left);
    });
}

}  // namespace

int CMacFS::Open2GBDF(const plat::FSRef& ref, int permission, int& fork) {
    if (ref.path.empty()) return kErrParam;
    int fd = OpenForPermission(ref.path, permission);
    if (fd < 0) return ErrnoToError(errno);
    struct stat st;
    // Only a regular file has a data fork: pipes and devices would block or never end.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);  // nothing was written through it
        return kErrFileNotFound;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return ErrnoToError(errno);
    }
    fork = fd;
    return kNoErr;
}

int CMacFS::Open2GBRF(const plat::FSRef& ref, int permission, int& fork) {
    return kErrFileNotFound;
}

int CMacFS::CloseFork(int fork) { return close(fork) == 0 ? kNoErr : ErrnoToError(errno); }

bool CMacFS::DF2GWrite(int fork, std::uint32_t count, const void* data, std::int16_t& error) {
    std::uint32_t done = 0;
    int err = WriteFork(fork, count, data, done);
    error = static_cast<std::int16_t>(err);
    return err == kNoErr && done == count;
}

bool CMacFS::DF2GWrite(int fork, std::uint32_t count, const void* data, std::uint32_t* actual) {
    std::uint32_t done = 0;
    int err = WriteFork(fork, count, data, done);
    if (actual == nullptr) return err == kNoErr;
    *actual = done;
    return err == kNoErr && done == count;
}

bool CMacFS::DF2GRead(int fork, std::uint32_t count, void* data, std::uint32_t* actual) {
    std::uint32_t done = 0;
    int err = ReadFork(fork, count, data, done);
    if (actual == nullptr) return err == kNoErr;
    *actual = done;
    return err == kNoErr && done == count;
}

int CMacFS::ErrnoToError(int err) {
    switch (err) {
        case 0: return kNoErr;
        case ENOENT:
        case ENOTDIR: return kErrFileNotFound;
        case EACCES:
        case EPERM: return kErrAccessDenied;
        case EROFS: return kErrWriteProtected;
        case ENOSPC:
        case EDQUOT: return kErrDiskFull;
        case EMFILE:
        case ENFILE: return kErrTooManyOpen;
        case EEXIST: return kErrDuplicateName;
        case EINVAL:
        case EBADF: return kErrParam;
        default: return kErrIO;
    }
}
