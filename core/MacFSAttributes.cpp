// Sizes, dates and attributes of local items, and dates as text.
#include "core/MacFS.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unicode/udat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "core/CString.h"
#include "core/LocalTimeCache.h"
#include "core/LocaleDayTexts.h"
#include "core/MacFSSupport.h"
#include "core/XFileInfo.h"

using namespace macfs;

namespace {

constexpr std::uint64_t kBlockBytes = 512;             // unit of st_blocks
constexpr std::uint64_t kFractionScale = 65536;        // UTCDateTime fraction units
constexpr std::uint64_t kNanosPerSecond = 1000000000;
constexpr int kYearPivot2000 = 50;                     // listing years below: 20xx
constexpr int kYearWritten = 1900;                     // listing years above: as is
constexpr std::size_t kDateTextBytes = 256;
constexpr mode_t kPermissionBits = 07777;

struct timespec UnixTime(const plat::UTCDateTime& date) {
    struct timespec t{};
    t.tv_sec = static_cast<time_t>(plat::UTCDateTimeToUnix(date));
    // Rounded up, so that reading the time back gives the same fraction.
    t.tv_nsec = static_cast<long>((static_cast<std::uint64_t>(date.fraction) * kNanosPerSecond +
                                   kFractionScale - 1) /
                                  kFractionScale);
    return t;
}

void FillCatalog(const struct stat& st, std::uint32_t requestBits, SCatalogInfo& info) {
    info = SCatalogInfo{};
    info.isFolder = S_ISDIR(st.st_mode);
    info.isLink = S_ISLNK(st.st_mode);
    info.contentModDate = FileTime(st.st_mtim);
    // Folders carry no sizes; the resource part never exists here.
    if ((requestBits & kCatInfoDataSizes) != 0 && !info.isFolder) {
        info.dataLogicalSize = static_cast<std::uint64_t>(st.st_size);
        info.dataPhysicalSize = static_cast<std::uint64_t>(st.st_blocks) * kBlockBytes;
    }
}

// The item's own catalog record (a link is not followed).
bool ReadCatalog(const std::string& path, std::uint32_t requestBits, SCatalogInfo& info) {
    struct stat st;
    if (!Lstat(path, st)) return false;
    FillCatalog(st, requestBits, info);
    return true;
}

// The record of what a link leads to, following every link on the way.
bool ReadTargetCatalog(const std::string& path, std::uint32_t requestBits, SCatalogInfo& info) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return false;
    FillCatalog(st, requestBits, info);
    return true;
}

std::uint32_t RequestBits(ESizeCalcSize mode) {
    std::uint32_t bits = 0;
    CMacFS::SetSizeFlags(mode, bits);
    return bits;
}

std::string FormatLocalTime(const plat::UTCDateTime& date, const char* format) {
    time_t seconds = static_cast<time_t>(plat::UTCDateTimeToUnix(date));
    struct tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return std::string();
    char text[kDateTextBytes];
    std::size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}

// The locale's time format without its seconds field.
std::string TimeFormatWithoutSeconds() {
    std::string format = nl_langinfo(T_FMT);
    for (const char* seconds : {":%S", ".%S", "%S"}) {
        auto at = format.find(seconds);
        if (at != std::string::npos) {
            format.erase(at, std::strlen(seconds));
            break;
        }
    }
    return format.empty() ? std::string("%H:%M") : format;
}

}  // namespace

void CMacFS::SetSizeFlags(ESizeCalcSize mode, std::uint32_t& requestBits) {
    switch (mode) {
        case kSizeDataLogical: requestBits |= kCatInfoDataSizes; break;
        case kSizeBothLogical:
        case kSizeBothPhysical: requestBits |= kCatInfoDataSizes | kCatInfoRsrcSizes; break;
        case kSizeNone:
        case kSizeRsrcSmaller: requestBits |= kCatInfoRsrcSizes; break;
        default: break;
    }
}

std::uint64_t CMacFS::GetProperSize(ESizeCalcSize mode, const SCatalogInfo& info) {
    std::uint64_t size = 0;
    switch (mode) {
        case kSizeDataLogical: size = info.dataLogicalSize; break;
        case kSizeBothLogical: size = info.dataLogicalSize + info.rsrcLogicalSize; break;
        case kSizeBothPhysical: size = info.dataPhysicalSize + info.rsrcPhysicalSize; break;
        case kSizeRsrcSmaller:
            size = std::min(info.rsrcLogicalSize, info.rsrcPhysicalSize);
            break;
        default: size = 0; break;
    }
    return size > kMaxReportedSize ? 0 : size;
}

bool CMacFS::GetSize(const plat::FSRef& ref, std::uint64_t& size, ESizeCalcSize mode) {
    SCatalogInfo info;
    if (!ReadCatalog(ref.path, RequestBits(mode), info)) return false;
    size = GetProperSize(mode, info);
    return true;
}

