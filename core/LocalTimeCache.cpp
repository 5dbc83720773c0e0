#include "core/LocalTimeCache.h"

#include <array>
#include <climits>
#include <vector>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace localtime_cache {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kSecondsPerHour = 3600;
constexpr std::int64_t kSecondsPerMinute = 60;
constexpr int kLastSecondOfDay[3] = {23, 59, 59};
// Days from 1901 to 2079 have a slot each (a flat table: listings ask once per entry); others
// go to the library every time.
constexpr std::int64_t kFirstCachedDay = -25202;  // 1901-01-01
constexpr std::size_t kCachedDays = 65536;
constexpr std::int32_t kDayUnknown = INT32_MIN;
constexpr std::int32_t kDaySwitches = INT32_MIN + 1;  // the offset changes within the day

bool IsLeap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(std::int64_t year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

std::int64_t CivilSeconds(std::int64_t day, int hour, int minute, int second) {
    return day * kSecondsPerDay + hour * kSecondsPerHour + minute * kSecondsPerMinute + second;
}

// The C library guards its zone state with a lock of its own, which the thread checker cannot
// see: two engine threads reading the zone for the first time at once (the two clients of a
// site-to-site copy list together) show as a race on it. The few calls here that read or set
// that state take this lock too, so their order is one the checker sees; they are rare (the
// cache answers nearly every call), so nothing waits on it in practice.
std::mutex gZoneMutex;

// The zone's offset from UTC at an instant. localtime_r reads the zone once (at tzset), where
// mktime looks at the zone file again on every call.
std::optional<std::int64_t> OffsetAt(std::int64_t instant) {
    const std::time_t value = static_cast<std::time_t>(instant);
    std::tm parts{};
    std::lock_guard lock(gZoneMutex);
    if (!localtime_r(&value, &parts)) return std::nullopt;
    return parts.tm_gmtoff;
}

// The current time and the time a day ahead are what parsers split: two slots serve them.
constexpr std::size_t kCachedSplits = 4;

// What tzset leaves behind about the zone it read.
struct SZoneStamp {
    const char* standardName = nullptr;
    const char* daylightName = nullptr;
    long offset = 0;
    int daylight = 0;
    bool operator==(const SZoneStamp&) const = default;
};

SZoneStamp CurrentZoneStamp() { return SZoneStamp{tzname[0], tzname[1], timezone, daylight}; }

struct SSplitSlot {
    std::time_t value = 0;
    std::tm parts{};
    SZoneStamp stamp;
    bool filled = false;
};

// Dates already placed: the UTC instant of each one's local midnight, less kPlacedBase, in a
// flat table with a slot for every (year, month, day 1-31) of kPlacedYears years. Four bytes a
// date keep the dates a listing uses close together: a listing of a million lines asks for one
// at random per line, and the table's reads, not its arithmetic, were the cost.
constexpr int kFirstPlacedYear = 1970;
constexpr int kPlacedYears = 100;
constexpr std::size_t kDateSlotsPerYear = 372;
constexpr std::size_t kDateSlotsPerMonth = 31;
constexpr std::size_t kPlacedDates = kPlacedYears * kDateSlotsPerYear;
// Midnights of the first year's first day lie at most a day and a half before 1970 in UTC.
constexpr std::int64_t kPlacedBase = -2 * kSecondsPerDay;
constexpr std::uint32_t kNotPlaced = UINT32_MAX;

// The date's slot, or kPlacedDates when it has none.
std::size_t DateSlot(int year, int month, int day) {
    const auto yearIndex = static_cast<unsigned>(year - kFirstPlacedYear);
    const auto monthIndex = static_cast<unsigned>(month - 1);
    const auto dayIndex = static_cast<unsigned>(day - 1);
    if (yearIndex >= kPlacedYears || monthIndex >= 12 || dayIndex >= kDateSlotsPerMonth) return kPlacedDates;
    return yearIndex * kDateSlotsPerYear + monthIndex * kDateSlotsPerMonth + dayIndex;
}

struct SCache {
    std::vector<std::int32_t> shifts;  // per day: seconds to add, kDayUnknown or kDaySwitches
    // The dates placed with one offset all day (see DateSlot), which spares the day count and
    // the month check for each. Emptied with `shifts`.
    std::vector<std::uint32_t> dates;
    bool zoneRead = false;
    std::string zone;      // the TZ value the slots were filled under
    bool zoneSet = false;  // whether TZ was set then
    // When TZ was last looked at, and what tzset had left then: the environment is walked again
    // only when the second or that changed (a listing asks once per entry, and getenv walks
    // every variable).
    std::time_t checked = -1;
    SZoneStamp stamp;
};

// Each thread keeps its own, so engine workers never wait on one another here.
SCache& ThreadCache() {
    thread_local SCache cache;
    const std::time_t now = std::time(nullptr);
    const SZoneStamp stamp = CurrentZoneStamp();
    if (cache.zoneRead && now == cache.checked && stamp == cache.stamp) return cache;
    cache.checked = now;
    const char* zone = std::getenv("TZ");
    const bool set = zone != nullptr;
    if (!cache.zoneRead || set != cache.zoneSet || (set && cache.zone != zone)) {
        // localtime_r takes the zone as the last tzset read it.
        {
            std::lock_guard lock(gZoneMutex);
            tzset();
        }
        cache.zoneRead = true;
        cache.shifts.assign(kCachedDays, kDayUnknown);
        cache.dates.assign(kPlacedDates, kNotPlaced);
        cache.zoneSet = set;
        cache.zone = set ? zone : "";
    }
    cache.stamp = CurrentZoneStamp();
    return cache;
}

}  // namespace

