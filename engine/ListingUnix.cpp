// Unix long listings: permissions, links, owner, optional group, size, month,
// day, time or year, name. Some servers put the day before the month, and
// some write the date in numbers ("2005-01-10 12:30", "01-10 2005",
// "01/10/2005"). A line whose date is neither is skipped.
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "engine/ListingFields.h"
#include "engine/ListingLineMask.h"
#include "engine/ListingParser.h"
#include "engine/ListingText.h"
#include "engine/ListingWords.h"

using namespace listing;

namespace {

constexpr int kCentury1900 = 1900;
constexpr int kCentury2000 = 2000;
constexpr int kAnyNameBlanks = 99;

// How many leading blanks of a name belong to the column before it, by the
// width of the time-or-year word: "2005" is padded to five characters by
// some servers, "12:30" never is.
int AlignmentBlanks(std::size_t yearWordLength) {
    constexpr std::size_t kYearWidth = 4;
    constexpr std::size_t kTimeWidth = 5;
    constexpr int kAnyBlanks = 99;
    if (yearWordLength == kYearWidth) return 1;
    if (yearWordLength == kTimeWidth) return 0;
    return kAnyBlanks;
}

// The value of a size column, and whether the word is a size; a word that is none still gives
// what the plain reader finds (a negative 32-bit size, or the digits it begins with).
bool ReadUnixSize(const char* word, std::uint64_t* size) {
    if (ReadSizeWord(word, size)) return true;
    *size = ReadSize(word);
    return false;
}

std::uint64_t UnixSize(const char* word) {
    std::uint64_t size = 0;
    (void)ReadUnixSize(word, &size);
    return size;
}

bool IsValidDay(std::int32_t day) { return day >= 1 && day <= 31; }

// "-1": a 32-bit size written signed.
bool IsNegativeSize(const char* word) {
    return word[0] == '-' && word[1] != '\0' && CListingParser::OnlyDigits(word + 1);
}

// The time-or-year column: a year of up to four digits, or a time "H:MM" or "HH:MM".
bool IsTimeOrYear(const char* word) {
    const std::size_t length = std::char_traits<char>::length(word);
    if (CListingParser::OnlyDigits(word)) return length >= 1 && length <= 4;
    const char* colon = std::strchr(word, ':');
    if (colon == nullptr || colon == word || colon - word > 2 || !IsDigit(colon[1])) return false;
    for (const char* p = word; *p != '\0'; ++p)
        if (p != colon && !IsDigit(*p)) return false;
    return length - static_cast<std::size_t>(colon - word) - 1 <= 2;
}

// The words of a line as they stand, not cut: where each begins and ends.
struct SSpan {
    char* start = nullptr;
    char* end = nullptr;
};
constexpr int kSpannedWords = 10;
// Words longer than this are no date, time or size.
constexpr std::size_t kFieldCapacity = 40;

int SpanWords(char* line, SSpan* spans, int most) {
    int count = 0;
    char* p = line;
    while (count < most) {
        while (IsBlank(*p)) ++p;
        if (*p == '\0' || *p == '\n') break;
        spans[count].start = p;
        while (*p != '\0' && *p != '\n' && !IsBlank(*p)) ++p;
        spans[count++].end = p;
    }
    return count;
}

// A copy of the word, terminated, for the field readers; empty when it is too long.
struct SField {
    explicit SField(const SSpan& span) {
        const std::size_t length = static_cast<std::size_t>(span.end - span.start);
        if (length < kFieldCapacity) std::memcpy(text, span.start, length);
    }
    char text[kFieldCapacity] = {};
};

// The date in numbers at word `at` (the size just before it): a date with its year and perhaps a
// time (and a zone after a full time), or a month and day with a time or a year. The index of
// its last word, or -1; `thisYear` tells a month and day with a time, whose year is the current.
int NumericDateAt(const SSpan* spans, int count, int at, int currentYear, FTIME_T& time, bool* thisYear) {
    *thisYear = false;
    bool hasYear = false;
    if (!ReadNumericDate(SField(spans[at]).text, time, &hasYear)) return -1;
    const int next = at + 1;
    if (next >= count) return -1;
    const SField after(spans[next]);
    if (hasYear) {
        if (!ReadClockTime(after.text, time)) return at;
        if (next + 1 < count && IsZoneWord(SField(spans[next + 1]).text)) return next + 1;
        return next;
    }
    if (ReadClockTime(after.text, time)) {
        time.year = currentYear - (currentYear < kCentury2000 ? kCentury1900 : kCentury2000);
        *thisYear = true;
        return next;
    }
    if (!IsFourDigitYear(after.text)) return -1;
    time.year = ReadInt(after.text);
    return next;
}

// True when the text goes on with a month name and then a day of one or two
// digits: "Dec 12 19:32 name". Reads a copy, so the line stays uncut.
bool MonthAndDayFollow(const char* rest) {
    constexpr std::size_t kLookAhead = 32;
    char copy[kLookAhead + 1] = {};
    std::size_t length = 0;
    while (length < kLookAhead && rest[length] != '\0') {
        copy[length] = rest[length];
        ++length;
    }
    CListingWords words(copy);
    const char* month = words.Next();
    const char* day = words.Next();
    if (!month || !day || !CListingParser::IsMonthName(month)) return false;
    const std::size_t dayLength = std::char_traits<char>::length(day);
    return dayLength >= 1 && dayLength <= 2 && CListingParser::OnlyDigits(day);
}

// "08,": a day followed by the comma of "Oct 08, 2002".
bool ReadCommaDay(const char* word, std::int32_t* day) {
    const std::size_t length = std::char_traits<char>::length(word);
    if (length < 2 || length > 3 || word[length - 1] != ',') return false;
    for (std::size_t i = 0; i + 1 < length; ++i)
        if (!IsDigit(word[i])) return false;
    *day = ReadInt(word);
    return IsValidDay(*day);
}

// A day or month of one or two digits.
bool ReadSmallNumber(const char* word, std::int32_t* value) {
    const std::size_t length = std::char_traits<char>::length(word);
    if (length < 1 || length > 2 || !CListingParser::OnlyDigits(word)) return false;
    *value = ReadInt(word);
    return true;
}

// The link count column's number; 0 when the word is none (a rights column, a number too long).
std::uint32_t LinkCount(const char* word, std::size_t length) {
    constexpr std::size_t kMostDigits = 9;  // never overflow
    if (word == nullptr || length == 0 || length > kMostDigits) return 0;
    std::uint32_t links = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (word[i] < '0' || word[i] > '9') return 0;
        links = links * 10 + std::uint32_t(word[i] - '0');
    }
    return links;
}

}  // namespace

