// Unix long listings: permissions, links, owner, optional group, size, month,
// day, time or year, name. Some servers put the day before the month.
#include <limits>

#include "engine/ListingParser.h"
#include "engine/ListingText.h"
#include "engine/ListingWords.h"

using namespace listing;

namespace {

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

}  // namespace

struct CListingParser::SUnixColumns {
    char* permissions = nullptr;
    char* owner = nullptr;
    const char* group = nullptr;
    std::uint64_t size = 0;
    FTIME_T time;
    char* yearWord = nullptr;  // the word read as the time or year
    char* name = nullptr;
};

bool CListingParser::ReadUnixColumns(char* line, SUnixColumns& c) {
    CListingWords words(line);
    c.permissions = words.Next();
    char* links = words.Next();
    c.owner = words.Next();
    char* word4 = words.Next();
    if (!c.permissions || !links || !c.owner || !word4) return false;
    c.size = ReadSize(word4);
    bool word4Digits = OnlyDigits(word4);
    bool numericGroup = false;
    char* look = word4Digits ? word4 : words.Next();
    if (!look) return false;
    char* monthWord = look;
    if (!IsMonthName(look)) {
        c.size = ReadSize(look);
        if (!word4Digits && !OnlyDigits(look)) {
            char* sizeWord = words.Next();
            if (!sizeWord) return false;
            c.size = ReadSize(sizeWord);
        }
        monthWord = words.Next();
        if (!monthWord) return false;
        // A numeric owner and group ("1001 1001 28 Dec 12 19:32"): the
        // digits after the group are the size, not a day before the month.
        if (word4Digits && OnlyDigits(monthWord) && MonthAndDayFollow(words.Rest())) {
            numericGroup = true;
            c.size = ReadSize(monthWord);
            monthWord = words.Next();
        }
    }
    c.group = word4;
    bool dayFirst = !IsMonthName(monthWord);
    std::int32_t leadingDay = 0;
    if (!dayFirst) {
        if (word4Digits && !numericGroup) c.group = "";  // no group column
    } else {
        leadingDay = ReadInt(monthWord);
        monthWord = words.Next();
    }
    c.time.month = MonthStringToNumber(monthWord);
    char* dayWord = words.Next();
    char* timeWord = words.Next();
    if (!dayWord || !timeWord) return false;
    char timeWordEnd = words.Ended();
    char* rest = CutAtLineFeed(words.Rest());
    if (dayFirst) {
        // "size day month year name": the words read as day and time are the
        // year and the first word of the name. The name runs to the end of
        // the line, so blanks inside it are kept.
        c.time.day = leadingDay;
        ConvertYearOrTime(dayWord, c.time);
        c.yearWord = dayWord;
        if (*rest != '\0') timeWord[std::char_traits<char>::length(timeWord)] = timeWordEnd;
        c.name = timeWord;
        return true;
    }
    c.time.day = ReadInt(dayWord);
    ConvertYearOrTime(timeWord, c.time);
    c.yearWord = timeWord;
    c.name = rest;
    if (*rest == '\0') {
        // No name after the time: the time column is missing and its word is the name.
        c.time.day = 0;
        ConvertYearOrTime(dayWord, c.time);
        c.yearWord = dayWord;
        c.name = timeWord;
        c.size = 0;
    }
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
    if (!ReadUnixColumns(line, c)) return Rejected(FtpListErr);
    if (IsDotEntry(c.name, c.time)) return Taken();
    if (c.name[0] == '.') {
        if (!ShowHidden()) return Taken();
        attributes |= kFileAttrHidden;
    }
    c.name = SkipBlanks(c.name, AlignmentBlanks(std::char_traits<char>::length(c.yearWord)));
    if (IsDotEntry(c.name, c.time)) return Taken();
    if (*c.name == '\0') return Rejected(FtpListErr);
    CorrectCurrentYearTime(&c.time);
    if (c.size == std::numeric_limits<std::uint64_t>::max()) c.size = 0;
    return AddEntry(list, c.name, c.size, attributes, c.time, c.owner, c.group, c.permissions);
}
