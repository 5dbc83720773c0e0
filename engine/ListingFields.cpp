#include "engine/ListingFields.h"

#include <cmath>
#include <limits>
#include <utility>

#include "engine/ListingText.h"

namespace listing {
namespace {

constexpr int kMonths = 12;
constexpr int kLongestMonth = 31;
constexpr int kFebruary = 2;
constexpr int kLastHour = 23;
constexpr int kLastMinute = 59;
constexpr int kLastSecond = 60;  // a leap second
constexpr int kNoon = 12;
// Two-digit years from here on are 19xx, below it 20xx (as DOS listings count them).
constexpr std::int32_t kLastCenturyFrom = 71;
constexpr std::int32_t kYearsTo2000 = 100;
// A four-digit year is kept as it stands, which the time's year field reads so only above 1900.
constexpr std::int32_t kFirstFullYear = 1901;
constexpr std::int32_t kLastFullYear = 9999;
constexpr int kZoneDigits = 4;
constexpr const char kUnits[] = "KMGTPE";
constexpr double kUnitFactor = 1024.0;

// Up to `most` digits from `p` as a number; false when there are none or more.
bool ReadNumber(const char*& p, int most, int* value, int* length) {
    *value = 0;
    *length = 0;
    while (IsDigit(*p)) {
        if (++*length > most) return false;
        *value = *value * 10 + (*p++ - '0');
    }
    return *length > 0;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysIn(int month, int fullYear) {
    constexpr int kDays[kMonths] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == kFebruary && (fullYear == 0 || IsLeapYear(fullYear))) return 29;
    return kDays[month - 1];
}

// The year as the time's field holds it, and as a calendar year (0: unknown).
bool TakeYear(int value, int digits, std::int32_t* field, int* fullYear) {
    if (digits == 2) {
        *field = value < kLastCenturyFrom ? value + kYearsTo2000 : value;
        *fullYear = 1900 + *field;
        return true;
    }
    if (digits != 4 || value < kFirstFullYear || value > kLastFullYear) return false;
    *field = value;
    *fullYear = value;
    return true;
}

bool IsSuffix(const char* text, char first) {
    return (text[0] == first || text[0] == first + ('a' - 'A')) && (text[1] == 'M' || text[1] == 'm');
}

}  // namespace

// "01-jun-99", "1-Jun-2004": the day, the month's name and the year between dashes.
bool ReadDayMonthNameYear(const char* word, FTIME_T& time, bool* hasYear) {
    const char* p = word;
    int day = 0, dayLength = 0, yearValue = 0, yearLength = 0;
    if (!ReadNumber(p, 2, &day, &dayLength) || *p++ != '-') return false;
    constexpr int kMonthLetters = 3;
    for (int i = 0; i < kMonthLetters; ++i)
        if (!IsLetter(p[i])) return false;
    const int month = MonthOfLetters(p);
    p += kMonthLetters;
    if (month == 0 || *p++ != '-' || !ReadNumber(p, 4, &yearValue, &yearLength) || *p != '\0') return false;
    std::int32_t yearField = 0;
    int fullYear = 0;
    if (!TakeYear(yearValue, yearLength, &yearField, &fullYear) || day < 1 || day > DaysIn(month, fullYear))
        return false;
    time.year = yearField;
    time.month = month;
    time.day = day;
    *hasYear = true;
    return true;
}

bool ReadNumericDate(const char* word, FTIME_T& time, bool* hasYear) {
    if (ReadDayMonthNameYear(word, time, hasYear)) return true;
    const char* p = word;
    int values[3] = {};
    int lengths[3] = {};
    char separator = '\0';
    int count = 0;
    for (;;) {
        if (!ReadNumber(p, 4, &values[count], &lengths[count])) return false;
        ++count;
        if (*p == '\0') break;
        if (count == 3 || (*p != '-' && *p != '/' && *p != '.') || (separator != '\0' && *p != separator))
            return false;
        separator = *p++;
    }
    if (count < 2) return false;
    // Dots only in full dates ("2004.07.15", "15.07.2004"): "1.5" is no date.
    if (separator == '.' && count != 3) return false;
    int month = 0, day = 0, fullYear = 0;
    std::int32_t yearField = time.year;
    if (count == 3 && lengths[0] == 4) {
        if (lengths[1] > 2 || lengths[2] > 2 || !TakeYear(values[0], 4, &yearField, &fullYear)) return false;
        month = values[1];
        day = values[2];
    } else if (separator == '.') {
        // Dotted dates with the year last are written day first.
        if (lengths[0] > 2 || lengths[1] > 2 || !TakeYear(values[2], lengths[2], &yearField, &fullYear)) return false;
        day = values[0];
        month = values[1];
    } else {
        if (lengths[0] > 2 || lengths[1] > 2) return false;
        month = values[0];
        day = values[1];
        // A first number that cannot be a month is the day.
        if (month > kMonths && day <= kMonths) std::swap(month, day);
        if (count == 3 && !TakeYear(values[2], lengths[2], &yearField, &fullYear)) return false;
    }
    if (month < 1 || month > kMonths || day < 1 || day > DaysIn(month, fullYear)) return false;
    time.month = month;
    time.day = day;
    time.year = yearField;
    *hasYear = count == 3;
    return true;
}

bool ReadClockTime(const char* word, FTIME_T& time) {
    const char* p = word;
    int hour = 0, minute = 0, second = 0, length = 0;
    if (!ReadNumber(p, 2, &hour, &length) || *p++ != ':') return false;
    if (!ReadNumber(p, 2, &minute, &length) || length != 2) return false;
    if (*p == ':') {
        ++p;
        if (!ReadNumber(p, 2, &second, &length) || length != 2) return false;
        if (*p == '.') {
            ++p;
            if (!IsDigit(*p)) return false;
            while (IsDigit(*p)) ++p;
        }
    }
    const char* marker = nullptr;
    if (*p != '\0') {
        marker = p;
        if (p[1] == '\0' || p[2] != '\0') return false;
    }
    if (marker != nullptr) {
        const bool pm = IsSuffix(marker, 'P');
        if ((!pm && !IsSuffix(marker, 'A')) || hour < 1 || hour > kNoon) return false;
        if (pm && hour < kNoon) hour += kNoon;
        if (!pm && hour == kNoon) hour = 0;  // 12 AM is midnight
    }
    if (hour > kLastHour || minute > kLastMinute || second > kLastSecond) return false;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    return true;
}

bool IsZoneWord(const char* word) {
    if (word[0] != '+' && word[0] != '-') return false;
    for (int i = 1; i <= kZoneDigits; ++i)
        if (!IsDigit(word[i])) return false;
    return word[kZoneDigits + 1] == '\0';
}

bool IsFourDigitYear(const char* word) {
    for (int i = 0; i < 4; ++i)
        if (!IsDigit(word[i])) return false;
    return word[4] == '\0';
}

bool ReadSizeWord(const char* word, std::uint64_t* size) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // Plain digits, as nearly every line has them: 19 never overflow.
    constexpr int kSafeDigits = 19;
    const char* p = word;
    if (!IsDigit(*p)) return false;
    std::uint64_t plain = 0;
    // One unsigned compare tells a digit: every line of a listing has a size.
    for (int digits = 0; digits < kSafeDigits; ++digits, ++p) {
        const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
        if (digit > 9) break;
        plain = plain * 10 + digit;
    }
    if (*p == '\0') {
        *size = plain;
        return true;
    }
    p = word;
    std::uint64_t value = 0;
    int groupDigits = 0;
    bool grouped = false;
    for (;; ++p) {
        if (IsDigit(*p)) {
            const unsigned digit = static_cast<unsigned>(*p - '0');
            value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
            ++groupDigits;
            continue;
        }
        // "1,234,567": every group after a comma has three digits.
        if (*p != ',') break;
        if ((grouped && groupDigits != 3) || (!grouped && groupDigits > 3)) return false;
        grouped = true;
        groupDigits = 0;
    }
    if (grouped && groupDigits != 3) return false;
    if (*p == '\0') {
        *size = value;
        return true;
    }
    if (grouped) return false;
    // A number with a unit: "12K", "1.5M", "3GB", "2KiB".
    double amount = static_cast<double>(value);
    if (*p == '.') {
        double scale = 0.1;
        if (!IsDigit(*++p)) return false;
        for (; IsDigit(*p); ++p, scale /= 10) amount += (*p - '0') * scale;
    }
    const char unit = *p == 'k' ? 'K' : *p;
    int power = 0;
    for (; kUnits[power] != '\0' && kUnits[power] != unit; ++power) {
    }
    if (unit == '\0' || kUnits[power] == '\0') return false;
    ++p;
    if (p[0] == 'i' && p[1] == 'B') p += 2;
    else if (p[0] == 'B') ++p;
    if (*p != '\0') return false;
    const double bytes = std::round(amount * std::pow(kUnitFactor, power + 1));
    *size = bytes >= static_cast<double>(kMax) ? kMax : static_cast<std::uint64_t>(bytes);
    return true;
}

}  // namespace listing