struct CListingParser::SUnixColumns {
    char* permissions = nullptr;
    const char* owner = nullptr;
    const char* group = nullptr;
    std::uint64_t size = 0;
    FTIME_T time;
    int alignmentBlanks = 0;  // leading blanks of the name that belong to the column before it
    bool yearRule = true;  // the year rule applies (false for a date that gave its year in full)
    bool rightsColumn = false;  // a "[RWCEAFMS]" column in place of the link count
    std::uint32_t links = 0;    // the link count; 0 when the line gives none
    char* name = nullptr;
    // Where the texts end, when the reader knew it (null: at their terminators).
    const char* nameEnd = nullptr;
    std::size_t permissionsLength = 0, ownerLength = 0, groupLength = 0;
};

bool CListingParser::ReadUsualUnixColumns(char* line, SUnixColumns& c) const {
    // The one layout nearly every server writes, "permissions links owner group size Mon day
    // HH:MM|YYYY name", with the forms the general reader takes at once: a group that is no
    // number, a size of plain digits, a day of one or two digits. Every other line is declined
    // untouched, and the general reader decides.
    constexpr std::size_t kWordsBeforeName = 8;
    constexpr std::size_t kMostSizeDigits = 19;  // never overflow
    constexpr std::size_t kMonthLength = 3;
    CLineMask mask;
    if (!mask.Read(line)) return false;
    const std::size_t end = mask.End();
    std::size_t start[kWordsBeforeName], stop[kWordsBeforeName];
    // Each word but the name ends at a separator, and the name after the last is not empty.
    if (mask.Words(start, stop, kWordsBeforeName) != kWordsBeforeName || stop[kWordsBeforeName - 1] + 1 >= end)
        return false;
    const auto digit = [line](std::size_t offset) {
        return static_cast<unsigned>(static_cast<unsigned char>(line[offset])) - unsigned{'0'};
    };
    enum { kPermissions, kLinks, kOwner, kGroup, kSize, kMonth, kDay, kTime };
    if (digit(start[kGroup]) <= 9) return false;  // a number may be a size: no group column
    const std::size_t sizeLength = stop[kSize] - start[kSize];
    if (sizeLength > kMostSizeDigits) return false;
    std::uint64_t size = 0;
    for (std::size_t i = start[kSize]; i < stop[kSize]; ++i) {
        if (digit(i) > 9) return false;
        size = size * 10 + digit(i);
    }
    if (stop[kMonth] - start[kMonth] != kMonthLength) return false;
    const int month = listing::MonthOfLetters(line + start[kMonth]);
    if (month == 0) return false;
    const std::size_t dayLength = stop[kDay] - start[kDay];
    if (dayLength > 2 || digit(start[kDay]) > 9 || (dayLength == 2 && digit(start[kDay] + 1) > 9)) return false;
    const int day = static_cast<int>(dayLength == 1 ? digit(start[kDay]) : digit(start[kDay]) * 10 + digit(start[kDay] + 1));
    if (!IsValidDay(day)) return false;
    // Only the two usual forms, a year of four bytes and a time of five: the time reader reads five.
    constexpr std::size_t kYearLength = 4;
    if (stop[kTime] - start[kTime] - kYearLength > 1) return false;
    // Straight into the columns: a copy of fields just written one by one would wait for them.
    c.time.month = month;
    c.time.day = day;
    const std::size_t timeLength = ReadUsualTimeOrYear(line + start[kTime], stop[kTime] - start[kTime], c.time);
    if (timeLength == 0) {
        c.time = FTIME_T{};
        return false;
    }
    c.permissions = line + start[kPermissions];
    c.permissionsLength = stop[kPermissions] - start[kPermissions];
    line[stop[kPermissions]] = '\0';
    c.owner = line + start[kOwner];
    c.ownerLength = stop[kOwner] - start[kOwner];
    line[stop[kOwner]] = '\0';
    c.group = line + start[kGroup];
    c.groupLength = stop[kGroup] - start[kGroup];
    line[stop[kGroup]] = '\0';
    c.size = size;
    c.links = LinkCount(line + start[kLinks], stop[kLinks] - start[kLinks]);
    c.alignmentBlanks = AlignmentBlanks(timeLength);
    c.name = line + stop[kTime] + 1;
    c.nameEnd = line + end;
    return true;
}

