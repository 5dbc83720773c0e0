#include "core/XThread.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

int ShortWait(unsigned long microseconds) { return usleep(static_cast<useconds_t>(microseconds)); }

// ---- CCMutex

namespace {

// ConditionalLock's waiters sleep here. Every Unlock while one waits moves
// the sequence on and wakes them, so a released mutex and a raised stop flag
// (whose write ends with an Unlock) are both seen at once.
std::mutex gWakeMutex;
std::condition_variable gWake;
std::uint64_t gWakeSequence = 0;  // guarded by gWakeMutex
std::atomic<int> gConditionalWaiters{0};
// Set while a waiter reads its stop flag: its own Unlock must not wake it.
thread_local bool tReadingStopFlag = false;

void WakeConditionalWaiters() {
    if (gConditionalWaiters.load() == 0 || tReadingStopFlag) return;
    {
        std::lock_guard lock(gWakeMutex);
        ++gWakeSequence;
    }
    gWake.notify_all();
}

std::uint64_t WakeSequence() {
    std::lock_guard lock(gWakeMutex);
    return gWakeSequence;
}

}  // namespace

CCMutex::CCMutex() { pthread_mutex_init(&fMutex, nullptr); }

CCMutex::~CCMutex() { pthread_mutex_destroy(&fMutex); }

void CCMutex::Lock() { pthread_mutex_lock(&fMutex); }

void CCMutex::Unlock() {
    pthread_mutex_unlock(&fMutex);
    WakeConditionalWaiters();
}

bool CCMutex::ConditionalLock(CProtected<bool>* stopFlag) {
    if (pthread_mutex_trylock(&fMutex) == 0) return true;
    ++gConditionalWaiters;
    bool locked = false;
    for (;;) {
        // Read before the checks: a change after them moves it on.
        const std::uint64_t seen = WakeSequence();
        tReadingStopFlag = true;
        const bool stop = stopFlag->Get();
        tReadingStopFlag = false;
        if (stop) break;
        if (pthread_mutex_trylock(&fMutex) == 0) {
            locked = true;
            break;
        }
        std::unique_lock lock(gWakeMutex);
        gWake.wait_for(lock, std::chrono::microseconds(fPollMicros), [&] { return gWakeSequence != seen; });
    }
    --gConditionalWaiters;
    return locked;
}

// ---- CProtectedBase

CProtectedBase::CProtectedBase() { pthread_cond_init(&fCondition, nullptr); }

// Every access locks and unlocks within one call, so the mutex is never held
// here; unlocking a mutex that is not held would be undefined behaviour.
CProtectedBase::~CProtectedBase() { pthread_cond_destroy(&fCondition); }

// ---- CThread

CThread::CThread() {
    fStop.Set(false);
    fRunning.Set(false);
}

CThread::~CThread() {
    StopAndWaitForBody();
    RetireKeptThread();
    ReleaseThread();
}

void CThread::RetireKeptThread() {
    std::lock_guard lock(fStateMutex);
    if (!fKeptThreadLives) return;
    fRetire = true;
    fStateChanged.notify_all();
}

bool CThread::BodyBusy() {
    std::lock_guard lock(fStateMutex);
    return fLiveThreads > 0;
}

bool CThread::WaitStep() {
    if (fTiming.pollSleep) fTiming.pollSleep(fTiming.pollMicros);
    std::unique_lock lock(fStateMutex);
    return fStateChanged.wait_for(lock, std::chrono::microseconds(fTiming.pollMicros),
                                  [this] { return fLiveThreads == 0; });
}

bool CThread::JoinFinishedThread() {
    if (IsThreadRunning()) return false;
    // What follows a body is short: the end message, the hook.
    WaitForBodyEnd();
    // The caller holds the object, so the thread's reference is never the last one here.
    RetireKeptThread();
    ReleaseThread();
    return true;
}

void CThread::StopAndWaitForBody() {
    if (!BodyBusy()) return;
    fStop.Set(true);
    for (int steps = 0; steps < fTiming.destroyPolls; ++steps)
        if (WaitStep()) return;
    // A body still busy here runs on an object that is not shared owned (a
    // shared one is only destroyed once its thread let go): it still uses
    // this object, so the wait goes on until it has returned.
    while (!WaitStep()) {
    }
}

void CThread::WaitForBodyEnd() {
    while (BodyBusy() && !WaitStep()) {
    }
}

