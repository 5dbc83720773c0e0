// The per-day zone offsets against mktime itself, in zones with daylight saving (a one-hour and
// a half-hour switch) and without, on every day of two years, at the switching hours and beyond.
// POSIX zone rules need no zone database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "core/LocalTimeCache.h"
#include "core/MacFS.h"
#include "core/XFileInfo.h"

namespace {

// Switches the zone of the whole process for one scope and puts the former one back. Tests that
// hold it must not run beside other threads that read the environment or local time.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) {
        // Copied into a string because setenv may invalidate the pointer getenv gave. The empty
        // optional stands for a variable that was not set, which is different from one set to
        // nothing.
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneGuard() {
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

// The reference answer. A tm_isdst of -1 leaves it to mktime to decide whether daylight saving
// applies, and fields out of range are carried over.
std::int64_t ByMktime(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local));
}

TEST(LocalTimeCache, DaysFromCivilCountsFrom1970) {
    EXPECT_EQ(localtime_cache::DaysFromCivil(1970, 1, 1), 0);
    EXPECT_EQ(localtime_cache::DaysFromCivil(1969, 12, 31), -1);
    // Thirty years of 365 days are 10950, the seven leap days from 1972 to 1996 make 10957, and
    // January and February 2000 add 31 + 29.
    EXPECT_EQ(localtime_cache::DaysFromCivil(2000, 3, 1), 11017);
    EXPECT_EQ(localtime_cache::DaysFromCivil(2024, 2, 29) + 1, localtime_cache::DaysFromCivil(2024, 3, 1));
    // 1900 was no leap year, so 28 February is followed directly by 1 March.
    EXPECT_EQ(localtime_cache::DaysFromCivil(1900, 3, 1) - localtime_cache::DaysFromCivil(1900, 2, 28), 1);
}

TEST(LocalTimeCache, AgreesWithMktimeAndLeavesSwitchingDaysToIt) {
    // In these rules a positive offset lies west of Greenwich: CET-1 is one hour ahead of UTC and
    // EST5 five hours behind.
    struct Zone {
        const char* rule;
        bool switches;
    } zones[] = {
        {"UTC0", false},
        {"CET-1CEST,M3.5.0,M10.5.0/3", true},
        {"EST5EDT,M3.2.0,M11.1.0", true},
        {"LHST-10:30LHDT-11,M10.1.0,M4.1.0", true},  // half an hour of daylight saving
        {"IST-5:30", false},
    };
    const int clock[][3] = {{0, 0, 0}, {1, 59, 59}, {2, 0, 0}, {2, 30, 0}, {3, 0, 0}, {12, 0, 0}, {23, 59, 59}};
    for (const Zone& zone : zones) {
        SCOPED_TRACE(zone.rule);
        ZoneGuard guard(zone.rule);
        int leftToMktime = 0;
        for (int year : {1999, 2024}) {
            for (int month = 1; month <= 12; ++month) {
                for (int day = 1; day <= 31; ++day) {
                    std::tm probe{};
                    probe.tm_year = year - 1900;
                    probe.tm_mon = month - 1;
                    probe.tm_mday = day;
                    // Noon keeps the probe clear of the switching hours, so only a day the month
                    // lacks can change the date. 30 February 2024 comes back as 1 March, and 1 is
                    // not 30.
                    probe.tm_hour = 12;
                    probe.tm_isdst = -1;
                    std::mktime(&probe);
                    if (probe.tm_mday != day) continue;  // no such day in this month
                    for (const auto& t : clock) {
                        const auto fast = localtime_cache::LocalToUnix(year, month, day, t[0], t[1], t[2]);
                        const std::int64_t want = ByMktime(year, month, day, t[0], t[1], t[2]);
                        // An empty result is the cache declining a day without one constant
                        // offset. It is counted here rather than failed, and the total is checked
                        // per zone below.
                        if (!fast) {
                            ++leftToMktime;
                        } else {
                            ASSERT_EQ(*fast, want) << year << "-" << month << "-" << day << " " << t[0] << ":"
                                                   << t[1] << ":" << t[2];
                        }
                        FTIME_T listed{year, month, day, t[0], t[1], t[2]};
                        // The public conversion must match on the declined days too, so this check
                        // runs whether or not the cache answered.
                        ASSERT_EQ(plat::UTCDateTimeToUnix(CMacFS::FTimeToUTC(listed)), want);
                    }
                }
            }
        }
        // Two switching days a year, each of the day's probes left to mktime.
        EXPECT_EQ(leftToMktime, zone.switches ? 2 * 2 * 7 : 0);
    }
}

