// Makes the calling thread obey file permissions even when the tests run as
// root (as they do in CI), by dropping the capabilities that let root read,
// write and search anything. Restores them when the guard goes. Capabilities
// are per thread on Linux, so only the test's own thread is affected.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class FileAccessAsUser {
public:
    FileAccessAsUser() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        }
        active_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~FileAccessAsUser() {
        // Restoring can only fail if the saved set was invalid, which capget
        // just returned; nothing more to do then.
        if (active_) (void)syscall(SYS_capset, &header_, saved_);
    }
    FileAccessAsUser(const FileAccessAsUser&) = delete;
    FileAccessAsUser& operator=(const FileAccessAsUser&) = delete;

    // True when permissions now apply to this thread (always true for a
    // non-root user, who never had the capabilities).
    bool Active() const { return active_ || geteuid() != 0; }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};
