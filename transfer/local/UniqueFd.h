// A file descriptor closed when its holder goes. Only for handles whose
// closing cannot lose data (read handles, folders, and written files on
// paths that throw the file away); a written file that is kept is closed
// with Close(), whose result counts.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

class CUniqueFd {
public:
    explicit CUniqueFd(int fd = -1) : fFd(fd) {}
    ~CUniqueFd() { Drop(); }
    CUniqueFd(CUniqueFd&& other) noexcept : fFd(std::exchange(other.fFd, -1)) {}
    CUniqueFd& operator=(CUniqueFd&& other) noexcept {
        if (this != &other) {
            Drop();
            fFd = std::exchange(other.fFd, -1);
        }
        return *this;
    }
    CUniqueFd(const CUniqueFd&) = delete;
    CUniqueFd& operator=(const CUniqueFd&) = delete;

    int Get() const { return fFd; }
    bool Valid() const { return fFd >= 0; }
    // 0, or the errno of a close that failed (the data may not have arrived).
    int Close() {
        if (fFd < 0) return 0;
        const int result = close(std::exchange(fFd, -1));
        return result == 0 ? 0 : errno;
    }

private:
    void Drop() {
        // See the file's comment: what is dropped here has nothing to lose.
        if (fFd >= 0) (void)close(fFd);
        fFd = -1;
    }

    int fFd;
};
