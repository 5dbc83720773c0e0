// A binary semaphore that hands the turn from one thread to another: the
// thread that waits takes it, the other thread gives it. Unlike a mutex it is
// meant to be given by a thread that never took it. The token sits in an
// eventfd, so a wait polls it beside a worker's stop and disconnect events
// and ends the moment either request is made.
#pragma once

#include "core/StopEvent.h"

class CHandOffLock {
public:
    enum class ETake { kTaken, kStopped, kTimedOut, kFailed };
    // Take's time-out for a wait that ends only on the token or a request.
    static constexpr double kNoLimit = -1.0;

    CHandOffLock();
    ~CHandOffLock();
    CHandOffLock(const CHandOffLock&) = delete;
    CHandOffLock& operator=(const CHandOffLock&) = delete;

    // False when no eventfd could be made: every Take then fails.
    bool Valid() const { return fFd >= 0; }
    // Leaves the token for the waiter; a token already there stays the only one.
    void Give();
    // Waits up to `seconds` (kNoLimit: without a limit) for the token and
    // takes it. A token that is there wins over a request raised meanwhile;
    // the caller looks at its requests after every take.
    ETake Take(const SStopEvents& requests, double seconds);
    // Takes a token left over from an earlier exchange; true when there was one.
    bool TryTake();

private:
    int fFd = -1;
};