void CThread::ReleaseThread() {
    if (!fThread.joinable()) return;
    // The last reference of a shared worker may go on its own thread.
    if (fThread.get_id() == std::this_thread::get_id())
        fThread.detach();
    else
        fThread.join();
    std::lock_guard lock(fStateMutex);
    fKeptThreadLives = false;
    fRetire = false;
}

void CThread::WaitForPreviousBody() {
    do {
        std::puts("Thread already created. Waiting for finish.");
        std::fflush(stdout);
        int steps = 0;
        bool running = fRunning.Get();
        while (running && steps < fTiming.createWaitPolls) {
            (void)WaitStep();
            ++steps;
            running = fRunning.Get();
        }
        // A cycle that ran out while the body still ran reports one more step.
        const int reported = running ? fTiming.createWaitPolls + 1 : steps;
        std::printf("Thread finished (%d). Starting new one.\n", reported);
        std::fflush(stdout);
    } while (fRunning.Get());
}

bool CThread::CreateThread(bool arg) {
    std::shared_ptr<CThread> keepAlive = weak_from_this().lock();
    const bool kept = fKeepThread && keepAlive;
    if (kept) {
        // A body handed to the kept thread and not taken yet goes first, as a running one does.
        std::unique_lock lock(fStateMutex);
        fStateChanged.wait(lock, [this] { return !fBodyHanded; });
    }
    if (fRunning.Get()) WaitForPreviousBody();
    fStartArg.Set(arg);
    fStop.Set(false);
    // Counted before `running` is set, so the destructor never misses the new body.
    {
        std::lock_guard lock(fStateMutex);
        ++fLiveThreads;
        if (kept && fKeptThreadLives) {
            // It runs the body after the end of the one before.
            fHandedBody = std::move(keepAlive);
            fBodyHanded = true;
            fStateChanged.notify_all();
            return true;
        }
    }
    // The previous thread has let go of the object (or is about to return); a kept one left
    // from before is told to end.
    if (!kept) RetireKeptThread();
    ReleaseThread();
    try {
        if (kept) {
            {
                std::lock_guard lock(fStateMutex);
                fKeptThreadLives = true;
            }
            fThread = std::jthread([this, keepAlive = std::move(keepAlive)]() mutable { RunKeptBodies(std::move(keepAlive)); });
        } else {
            fThread = std::jthread([this, keepAlive = std::move(keepAlive)]() mutable { RunBody(std::move(keepAlive)); });
        }
    } catch (const std::system_error&) {
        std::lock_guard lock(fStateMutex);
        --fLiveThreads;
        fKeptThreadLives = false;
        fStateChanged.notify_all();
        return false;
    }
    return true;
}

void CThread::RunKeptBodies(std::shared_ptr<CThread> keepAlive) {
    for (;;) {
        // Busy until the end message is out, as on a thread of its own: an owner that took the
        // engine for idle before would start a command while the last one's end still goes out.
        RunOneBody();
        if (fBodyEndHook) fBodyEndHook();
        // Between bodies the thread holds no reference: an owner that lets go frees the
        // object, on this thread when its reference was the last (then nothing here is
        // touched again) or on another that retires this one.
        const std::weak_ptr<CThread> self = keepAlive;
        keepAlive.reset();
        if (self.expired()) return;
        std::unique_lock lock(fStateMutex);
        fStateChanged.wait(lock, [this] { return fBodyHanded || fRetire; });
        if (!fBodyHanded) return;
        fBodyHanded = false;
        keepAlive = std::move(fHandedBody);
        fStateChanged.notify_all();
    }
}

void CThread::RunOneBody() {
    fRunning.Set(true);
    (void)RunThreadFunc();
    fRunning.Set(false);
    BodyEnded();
    // Last touch of an object that is not shared owned: its destructor
    // may free it as soon as the count drops and the lock is released.
    std::lock_guard lock(fStateMutex);
    --fLiveThreads;
    fStateChanged.notify_all();
}

void CThread::RunBody(std::shared_ptr<CThread> keepAlive) {
    RunOneBody();
    // Only a shared object may be told of here: another one may be gone
    // already, and its hook with it.
    if (keepAlive && fBodyEndHook) fBodyEndHook();
    // Dropping the thread's reference may destroy the object, on this thread.
    keepAlive.reset();
}
