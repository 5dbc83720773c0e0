// A date's text in the style of the user's locale, for date-only styles.
//
// Opening a locale's date formatter costs far more than formatting one date,
// and a listing shows a date on every row. Each thread keeps one formatter
// per style, opened again when the default locale or time zone changed, and
// remembers the text of each local day it formatted: a date-only text is the
// same for every moment of that day, and a large folder's dates fall on a
// few thousand days at most.
#pragma once

#include <unicode/udat.h>

#include <cstdint>
#include <optional>

#include "platform/UString.h"

namespace locale_days {

// The text of the local day holding `unixSeconds`, formatted with the date
// style `style` and no time; nothing when the locale data fails.
std::optional<plat::UString> DayText(std::int64_t unixSeconds, UDateFormatStyle style);

// How many times this thread opened a formatter and formatted a day (for
// tests: a second date of the same day formats nothing).
struct SDayCounts {
    std::uint64_t opened = 0;
    std::uint64_t formatted = 0;
};
SDayCounts Counts();

}  // namespace locale_days