// The numeric-date layouts: the date right after the size, with or without a group column.
bool CListingParser::ReadUnixNumericColumns(char* line, SUnixColumns& c) {
    constexpr int kNoGroupDate = 4;  // permissions, links, owner, size, date
    constexpr int kGroupDate = 5;    // permissions, links, owner, group, size, date
    SSpan spans[kSpannedWords];
    const int count = SpanWords(line, spans, kSpannedWords);
    for (const int at : {kNoGroupDate, kGroupDate}) {
        if (at >= count || !IsSizeWord(SField(spans[at - 1]).text)) continue;
        FTIME_T time;
        bool thisYear = false;
        const int last = NumericDateAt(spans, count, at, Calendar().year, time, &thisYear);
        if (last < 0 || *spans[last].end == '\0' || *spans[last].end == '\n') continue;
        char* name = CutAtLineFeed(spans[last].end + 1);
        if (*name == '\0') continue;
        const SField lastWord(spans[last]);
        c.time = time;
        c.yearRule = thisYear;
        // A time or a zone ends a column of fixed width; after a year or a date alone some
        // servers pad with one blank more.
        const bool endsInTime = std::strchr(lastWord.text, ':') != nullptr || IsZoneWord(lastWord.text);
        c.alignmentBlanks = endsInTime ? 0 : 1;
        c.size = UnixSize(SField(spans[at - 1]).text);
        c.links = LinkCount(spans[1].start, std::size_t(spans[1].end - spans[1].start));
        *spans[at - 1].end = '\0';
        c.permissions = spans[0].start;
        *spans[0].end = '\0';
        c.owner = spans[2].start;
        *spans[2].end = '\0';
        if (at == kGroupDate) {
            c.group = spans[3].start;
            *spans[3].end = '\0';
        } else {
            c.group = "";
        }
        c.name = name;
        return true;
    }
    return false;
}

