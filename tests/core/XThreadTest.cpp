#include "core/XThread.h"

#include <gtest/gtest.h>

#include "support/WaitFor.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::kGenerousSeconds;
constexpr unsigned long kFastPollMicros = 1000;

using testsupport::WaitFor;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---- CCMutex and CProtected

TEST(CCMutex, AFreeMutexIsTakenAtOnceWithoutReadingTheStopFlag) {
    CCMutex mutex;
    CProtected<bool> stop(true);
    EXPECT_TRUE(mutex.ConditionalLock(&stop));
    EXPECT_TRUE(stop.TakeChanged()) << "the stop flag must not have been read";
    mutex.Unlock();
}

TEST(CCMutex, AHeldMutexWithStopAlreadySetGivesFalseWithoutSleeping) {
    CCMutex mutex;
    mutex.SetPollMicros(3000000);  // a sleep would show as seconds
    CProtected<bool> stop(true);
    std::atomic<bool> result{true};
    mutex.Lock();
    const auto start = std::chrono::steady_clock::now();
    std::thread other([&] { result = mutex.ConditionalLock(&stop); });
    other.join();
    EXPECT_LT(SecondsSince(start), 2.0);
    mutex.Unlock();
    EXPECT_FALSE(result);
    EXPECT_FALSE(stop.TakeChanged()) << "reading the stop flag clears its changed flag";
}

