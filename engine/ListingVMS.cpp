// VMS listings: "NAME.EXT;1  used/allocated  DD-MMM-YYYY hh:mm[:ss]
// [owner] (protection)". A long name may stand alone on its line, with the
// rest of the entry on the next.
#include <cstring>
#include <limits>

#include "engine/ListingParser.h"
#include "engine/ListingText.h"
#include "engine/ListingWords.h"

using namespace listing;

namespace {

constexpr const char* kNameSeparators = " \t\r\n";
constexpr const char* kBlockSeparators = " \t\r\n/";
constexpr const char* kDaySeparators = " \t-";
constexpr const char* kProtectionSeparators = " \t\n";
constexpr std::uint64_t kBlockSize = 512;
constexpr const char* kFolderVersion = "DIR;";
constexpr const char* kNoPermissions = "----------";
// Where the system, owner and group triples go in a permission text; the
// world triple has no place there.
constexpr int kPermissionGroups = 3;
constexpr int kTripleWidth = 3;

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

}  // namespace

bool CListingParser::VMSListing(char* line, CFileInfoList* list) {
    CListingWords words(line);
    if (status_ != FtpListLineErr) {
        char* name = words.Next(kNameSeparators);
        if (!name || std::strchr(name, '[')) return Rejected(FtpListErr);  // a folder header
        pendingVMSName_.assign(name);
    }
    char* blocks = words.Next(kBlockSeparators);
    if (!blocks) return Rejected(FtpListLineErr);  // the details are on the next line
    if (!IsDigit(blocks[0])) return Rejected(FtpListErr);
    if (words.Ended() == '/') words.Next(kBlockSeparators);  // the allocated count
    char* day = words.Next(kDaySeparators);
    char* month = words.Next("-");
    char* year = words.Next();
    char* hour = words.Next(":");
    char* minute = words.Next(": \t");
    if (!day || !month || !year || !hour || !minute) return Rejected(FtpListErr);
    FTIME_T time;
    time.day = ReadInt(day);
    time.month = MonthStringToNumber(month);
    time.year = ReadInt(year);
    time.hour = ReadInt(hour);
    time.minute = ReadInt(minute);
    if (IsDigit(*words.Rest())) {
        char* seconds = words.Next();
        if (seconds && IsDigit(*seconds)) time.second = ReadInt(seconds);
    }
    // The owner column is optional: a word in parentheses is already the protection.
    char* owner = words.Next();
    char* protection = nullptr;
    if (owner && owner[0] == '(') {
        protection = owner;
        owner = nullptr;
    } else {
        protection = words.Next(kProtectionSeparators);
    }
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