bool CListingParser::ReadUnixOtherDateColumns(char* line, SUnixColumns& c) {
    constexpr int kNoOwnerDate = 3;  // permissions, links, size, date
    constexpr int kNoGroupDate = 4;
    constexpr int kGroupDate = 5;
    SSpan spans[kSpannedWords];
    const int count = SpanWords(line, spans, kSpannedWords);
    const int currentYear = Calendar().year;
    for (const int at : {kGroupDate, kNoGroupDate, kNoOwnerDate}) {
        if (at + 2 >= count || !IsSizeWord(SField(spans[at - 1]).text)) continue;
        const SField first(spans[at]), second(spans[at + 1]), third(spans[at + 2]);
        FTIME_T time;
        bool thisYear = false;
        int last = -1;
        std::int32_t day = 0, month = 0;
        if (const int named = MonthStringToNumber(first.text);
            named != 0 && ReadCommaDay(second.text, &day) && IsFourDigitYear(third.text)) {
            // "Oct 08, 2002 09:47"
            if (at + 3 >= count || !ReadClockTime(SField(spans[at + 3]).text, time)) continue;
            time.month = named;
            time.day = day;
            time.year = ReadInt(third.text);
            last = at + 3;
        } else if (ReadSmallNumber(first.text, &day) && IsValidDay(day) && MonthStringToNumber(second.text) != 0 &&
                   at + 3 < count && IsFourDigitYear(SField(spans[at + 3]).text) && ReadClockTime(third.text, time)) {
            // "29 Jul 02:27 2014"
            time.month = MonthStringToNumber(second.text);
            time.day = day;
            time.year = ReadInt(SField(spans[at + 3]).text);
            last = at + 3;
        } else if ((ReadSmallNumber(first.text, &month) && month >= 1 && month <= 12) ||
                   (at == kNoOwnerDate && (month = MonthStringToNumber(first.text)) != 0)) {
            // "3 29 03:26" (the month in numbers), or "Jan 10 2005" after a size with no owner.
            if (!ReadSmallNumber(second.text, &day) || !IsValidDay(day) || !IsTimeOrYear(third.text)) continue;
            time.month = month;
            time.day = day;
            if (std::strchr(third.text, ':') != nullptr) {
                if (!ReadClockTime(third.text, time)) continue;
                time.year = currentYear - (currentYear < kCentury2000 ? kCentury1900 : kCentury2000);
                thisYear = true;
            } else {
                if (!IsFourDigitYear(third.text)) continue;
                time.year = ReadInt(third.text);
            }
            last = at + 2;
        } else {
            continue;
        }
        if (*spans[last].end == '\0' || *spans[last].end == '\n') continue;
        char* name = CutAtLineFeed(spans[last].end + 1);
        if (*name == '\0') continue;
        c.time = time;
        c.yearRule = thisYear;
        c.alignmentBlanks = std::strchr(SField(spans[last]).text, ':') != nullptr ? 0 : 1;
        c.size = UnixSize(SField(spans[at - 1]).text);
        *spans[at - 1].end = '\0';
        c.permissions = spans[0].start;
        *spans[0].end = '\0';
        c.owner = "";
        c.group = "";
        if (at >= kNoGroupDate) {
            c.owner = spans[2].start;
            *spans[2].end = '\0';
        }
        if (at == kGroupDate) {
            c.group = spans[3].start;
            *spans[3].end = '\0';
        }
        c.name = name;
        return true;
    }
    return false;
}

