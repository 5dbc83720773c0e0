// The window's progress bar changes at most about once a second, the latest
// value always arriving, and a finished value at once.
#include "app/wnd/ProgressPacer.h"

#include <gtest/gtest.h>

#include "seams/ManualScheduler.h"

namespace {

using std::chrono::milliseconds;

struct Shown {
    milliseconds at;
    double percent;
};

// The values arrive at 100, 200 and 300 ms, and none may show before the wait is over.
TEST(ProgressPacer, ValuesInQuickSuccessionShowOnlyTheLatestAfterASecond) {
    seams::ManualScheduler clock;
    std::vector<Shown> shown;
    ProgressPacer pacer(clock, [&](double percent) { shown.push_back({clock.now(), percent}); });
    pacer.Start();
    for (double value : {0.2, 0.3, 0.4}) {
        clock.advance(milliseconds(100));
        pacer.SetValue(value);
    }
    clock.advance(milliseconds(5000));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_DOUBLE_EQ(shown[0].percent, 40.0);
    // The last value's 300 ms plus one second: each new value starts the wait again, or the time
    // would be 1100.
    EXPECT_EQ(shown[0].at, milliseconds(1300));
    // Nothing stays scheduled once the value is shown, so an idle pacer does not keep waking.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(ProgressPacer, FinishedValueShowsAtOnceAndOutOfRangeValuesAreClamped) {
    seams::ManualScheduler clock;
    std::vector<double> shown;
    ProgressPacer pacer(clock, [&](double percent) { shown.push_back(percent); });
    pacer.Start();
    pacer.SetValue(0.5);
    pacer.SetValue(1.0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_DOUBLE_EQ(shown[0], 100.0);
    EXPECT_EQ(clock.pendingCount(), 0u);  // the waiting 0.5 gave way
    pacer.SetValue(7.0);
    EXPECT_DOUBLE_EQ(shown.back(), 100.0);
    // Over a second after the last shown value the next one needs no wait: the clock is not moved
    // again before -3.0 is expected as 0.
    clock.advance(milliseconds(1500));
    pacer.SetValue(-3.0);
    EXPECT_DOUBLE_EQ(shown.back(), 0.0);
}

}  // namespace
