/*
 * Exercises the run loop that each thread has for itself: other threads may post to it, but its
 * tasks run on the owning thread, in posting order. It can be pumped by single rounds, run until
 * stopped or timed out, or watched by a foreign loop through a file descriptor. Tests on the same
 * thread share one loop, so those that need an empty queue drain it first.
 */
#include "platform/RunLoop.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr double kGenerousSeconds = 5.0;

// A timeout of 0 makes poll look without waiting. Nothing is read from the descriptor, so asking
// does not change the answer.
bool IsReadable(int fd) {
    pollfd watched{fd, POLLIN, 0};
    return poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN);
}

TEST(RunLoop, TaskPostedFromAnotherThreadRunsOnTheOwningThread) {
    plat::RunLoop& loop = plat::RunLoop::Current();
    std::thread::id ranOn;
    std::atomic<bool> ran{false};
    std::thread poster([&] {
        loop.Post([&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
    });
    poster.join();
    ASSERT_TRUE(loop.RunUntil([&] { return ran.load(); }, kGenerousSeconds));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(RunLoop, TasksRunInPostingOrder) {
    plat::RunLoop& loop = plat::RunLoop::Current();
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) loop.Post([&order, i] { order.push_back(i); });
    EXPECT_EQ(loop.ProcessPending(), 5);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(RunLoop, WakeFdIsReadableExactlyWhileTasksArePending) {
    plat::RunLoop& loop = plat::RunLoop::Current();
    loop.ProcessPending();
    ASSERT_GE(loop.WakeFd(), 0);
    EXPECT_FALSE(IsReadable(loop.WakeFd()));
    loop.Post([] {});
    loop.Post([] {});
    // Two posts, but a single round must clear the signal again: it follows whether tasks are
    // waiting, not how often Post was called.
    EXPECT_TRUE(IsReadable(loop.WakeFd()));
    EXPECT_EQ(loop.ProcessPending(), 2);
    EXPECT_FALSE(IsReadable(loop.WakeFd()));
}

// The fd is made when a foreign loop first asks for it; what was queued before
// must wake that loop all the same.
TEST(RunLoop, WakeFdAskedForAfterTasksWereQueuedIsReadableAtOnce) {
    std::thread other([] {
        plat::RunLoop& loop = plat::RunLoop::Current();
        loop.Post([] {});
        const int fd = loop.WakeFd();
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(IsReadable(fd));
        EXPECT_EQ(loop.WakeFd(), fd);
        EXPECT_EQ(loop.ProcessPending(), 1);
        EXPECT_FALSE(IsReadable(fd));
    });
    other.join();
}

TEST(RunLoop, ProcessPendingLeavesTasksPostedMeanwhileForTheNextRound) {
    plat::RunLoop& loop = plat::RunLoop::Current();
    int secondRan = 0;
    // The inner task is queued while the round is running. If rounds took such tasks along, a task
    // that posts itself again would keep ProcessPending from ever returning.
    loop.Post([&] { loop.Post([&] { ++secondRan; }); });
    EXPECT_EQ(loop.ProcessPending(), 1);
    EXPECT_EQ(secondRan, 0);
    EXPECT_TRUE(IsReadable(loop.WakeFd()));
    EXPECT_EQ(loop.ProcessPending(), 1);
    EXPECT_EQ(secondRan, 1);
}

TEST(RunLoop, StopFromAnotherThreadEndsRun) {
    plat::RunLoop& loop = plat::RunLoop::Current();
    // Stop may come before Run has started, so the loop must remember the request for Run to
    // return.
    std::thread stopper([&] { loop.Stop(); });
    loop.Run();  // returns: the test would hang otherwise
    stopper.join();
    SUCCEED();
}

TEST(RunLoop, StopInsideATaskLeavesTheRestQueued) {
    plat::RunLoop& loop = plat::RunLoop::Current();
    int ran = 0;
    loop.Post([&] {
        ++ran;
        loop.Stop();
    });
    loop.Post([&] { ++ran; });
    loop.Run();
    // Run left right after the first task, with the second neither run nor lost; the next round
    // finds it.
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(loop.ProcessPending(), 1);
    EXPECT_EQ(ran, 2);
}

TEST(RunLoop, RunForReturnsWhenTheTimeIsUp) {
    plat::RunLoop& loop = plat::RunLoop::Current();
    loop.ProcessPending();
    EXPECT_EQ(loop.RunFor(0.02), 0);
    loop.Post([] {});
    EXPECT_EQ(loop.RunFor(0.02), 1);
}

TEST(RunLoop, EachThreadHasItsOwnRunLoop) {
    plat::RunLoop* mine = &plat::RunLoop::Current();
    plat::RunLoop* theirs = nullptr;
    bool theirsIsCurrentThere = false;
    std::thread other([&] {
        theirs = &plat::RunLoop::Current();
        // Asked on the other thread, as the answer depends on the caller. After the join the
        // pointer is only compared, not followed, because its thread has ended.
        theirsIsCurrentThere = theirs->IsCurrent();
    });
    other.join();
    EXPECT_NE(mine, theirs);
    EXPECT_TRUE(theirsIsCurrentThere);
    EXPECT_TRUE(mine->IsCurrent());
}

TEST(RunLoop, MarkAsMainMakesTheCallersLoopTheMainOne) {
    plat::RunLoop::MarkAsMain();
    EXPECT_EQ(&plat::RunLoop::Main(), &plat::RunLoop::Current());
    plat::RunLoop* mainSeenElsewhere = nullptr;
    std::thread other([&] { mainSeenElsewhere = &plat::RunLoop::Main(); });
    other.join();
    EXPECT_EQ(mainSeenElsewhere, &plat::RunLoop::Current());
}

}  // namespace