bool CListingParser::TakesInOnePass(const std::string& line) const {
    std::string copy = line;
    SUnixColumns columns;
    return ReadUsualUnixColumns(copy.data(), columns);
}

bool CListingParser::ReadUnixColumns(char* line, SUnixColumns& c) {
    if (onePassReader_ && ReadUsualUnixColumns(line, c)) return true;
    CListingWords words(line);
    if (ReadUnixMonthColumns(words, c)) return true;
    // Not the layout with a month name: the line goes whole to the next reader (the month reader
    // cuts fewer words than are remembered).
    words.Restore();
    return false;
}

bool CListingParser::ReadUnixMonthColumns(CListingWords& words, SUnixColumns& c) {
    c.permissions = words.Next();
    char* links = words.Next();
    c.rightsColumn = links != nullptr && links[0] == '[';
    c.links = links != nullptr ? LinkCount(links, std::char_traits<char>::length(links)) : 0;
    c.owner = words.Next();
    char* word4 = words.Next();
    if (!c.permissions || !links || !c.owner || !word4) return false;
    const bool word4Size = ReadUnixSize(word4, &c.size);
    bool numericGroup = false;
    char* look = word4Size ? word4 : words.Next();
    if (!look) return false;
    char* monthWord = look;
    // The month's number once read: every line asks for it again below.
    int month = MonthStringToNumber(look);
    if (month == 0) {
        const bool lookSize = look == word4 ? word4Size : ReadUnixSize(look, &c.size);
        if (!word4Size && !lookSize) {
            char* sizeWord = words.Next();
            if (!sizeWord) return false;
            c.size = UnixSize(sizeWord);
        }
        monthWord = words.Next();
        if (!monthWord) return false;
        // A numeric owner and group ("1001 1001 28 Dec 12 19:32"): the
        // digits after the group are the size, not a day before the month.
        if (word4Size && OnlyDigits(monthWord) && MonthAndDayFollow(words.Rest())) {
            numericGroup = true;
            c.size = UnixSize(monthWord);
            monthWord = words.Next();
        }
        month = MonthStringToNumber(monthWord);
    }
    // A month right after word 4: word 4 held the size, which must then be one.
    if (monthWord == look && !word4Size && !IsNegativeSize(word4)) return false;
    c.group = word4;
    bool dayFirst = month == 0;
    std::int32_t leadingDay = 0;
    if (!dayFirst) {
        if (word4Size && !numericGroup) c.group = "";  // no group column
    } else {
        leadingDay = ReadInt(monthWord);
        monthWord = words.Next();
        month = MonthStringToNumber(monthWord);
    }
    c.time.month = month;
    // Without a month name the columns were not what they seemed: no date can be read.
    if (c.time.month == 0) return false;
    char* dayWord = words.Next();
    char* timeWord = words.Next();
    if (!dayWord || !timeWord) return false;
    char timeWordEnd = words.Ended();
    char* rest = CutAtLineFeed(words.Rest());
    if (dayFirst) {
        // "size day month year name": the words read as day and time are the
        // year and the first word of the name. The name runs to the end of
        // the line, so blanks inside it are kept.
        if (!IsValidDay(leadingDay) || !IsTimeOrYear(dayWord)) return false;
        // "29 Jul 02:27 2014 name": a time and then the year, for the reader of other orders.
        if (std::strchr(dayWord, ':') != nullptr && *rest != '\0' && IsFourDigitYear(timeWord)) return false;
        c.time.day = leadingDay;
        ConvertYearOrTime(dayWord, c.time);
        c.alignmentBlanks = AlignmentBlanks(std::char_traits<char>::length(dayWord));
        if (*rest != '\0') timeWord[std::char_traits<char>::length(timeWord)] = timeWordEnd;
        c.name = timeWord;
        return true;
    }
    c.name = rest;
    if (*rest == '\0') {
        // No name after the time: the time column is missing and its word is the name.
        if (!IsTimeOrYear(dayWord)) return false;
        c.time.day = 0;
        ConvertYearOrTime(dayWord, c.time);
        c.alignmentBlanks = AlignmentBlanks(std::char_traits<char>::length(dayWord));
        c.name = timeWord;
        c.size = 0;
        return true;
    }
    c.time.day = ReadInt(dayWord);
    if (!OnlyDigits(dayWord) || !IsValidDay(c.time.day)) return false;
    std::size_t timeLength = ReadUsualTimeOrYear(timeWord, c.time);
    if (timeLength == 0) {
        if (!IsTimeOrYear(timeWord)) return false;
        ConvertYearOrTime(timeWord, c.time);
        timeLength = std::char_traits<char>::length(timeWord);
    }
    c.alignmentBlanks = AlignmentBlanks(timeLength);
    return true;
}