bool SplitLocal(std::time_t value, std::tm& parts) {
    // localtime_r uses the zone the last tzset read, and tzset sets these: they say whether a
    // remembered split still holds, without looking at the environment each time.
    thread_local std::array<SSplitSlot, kCachedSplits> splits{};
    thread_local std::size_t nextSplit = 0;
    const SZoneStamp stamp = CurrentZoneStamp();
    for (const SSplitSlot& slot : splits) {
        if (slot.filled && slot.value == value && slot.stamp == stamp) {
            parts = slot.parts;
            return true;
        }
    }
    SZoneStamp used;
    {
        std::lock_guard lock(gZoneMutex);
        if (!localtime_r(&value, &parts)) return false;
        // localtime_r may have read the zone for the first time: stamp what it used.
        used = CurrentZoneStamp();
    }
    splits[nextSplit] = SSplitSlot{value, parts, used, true};
    nextSplit = (nextSplit + 1) % kCachedSplits;
    return true;
}

std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    // Counted in eras of 400 years from March, so that leap days fall at the end of a year.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

bool LocalToUnix(int year, int month, int day, int hour, int minute, int second, std::int64_t& seconds) {
    if (hour < 0 || hour > kLastSecondOfDay[0] || minute < 0 || minute > kLastSecondOfDay[1] || second < 0 ||
        second > kLastSecondOfDay[2])
        return false;
    SCache& cache = ThreadCache();
    // Only a valid date is placed, so a placed slot needs no further check.
    const std::size_t slot = DateSlot(year, month, day);
    if (slot != kPlacedDates && cache.dates[slot] != kNotPlaced) {
        seconds = kPlacedBase + cache.dates[slot] + CivilSeconds(0, hour, minute, second);
        return true;
    }
    const bool plainDate = month >= 1 && month <= 12 && day >= 1 && day <= 31;
    if (!plainDate || day > DaysInMonth(year, month)) return false;
    const std::int64_t civilDay = DaysFromCivil(year, month, day);
    const std::uint64_t daySlot = static_cast<std::uint64_t>(civilDay - kFirstCachedDay);
    if (daySlot >= kCachedDays) return false;
    std::int32_t& shift = cache.shifts[daySlot];
    if (shift == kDayUnknown) {
        // The offset near the day's middle, then at its first and its last second of local
        // time: a day with one offset throughout places every time as mktime would.
        const std::int64_t dayStart = CivilSeconds(civilDay, 0, 0, 0);
        const auto middle = OffsetAt(dayStart + kSecondsPerDay / 2);
        const auto first = middle ? OffsetAt(dayStart - *middle) : std::nullopt;
        const auto last = middle ? OffsetAt(dayStart + kSecondsPerDay - 1 - *middle) : std::nullopt;
        const bool uniform = first && last && *first == *middle && *last == *middle;
        shift = uniform ? static_cast<std::int32_t>(-*middle) : kDaySwitches;
    }
    if (shift == kDaySwitches) return false;
    const std::int64_t placed = CivilSeconds(civilDay, 0, 0, 0) + shift - kPlacedBase;
    if (slot != kPlacedDates && placed >= 0 && placed < kNotPlaced) cache.dates[slot] = static_cast<std::uint32_t>(placed);
    seconds = CivilSeconds(civilDay, hour, minute, second) + shift;
    return true;
}

std::optional<std::int64_t> LocalToUnix(int year, int month, int day, int hour, int minute,
                                        int second) {
    std::int64_t seconds = 0;
    if (!LocalToUnix(year, month, day, hour, minute, second, seconds)) return std::nullopt;
    return seconds;
}

}  // namespace localtime_cache
