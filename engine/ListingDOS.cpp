// DOS/Windows listings: "MM-DD-YY  hh:mmAM  <DIR>|size  name". Servers also
// write the year first and in full ("2005-01-10  19:06"), a 24-hour time,
// and sizes grouped by commas ("1,234,567"); a line with a date, time or
// size in any other form is skipped.
#include <cstring>

#include "engine/ListingFields.h"
#include "engine/ListingParser.h"
#include "engine/ListingText.h"
#include "engine/ListingWords.h"

using namespace listing;

namespace {

constexpr const char* kFolderSize = "<DIR>";

}  // namespace

bool CListingParser::DOSListing(char* line, CFileInfoList* list) {
    CListingWords words(line);
    char* date = words.Next();
    char* clock = words.Next();
    char* sizeWord = words.Next();
    if (!date || !clock || !sizeWord) return Rejected(FtpListErr);
    FTIME_T time;
    bool hasYear = false;
    if (!ReadNumericDate(date, time, &hasYear) || !hasYear || !ReadClockTime(clock, time))
        return Rejected(FtpListErr);
    const bool folder = std::strcmp(sizeWord, kFolderSize) == 0;
    std::uint64_t size = 0;
    // A negative number is a 32-bit size written signed.
    const bool negative = sizeWord[0] == '-' && sizeWord[1] != '\0' && OnlyDigits(sizeWord + 1);
    if (negative) size = ReadSize(sizeWord);
    else if (!folder && !ReadSizeWord(sizeWord, &size)) return Rejected(FtpListErr);
    char* name = CutAtLineFeed(words.Rest());
    while (IsBlank(*name)) ++name;
    if (*name == '\0') return Rejected(FtpListErr);
    if (IsDotEntry(name, time)) return Taken();
    std::uint32_t attributes = folder ? std::uint32_t{kFileAttrFolder} : 0u;
    return AddEntry(list, name, size, attributes, time, nullptr, nullptr, nullptr);
}
