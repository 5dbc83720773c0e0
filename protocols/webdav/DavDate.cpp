/*
 * Turns an HTTP date into seconds since 1970 without the C library's date functions. ParseHttpDate
 * drops a weekday, then walks a CReader from left to right through day, month, year and time, and
 * gives nothing at the first piece that does not fit. MonthOf finds the month's number, and
 * DaysFromCivil turns the date into a day count to which the time of day is added.
 */
#include "protocols/webdav/DavDate.h"

#include <strings.h>

#include <cctype>
#include <string>

namespace dav {
namespace {

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
// Two-digit years below this are of the 2000s.
constexpr int kCenturyPivot = 70;
constexpr int kLastHour = 23;
constexpr int kLastMinute = 59;
constexpr int kLastSecond = 60;  // a leap second

// The month of a name that begins the full English name ("Nov", "November"); 0 when none.
int MonthOf(std::string_view name) {
    // Shorter beginnings are refused because they can name two months: "Ma" begins both March and
    // May.
    if (name.size() < 3) return 0;
    for (int i = 0; i < 12; ++i) {
        const std::string_view full = kMonths[i];
        if (name.size() <= full.size() && strncasecmp(full.data(), name.data(), name.size()) == 0) return i + 1;
    }
    return 0;
}

// Take moves the cursor only on a match, so another separator can be tried at the same place.
// Number has already passed its digits when it finds too few. The text is not copied and must
// outlive the reader.
class CReader {
public:
    explicit CReader(std::string_view text) : fText(text) {}
    void SkipSpaces() {
        while (fAt < fText.size() && fText[fAt] == ' ') ++fAt;
    }
    bool Take(char c) {
        if (fAt < fText.size() && fText[fAt] == c) {
            ++fAt;
            return true;
        }
        return false;
    }
    // A number of `min` to `max` digits.
    std::optional<int> Number(std::size_t min, std::size_t max) {
        const std::size_t start = fAt;
        int value = 0;
        while (fAt < fText.size() && fAt - start < max && std::isdigit(static_cast<unsigned char>(fText[fAt])))
            value = value * 10 + (fText[fAt++] - '0');
        if (fAt - start < min) return std::nullopt;
        return value;
    }
    std::string_view Word() {
        const std::size_t start = fAt;
        while (fAt < fText.size() && std::isalpha(static_cast<unsigned char>(fText[fAt]))) ++fAt;
        return fText.substr(start, fAt - start);
    }
    std::string_view Rest() const { return fText.substr(fAt); }

private:
    std::string_view fText;
    std::size_t fAt = 0;
};

// Days from 1970-01-01 to the date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(int year, int month, int day) {
    // The year is counted from March, which makes a leap day its last day. For 1994-11-06: era 4,
    // year 394 of it, day 250, so 584388 + 144155 - 719468 = 9075 days.
    year -= month <= 2;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

}  // namespace

std::optional<std::int64_t> ParseHttpDate(std::string_view text) {
    // A weekday ends at its comma.
    if (const std::size_t comma = text.find(','); comma != std::string_view::npos) text.remove_prefix(comma + 1);
    CReader r(text);
    r.SkipSpaces();
    const std::optional<int> day = r.Number(1, 2);
    if (!day) return std::nullopt;
    const bool dashes = r.Take('-');
    if (!dashes) r.SkipSpaces();
    const int month = MonthOf(r.Word());
    // A date that opened with a dash needs the second one too: "06-Nov 94" is refused.
    if (month == 0 || (dashes ? !r.Take('-') : false)) return std::nullopt;
    if (!dashes) r.SkipSpaces();
    std::optional<int> year = r.Number(2, 4);
    if (!year) return std::nullopt;
    // 94 becomes 1994 and 69 becomes 2069; a year of three or four digits stays as it is.
    if (*year < 100) *year += *year < kCenturyPivot ? 2000 : 1900;
    r.SkipSpaces();
    const std::optional<int> hour = r.Number(1, 2);
    if (!hour || !r.Take(':')) return std::nullopt;
    const std::optional<int> minute = r.Number(2, 2);
    if (!minute || !r.Take(':')) return std::nullopt;
    const std::optional<int> second = r.Number(2, 2);
    if (!second) return std::nullopt;
    r.SkipSpaces();
    const std::string_view zone = r.Rest();
    if (!zone.empty() && strncasecmp(zone.data(), "GMT", 3) != 0 && strncasecmp(zone.data(), "UTC", 3) != 0)
        return std::nullopt;
    if (*day < 1 || *day > 31 || *hour > kLastHour || *minute > kLastMinute || *second > kLastSecond)
        return std::nullopt;
    // A second of 60 carries over: 23:59:60 is the next day's 00:00:00. 06 Nov 1994 08:49:37 gives
    // 9075 * 86400 + 31777 = 784111777.
    return DaysFromCivil(*year, month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

}  // namespace dav
