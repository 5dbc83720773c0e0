// Day texts remembered per thread give exactly what a formatter opened for
// each date gives, follow changes of the default locale and zone, and format
// a day once.
#include <gtest/gtest.h>

#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/LocaleDayTexts.h"

namespace {

// Sets ICU's default locale and zone for one test and puts back the ones before.
class DefaultLocaleAndZone {
public:
    DefaultLocaleAndZone() : fLocale(uloc_getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        fZoneLength = ucal_getDefaultTimeZone(fZone, kZoneUnits, &status);
        EXPECT_TRUE(U_SUCCESS(status));
    }
    ~DefaultLocaleAndZone() {
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(fLocale.c_str(), &status);
        fZone[fZoneLength] = 0;
        ucal_setDefaultTimeZone(fZone, &status);
    }
    DefaultLocaleAndZone(const DefaultLocaleAndZone&) = delete;
    DefaultLocaleAndZone& operator=(const DefaultLocaleAndZone&) = delete;

    static void Set(const char* locale, const char16_t* zone) {
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(locale, &status);
        ucal_setDefaultTimeZone(reinterpret_cast<const UChar*>(zone), &status);
        ASSERT_TRUE(U_SUCCESS(status)) << locale;
    }

private:
    static constexpr int32_t kZoneUnits = 128;
    std::string fLocale;
    UChar fZone[kZoneUnits] = {};
    int32_t fZoneLength = 0;
};

// What a formatter opened for this one date says.
std::u16string Fresh(std::int64_t seconds, UDateFormatStyle style) {
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat* format = udat_open(UDAT_NONE, style, nullptr, nullptr, -1, nullptr, -1, &status);
    EXPECT_TRUE(U_SUCCESS(status));
    UChar text[256];
    const int32_t length = udat_format(format, static_cast<UDate>(seconds) * 1000.0, text, 256, nullptr, &status);
    udat_close(format);
    return std::u16string(reinterpret_cast<const char16_t*>(text), static_cast<std::size_t>(length));
}

std::u16string Remembered(std::int64_t seconds, UDateFormatStyle style) {
    const auto text = locale_days::DayText(seconds, style);
    return text ? text->Units() : u"(none)";
}

struct ZoneCase {
    const char* locale;
    const char16_t* zone;
    std::int64_t around;  // a time near a switch of the zone's offset
};

// Every 20 minutes over four days around a switch, in a scrambled order so
// that remembered days are met again from either side: a switch at midnight
// (São Paulo 2018 and 2019), a half-hour switch (Lord Howe), the usual
// 2 o'clock switches and a zone without any.
TEST(LocaleDayTexts, GiveWhatAFormatterOpenedForEachDateGivesAcrossOffsetSwitches) {
    DefaultLocaleAndZone restore;
    const ZoneCase cases[] = {
        {"pt_BR", u"America/Sao_Paulo", 1541300400},  // 2018-11-04 00:00 becomes 01:00
        {"en_US", u"America/Sao_Paulo", 1550372400},  // 2019-02-17 00:00 goes back to 23:00
        {"en_AU", u"Australia/Lord_Howe", 1554562800},
        {"de_DE", u"Europe/Berlin", 1679792400},
        {"ja_JP", u"Asia/Tokyo", 1700000000},
        {"en_US", u"UTC", 1700000000},
    };
    constexpr std::int64_t kStep = 20 * 60;
    constexpr int kSteps = 4 * 24 * 3;
    for (const ZoneCase& c : cases) {
        DefaultLocaleAndZone::Set(c.locale, c.zone);
        for (UDateFormatStyle style : {UDAT_SHORT, UDAT_MEDIUM, UDAT_LONG}) {
            for (int i = 0; i < kSteps; ++i) {
                const std::int64_t when = c.around - 2 * 86400 + std::int64_t((i * 97) % kSteps) * kStep;
                ASSERT_EQ(Remembered(when, style), Fresh(when, style))
                    << c.locale << " style " << style << " at " << when;
                // The grid meets local midnights: the second before one is the day before.
                ASSERT_EQ(Remembered(when - 1, style), Fresh(when - 1, style)) << c.locale << " at " << when - 1;
            }
        }
    }
}

// A remembered day's text is never kept across a change of the default zone
// or locale: 2023-11-14 22:13:20 UTC is already the 15th in Auckland.
TEST(LocaleDayTexts, FollowAChangeOfTheDefaultZoneOrLocale) {
    DefaultLocaleAndZone restore;
    constexpr std::int64_t kWhen = 1700000000;
    struct Step {
        const char* locale;
        const char16_t* zone;
        const char16_t* text;
    };
    const Step steps[] = {
        {"en_US", u"UTC", u"11/14/23"},
        {"en_US", u"Pacific/Auckland", u"11/15/23"},
        {"de_DE", u"Pacific/Auckland", u"15.11.23"},
        {"de_DE", u"UTC", u"14.11.23"},
    };
    for (const Step& step : steps) {
        DefaultLocaleAndZone::Set(step.locale, step.zone);
        EXPECT_EQ(Remembered(kWhen, UDAT_SHORT), step.text) << step.locale;
        EXPECT_EQ(Remembered(kWhen, UDAT_SHORT), step.text) << step.locale << ", asked again";
    }
}

// One formatter for many dates; a second date of a day formats nothing.
TEST(LocaleDayTexts, OpenOneFormatterAndFormatEachDayOnce) {
    DefaultLocaleAndZone restore;
    DefaultLocaleAndZone::Set("en_US", u"Europe/Paris");
    // 13:00 on the 14th, then every hour from 01:00 to the next midnight of 30 days.
    constexpr std::int64_t kNoon = 1699963200;  // 2023-11-14 13:00 in Paris
    Remembered(kNoon, UDAT_MEDIUM);
    const locale_days::SDayCounts before = locale_days::Counts();
    for (int day = 0; day < 30; ++day)
        for (int hour = 0; hour < 24; ++hour) Remembered(kNoon + day * 86400 + (hour - 12) * 3600 + 1, UDAT_MEDIUM);
    const locale_days::SDayCounts after = locale_days::Counts();
    EXPECT_EQ(after.opened, before.opened);
    // The 14th was formatted before; the last hour asked of each day is
    // already the next day's, so the 30 days after the 14th, once each.
    EXPECT_EQ(after.formatted - before.formatted, 30u);
}

}  // namespace
