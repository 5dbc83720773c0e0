/*
 * Turns a moment into the text of its local day through ICU, with thread-local state so that no
 * lock is needed. DayText hands the cached styles to ThreadDays, which first drops everything if
 * the default locale or zone changed, then looks for a remembered day holding the moment, and only
 * then formats it and, where it can, remembers the result. A style outside the cached range gets a
 * formatter opened and closed for the one call. Open and Format also raise the thread's counters,
 * which Counts copies out.
 */
#include "core/LocaleDayTexts.h"

#include <unicode/ucal.h>
#include <unicode/uloc.h>

#include <array>
#include <map>
#include <string>

namespace locale_days {

namespace {

constexpr std::int64_t kMillisPerSecond = 1000;
constexpr std::int64_t kMillisPerDay = 86400000;
constexpr int32_t kTextCapacity = 256;
constexpr int32_t kZoneCapacity = 128;
// Days remembered per style before all of them are forgotten at once.
constexpr std::size_t kMostDays = 8192;
// UDAT_FULL .. UDAT_SHORT; other styles are formatted each time.
constexpr std::size_t kCachedStyles = UDAT_SHORT + 1;

thread_local SDayCounts tCounts;

std::optional<plat::UString> Format(const UDateFormat* format, std::int64_t millis) {
    UChar text[kTextCapacity];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = udat_format(format, static_cast<UDate>(millis), text, kTextCapacity, nullptr, &status);
    ++tCounts.formatted;
    // A text that fills the buffer exactly is refused too: ICU reports that only as a warning, and
    // a longer one has been cut.
    if (U_FAILURE(status) || length <= 0 || length >= kTextCapacity) return std::nullopt;
    return plat::UString(std::u16string(reinterpret_cast<const char16_t*>(text), static_cast<std::size_t>(length)));
}

UDateFormat* Open(UDateFormatStyle style) {
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat* format = udat_open(UDAT_NONE, style, nullptr, nullptr, -1, nullptr, -1, &status);
    ++tCounts.opened;
    if (U_FAILURE(status)) {
        if (format) udat_close(format);
        return nullptr;
    }
    return format;
}

struct SDay {
    std::int64_t end = 0;  // first millisecond of the next day
    plat::UString text;
};

struct SStyle {
    UDateFormat* format = nullptr;
    UCalendar* calendar = nullptr;  // the formatter's calendar, to find where days begin
    std::map<std::int64_t, SDay> days;  // by the day's first millisecond

    void Close() {
        if (calendar) ucal_close(calendar);
        if (format) udat_close(format);
        calendar = nullptr;
        format = nullptr;
        days.clear();
    }
};

class ThreadDays {
public:
    ThreadDays() = default;
    ThreadDays(const ThreadDays&) = delete;
    ThreadDays& operator=(const ThreadDays&) = delete;
    ~ThreadDays() {
        for (SStyle& style : fStyles) style.Close();
    }

    std::optional<plat::UString> Text(std::int64_t millis, UDateFormatStyle style) {
        KeepCurrent();
        SStyle& cache = fStyles[static_cast<std::size_t>(style)];
        // upper_bound finds the first day that starts after the moment, so the one before it is
        // the candidate. Its end is still checked, because remembered days can have gaps between
        // them.
        if (auto known = cache.days.upper_bound(millis); known != cache.days.begin()) {
            --known;
            if (millis < known->second.end) return known->second.text;
        }
        if (!cache.format) {
            cache.format = Open(style);
            if (!cache.format) return std::nullopt;
            UErrorCode status = U_ZERO_ERROR;
            // A clone, because Remember moves the calendar to other moments and the formatter
            // keeps its own. If cloning fails, dates are still formatted but none is remembered.
            cache.calendar = ucal_clone(udat_getCalendar(cache.format), &status);
            if (U_FAILURE(status)) cache.calendar = nullptr;
        }
        std::optional<plat::UString> text = Format(cache.format, millis);
        if (text) Remember(cache, millis, *text);
        return text;
    }

private:
    // A formatter reads the default locale and zone when it opens: when
    // either changed since, every style opens again.
    void KeepCurrent() {
        UChar zone[kZoneCapacity];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = ucal_getDefaultTimeZone(zone, kZoneCapacity, &status);
        const std::u16string zoneNow =
            U_SUCCESS(status) && length > 0 && length < kZoneCapacity
                ? std::u16string(reinterpret_cast<const char16_t*>(zone), static_cast<std::size_t>(length))
                : std::u16string();
        const char* localeNow = uloc_getDefault();
        if (fOpened && zoneNow == fZone && fLocale == localeNow) return;
        for (SStyle& style : fStyles) style.Close();
        fZone = zoneNow;
        fLocale = localeNow;
        fOpened = true;
    }

    // The local day around `millis`, when the zone's offset is the same all
    // through it: local time then runs with the clock, so every moment of it
    // has this text. A day with a daylight-saving switch is not remembered.
    static void Remember(SStyle& cache, std::int64_t millis, const plat::UString& text) {
        if (!cache.calendar) return;
        UErrorCode status = U_ZERO_ERROR;
        const auto offsetAt = [&](std::int64_t at) {
            ucal_setMillis(cache.calendar, static_cast<UDate>(at), &status);
            return std::int64_t(ucal_get(cache.calendar, UCAL_ZONE_OFFSET, &status)) +
                   ucal_get(cache.calendar, UCAL_DST_OFFSET, &status);
        };
        const std::int64_t offset = offsetAt(millis);
        // Read while the calendar still stands at `millis`; the offsetAt calls below move it. At
        // 15:00 local time this is 54000000, so the day starts 15 hours earlier.
        const std::int64_t intoDay = ucal_get(cache.calendar, UCAL_MILLISECONDS_IN_DAY, &status);
        const std::int64_t start = millis - intoDay;
        const std::int64_t end = start + kMillisPerDay;
        // The first and last millisecond must share the offset, or the day is not 24 hours of one
        // local date. The second status check covers the two offsetAt calls made in between.
        if (U_FAILURE(status) || offsetAt(start) != offset || offsetAt(end - 1) != offset || U_FAILURE(status))
            return;
        if (cache.days.size() >= kMostDays) cache.days.clear();
        cache.days[start] = SDay{end, text};
    }

    bool fOpened = false;
    std::string fLocale;
    std::u16string fZone;
    std::array<SStyle, kCachedStyles> fStyles;
};

thread_local ThreadDays tDays;

}  // namespace

std::optional<plat::UString> DayText(std::int64_t unixSeconds, UDateFormatStyle style) {
    const std::int64_t millis = unixSeconds * kMillisPerSecond;
    // The sign is tested before the cast, which would turn UDAT_NONE (-1) into a huge index.
    if (style >= 0 && static_cast<std::size_t>(style) < kCachedStyles) return tDays.Text(millis, style);
    UDateFormat* format = Open(style);
    if (!format) return std::nullopt;
    std::optional<plat::UString> text = Format(format, millis);
    udat_close(format);
    return text;
}

SDayCounts Counts() { return tCounts; }

}  // namespace locale_days
