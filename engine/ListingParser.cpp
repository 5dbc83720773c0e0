#include "engine/ListingParser.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/MacFS.h"
#include "core/TimeClass.h"
#include "engine/ListingText.h"
#include "engine/ListingWords.h"
#include "services/PrefsGlobals.h"

using namespace listing;

namespace {

constexpr int kNoYear = -1;
// Uses of the calendar before the clock is read again.
constexpr int kCalendarUses = 256;
constexpr std::time_t kOneDay = 86400;
// Years a listing time holds: two digits from 2000 below this, else from 1900.
constexpr int kTwoDigitPivot = 51;
constexpr int kCentury2000 = 2000;
constexpr int kCentury1900 = 1900;
// Digits of an hour before the ":" of a time.
constexpr int kHourDigits = 2;
// Servers that have neither of these SYST words are told apart by the width
// of their first two columns.
constexpr long kUnixColumnsWidth = 17;

// Start and end of the next blank-separated word from `p`, or false.
bool FindWord(const char*& p, const char*& start, const char*& end) {
    while (IsBlank(*p)) ++p;
    if (*p == '\0') return false;
    start = p;
    while (*p != '\0' && !IsBlank(*p)) ++p;
    end = p;
    return true;
}

bool Contains(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

}  // namespace

CListingParser::CListingParser() {
    ResetUpDirTime();
    ReadPreferences();
}

void CListingParser::StartListing() {
    calendar_.usesLeft = 0;
    format_ = kListingUnknown;
    status_ = FtpNoErr;
    pendingVMSName_.clear();
    ResetUpDirTime();
}

void CListingParser::ResetUpDirTime() {
    upDirTime_ = FTIME_T{};
    upDirTime_.year = kNoYear;
}

void CListingParser::ReadPreferences() {
    prefs_.showHidden = gpShowPer();
    prefs_.showLinks = gpShowAlias();
    prefs_.showLinkDest = gpShowLinkDest();
}

bool CListingParser::Taken() {
    status_ = FtpNoErr;
    return true;
}

bool CListingParser::Rejected(ZOvaError error) {
    status_ = error;
    return false;
}

bool CListingParser::ShowHidden() const { return GetSwitchValue(hiddenSwitch_, prefs_.showHidden); }
bool CListingParser::KeepLinks() const { return GetSwitchValue(keepLinksSwitch_, prefs_.showLinks); }

std::time_t CListingParser::Now() const { return fixedNow_ != 0 ? fixedNow_ : std::time(nullptr); }

// --- Format detection ---

bool CListingParser::DecodeLine(char* line, CFileInfoList* list) {
    if (format_ == kListingUnknown) format_ = DetectFormat(line);
    switch (format_) {
    case kListingUnix: return UnixListing(line, list);
    case kListingDOS: return DOSListing(line, list);
    case kListingVMS: return VMSListing(line, list);
    case kListingMacOS: return MacOSListing(line, list);
    default: return Rejected(FtpListErr);
    }
}

int CListingParser::DetectFormat(const char* line) const {
    if (status_ == FtpListLineErr) return kListingVMS;
    const char* p = line;
    const char *start = nullptr, *end = nullptr;
    if (!FindWord(p, start, end)) return kListingUnknown;
    if (std::memchr(start, ';', static_cast<std::size_t>(end - start))) return kListingVMS;
    char first = *start;
    if (IsDigit(first)) return kListingDOS;
    if (first == '-' || (first >= 'a' && first <= 'z')) return UnixOrMacOS(line);
    if ((first >= 'A' && first <= 'Z') || first == '$' || first == '.') return kListingVMS;
    return kListingUnknown;
}

int CListingParser::UnixOrMacOS(const char* line) const {
    const char* p = line;
    const char *first = nullptr, *firstEnd = nullptr, *second = nullptr, *secondEnd = nullptr;
    const char *word = nullptr, *wordEnd = nullptr;
    if (!FindWord(p, first, firstEnd) || !FindWord(p, second, secondEnd)) return kListingUnknown;
    if (IsLetter(*second)) return kListingMacOS;
    if (!FindWord(p, word, wordEnd)) return kListingUnknown;
    if (!IsLetter(*word)) return kListingUnix;
    if (!FindWord(p, word, wordEnd)) return kListingUnknown;
    if (!IsLetter(*word)) return kListingUnix;
    if (Contains(systText_, "UNIX")) return kListingUnix;
    if (Contains(systText_, "MACOS")) return kListingMacOS;
    return secondEnd - first < kUnixColumnsWidth ? kListingUnix : kListingMacOS;
}

// --- Words ---

int CListingParser::MonthStringToNumber(const char* word) {
    if (word == nullptr) return 0;
    // Three letters and the end, or no month: most words are told apart by their length.
    if (word[0] == '\0' || word[1] == '\0' || word[2] == '\0' || word[3] != '\0') return 0;
    return listing::MonthOfLetters(word);
}

bool CListingParser::OnlyDigits(const char* word) {
    for (; *word != '\0'; ++word)
        if (!IsDigit(*word)) return false;
    return true;
}

const CListingParser::SCalendar& CListingParser::Calendar() const {
    // Every line asks once or twice; the clock is read at a listing's start and then after every
    // kCalendarUses uses, which is well within its second.
    if (calendar_.usesLeft > 0) {
        --calendar_.usesLeft;
        return calendar_;
    }
    calendar_.usesLeft = kCalendarUses;
    const std::time_t now = Now();
    if (now == calendar_.now) return calendar_;
    calendar_.now = now;
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    TimeClass(now).Get(calendar_.year, month, day, hour, minute, second);
    calendar_.known = TimeClass(now + kOneDay).Get(calendar_.tomorrowYear, calendar_.tomorrowMonth,
                                                   calendar_.tomorrowDay, hour, minute, second);
    return calendar_;
}

void CListingParser::ConvertYearOrTime(const char* word, FTIME_T& time) const {
    const char* colon = std::strchr(word, ':');
    if (colon != nullptr) {
        const int year = Calendar().year;
        time.year = year - (year < kCentury2000 ? kCentury1900 : kCentury2000);
        int hourDigits = static_cast<int>(colon - word) < kHourDigits
                             ? static_cast<int>(colon - word)
                             : kHourDigits;
        time.hour = ReadDigits(word, hourDigits);
        time.minute = ReadInt(colon + 1);
    } else {
        time.year = std::strlen(word) < 3 ? 0 : ReadInt(word + 2);
        time.hour = 0;
        time.minute = 0;
    }
    time.second = 0;
}

std::size_t CListingParser::ReadUsualTimeOrYear(const char* word, std::size_t length, FTIME_T& time) const {
    constexpr std::size_t kYearLength = 4;
    constexpr std::size_t kTimeLength = 5;
    const auto digit = [word](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(word[at])) - unsigned{'0'};
    };
    const unsigned d0 = digit(0), d1 = digit(1), d2 = digit(2), d3 = digit(3), d4 = digit(4);
    // Both forms are tested and the fields chosen without a branch: years and times come in no
    // order in a listing, and a branch between them mispredicted every other line.
    const unsigned year = (length == kYearLength) & (d0 <= 9) & (d1 <= 9) & (d2 <= 9) & (d3 <= 9);
    const unsigned clock = (length == kTimeLength) & (d0 <= 9) & (d1 <= 9) & (word[2] == ':') & (d3 <= 9) & (d4 <= 9);
    unsigned valid = year | clock;
#if defined(__GNUC__)
    // One test of both: left to itself the compiler tests them in turn, which is the branch
    // between the two forms again.
    __asm__("" : "+r"(valid));
#endif
    if (valid == 0) return 0;
    const int thisYear = Calendar().year;
    const int yearMask = -static_cast<int>(year);  // every bit set for a year
    // A year keeps its last two digits, as ConvertYearOrTime does.
    time.year = (static_cast<int>(d2 * 10 + d3) & yearMask) |
                ((thisYear - (thisYear < kCentury2000 ? kCentury1900 : kCentury2000)) & ~yearMask);
    time.hour = static_cast<int>(d0 * 10 + d1) & ~yearMask;
    time.minute = static_cast<int>(d3 * 10 + d4) & ~yearMask;
    time.second = 0;
    return kTimeLength - year;
}

