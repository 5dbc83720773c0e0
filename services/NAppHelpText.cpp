// Values shown as text: byte counts, permission texts, unique strings, dates
// and the names of theme images.
#include "services/NAppHelp.h"

#include "core/TextConversions.h"

#include <sys/time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace NAppHelp {

namespace {

// Fixed-point text that does not depend on the C locale (a comma would
// appear in some locales otherwise).
std::string Fixed(double value, int decimals) {
    char buffer[400];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return "?";
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string BytesToString(double bytes) { return FormatSize(bytes); }

std::string ConvertSize(std::uint64_t bytes) { return BytesToString(static_cast<double>(bytes)); }

namespace {
constexpr unsigned kSecondsPerMinute = 60;
constexpr unsigned kSecondsPerHour = 3600;
constexpr std::uint32_t kLargestByteRate = 511;
constexpr std::uint32_t kLargestKiloRate = 524287;
constexpr double kKilo = 1024.0;
constexpr double kMega = 1048576.0;

// "%.1f <unit>/s" without the C locale's decimal mark.
std::string RateText(double value, const char* unit) { return Fixed(value, 1) + " " + unit + "/s"; }
}  // namespace

std::string ConvertTimeLeft(std::uint16_t seconds) {
    const unsigned s = seconds;
    char text[32];
    if (s >= kSecondsPerHour)
        std::snprintf(text, sizeof text, "%u:%02u:%02u", s / kSecondsPerHour, (s % kSecondsPerHour) / kSecondsPerMinute,
                      s % kSecondsPerMinute);
    else if (s >= kSecondsPerMinute)
        std::snprintf(text, sizeof text, "%u:%02u min", s / kSecondsPerMinute, s % kSecondsPerMinute);
    else
        std::snprintf(text, sizeof text, "%u sec", s);
    return text;
}

std::string ConvertTransRate(std::uint32_t rate, const std::string& linkingText) {
    if (rate == kRateFollowingLink) return linkingText;
    if (rate <= kLargestByteRate) return RateText(double(rate), "B");
    if (rate <= kLargestKiloRate) return RateText(rate / kKilo, "kB");
    return RateText(rate / kMega, "MB");
}

// --- Permission texts ---

namespace {

constexpr unsigned kFileTypeMask = 0xF000;
constexpr unsigned kFirstPermissionBit = 0x100;  // owner read
constexpr int kPermissionPositions = 9;

char TypeLetter(unsigned mode) {
    switch (mode & kFileTypeMask) {
        case 0x1000: return 'p';
        case 0x2000: return 'c';
        case 0x4000: return 'd';
        case 0x6000: return 'b';
        case 0xA000: return 'l';
        case 0xC000: return 's';
        default: return '-';
    }
}

// Lower-case "s" and "t" stand in the execute places for set-id and sticky
// bits that come with execute permission; they mean "x" as well.
bool MeansPermissionSet(char c, int position) {
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == 'r' || lower == 'w' || lower == 'x' || lower == 'e') return true;
    if (c == 's') return position == 3 || position == 6;
    if (c == 't') return position == 9;
    return false;
}

}  // namespace

std::string GetPermString(unsigned mode) {
    static constexpr char kLetters[] = "rwxrwxrwx";
    std::string text(1, TypeLetter(mode));
    for (int i = 0; i < kPermissionPositions; ++i)
        text.push_back((mode & (kFirstPermissionBit >> i)) != 0 ? kLetters[i] : '-');
    return text;
}

std::uint16_t GetPermCode(const char* text) {
    if (text == nullptr || text[0] == '\0') return 0;
    std::uint16_t code = 0;
    for (int position = 1; position <= kPermissionPositions && text[position] != '\0'; ++position) {
        if (MeansPermissionSet(text[position], position))
            code |= static_cast<std::uint16_t>(kFirstPermissionBit >> (position - 1));
    }
    return code;
}

// --- Unique strings and dates ---

plat::UString CreateUniqueString(const plat::UString* prefix) {
    timeval now{};
    gettimeofday(&now, nullptr);
    return CreateUniqueString(prefix, now);
}

plat::UString CreateUniqueString(const plat::UString* prefix, const timeval& now) {
    // Many calls fall within one microsecond (a queue makes a task, and its port, per row in a
    // burst): the count keeps each name the only one of its kind.
    static std::atomic<unsigned long long> made{0};
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%llx-%llx-%llx", static_cast<unsigned long long>(now.tv_sec),
                  static_cast<unsigned long long>(now.tv_usec), ++made);
    plat::UString text = prefix != nullptr ? *prefix : plat::UString();
    return text + plat::UString::Lit(stamp);
}

std::string GetStandarizedDateTime() {
    // The fixed zone UTC+1, applied to the time itself so the day and month
    // follow the hour past midnight.
    static constexpr std::time_t kZoneOffsetSeconds = 3600;
    std::time_t shifted = std::time(nullptr) + kZoneOffsetSeconds;
    std::tm fields{};
    gmtime_r(&shifted, &fields);
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d %02d.%02d.%04d", fields.tm_hour, fields.tm_min,
                  fields.tm_mday, fields.tm_mon + 1, fields.tm_year + 1900);
    return text;
}

plat::Date CurrentDateWithZeroSec() {
    static constexpr double kSecondsPerMinute = 60;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    double seconds = std::chrono::duration<double>(now).count();
    return plat::Date{std::floor(seconds / kSecondsPerMinute) * kSecondsPerMinute};
}

// --- Theme images ---

namespace {

std::atomic<bool> gInactive{false};

constexpr std::array<const char*, 12> kChangeableButtons = {
    "favourites_on", "favourites_off", "up_on",  "up_off", "connect_on", "connect_off",
    "fav+_on",       "fav+_off",       "tabArL", "tabArR", "tabClose",   "tabDropDown"};

bool HasReducedVariant(const std::string& name) {
    return std::find(kChangeableButtons.begin(), kChangeableButtons.end(), name) !=
           kChangeableButtons.end();
}

}  // namespace

std::string ThemeButtonFileName(const std::string& name, bool reducedSet) {
    if (name.rfind("M_", 0) == 0) return name;
    if (reducedSet) return HasReducedVariant(name) ? "5_" + name : name;
    return (gInactive.load() ? "I_" : "M_") + name;
}

void SetAppInactive(bool inactive) { gInactive.store(inactive); }

}  // namespace NAppHelp

XString gpConvertSize(std::uint64_t bytes) {
    return XString(NAppHelp::ConvertSize(bytes).c_str());
}
