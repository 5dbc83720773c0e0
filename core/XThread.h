// Locked values, a mutex with a stoppable lock attempt, and the base of every
// worker object: one thread per job, a stop request and a running flag.
// Waits sleep on condition variables that the awaited change signals.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/StopEvent.h"

// Sleeps the calling thread for `microseconds`; returns what usleep returns.
int ShortWait(unsigned long microseconds);

template <class T>
class CProtected;

// A POSIX mutex. Lock and unlock results are ignored: a default mutex only
// fails on misuse (relocking from the owner), which the callers never do.
class CCMutex {
public:
    // The longest step of ConditionalLock's wait: only a safety net, since
    // every Unlock (and so every write of a locked value, the stop flag's
    // too) wakes the waiters at once.
    static constexpr unsigned long kConditionalLockPollMicros = 100000;

    CCMutex();
    ~CCMutex();
    CCMutex(const CCMutex&) = delete;
    CCMutex& operator=(const CCMutex&) = delete;

    void Lock();
    void Unlock();
    // True when the mutex is now held by the caller; false when `stopFlag`
    // read true while the mutex was busy. There is no other limit on the wait.
    bool ConditionalLock(CProtected<bool>* stopFlag);

    // Changes the longest step (tests).
    void SetPollMicros(unsigned long micros) { fPollMicros = micros; }

private:
    pthread_mutex_t fMutex;
    unsigned long fPollMicros = kConditionalLockPollMicros;
};

// The mutex of a locked value plus a condition variable that nothing waits on;
// it is kept so every locked value has the same shape.
class CProtectedBase : public CCMutex {
public:
    CProtectedBase();
    virtual ~CProtectedBase();

private:
    pthread_cond_t fCondition;
};

// One value guarded by its own mutex. A write sets the changed flag; every read
// clears it (there is no read that leaves it set).
template <class T>
class CProtected : public CProtectedBase {
public:
    CProtected() = default;
    explicit CProtected(const T& initial) { Set(initial); }

    void Set(const T& value) {
        Lock();
        fValue = value;
        fChanged = true;
        Unlock();
    }

    T Get() {
        Lock();
        T value = fValue;
        fChanged = false;
        Unlock();
        return value;
    }

    // Reads and clears the changed flag (tests and pollers that need it).
    bool TakeChanged() {
        Lock();
        bool changed = fChanged;
        fChanged = false;
        Unlock();
        return changed;
    }

private:
    T fValue{};
    bool fChanged = false;
};

// Base of every worker object. The owner creates it once and calls
// CreateThread for every job; the body is RunThreadFunc, on a std::jthread of
// the object's own.
//
// Owners hold workers in std::shared_ptr: the running thread then holds a
// second reference, so an owner that lets go while the body still runs never
// frees memory the body uses (the last reference may then go on the worker's
// own thread, which is let go of instead of joined). An object not owned that
// way is waited for by the destructor until its body has returned
// (kDestroyPolls steps with the stop request, then on without a limit); its
// subclass must call StopAndWaitForBody() first thing in its own destructor,
// because the body uses the subclass's members, which die before this base's
// destructor runs.
//
// Waits for a body to end sleep on a condition variable that the body's end
// signals, in steps of one poll interval: the steps only count for the
// printed cycles of CreateThread and the destructor's limit.
class CThread : public std::enable_shared_from_this<CThread> {
public:
    static constexpr unsigned long kPollMicros = 100000;
    // Steps per waiting cycle of CreateThread before it prints again.
    static constexpr int kCreateWaitPolls = 31;
    // Steps the destructor waits for a running body with the stop request.
    static constexpr int kDestroyPolls = 100;

    struct Timing {
        unsigned long pollMicros = kPollMicros;
        int createWaitPolls = kCreateWaitPolls;
        int destroyPolls = kDestroyPolls;
        // Called at the start of every wait step, outside the lock, with the
        // step's length (tests count steps with it and may sleep in it).
        std::function<void(unsigned long micros)> pollSleep;
    };

