// VMS listings: "NAME.EXT;1  used/allocated  DD-MMM-YYYY hh:mm[:ss]
// [owner] (protection)". A long name may stand alone on its line, with the
// rest of the entry on the next. Servers leave out the time, the owner or
// the protection, and some put the owner or the block counts elsewhere in
// the line: each column is known by its form, and a word of no known form
// makes the line one to skip.
#include <cstring>
#include <limits>

#include "engine/ListingFields.h"
#include "engine/ListingParser.h"
#include "engine/ListingText.h"
#include "engine/ListingWords.h"

using namespace listing;

namespace {

constexpr const char* kNameSeparators = " \t\r\n";
constexpr const char* kDetailSeparators = " \t\r\n";
constexpr std::uint64_t kBlockSize = 512;
constexpr const char* kFolderVersion = "DIR;";
constexpr const char* kNoPermissions = "----------";
// Where the system, owner and group triples go in a permission text; the
// world triple has no place there.
constexpr int kPermissionGroups = 3;
constexpr int kTripleWidth = 3;
constexpr int kYearDigits = 4;

std::uint64_t BlocksToBytes(const char* blocks) {
    std::uint64_t count = ReadUnsigned64(blocks);
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    return count > kMax / kBlockSize ? kMax : count * kBlockSize;
}

// "NAME.DIR;1" is the folder NAME.
bool CutFolderSuffix(std::string& name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.compare(dot + 1, 4, kFolderVersion) != 0) return false;
    name.resize(dot);
    return true;
}

// "12" or "12/15": the used blocks, and the allocated ones that are not kept.
bool IsBlockCount(const char* word) {
    const char* p = word;
    if (!IsDigit(*p)) return false;
    while (IsDigit(*p)) ++p;
    if (*p == '/') {
        if (!IsDigit(*++p)) return false;
        while (IsDigit(*p)) ++p;
    }
    return *p == '\0';
}

// "1-JAN-2004": the day, the month's name and the year in full.
bool ReadVMSDate(const char* word, FTIME_T& time) {
    const char* p = word;
    int day = 0, digits = 0;
    for (; IsDigit(*p) && digits < 2; ++p, ++digits) day = day * 10 + (*p - '0');
    if (digits == 0 || *p != '-') return false;
    char month[4] = {};
    for (int i = 0; i < 3; ++i) {
        if (*++p == '\0') return false;
        month[i] = *p;
    }
    if (*++p != '-') return false;
    ++p;
    int year = 0;
    for (digits = 0; IsDigit(*p); ++p, ++digits) year = year * 10 + (*p - '0');
    if (digits != kYearDigits || *p != '\0') return false;
    const int monthNumber = CListingParser::MonthStringToNumber(month);
    if (monthNumber == 0 || day < 1 || day > 31) return false;
    time.day = day;
    time.month = monthNumber;
    time.year = year;
    return true;
}

}  // namespace

bool CListingParser::VMSListing(char* line, CFileInfoList* list) {
    CListingWords words(line);
    if (status_ != FtpListLineErr) {
        char* name = words.Next(kNameSeparators);
        if (!name || std::strchr(name, '[')) return Rejected(FtpListErr);  // a folder header
        pendingVMSName_.assign(name);
    }
    const char* blocks = nullptr;
    const char* owner = nullptr;
    const char* protection = nullptr;
    bool dated = false, timed = false;
    FTIME_T time;
    char* word = words.Next(kDetailSeparators);
    if (!word) return Rejected(FtpListLineErr);  // the details are on the next line
    for (; word; word = words.Next(kDetailSeparators)) {
        if (!blocks && IsBlockCount(word)) blocks = word;
        else if (!dated && ReadVMSDate(word, time)) dated = true;
        else if (dated && !timed && ReadClockTime(word, time)) timed = true;
        else if (!owner && word[0] == '[') owner = word;
        else if (!protection && word[0] == '(') protection = word;
        else return Rejected(FtpListErr);  // a column of no known form: the line is not read
    }
    if (!blocks || !dated) return Rejected(FtpListErr);
    std::uint64_t size = BlocksToBytes(blocks);
    std::uint32_t attributes = 0;
    if (CutFolderSuffix(pendingVMSName_)) attributes = kFileAttrFolder;
    if (pendingVMSName_.empty()) return Rejected(FtpListErr);  // ".DIR;1" names nothing
    const char* permissions = protection ? DecodeVMSPermissions(protection) : kNoPermissions;
    return AddEntry(list, pendingVMSName_.c_str(), size, attributes, time, owner, nullptr,
                    permissions);
}

const char* CListingParser::DecodeVMSPermissions(const char* protection) {
    std::memcpy(vmsPermissions_, kNoPermissions, kPermissionLength + 1);
    const char* p = protection;
    if (*p == '(') ++p;
    for (int group = 0; group < kPermissionGroups && *p != '\0' && *p != ')'; ++group) {
        char* triple = vmsPermissions_ + 1 + group * kTripleWidth;
        for (; *p != '\0' && *p != ',' && *p != ')'; ++p) {
            if (*p == 'R') triple[0] = 'r';
            if (*p == 'W') triple[1] = 'w';
            if (*p == 'E') triple[2] = 'x';
        }
        if (*p == ',') ++p;
    }
    return vmsPermissions_;
}
