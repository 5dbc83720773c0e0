#include "core/TimeClass.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

TEST(TimeClassTest, DefaultValueSplitsToLocalTimeOfEpoch) {
    TimeClass t;
    EXPECT_EQ(t.GetTime(), 0);
    std::time_t zero = 0;
    std::tm expected{};
    ASSERT_NE(localtime_r(&zero, &expected), nullptr);
    int y, mo, d, h, mi, s, wd;
    ASSERT_TRUE(t.Get(y, mo, d, h, mi, s, wd));
    EXPECT_EQ(y, expected.tm_year + 1900);
    EXPECT_EQ(mo, expected.tm_mon + 1);
    EXPECT_EQ(d, expected.tm_mday);
    EXPECT_EQ(h, expected.tm_hour);
    EXPECT_EQ(mi, expected.tm_min);
    EXPECT_EQ(s, expected.tm_sec);
    EXPECT_EQ(wd, expected.tm_wday);
}

TEST(TimeClassTest, CurrentTimeHasFullYearAndMonthFromOne) {
    TimeClass t;
    std::time_t now = t.SetCurrent();
    EXPECT_EQ(t.GetTime(), now);
    int y, mo, d, h, mi, s;
    ASSERT_TRUE(t.Get(y, mo, d, h, mi, s));
    EXPECT_GE(y, 2000);
    EXPECT_LE(y, 9999);
    EXPECT_GE(mo, 1);
    EXPECT_LE(mo, 12);
    EXPECT_GE(d, 1);
    EXPECT_LE(d, 31);
}

TEST(TimeClassTest, SetAndGetRoundTripInLocalTime) {
    TimeClass t;
    // Noon keeps clear of daylight-saving changes, which happen at night.
    ASSERT_TRUE(t.Set(2021, 7, 14, 12, 34, 56));
    int y, mo, d, h, mi, s, wd;
    ASSERT_TRUE(t.Get(y, mo, d, h, mi, s, wd));
    EXPECT_EQ(y, 2021);
    EXPECT_EQ(mo, 7);
    EXPECT_EQ(d, 14);
    EXPECT_EQ(h, 12);
    EXPECT_EQ(mi, 34);
    EXPECT_EQ(s, 56);
    EXPECT_EQ(wd, 3);  // a Wednesday
}

TEST(TimeClassTest, TimesAfter2038FitThe64BitValue) {
    TimeClass t;
    ASSERT_TRUE(t.Set(2100, 1, 2, 12, 0, 0));
    EXPECT_GT(t.GetTime(), static_cast<std::time_t>(0x7FFFFFFF));
    int y, mo, d, h, mi, s;
    ASSERT_TRUE(t.Get(y, mo, d, h, mi, s));
    EXPECT_EQ(y, 2100);
}

TEST(TimeClassTest, SetTimeStoresTheRawValue) {
    TimeClass t(42);
    EXPECT_EQ(t.GetTime(), 42);
    t.SetTime(1234567890);
    EXPECT_EQ(t.GetTime(), 1234567890);
}

}  // namespace
