// Process ids for the tests of files named after their owner: one that ran
// and ended, and a child that holds a lock on a file until it is let go.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testsupport {

// The id of a process that ran and was waited for: no process has it now (unless the
// system handed it out again meanwhile, which it does only after going round all ids).
inline pid_t EndedProcessId() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    if (pid > 0) (void)waitpid(pid, nullptr, 0);
    return pid;
}

// A child process holding a shared lock on `path`, as a database connection does, from
// the constructor (once it returns, the lock is held) until the destructor.
class LockingChild {
public:
    explicit LockingChild(const std::string& path) {
        int ready[2] = {-1, -1};
        if (pipe(ready) != 0 || pipe(release_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release_[1]);
            const int fd = open(path.c_str(), O_RDONLY);
            struct flock lock {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            const char held = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
            (void)!write(ready[1], &held, 1);
            char ignored = 0;
            (void)!read(release_[0], &ignored, 1);  // returns when the parent closes its end
            _exit(0);
        }
        close(ready[1]);
        char held = 'n';
        if (pid_ > 0 && read(ready[0], &held, 1) == 1) locked_ = held == 'y';
        close(ready[0]);
        close(release_[0]);
    }
    ~LockingChild() {
        if (release_[1] >= 0) close(release_[1]);
        if (pid_ > 0) (void)waitpid(pid_, nullptr, 0);
    }
    LockingChild(const LockingChild&) = delete;
    LockingChild& operator=(const LockingChild&) = delete;
    bool Locked() const { return locked_; }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool locked_ = false;
};

}  // namespace testsupport