bool CMacFS::GetSize(const plat::FSSpec& spec, std::uint64_t& size, ESizeCalcSize mode) {
    auto ref = SpecToRef(spec);
    return ref && GetSize(*ref, size, mode);
}

bool CMacFS::GetDateSize(const plat::FSRef& ref, plat::UTCDateTime& date, std::uint64_t& size,
                         ESizeCalcSize mode, bool followAlias) {
    std::uint32_t bits = RequestBits(mode);
    SCatalogInfo info;
    if (!ReadCatalog(ref.path, bits, info)) return false;
    date = info.contentModDate;
    size = info.isFolder ? 0 : GetProperSize(mode, info);
    SCatalogInfo target;
    // A link to a file reports its target's size; a broken link keeps its own.
    if (followAlias && info.isLink && ReadTargetCatalog(ref.path, bits, target)) {
        size = target.isFolder ? 0 : GetProperSize(mode, target);
    }
    return true;
}

bool CMacFS::GetAttrAndSize(const plat::FSRef& ref, std::uint32_t& attributes,
                            std::uint64_t* size, ESizeCalcSize mode, plat::UTCDateTime* date,
                            plat::FSRef* resolved) {
    SCatalogInfo info;
    if (!ReadCatalog(ref.path, RequestBits(mode), info)) return false;
    attributes = 0;
    if (info.isFolder) attributes |= kAttrFolder;
    plat::FSRef target = ref;
    if (info.isLink) {
        attributes |= kAttrAlias;
        SCatalogInfo targetInfo;
        // A broken link stays unresolved: it is reported as a link to no folder.
        if (ReadTargetCatalog(ref.path, 0, targetInfo)) {
            if (targetInfo.isFolder) attributes |= kAttrFolder;
            if (auto real = RealPath(ref.path)) target.path = *real;
        }
    }
    if (size != nullptr) *size = GetProperSize(mode, info);
    if (date != nullptr) *date = info.contentModDate;
    if (resolved != nullptr) *resolved = target;
    return true;
}

bool CMacFS::GetAttrAndSize(const plat::FSSpec& spec, std::uint32_t& attributes,
                            std::uint64_t* size, ESizeCalcSize mode, plat::UTCDateTime* date,
                            plat::FSRef* resolved) {
    auto ref = SpecToRef(spec);
    return ref && GetAttrAndSize(*ref, attributes, size, mode, date, resolved);
}

bool CMacFS::GetAttrDateSize(const plat::FSSpec& spec, std::uint32_t& attributes,
                             plat::UTCDateTime& date, std::uint64_t& size, ESizeCalcSize mode) {
    return GetAttrAndSize(spec, attributes, &size, mode, &date, nullptr);
}

bool CMacFS::GetAttrNameSize(const plat::FSSpec& spec, std::uint32_t& attributes,
                             plat::HFSUniStr255& name, std::uint64_t& size, ESizeCalcSize mode) {
    auto text = GetName(spec);
    if (!text || IsDisksRoot(spec)) return false;
    if (!GetAttrAndSize(spec, attributes, &size, mode, nullptr, nullptr)) return false;
    const std::u16string& units = text->Units();
    std::size_t count = std::min(units.size(), kUniStr255Units);
    std::copy_n(units.begin(), count, name.unicode);
    name.length = static_cast<std::uint16_t>(count);
    return true;
}

bool CMacFS::GetAttrNameSize(const plat::FSSpec& spec, std::uint32_t& attributes, char* name,
                             std::size_t nameSize, std::uint64_t& size, ESizeCalcSize mode) {
    if (IsDisksRoot(spec)) return false;
    std::uint32_t attr = 0;
    std::uint64_t bytes = 0;
    if (!GetAttrAndSize(spec, attr, &bytes, mode, nullptr, nullptr)) return false;
    if (!GetName(spec, name, nameSize)) return false;
    attributes = attr;
    size = bytes;
    return true;
}

bool CMacFS::GetAttrNameSize(const plat::FSSpec& spec, std::uint32_t& attributes, CString& name,
                             std::uint64_t& size, ESizeCalcSize mode) {
    if (!IsDisksRoot(spec) && GetAttrAndSize(spec, attributes, &size, mode, nullptr, nullptr)) {
        return GetName(spec, name);
    }
    // The catalog could not be read: the name alone, with what can be had.
    bool named = GetName(spec, name);
    if (!GetSize(spec, size, mode)) size = kUnknownSize;
    attributes = IsFolder(spec) ? kAttrFolder : 0;
    return named;
}

bool CMacFS::GetModTime(const plat::FSRef& ref, plat::UTCDateTime& date) {
    SCatalogInfo info;
    if (!ReadCatalog(ref.path, 0, info)) return false;
    date = info.contentModDate;
    return true;
}

