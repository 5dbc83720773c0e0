/*
 * Turns signals into state that the main thread can fetch. The handlers store a count or a flag
 * first and then write a byte to a non-blocking pipe, whose read end can be watched by an event
 * loop. The bytes only wake the reader; what happened is told by TakeRecordedSignals and
 * TakeEndRequest, which reset what they return.
 */
#include "app/ProcessSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

std::atomic<int> gUserSignals{0};
std::atomic<bool> gEndAsked{false};
int gSignalPipe[2] = {-1, -1};

// An empty handler differs from SIG_IGN: exec resets it, so started programs get the default
// SIGPIPE action back.
void IgnoreSignal(int) {}

// Only async-signal-safe work here: count it and wake the main thread.
void RecordUserSignal(int) {
    // write may change errno under the code that was interrupted.
    const int saved = errno;
    gUserSignals.fetch_add(1);
    if (gSignalPipe[1] >= 0) {
        const char byte = 1;
        // A full pipe already wakes the reader; the count holds the rest.
        (void)!write(gSignalPipe[1], &byte, 1);
    }
    errno = saved;
}

void RecordEndSignal(int) {
    const int saved = errno;
    gEndAsked.store(true);
    if (gSignalPipe[1] >= 0) {
        const char byte = 2;
        (void)!write(gSignalPipe[1], &byte, 1);
    }
    errno = saved;
}

void Install(int signalNumber, void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void InstallProcessSignals() {
    if (gSignalPipe[0] < 0 && pipe2(gSignalPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        gSignalPipe[0] = gSignalPipe[1] = -1;
    Install(SIGPIPE, IgnoreSignal);
    Install(SIGUSR1, RecordUserSignal);
    for (const int ending : {SIGTERM, SIGHUP, SIGINT}) Install(ending, RecordEndSignal);
}

int RecordedSignalDescriptor() { return gSignalPipe[0]; }

int TakeRecordedSignals() {
    char drain[64];
    // Drained before the count is taken: a signal arriving in between leaves its byte behind,
    // which costs an extra wake-up but loses no count.
    if (gSignalPipe[0] >= 0)
        while (read(gSignalPipe[0], drain, sizeof drain) > 0) {
        }
    return gUserSignals.exchange(0);
}

bool TakeEndRequest() { return gEndAsked.exchange(false); }