bool CListingParser::UnixListing(char* line, CFileInfoList* list) {
    std::uint32_t attributes = 0;
    const char* p = line;
    while (IsBlank(*p)) ++p;
    switch (*p) {
    case 'd': attributes = kFileAttrFolder; break;
    case 's': return Taken();  // special files are not listed
    case 'l':
        if (!KeepLinks()) return Taken();
        attributes = kFileAttrLink;
        break;
    default: break;
    }
    SUnixColumns c;
    if (!ReadUnixColumns(line, c) && !ReadUnixNumericColumns(line, c) && !ReadUnixOtherDateColumns(line, c))
        return Rejected(FtpListErr);
    // Servers with a rights column pad the name column: its leading blanks are no part of a name.
    if (c.rightsColumn) c.alignmentBlanks = kAnyNameBlanks;
    if (IsDotEntry(c.name, c.time)) return Taken();
    if (c.name[0] == '.') {
        if (!ShowHidden()) return Taken();
        attributes |= kFileAttrHidden;
    }
    c.name = SkipBlanks(c.name, c.alignmentBlanks);
    if (IsDotEntry(c.name, c.time)) return Taken();
    if (*c.name == '\0') return Rejected(FtpListErr);
    if (c.yearRule) CorrectCurrentYearTime(&c.time);
    if (c.size == std::numeric_limits<std::uint64_t>::max()) c.size = 0;
    const auto text = [](const char* start, std::size_t length) {
        return start != nullptr ? std::string_view(start, length) : std::string_view();
    };
    if (c.nameEnd != nullptr)
        return AddEntry(list, text(c.name, static_cast<std::size_t>(c.nameEnd - c.name)), c.size, attributes, c.time,
                        text(c.owner, c.ownerLength), text(c.group, c.groupLength),
                        text(c.permissions, c.permissionsLength), c.links);
    const auto word = [](const char* s) { return s != nullptr ? std::string_view(s) : FileInfoClass::kOwnerNone; };
    return AddEntry(list, c.name, c.size, attributes, c.time, word(c.owner), word(c.group),
                    c.permissions != nullptr ? std::string_view(c.permissions) : std::string_view(), c.links);
}