namespace {

// Sets the modification time of the item itself (a link is not followed);
// the access time is left alone.
bool SetModificationTime(const std::string& path, const plat::UTCDateTime& date) {
    if (path.empty()) return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = UnixTime(date);
    return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

bool CMacFS::SetTime(const plat::FSRef& ref, const plat::UTCDateTime& date) {
    return SetModificationTime(ref.path, date);
}

bool CMacFS::SetDate(const plat::FSSpec& spec, const plat::UTCDateTime& date) {
    auto p = SpecPath(spec);
    return p && SetModificationTime(*p, date);
}

bool CMacFS::GetAttr(const plat::FSRef& ref, std::uint16_t& mode) {
    struct stat st;
    if (!Lstat(ref.path, st)) return false;
    mode = static_cast<std::uint16_t>(st.st_mode & 0xFFFF);
    return true;
}

bool CMacFS::GetAttr(const plat::FSSpec& spec, std::uint16_t& mode) {
    auto ref = SpecToRef(spec);
    return ref && GetAttr(*ref, mode);
}

bool CMacFS::SetAttr(const plat::FSRef& ref, std::uint16_t mode) {
    // Never through a link: one swapped in at the path would hand the mode
    // to whatever it points at. A link itself has no mode here, so it fails.
    return !ref.path.empty() &&
           fchmodat(AT_FDCWD, ref.path.c_str(), mode & kPermissionBits, AT_SYMLINK_NOFOLLOW) == 0;
}

std::uint16_t CMacFS::ProcessUmask() {
    // umask() can only be read by setting it, which races with other threads
    // creating files; the kernel reports it in the process status instead.
    constexpr std::uint16_t kUsualUmask = 022;
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) return kUsualUmask;
    char line[256];
    unsigned int mask = kUsualUmask;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    std::fclose(status);
    return static_cast<std::uint16_t>(mask & 0777);
}

bool CMacFS::SetCreatorAndType(const plat::FSRef& ref, std::uint32_t creator,
                               std::uint32_t type) {
    return Exists(ref.path);
}

plat::Date CMacFS::UTCDateToDate(const plat::UTCDateTime& date) {
    double seconds = static_cast<double>(plat::UTCDateTimeToUnix(date)) +
                     static_cast<double>(date.fraction) / kFractionScale;
    return plat::Date{seconds};
}

plat::UTCDateTime CMacFS::DateToUTCDate(const plat::Date& date) {
    double whole = std::floor(date.seconds);
    auto fraction = static_cast<std::uint16_t>((date.seconds - whole) * kFractionScale);
    return plat::UnixToUTCDateTime(static_cast<std::int64_t>(whole), fraction);
}

void CMacFS::FTimeToUTC(const FTIME_T& time, plat::UTCDateTime& out) {
    int year = time.year;
    if (year < kYearPivot2000) year += 2000;
    else if (year <= kYearWritten) year += 1900;
    // Most times need no call into the C library's zone handling: listings hold many.
    std::int64_t seconds = 0;
    if (!localtime_cache::LocalToUnix(year, time.month, time.day, time.hour, time.minute, time.second, seconds)) {
        struct tm local{};
        local.tm_year = year - 1900;
        local.tm_mon = time.month - 1;
        local.tm_mday = time.day;
        local.tm_hour = time.hour;
        local.tm_min = time.minute;
        local.tm_sec = time.second;
        local.tm_isdst = -1;  // the system decides daylight saving
        seconds = mktime(&local);
    }
    // mktime answers -1 also for one second before 1970 in UTC; a time it
    // cannot place reads as the zero date.
    if (seconds == -1 && year != 1969) {
        out = plat::UTCDateTime{};
        return;
    }
    out = plat::UnixToUTCDateTime(seconds);
}

plat::UTCDateTime CMacFS::FTimeToUTC(const FTIME_T& time) {
    plat::UTCDateTime out;
    FTimeToUTC(time, out);
    return out;
}

bool CMacFS::UTCDateTimeOK(const plat::UTCDateTime& date) {
    return date.highSeconds != 0 || date.lowSeconds != 0 || date.fraction != 0;
}

void CMacFS::UTCDateToString(const plat::UTCDateTime& date, CString& out, int style) {
    constexpr int kStyleLong = 1;
    constexpr int kStyleMedium = 2;
    const UDateFormatStyle dateStyle = style == kStyleLong     ? UDAT_LONG
                                       : style == kStyleMedium ? UDAT_MEDIUM
                                                               : UDAT_SHORT;
    // The date alone in the locale's style (its field order and month names),
    // in the local time zone.
    if (std::optional<plat::UString> text =
            locale_days::DayText(plat::UTCDateTimeToUnix(date), dateStyle)) {
        SetText(out, *text);
        return;
    }
    // Without the locale's styles the C library's date form stands for all three.
    SetText(out, LocalText(FormatLocalTime(date, "%x")));
}

void CMacFS::UTCTimeToString(const plat::UTCDateTime& date, CString& out, bool withSeconds) {
    std::string format = withSeconds ? std::string(nl_langinfo(T_FMT)) : TimeFormatWithoutSeconds();
    SetText(out, LocalText(FormatLocalTime(date, format.c_str())));
}