    CThread();
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts the body on a new thread; waits (in printed cycles) while a
    // previous body still runs. False when the thread could not be made.
    bool CreateThread(bool arg);
    void StopThread() { fStop.Set(true); }
    void ResumeThread() { fStop.Set(false); }
    bool ThreadShouldStop() { return fStop.Get(); }
    bool IsThreadRunning() { return fRunning.Get(); }
    // A thread is still busy with this object: its body, or what follows it
    // (the end message, the body-end hook). Only once this is false does a
    // new body start without waiting for the last one's thread.
    bool BodyBusy();
    // When no body runs (the last one has returned; its end message and
    // hook may still be under way), waits until that body's thread has ended,
    // its thread-local state freed, and returns true; false at once while a
    // body runs. The end message goes out while the thread still holds the
    // object, so an owner that lets go and ends the program right after it
    // would otherwise leave that thread to free the object while the program
    // exits. Only for an owner that starts no body meanwhile.
    bool JoinFinishedThread();
    // Readable while the stop request is set: waits poll it beside their socket.
    int StopEventFd() const { return fStop.Fd(); }

    // Asks the body to stop and lets go of the owner's reference; the object
    // goes when the body has returned.
    template <class T>
    static void StopAndRelease(std::shared_ptr<T>& worker) {
        if (worker) worker->StopThread();
        worker.reset();
    }

    // Keeps one thread for the bodies of a shared-owned object: the next body is handed to
    // the thread that ran the last one instead of a new thread, and that thread ends with the
    // object (or JoinFinishedThread). A body counts as busy until its end (BodyEnded) has run,
    // as on a thread of its own; one handed over during the hook waits on the same thread.
    // Set before the first CreateThread.
    void SetKeepThread(bool on) { fKeepThread = on; }
    bool KeepsThread() const { return fKeepThread; }

    // Shortens the steps (tests). Call before the first CreateThread.
    void SetTiming(const Timing& timing) { fTiming = timing; }
    // Runs on the worker thread after each body, once the object is free for
    // the next one (IsThreadRunning is false): an owner that hands the object
    // on learns it without polling. Set before the first CreateThread.
    void SetBodyEndHook(std::function<void()> hook) { fBodyEndHook = std::move(hook); }

protected:
    // The body of the thread. Its result is not read.
    virtual int RunThreadFunc() = 0;
    // Runs on the worker right after the body, once the object counts as idle
    // (IsThreadRunning is false): what announces the end goes here, so whoever
    // hears it can start the next body without waiting for this one.
    virtual void BodyEnded() {}
    // Asks a running body to stop and waits until it has returned.
    void StopAndWaitForBody();
    // Waits, without a stop request, until no body runs on this object, so
    // that a new job's parameters never change under a body still running.
    void WaitForBodyEnd();

private:
    // A body and its end, then the count of live bodies lowered.
    void RunOneBody();
    void RunBody(std::shared_ptr<CThread> keepAlive);
    // The loop of a kept thread: a body, its end, then the next body handed to it, until the
    // object goes or the thread is retired.
    void RunKeptBodies(std::shared_ptr<CThread> keepAlive);
    // Asks a kept thread waiting between bodies to end (ReleaseThread then joins it).
    void RetireKeptThread();
    void WaitForPreviousBody();
    // One wait step: true when no body is busy with this object any more.
    bool WaitStep();
    // Lets go of a finished thread: joined, or let go when it is this one.
    void ReleaseThread();

    std::jthread fThread;
    CStopEvent fStop;
    CProtected<bool> fStartArg;  // the argument of the last CreateThread; nothing reads it
    CProtected<bool> fRunning;
    // Threads started but not yet finished with this object (covers the gap
    // before a new thread has set `running`), guarded by fStateMutex; the
    // body's end signals fStateChanged.
    std::mutex fStateMutex;
    std::condition_variable fStateChanged;
    int fLiveThreads = 0;
    // A kept thread runs its loop for this object; the reference a body handed to it runs with
    // (fBodyHanded until it takes it); fRetire ends the loop. All guarded by fStateMutex.
    bool fKeptThreadLives = false;
    bool fBodyHanded = false;
    bool fRetire = false;
    std::shared_ptr<CThread> fHandedBody;
    bool fKeepThread = false;
    Timing fTiming;
    std::function<void()> fBodyEndHook;
};
