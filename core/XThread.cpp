#include "core/XThread.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>

int ShortWait(unsigned long microseconds) { return usleep(static_cast<useconds_t>(microseconds)); }

// ---- CCMutex

CCMutex::CCMutex() { pthread_mutex_init(&fMutex, nullptr); }

CCMutex::~CCMutex() { pthread_mutex_destroy(&fMutex); }

void CCMutex::Lock() { pthread_mutex_lock(&fMutex); }

void CCMutex::Unlock() { pthread_mutex_unlock(&fMutex); }

bool CCMutex::ConditionalLock(CProtected<bool>* stopFlag) {
    if (pthread_mutex_trylock(&fMutex) == 0) return true;
    for (;;) {
        if (stopFlag->Get()) return false;
        ShortWait(fPollMicros);
        if (pthread_mutex_trylock(&fMutex) == 0) return true;
    }
}

// ---- CProtectedBase

CProtectedBase::CProtectedBase() { pthread_cond_init(&fCondition, nullptr); }

// Every access locks and unlocks within one call, so the mutex is never held
// here; unlocking a mutex that is not held would be undefined behaviour.
CProtectedBase::~CProtectedBase() { pthread_cond_destroy(&fCondition); }

// ---- CThread

// What the new thread receives: the object and, when the object is shared
// owned, a reference that keeps it alive until the body has returned.
struct CThread::SLaunch {
    CThread* object;
    std::shared_ptr<CThread> keepAlive;
};

CThread::CThread() {
    fStop.Set(false);
    fRunning.Set(false);
    fMarker.store(kAliveMarker);
}

CThread::~CThread() {
    StopAndWaitForBody();
    fMarker.store(0);
}

void CThread::StopAndWaitForBody() {
    if (fRunning.Get() || fLiveThreads.load() > 0) {
        fStop.Set(true);
        for (int polls = 0; polls < fTiming.destroyPolls; ++polls) {
            if (!fRunning.Get() && fLiveThreads.load() == 0) break;
            PollSleep();
        }
    }
    // A body still counted here runs on an object that is not shared owned
    // (a shared one is only destroyed once its thread let go): it still uses
    // this object, so the wait goes on until it has returned.
    while (fLiveThreads.load() > 0) PollSleep();
}

void CThread::PollSleep() {
    if (fTiming.pollSleep)
        fTiming.pollSleep(fTiming.pollMicros);
    else
        ShortWait(fTiming.pollMicros);
}

void CThread::WaitForPreviousBody() {
    do {
        std::puts("Thread already created. Waiting for finish.");
        std::fflush(stdout);
        int polls = 0;
        bool running = fRunning.Get();
        while (running && polls < fTiming.createWaitPolls) {
            PollSleep();
            ++polls;
            running = fRunning.Get();
        }
        // A cycle that ran out while the body still ran reports one more poll.
        const int reported = running ? fTiming.createWaitPolls + 1 : polls;
        std::printf("Thread finished (%d). Starting new one.\n", reported);
        std::fflush(stdout);
    } while (fRunning.Get());
}

bool CThread::CreateThread(bool arg) {
    if (fRunning.Get()) WaitForPreviousBody();
    fStartArg.Set(arg);
    fStop.Set(false);

    auto* launch = new SLaunch{this, weak_from_this().lock()};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    fLiveThreads.fetch_add(1);
    const int result = pthread_create(&fThread, &attributes, InterRunFunc, launch);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        fLiveThreads.fetch_sub(1);
        delete launch;
        return false;
    }
    return true;
}

void* CThread::InterRunFunc(void* argument) {
    auto* launch = static_cast<SLaunch*>(argument);
    CThread* self = launch->object;
    std::shared_ptr<CThread> keepAlive = std::move(launch->keepAlive);
    delete launch;

    self->fRunning.Set(true);
    const int result = self->RunThreadFunc();
    if (self->fMarker.load() == kAliveMarker) self->fRunning.Set(false);
    // Last touch of an object that is not shared owned: its destructor may
    // free it as soon as this count drops.
    self->fLiveThreads.fetch_sub(1);
    // Dropping the thread's reference may destroy the object, on this thread.
    keepAlive.reset();
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(result));
}
