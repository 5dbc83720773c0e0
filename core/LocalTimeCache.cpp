#include "core/LocalTimeCache.h"

#include <array>
#include <unordered_map>
#include <cstdlib>
#include <ctime>
#include <string>

namespace localtime_cache {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kSecondsPerHour = 3600;
constexpr std::int64_t kSecondsPerMinute = 60;
constexpr int kLastSecondOfDay[3] = {23, 59, 59};
// Listings hold entries of some thousands of days; past this many the days start afresh.
constexpr std::size_t kCachedDays = 1 << 16;
constexpr int kTmYearBase = 1900;

bool IsLeap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(std::int64_t year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

std::int64_t CivilSeconds(std::int64_t day, int hour, int minute, int second) {
    return day * kSecondsPerDay + hour * kSecondsPerHour + minute * kSecondsPerMinute + second;
}

// mktime's answer minus the same wall-clock time read as UTC; none when mktime fails.
std::optional<std::int64_t> ZoneShift(int year, int month, int day, int hour, int minute, int second,
                                      std::int64_t civilDay) {
    std::tm local{};
    local.tm_year = year - kTmYearBase;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    const std::time_t placed = std::mktime(&local);
    // -1 is also one second before 1970 in UTC; that day is simply not cached.
    if (placed == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(placed) - CivilSeconds(civilDay, hour, minute, second);
}

struct SDaySlot {
    std::int64_t shift = 0;
    bool uniform = false;  // one offset from the day's first to its last second
};

// The current time and the time a day ahead are what parsers split: two slots serve them.
constexpr std::size_t kCachedSplits = 4;

struct SSplitSlot {
    std::time_t value = 0;
    std::tm parts{};
    bool filled = false;
};

struct SCache {
    std::unordered_map<std::int64_t, SDaySlot> days;
    std::array<SSplitSlot, kCachedSplits> splits{};
    std::size_t nextSplit = 0;
    std::string zone;      // the TZ value the slots were filled under
    bool zoneSet = false;  // whether TZ was set then
};

// Each thread keeps its own, so engine workers never wait on one another here.
SCache& ThreadCache() {
    thread_local SCache cache;
    const char* zone = std::getenv("TZ");
    const bool set = zone != nullptr;
    if (set != cache.zoneSet || (set && cache.zone != zone)) {
        cache.days.clear();
        cache.splits.fill(SSplitSlot{});
        cache.zoneSet = set;
        cache.zone = set ? zone : "";
    }
    return cache;
}

}  // namespace

bool SplitLocal(std::time_t value, std::tm& parts) {
    SCache& cache = ThreadCache();
    for (const SSplitSlot& slot : cache.splits) {
        if (slot.filled && slot.value == value) {
            parts = slot.parts;
            return true;
        }
    }
    if (!localtime_r(&value, &parts)) return false;
    SSplitSlot& slot = cache.splits[cache.nextSplit];
    cache.nextSplit = (cache.nextSplit + 1) % kCachedSplits;
    slot = SSplitSlot{value, parts, true};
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

std::optional<std::int64_t> LocalToUnix(int year, int month, int day, int hour, int minute,
                                        int second) {
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
        hour > kLastSecondOfDay[0] || minute < 0 || minute > kLastSecondOfDay[1] || second < 0 ||
        second > kLastSecondOfDay[2])
        return std::nullopt;
    const std::int64_t civilDay = DaysFromCivil(year, month, day);
    SCache& cache = ThreadCache();
    auto found = cache.days.find(civilDay);
    if (found == cache.days.end()) {
        if (cache.days.size() >= kCachedDays) cache.days.clear();
        const auto first = ZoneShift(year, month, day, 0, 0, 0, civilDay);
        const auto last = ZoneShift(year, month, day, kLastSecondOfDay[0], kLastSecondOfDay[1],
                                    kLastSecondOfDay[2], civilDay);
        found = cache.days.emplace(civilDay, SDaySlot{first ? *first : 0, first && last && *first == *last}).first;
    }
    if (!found->second.uniform) return std::nullopt;
    return CivilSeconds(civilDay, hour, minute, second) + found->second.shift;
}

}  // namespace localtime_cache
