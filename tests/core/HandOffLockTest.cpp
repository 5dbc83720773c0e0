// The hand-off lock: a turn given by one thread is taken by another, a
// request ends a wait at once, and the lock keeps at most one turn.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/HandOffLock.h"
#include "core/StopEvent.h"

namespace {

// Bounds the waits that are expected to succeed, so a lost turn fails the test after ten seconds
// instead of hanging it.
constexpr double kGenerousSeconds = 10.0;

// Only the descriptor is copied, into the first slot, so the stop event must outlive the wait that
// uses the result.
SStopEvents EventsOf(CStopEvent& stop) {
    SStopEvents events;
    events.fds[0] = stop.Fd();
    return events;
}

TEST(HandOffLockTest, TurnGivenByAnotherThreadIsTaken) {
    CHandOffLock lock;
    ASSERT_TRUE(lock.Valid());
    CStopEvent stop;
    std::thread giver([&] { lock.Give(); });
    EXPECT_EQ(lock.Take(EventsOf(stop), kGenerousSeconds), CHandOffLock::ETake::kTaken);
    giver.join();
}

TEST(HandOffLockTest, TurnsPingPongBetweenTwoThreads) {
    CHandOffLock mine, theirs;
    CStopEvent stop;
    constexpr int kRounds = 1000;
    std::atomic<int> seen{0};
    std::thread peer([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (theirs.Take(EventsOf(stop), kGenerousSeconds) != CHandOffLock::ETake::kTaken) return;
            // Counting before the turn goes back lets the main thread expect exactly i + 1: after
            // round 0 it reads 1. The peer cannot count again until the next theirs.Give().
            ++seen;
            mine.Give();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        theirs.Give();
        ASSERT_EQ(mine.Take(EventsOf(stop), kGenerousSeconds), CHandOffLock::ETake::kTaken) << i;
        ASSERT_EQ(seen.load(), i + 1);
    }
    peer.join();
}

TEST(HandOffLockTest, RequestEndsAWaitWithoutALimit) {
    CHandOffLock lock;
    CStopEvent stop;
    std::thread requester([&] { stop.Set(true); });
    // With no time limit only the request can end this wait, whether it is set before Take starts
    // or while Take blocks.
    EXPECT_EQ(lock.Take(EventsOf(stop), CHandOffLock::kNoLimit), CHandOffLock::ETake::kStopped);
    requester.join();
}

TEST(HandOffLockTest, TurnThereWinsOverARequest) {
    CHandOffLock lock;
    CStopEvent stop;
    stop.Set(true);
    lock.Give();
    EXPECT_EQ(lock.Take(EventsOf(stop), CHandOffLock::kNoLimit), CHandOffLock::ETake::kTaken);
    // The first Take used up the turn but left the request set, so this one finds no turn and
    // reports the stop.
    EXPECT_EQ(lock.Take(EventsOf(stop), CHandOffLock::kNoLimit), CHandOffLock::ETake::kStopped);
}

TEST(HandOffLockTest, WaitEndsAtItsLimit) {
    CHandOffLock lock;
    CStopEvent stop;
    EXPECT_EQ(lock.Take(EventsOf(stop), 0.05), CHandOffLock::ETake::kTimedOut);
}

TEST(HandOffLockTest, TurnsGivenTwiceAreOneTurn) {
    CHandOffLock lock;
    lock.Give();
    lock.Give();
    EXPECT_TRUE(lock.TryTake());
    EXPECT_FALSE(lock.TryTake());
}

}  // namespace
