// Readers of the date, time and size columns that servers write in more
// than one form: numeric dates ("2005-01-10", "01/10/2005", "01-10"),
// clock times with seconds or a 12-hour suffix, and sizes grouped by commas
// or given with a unit ("12K"). Each reads a whole word and says whether it
// was one of its forms, so a parser can skip a line it cannot read instead
// of taking a wrong date or size from it.
#pragma once

#include <cstdint>

#include "core/XFileInfo.h"

namespace listing {

// A numeric date: "YYYY-MM-DD" and "YYYY/MM/DD"; "MM-DD-YY", "MM-DD-YYYY" and
// the same with "/" (the day first when the first number cannot be a month);
// "MM-DD" without a year (`hasYear` false, the year left alone). Years go
// into `time` in its own forms (two digits from 1900, four as they are).
bool ReadNumericDate(const char* word, FTIME_T& time, bool* hasYear);

// "H:MM", "HH:MM", "HH:MM:SS" or "HH:MM:SS.fraction", with "AM" or "PM" right
// after it for a 12-hour clock. A suffix as a word of its own is not read:
// the next word may be the start of a name.
bool ReadClockTime(const char* word, FTIME_T& time);

// A time-zone word after a full time: "+0000", "-0530".
bool IsZoneWord(const char* word);

// A year of four digits.
bool IsFourDigitYear(const char* word);

// A size: decimal digits; digits grouped by "," in threes ("1,234,567");
// or a number with a unit K, M, G, T, P or E (powers of 1024, "B" or "iB"
// after it allowed), such as "12K" or "1.5M".
bool ReadSizeWord(const char* word, std::uint64_t* size);
inline bool IsSizeWord(const char* word) {
    std::uint64_t ignored = 0;
    return ReadSizeWord(word, &ignored);
}

}  // namespace listing
