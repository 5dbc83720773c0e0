// Listings of Mac OS FTP servers: permissions, "folder" or an owner number
// and a column to skip, size, month, day, time or year, name. A line whose
// size, month or day is not one is skipped.
#include "engine/ListingParser.h"
#include "engine/ListingText.h"
#include "engine/ListingWords.h"

using namespace listing;

namespace {

// These servers show no owner name; a known owner shows as two blanks.
constexpr const char* kSomeOwner = "  ";

}  // namespace

bool CListingParser::MacOSListing(char* line, CFileInfoList* list) {
    CListingWords words(line);
    char* permissions = words.Next();
    char* second = words.Next();
    if (!permissions || !second) return Rejected(FtpListErr);
    std::uint32_t attributes = 0;
    if (permissions[0] == 'd') attributes = kFileAttrFolder;
    if (permissions[0] == 'l') {
        if (!KeepLinks()) return Taken();
        attributes = kFileAttrLink;
    }
    const char* owner = nullptr;
    if (!IsLetter(second[0])) {
        if (ReadInt(second) > 0) owner = kSomeOwner;
        if (!words.Next()) return Rejected(FtpListErr);
    }
    char* sizeWord = words.Next();
    char* monthWord = words.Next();
    char* dayWord = words.Next();
    char* timeWord = words.Next();
    if (!sizeWord || !monthWord || !dayWord || !timeWord) return Rejected(FtpListErr);
    FTIME_T time;
    time.month = MonthStringToNumber(monthWord);
    time.day = ReadInt(dayWord);
    if (!OnlyDigits(sizeWord) || time.month == 0 || !OnlyDigits(dayWord) || time.day < 1 || time.day > 31)
        return Rejected(FtpListErr);
    ConvertYearOrTime(timeWord, time);
    char* name = CutAtLineFeed(words.Rest());
    if (*name == '\0') return Rejected(FtpListErr);
    if (IsDotEntry(name, time)) return Taken();
    if (name[0] == '.' && !ShowHidden()) return Taken();
    CorrectCurrentYearTime(&time);
    return AddEntry(list, name, ReadUnsigned64(sizeWord), attributes, time, owner, nullptr,
                    permissions);
}