TEST(LocalTimeCache, FieldsOutOfRangeAreLeftToMktime) {
    // UTC has no switching days, so each refusal below comes from the field that is out of range.
    ZoneGuard guard("UTC0");
    EXPECT_FALSE(localtime_cache::LocalToUnix(2023, 2, 29, 0, 0, 0));
    EXPECT_FALSE(localtime_cache::LocalToUnix(2023, 13, 1, 0, 0, 0));
    EXPECT_FALSE(localtime_cache::LocalToUnix(2023, 0, 1, 0, 0, 0));
    EXPECT_FALSE(localtime_cache::LocalToUnix(2023, 1, 1, 24, 0, 0));
    EXPECT_FALSE(localtime_cache::LocalToUnix(2023, 1, 1, 0, 60, 0));
    EXPECT_FALSE(localtime_cache::LocalToUnix(2023, 1, 1, 0, 0, 60));
    // mktime still places them, by carrying over.
    FTIME_T carried{2023, 2, 29, 0, 0, 0};
    EXPECT_EQ(plat::UTCDateTimeToUnix(CMacFS::FTimeToUTC(carried)), ByMktime(2023, 3, 1, 0, 0, 0));
}

TEST(LocalTimeCache, DatesThatShareARememberedSlotAreEachPlacedAsMktimeDoes) {
    // 2000-01-01 and 2044-01-17 fall on one slot of the remembered dates, as do the summer pair;
    // asked in turn, each must still be placed as itself, winter and summer offsets alike.
    ZoneGuard guard("CET-1CEST,M3.5.0,M10.5.0/3");
    const int dates[][3] = {{2000, 1, 1}, {2044, 1, 17}, {2000, 7, 1}, {2044, 7, 17}};
    // In the second round each date comes up after the other date of its pair used the slot last,
    // so both directions of replacement are covered.
    for (int round = 0; round < 2; ++round) {
        for (const auto& d : dates) {
            const auto fast = localtime_cache::LocalToUnix(d[0], d[1], d[2], 13, 45, 10);
            ASSERT_TRUE(fast) << d[0] << "-" << d[1] << "-" << d[2];
            EXPECT_EQ(*fast, ByMktime(d[0], d[1], d[2], 13, 45, 10)) << d[0] << "-" << d[1] << "-" << d[2];
        }
    }
}

TEST(LocalTimeCache, AChangedZoneIsNoticed) {
    std::int64_t inUtc = 0;
    {
        // The inner scope ends before the next guard starts, so the two zones are set one after
        // the other and not nested.
        ZoneGuard guard("UTC0");
        inUtc = *localtime_cache::LocalToUnix(2024, 6, 1, 12, 0, 0);
    }
    ZoneGuard guard("EST5EDT,M3.2.0,M11.1.0");
    // The same date is asked again, so an offset kept from UTC would give a difference of 0. New
    // York's rule is four hours behind UTC in June, which puts local noon at 16:00 UTC.
    EXPECT_EQ(*localtime_cache::LocalToUnix(2024, 6, 1, 12, 0, 0), inUtc + 4 * 3600);
}

}  // namespace

namespace {

TEST(LocalTimeCache, SplitLocalIsLocaltimeAlsoAfterTheZoneChanged) {
    // 86399 is the last second of the first UTC day, and -1 lies before 1970, where rounding
    // toward zero would pick the wrong day. 1711846800 is 01:00 UTC on 31 March 2024, the very
    // second the CET rule jumps from 02:00 to 03:00.
    const std::time_t moments[] = {0, 86399, 1700000000, 1711846800 /* a switching night */, -1};
    for (const char* zone : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0"}) {
        SCOPED_TRACE(zone);
        // The same moments are asked in every zone, so an entry left over from the zone before
        // would show as a wrong hour or day.
        ZoneGuard guard(zone);
        for (int pass = 0; pass < 2; ++pass) {  // the second pass is served from the cache
            for (const std::time_t moment : moments) {
                std::tm want{}, got{};
                ASSERT_NE(localtime_r(&moment, &want), nullptr);
                ASSERT_TRUE(localtime_cache::SplitLocal(moment, got));
                EXPECT_EQ(got.tm_year, want.tm_year) << moment;
                EXPECT_EQ(got.tm_yday, want.tm_yday) << moment;
                EXPECT_EQ(got.tm_hour, want.tm_hour) << moment;
                EXPECT_EQ(got.tm_min, want.tm_min) << moment;
                EXPECT_EQ(got.tm_isdst, want.tm_isdst) << moment;
            }
        }
    }
}

}  // namespace
