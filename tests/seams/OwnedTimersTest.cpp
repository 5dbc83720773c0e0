// Timers bound to their owner: cancelled when it goes, and only its own.
#include "seams/OwnedTimers.h"

#include <gtest/gtest.h>

#include <memory>

#include "seams/ManualScheduler.h"

namespace {

using std::chrono::milliseconds;

TEST(OwnedTimers, PendingTasksGoWithTheirOwnerAndOthersStay) {
    seams::ManualScheduler clock;
    int ownerRuns = 0;
    int otherRuns = 0;
    auto owner = std::make_unique<seams::OwnedTimers>(clock);
    owner->after(milliseconds(100), [&] { ++ownerRuns; });
    owner->every(milliseconds(50), [&] { ++ownerRuns; });
    clock.after(milliseconds(100), [&] { ++otherRuns; });
    // Counts the owner's two timers and not the third, which was set on the clock directly.
    EXPECT_EQ(owner->pending(), 2u);
    owner.reset();
    // Goes well past both due times: with the owner alive, the 100 ms task would run once and the
    // 50 ms one repeatedly. Only the clock's own task is left to run.
    clock.advance(milliseconds(500));
    EXPECT_EQ(ownerRuns, 0);
    EXPECT_EQ(otherRuns, 1);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(OwnedTimers, FinishedAndCancelledTimersLeaveTheList) {
    seams::ManualScheduler clock;
    seams::OwnedTimers timers(clock);
    int runs = 0;
    timers.after(milliseconds(10), [&] { ++runs; });
    const auto repeating = timers.every(milliseconds(10), [&] { ++runs; });
    // Both are due at 10 ms, which makes two runs. The single one then leaves the list, while the
    // repeating one stays pending until it is cancelled.
    clock.advance(milliseconds(10));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(timers.pending(), 1u);
    timers.cancel(repeating);
    EXPECT_FALSE(timers.isPending(repeating));
    EXPECT_EQ(timers.pending(), 0u);
}

}  // namespace