std::size_t CListingParser::ReadUsualTimeOrYear(const char* word, FTIME_T& time) const {
    // Only a word of four or five bytes can be either form, and the sized reader's five bytes
    // then end at the terminator at the latest.
    const std::size_t length = strnlen(word, 6);
    if (length != 4 && length != 5) return 0;
    return ReadUsualTimeOrYear(word, length, time);
}

void CListingParser::CorrectCurrentYearTime(FTIME_T* time) const {
    const SCalendar& calendar = Calendar();
    if (!calendar.known) return;  // no calendar date for now: nothing to compare with
    const int year = calendar.tomorrowYear, month = calendar.tomorrowMonth, day = calendar.tomorrowDay;
    // 64-bit: a listing may give any number as its year.
    std::int64_t entryYear = std::int64_t{time->year} +
                             (time->year < kTwoDigitPivot ? kCentury2000 : kCentury1900);
    if (entryYear != year) return;
    if (time->month > month || (time->month == month && time->day > day)) --time->year;
}

// --- Entries ---

bool CListingParser::IsDotEntry(const char* name, const FTIME_T& time) {
    if (name[0] != '.') return false;
    if (name[1] == '\0') return true;
    if (name[1] == '.' && name[2] == '\0') {
        upDirTime_ = time;
        return true;
    }
    return false;
}

