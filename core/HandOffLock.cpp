/*
 * Passes a single token between threads through an eventfd counter: Give adds to it, and TryTake
 * empties it without waiting. Take alternates between trying for the token and sleeping in poll.
 */
#include "core/HandOffLock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace {

double Now() {
    // A steady clock, so setting the system time neither shortens nor stretches a wait.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

CHandOffLock::CHandOffLock() : fFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CHandOffLock::~CHandOffLock() {
    if (fFd >= 0) close(fFd);
}

void CHandOffLock::Give() {
    if (fFd < 0) return;
    const std::uint64_t one = 1;
    // The counter stays far below its limit (every read empties it), so the
    // write never blocks; a counter above 1 still counts as one token.
    (void)write(fFd, &one, sizeof one);
}

bool CHandOffLock::TryTake() {
    if (fFd < 0) return false;
    std::uint64_t count = 0;
    // The read resets the counter to 0, so two Gives before it yield one token. With no token the
    // non-blocking read fails at once.
    return read(fFd, &count, sizeof count) == static_cast<ssize_t>(sizeof count) && count > 0;
}

CHandOffLock::ETake CHandOffLock::Take(const SStopEvents& requests, double seconds) {
    if (fFd < 0) return ETake::kFailed;
    const double deadline = seconds < 0 ? 0 : Now() + seconds;
    pollfd watched[1 + SStopEvents::kCount];
    nfds_t count = 0;
    watched[count++] = pollfd{fFd, POLLIN, 0};
    for (int fd : requests.fds)
        if (fd >= 0) watched[count++] = pollfd{fd, POLLIN, 0};
    for (;;) {
        // Tried before the deadline is checked, so even a limit of 0 seconds takes a token already
        // there.
        if (TryTake()) return ETake::kTaken;
        int millis = -1;
        if (seconds >= 0) {
            const double left = deadline - Now();
            if (left <= 0) return ETake::kTimedOut;
            // Rounded up: 0.4 ms left becomes 1, where 0 would make poll return at once and the
            // loop spin.
            millis = static_cast<int>(left * 1000.0) + 1;
        }
        const int ready = poll(watched, count, millis);
        if (ready < 0 && errno != EINTR) return ETake::kFailed;
        if (ready <= 0) continue;
        if (watched[0].revents != 0) continue;  // the token: taken at the top
        return ETake::kStopped;
    }
}
