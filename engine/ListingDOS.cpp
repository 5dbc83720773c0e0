// DOS/Windows listings: "MM-DD-YY  hh:mmAM  <DIR>|size  name".
#include <cstring>

#include "engine/ListingParser.h"
#include "engine/ListingText.h"
#include "engine/ListingWords.h"

using namespace listing;

namespace {

constexpr std::int32_t kLastCenturyFrom = 71;  // two-digit years from here are 19xx
constexpr std::int32_t kYearsTo2000 = 100;     // listing years count from 1900
constexpr std::int32_t kNoon = 12;
constexpr int kMinuteDigits = 2;
constexpr const char* kFolderSize = "<DIR>";

// The 24-hour form of a 12-hour clock's hour; a time without a suffix is
// already 24-hour.
std::int32_t TwentyFourHour(std::int32_t hour, const char* suffix) {
    if (StartsWith(suffix, "PM") && hour >= 1 && hour < kNoon) return hour + kNoon;
    if (StartsWith(suffix, "AM") && hour == kNoon) return 0;  // 12 AM is midnight
    return hour;
}

}  // namespace

bool CListingParser::DOSListing(char* line, CFileInfoList* list) {
    CListingWords words(line);
    char* month = words.Next("-");
    char* day = words.Next("-");
    char* year = words.Next();
    char* hour = words.Next(":");
    char* minute = words.Next();
    char* sizeWord = words.Next();
    if (!month || !day || !year || !hour || !minute || !sizeWord) return Rejected(FtpListErr);
    FTIME_T time;
    time.month = ReadInt(month);
    time.day = ReadInt(day);
    time.year = ReadInt(year);
    if (time.year < kLastCenturyFrom) time.year += kYearsTo2000;
    time.minute = ReadDigits(minute, kMinuteDigits);
    const char* suffix = minute;
    for (int i = 0; i < kMinuteDigits && *suffix != '\0'; ++i) ++suffix;
    time.hour = TwentyFourHour(ReadInt(hour), suffix);
    char* name = CutAtLineFeed(words.Rest());
    while (IsBlank(*name)) ++name;
    if (*name == '\0') return Rejected(FtpListErr);
    if (IsDotEntry(name, time)) return Taken();
    bool folder = std::strcmp(sizeWord, kFolderSize) == 0;
    std::uint32_t attributes = folder ? std::uint32_t{kFileAttrFolder} : 0u;
    return AddEntry(list, name, folder ? 0 : ReadSize(sizeWord), attributes, time, nullptr,
                    nullptr, nullptr);
}
