#include "core/TimeClass.h"

#include "core/LocalTimeCache.h"

namespace {

constexpr int kTmYearBase = 1900;
constexpr int kTmMonthBase = 1;      // tm_mon counts from 0
constexpr int kLetLibraryDecideDST = -1;

// mktime returns -1 both for failure and for the second before the epoch;
// on success it normalised `parts` to that second's local fields.
bool IsOneSecondBeforeEpoch(const std::tm& parts) {
    std::time_t minusOne = -1;
    std::tm expected{};
    if (!localtime_r(&minusOne, &expected)) return false;
    return parts.tm_year == expected.tm_year && parts.tm_mon == expected.tm_mon &&
           parts.tm_mday == expected.tm_mday && parts.tm_hour == expected.tm_hour &&
           parts.tm_min == expected.tm_min && parts.tm_sec == expected.tm_sec;
}

}  // namespace

std::time_t TimeClass::SetCurrent() {
    value_ = std::time(nullptr);
    return value_;
}

bool TimeClass::Get(int& year, int& month, int& day, int& hour, int& minute,
                    int& second) const {
    int weekday = 0;
    return Get(year, month, day, hour, minute, second, weekday);
}

bool TimeClass::Get(int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& weekday) const {
    std::tm parts{};
    // localtime_r underneath, not localtime: workers split times on several threads.
    if (!localtime_cache::SplitLocal(value_, parts)) {
        year = month = day = hour = minute = second = weekday = 0;
        return false;
    }
    year = parts.tm_year + kTmYearBase;
    month = parts.tm_mon + kTmMonthBase;
    day = parts.tm_mday;
    hour = parts.tm_hour;
    minute = parts.tm_min;
    second = parts.tm_sec;
    weekday = parts.tm_wday;
    return true;
}

bool TimeClass::Set(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    parts.tm_year = year - kTmYearBase;
    parts.tm_mon = month - kTmMonthBase;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = kLetLibraryDecideDST;
    // mktime is thread-safe in glibc (it takes the time-zone lock itself).
    std::time_t t = std::mktime(&parts);
    if (t == static_cast<std::time_t>(-1) && !IsOneSecondBeforeEpoch(parts)) return false;
    value_ = t;
    return true;
}