void CListingParser::ReuseEntries(CFileInfoList& spent) {
    if (spare_.Empty()) {
        spare_ = std::move(spent);
        return;
    }
    while (auto entry = spent.ReleaseLast()) spare_.Add(entry.release());
}

bool CListingParser::AddEntry(CFileInfoList* list, const char* name, std::uint64_t size,
                              std::uint32_t attributes, const FTIME_T& time, const char* owner,
                              const char* group, const char* permissions) {
    // A missing owner or group shows as the entries' mark for none.
    const auto text = [](const char* s) { return s != nullptr ? std::string_view(s) : FileInfoClass::kOwnerNone; };
    return AddEntry(list, std::string_view(name), size, attributes, time, text(owner), text(group),
                    permissions != nullptr ? std::string_view(permissions) : std::string_view());
}

bool CListingParser::AddEntry(CFileInfoList* list, std::string_view name, std::uint64_t size,
                              std::uint32_t attributes, const FTIME_T& time, std::string_view owner,
                              std::string_view group, std::string_view permissions, std::uint32_t links) {
    if (attributes & kFileAttrFolder) size = 0;
    try {
        std::unique_ptr<FileInfoClass> entry = spare_.ReleaseLast();
        if (entry)
            entry->Refill(name, size, attributes, time, owner, group, permissions);
        else
            entry = std::make_unique<FileInfoClass>(name, size, attributes, time, owner, group, permissions);
        // A plain name shows as itself and gets no converted copy; a link's name is cut at its
        // target later, so its display name is made now.
        if (!(attributes & kFileAttrLink) && CMacFS::RemoteNameShowsAsItself(entry->name.str(), converter_)) {
            entry->displayName.ShowTheName();
        } else {
            CString display;
            CMacFS::RemoteFileNameToMac(entry->name.c_str(), display, converter_, false);
            if ((attributes & kFileAttrLink) && !prefs_.showLinkDest) display.RemoveLinkDest();
            entry->displayName = std::move(display);
        }
        entry->linkCount = links;
        if (!list->Add(entry.get())) return Rejected(FtpMemErr);
        entry.release();  // the list owns it now
    } catch (const std::bad_alloc&) {
        // Out of memory for one entry: the caller aborts the listing on this status.
        return Rejected(FtpMemErr);
    }
    return Taken();
}