TEST(CCMutex, AWaitEndsWithTheLockOnceTheHolderLetsGo) {
    CCMutex mutex;
    mutex.SetPollMicros(kFastPollMicros);
    CProtected<bool> stop(false);
    std::atomic<bool> locked{false};
    mutex.Lock();
    std::thread other([&] {
        locked = mutex.ConditionalLock(&stop);
        if (locked) mutex.Unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    mutex.Unlock();
    other.join();
    EXPECT_TRUE(locked);
}

TEST(CCMutex, AStopRequestEndsAnUnsuccessfulWait) {
    CCMutex mutex;
    mutex.SetPollMicros(kFastPollMicros);
    CProtected<bool> stop(false);
    std::atomic<bool> done{false}, locked{true};
    mutex.Lock();
    std::thread other([&] {
        locked = mutex.ConditionalLock(&stop);
        done = true;
    });
    stop.Set(true);
    ASSERT_TRUE(WaitFor([&] { return done.load(); }));
    other.join();
    mutex.Unlock();
    EXPECT_FALSE(locked);
}

// The waits sleep far longer than the bound; what ends them is the wake of
// the stop flag's write or of the release. Should the wake be missed, the
// test lets go of the mutex after the bound, and the wait then ends locked.
TEST(CCMutex, AStopRaisedDuringTheWaitEndsItAtOnce) {
    CCMutex mutex;
    mutex.SetPollMicros(3600UL * 1000000UL);
    CProtected<bool> stop(false);
    std::atomic<bool> done{false}, locked{true};
    mutex.Lock();
    std::thread other([&] {
        locked = mutex.ConditionalLock(&stop);
        if (locked) mutex.Unlock();
        done = true;
    });
    stop.Set(true);
    const bool ended = WaitFor([&] { return done.load(); });
    mutex.Unlock();
    other.join();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(locked) << "the wait saw the stop only when the mutex came free";
}

TEST(CCMutex, AReleaseEndsTheWaitAtOnce) {
    CCMutex mutex;
    mutex.SetPollMicros(3600UL * 1000000UL);
    CProtected<bool> stop(false);
    std::atomic<bool> done{false}, locked{false};
    mutex.Lock();
    std::thread other([&] {
        locked = mutex.ConditionalLock(&stop);
        if (locked) mutex.Unlock();
        done = true;
    });
    mutex.Unlock();
    const bool ended = WaitFor([&] { return done.load(); });
    if (!ended) stop.Set(true);
    other.join();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(locked);
}

TEST(CProtected, AWriteSetsTheChangedFlagAndEveryReadClearsIt) {
    CProtected<unsigned long long> value;
    EXPECT_FALSE(value.TakeChanged());
    value.Set(42);
    EXPECT_TRUE(value.TakeChanged());
    value.Set(43);
    EXPECT_EQ(value.Get(), 43u);
    EXPECT_FALSE(value.TakeChanged());
}

// ---- CThread

// A worker whose body runs until the test opens its gate.
class GatedWorker : public CThread {
public:
    std::atomic<bool> gateOpen{false};
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<bool> sawStopAtEnd{false};
    static std::atomic<int> destroyed;
    static std::atomic<bool> lastBodySawStop;

    ~GatedWorker() override { ++destroyed; }

protected:
    int RunThreadFunc() override {
        ++started;
        while (!gateOpen.load()) ShortWait(kFastPollMicros);
        sawStopAtEnd = ThreadShouldStop();
        lastBodySawStop = sawStopAtEnd.load();
        ++finished;
        return 0;
    }
};
std::atomic<int> GatedWorker::destroyed{0};
std::atomic<bool> GatedWorker::lastBodySawStop{false};

// Counts the polls of a worker's waits; at poll `openAt` it opens the gate
// and waits until the body has returned, so the poll count is exact.
struct PollCounter {
    int polls = 0;
    int openAt = 0;
    GatedWorker* worker = nullptr;

    CThread::Timing MakeTiming() {
        CThread::Timing timing;
        timing.pollMicros = kFastPollMicros;
        timing.pollSleep = [this](unsigned long) {
            ++polls;
            if (openAt != 0 && polls == openAt) {
                worker->gateOpen = true;
                WaitFor([this] { return !worker->IsThreadRunning(); });
            }
        };
        return timing;
    }
};

void WaitUntilIdle(GatedWorker& worker, int bodies) {
    ASSERT_TRUE(WaitFor([&] { return worker.finished.load() == bodies && !worker.IsThreadRunning(); }));
}

TEST(CThread, CreatingTheFirstThreadPrintsNothingAndRunsTheBody) {
    auto worker = std::make_shared<GatedWorker>();
    worker->gateOpen = true;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(worker->CreateThread(false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    WaitUntilIdle(*worker, 1);
}

TEST(CThread, WaitingForAPreviousBodyPrintsOneCycleWithItsPollCount) {
    auto worker = std::make_shared<GatedWorker>();
    PollCounter counter{0, 4, worker.get()};
    worker->SetTiming(counter.MakeTiming());
    ASSERT_TRUE(worker->CreateThread(false));
    ASSERT_TRUE(WaitFor([&] { return worker->IsThreadRunning(); }));

    testing::internal::CaptureStdout();
    ASSERT_TRUE(worker->CreateThread(false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Thread already created. Waiting for finish.\n"
              "Thread finished (4). Starting new one.\n");
    WaitUntilIdle(*worker, 2);
}

TEST(CThread, ABodyOutlastingACycleReports32AndStartsAnotherCycle) {
    auto worker = std::make_shared<GatedWorker>();
    PollCounter counter{0, CThread::kCreateWaitPolls + 9, worker.get()};
    worker->SetTiming(counter.MakeTiming());
    ASSERT_TRUE(worker->CreateThread(false));
    ASSERT_TRUE(WaitFor([&] { return worker->IsThreadRunning(); }));

    testing::internal::CaptureStdout();
    ASSERT_TRUE(worker->CreateThread(false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Thread already created. Waiting for finish.\n"
              "Thread finished (32). Starting new one.\n"
              "Thread already created. Waiting for finish.\n"
              "Thread finished (9). Starting new one.\n");
    WaitUntilIdle(*worker, 2);
}

TEST(CThread, AfterABodyReturnsTheNextJobStartsWithoutWaiting) {
    auto worker = std::make_shared<GatedWorker>();
    PollCounter counter;
    worker->SetTiming(counter.MakeTiming());
    worker->gateOpen = true;
    ASSERT_TRUE(worker->CreateThread(false));
    WaitUntilIdle(*worker, 1);

    testing::internal::CaptureStdout();
    ASSERT_TRUE(worker->CreateThread(false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(counter.polls, 0);
    WaitUntilIdle(*worker, 2);
}

TEST(CThread, CreateThreadClearsAnEarlierStopRequest) {
    auto worker = std::make_shared<GatedWorker>();
    worker->StopThread();
    EXPECT_TRUE(worker->ThreadShouldStop());
    worker->ResumeThread();
    EXPECT_FALSE(worker->ThreadShouldStop());
    worker->StopThread();
    worker->gateOpen = true;
    ASSERT_TRUE(worker->CreateThread(false));
    WaitUntilIdle(*worker, 1);
    EXPECT_FALSE(worker->sawStopAtEnd);
}

TEST(CThread, DestroyingAnIdleWorkerDoesNotSleep) {
    PollCounter counter;
    {
        GatedWorker worker;
        worker.SetTiming(counter.MakeTiming());
    }
    EXPECT_EQ(counter.polls, 0);
}

TEST(CThread, ASharedWorkerOutlivesItsOwnerUntilTheBodyReturns) {
    auto worker = std::make_shared<GatedWorker>();
    const int destroyedBefore = GatedWorker::destroyed.load();
    ASSERT_TRUE(worker->CreateThread(false));
    ASSERT_TRUE(WaitFor([&] { return worker->started.load() == 1; }));
    GatedWorker* body = worker.get();
    std::weak_ptr<GatedWorker> watcher = worker;

    CThread::StopAndRelease(worker);
    EXPECT_EQ(worker, nullptr);
    EXPECT_EQ(GatedWorker::destroyed.load(), destroyedBefore) << "freed while its body runs";
    EXPECT_FALSE(watcher.expired());

    // The body goes on using its object (checked by AddressSanitizer) and sees the stop.
    body->gateOpen = true;
    // The last owner going marks the pointer expired before the destructor has run: wait for
    // the destructor itself.
    ASSERT_TRUE(WaitFor([&] { return GatedWorker::destroyed.load() == destroyedBefore + 1; }));
    EXPECT_TRUE(watcher.expired());
    EXPECT_TRUE(GatedWorker::lastBodySawStop);
}

// A shared worker whose end is announced from the body's end step, as a
// client's end message is, while its thread still has the hook and its own
// end (thread-local destructors) ahead of it.
class AnnouncingWorker : public CThread {
public:
    std::atomic<bool> announced{false};
    static std::atomic<bool> threadEnded;

protected:
    int RunThreadFunc() override {
        // Marks its thread's end: thread-local destructors run as the thread ends.
        thread_local ThreadEndMark mark;
        mark.Touch();
        return 0;
    }
    void BodyEnded() override { announced = true; }

private:
    struct ThreadEndMark {
        ~ThreadEndMark() { threadEnded = true; }
        void Touch() {}
    };
};
std::atomic<bool> AnnouncingWorker::threadEnded{false};

TEST(CThread, JoiningAFinishedThreadWaitsUntilItHasEndedSoTheOwnerIsTheLastToLetGo) {
    auto worker = std::make_shared<AnnouncingWorker>();
    AnnouncingWorker::threadEnded = false;
    std::atomic<bool> hookRan{false};
    // A slow hook holds the thread (and its reference) past the announcement.
    worker->SetBodyEndHook([&hookRan] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        hookRan = true;
    });
    std::weak_ptr<AnnouncingWorker> watcher = worker;
    ASSERT_TRUE(worker->CreateThread(false));
    ASSERT_TRUE(WaitFor([&] { return worker->announced.load(); }));
    EXPECT_TRUE(worker->JoinFinishedThread());
    EXPECT_TRUE(hookRan);
    EXPECT_TRUE(AnnouncingWorker::threadEnded) << "the thread still runs";
    // The thread has let go: the owner's reference is the last, and the object goes here.
    worker.reset();
    EXPECT_TRUE(watcher.expired());
}

TEST(CThread, JoiningRefusesWhileABodyRuns) {
    auto worker = std::make_shared<GatedWorker>();
    ASSERT_TRUE(worker->CreateThread(false));
    ASSERT_TRUE(WaitFor([&] { return worker->IsThreadRunning(); }));
    EXPECT_FALSE(worker->JoinFinishedThread());
    worker->gateOpen = true;
    WaitUntilIdle(*worker, 1);
    EXPECT_TRUE(worker->JoinFinishedThread());
}

// A worker that is not shared owned, whose body runs until asked to stop.
class StopAwareWorker : public CThread {
public:
    StopAwareWorker(std::atomic<bool>& started, std::atomic<bool>& sawStop)
        : fStarted(started), fSawStop(sawStop) {}
    ~StopAwareWorker() override { StopAndWaitForBody(); }

protected:
    int RunThreadFunc() override {
        fStarted = true;
        while (!ThreadShouldStop()) ShortWait(kFastPollMicros);
        fSawStop = true;
        return 0;
    }

private:
    std::atomic<bool>& fStarted;
    std::atomic<bool>& fSawStop;
};

TEST(CThread, DestroyingAWorkerAsksItsBodyToStopAndWaitsForIt) {
    std::atomic<bool> started{false}, sawStop{false};
    int polls = 0;
    {
        StopAwareWorker worker(started, sawStop);
        CThread::Timing timing;
        timing.pollMicros = kFastPollMicros;
        timing.pollSleep = [&polls](unsigned long micros) {
            ++polls;
            ShortWait(micros);
        };
        worker.SetTiming(timing);
        ASSERT_TRUE(worker.CreateThread(false));
        ASSERT_TRUE(WaitFor([&] { return started.load(); }));
    }
    EXPECT_TRUE(sawStop);
    EXPECT_LE(polls, CThread::kDestroyPolls);
}

// A body that takes longer than the destructor's polls with the stop request:
// the object is not freed under it (AddressSanitizer sees any later touch).
class SlowToStopWorker : public CThread {
public:
    explicit SlowToStopWorker(std::atomic<bool>& gate) : fGate(gate) {}
    ~SlowToStopWorker() override { StopAndWaitForBody(); }
    std::atomic<bool> fStarted{false};
    std::atomic<bool> fDone{false};

protected:
    int RunThreadFunc() override {
        fStarted = true;
        while (!fGate.load()) ShortWait(kFastPollMicros);
        fDone = true;  // a member, after the stop request's polls ran out
        return 0;
    }

private:
    std::atomic<bool>& fGate;
};

TEST(CThread, AWorkerNotSharedOwnedIsFreedOnlyAfterItsBodyReturned) {
    constexpr int kDestroyPolls = 3;
    std::atomic<bool> gate{false};
    int polls = 0;
    auto* worker = new SlowToStopWorker(gate);
    CThread::Timing timing;
    timing.pollMicros = kFastPollMicros;
    timing.destroyPolls = kDestroyPolls;
    timing.pollSleep = [&](unsigned long micros) {
        // The body is let go only well after the polls with the stop request.
        if (++polls == kDestroyPolls * 4) gate = true;
        ShortWait(micros);
    };
    worker->SetTiming(timing);
    ASSERT_TRUE(worker->CreateThread(false));
    ASSERT_TRUE(WaitFor([&] { return worker->fStarted.load(); }));
    delete worker;  // returns only once the body has returned
    EXPECT_TRUE(gate.load()) << "the destructor gave up after " << polls << " polls";
    gate = true;  // lets a body left behind finish either way
}

// ---- A kept thread

// A shared worker that keeps its thread: each body notes the thread it ran on, and its
// end (the hook's place) can be held open by the test.
class KeptWorker : public CThread {
public:
    KeptWorker() { SetKeepThread(true); }
    ~KeptWorker() override { ++destroyed; }
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    std::atomic<bool> endGateOpen{true};
    std::atomic<bool> bodyGateOpen{true};
    std::mutex idsMutex;
    std::vector<std::thread::id> ids;
    static std::atomic<int> destroyed;
    static std::atomic<int> threadsEnded;

protected:
    int RunThreadFunc() override {
        thread_local ThreadEndMark mark;
        mark.Touch();
        ++started;
        {
            std::lock_guard lock(idsMutex);
            ids.push_back(std::this_thread::get_id());
        }
        while (!bodyGateOpen.load()) ShortWait(kFastPollMicros);
        return 0;
    }
    void BodyEnded() override {
        while (!endGateOpen.load()) ShortWait(kFastPollMicros);
        ++ended;
    }

private:
    struct ThreadEndMark {
        ~ThreadEndMark() { ++threadsEnded; }
        void Touch() {}
    };
};
std::atomic<int> KeptWorker::destroyed{0};
std::atomic<int> KeptWorker::threadsEnded{0};

TEST(CThread, AKeptWorkerRunsEveryBodyOnOneThreadThatEndsWithIt) {
    auto worker = std::make_shared<KeptWorker>();
    const int threadsBefore = KeptWorker::threadsEnded.load();
    const int destroyedBefore = KeptWorker::destroyed.load();
    constexpr int kBodies = 3;
    for (int body = 1; body <= kBodies; ++body) {
        ASSERT_TRUE(worker->CreateThread(false));
        ASSERT_TRUE(WaitFor([&] { return worker->ended.load() == body; }));
    }
    {
        std::lock_guard lock(worker->idsMutex);
        ASSERT_EQ(worker->ids.size(), std::size_t(kBodies));
        EXPECT_EQ(worker->ids[1], worker->ids[0]);
        EXPECT_EQ(worker->ids[2], worker->ids[0]);
    }
    EXPECT_EQ(KeptWorker::threadsEnded.load(), threadsBefore) << "a thread ended between bodies";
    // The owner's reference is the last: the object goes here, and its thread with it.
    worker.reset();
    EXPECT_EQ(KeptWorker::destroyed.load(), destroyedBefore + 1);
    EXPECT_EQ(KeptWorker::threadsEnded.load(), threadsBefore + 1);
}

// A kept body is busy until its end has run, as on a thread of its own: an owner that
// took the worker for idle earlier would start a body while the last one's end goes out.
TEST(CThread, AKeptBodyIsBusyUntilItsEndHasRun) {
    auto worker = std::make_shared<KeptWorker>();
    worker->endGateOpen = false;
    ASSERT_TRUE(worker->CreateThread(false));
    ASSERT_TRUE(WaitFor([&] { return worker->started.load() == 1 && !worker->IsThreadRunning(); }));
    EXPECT_TRUE(worker->BodyBusy()) << "idle while its end is still to run";
    EXPECT_EQ(worker->ended.load(), 0);
    worker->endGateOpen = true;
    ASSERT_TRUE(WaitFor([&] { return worker->ended.load() == 1 && !worker->BodyBusy(); }));
    ASSERT_TRUE(worker->CreateThread(false));
    ASSERT_TRUE(WaitFor([&] { return worker->ended.load() == 2; }));
    EXPECT_EQ(worker->started.load(), 2);
    EXPECT_TRUE(worker->JoinFinishedThread());
}

// An owner letting go while a body runs leaves the last reference to the thread, which
// frees the object after the body's end and then ends.
TEST(CThread, AKeptWorkerLetGoOfDuringItsBodyIsFreedByItsOwnThread) {
    auto worker = std::make_shared<KeptWorker>();
    const int threadsBefore = KeptWorker::threadsEnded.load();
    const int destroyedBefore = KeptWorker::destroyed.load();
    worker->bodyGateOpen = false;
    ASSERT_TRUE(worker->CreateThread(false));
    ASSERT_TRUE(WaitFor([&] { return worker->started.load() == 1; }));
    KeptWorker* body = worker.get();
    worker.reset();
    EXPECT_EQ(KeptWorker::destroyed.load(), destroyedBefore) << "freed while its body runs";
    body->bodyGateOpen = true;
    ASSERT_TRUE(WaitFor([&] { return KeptWorker::destroyed.load() == destroyedBefore + 1; }));
    ASSERT_TRUE(WaitFor([&] { return KeptWorker::threadsEnded.load() == threadsBefore + 1; }));
}

// Joining a kept worker's finished thread ends that thread; the next body gets a new one.
TEST(CThread, JoiningAKeptWorkerEndsItsThreadAndTheNextBodyGetsAnother) {
    auto worker = std::make_shared<KeptWorker>();
    const int threadsBefore = KeptWorker::threadsEnded.load();
    ASSERT_TRUE(worker->CreateThread(false));
    ASSERT_TRUE(WaitFor([&] { return worker->ended.load() == 1; }));
    EXPECT_TRUE(worker->JoinFinishedThread());
    EXPECT_EQ(KeptWorker::threadsEnded.load(), threadsBefore + 1);
    ASSERT_TRUE(worker->CreateThread(false));
    ASSERT_TRUE(WaitFor([&] { return worker->ended.load() == 2; }));
    EXPECT_TRUE(worker->JoinFinishedThread());
    EXPECT_EQ(KeptWorker::threadsEnded.load(), threadsBefore + 2);
    EXPECT_EQ(worker->started.load(), 2);
}

}  // namespace
