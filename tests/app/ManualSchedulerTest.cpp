#include "seams/ManualScheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;
using seams::ManualScheduler;

TEST(ManualScheduler, RunsDueTasksInTimeOrderOnlyWhenAdvanced) {
    ManualScheduler scheduler;
    std::vector<std::string> ran;
    scheduler.after(500ms, [&] { ran.push_back("b"); });
    scheduler.after(100ms, [&] { ran.push_back("a"); });
    scheduler.after(500ms, [&] { ran.push_back("c"); });
    scheduler.advance(499ms);
    EXPECT_EQ(ran, std::vector<std::string>{"a"});
    scheduler.advance(1ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(scheduler.now(), 500ms);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(ManualScheduler, RepeatsAndCancels) {
    ManualScheduler scheduler;
    int ticks = 0;
    const auto id = scheduler.every(60'000ms, [&] { ++ticks; });
    scheduler.advance(180'000ms);
    EXPECT_EQ(ticks, 3);
    scheduler.cancel(id);
    EXPECT_FALSE(scheduler.isPending(id));
    scheduler.advance(600'000ms);
    EXPECT_EQ(ticks, 3);
}

TEST(ManualScheduler, TasksScheduledWhileAdvancingRunWhenDueWithinTheSpan) {
    ManualScheduler scheduler;
    std::vector<int> at;
    scheduler.after(500ms, [&] {
        at.push_back(int(scheduler.now().count()));
        scheduler.after(500ms, [&] { at.push_back(int(scheduler.now().count())); });
    });
    scheduler.advance(1200ms);
    EXPECT_EQ(at, (std::vector<int>{500, 1000}));
}

TEST(ManualScheduler, ATaskMayCancelALaterOne) {
    ManualScheduler scheduler;
    bool laterRan = false;
    seams::Scheduler::TimerId later = 0;
    scheduler.after(100ms, [&] { scheduler.cancel(later); });
    later = scheduler.after(200ms, [&] { laterRan = true; });
    scheduler.advance(1s);
    EXPECT_FALSE(laterRan);
}
