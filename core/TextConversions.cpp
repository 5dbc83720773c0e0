#include "core/TextConversions.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "core/CString.h"
#include "core/MacFS.h"

namespace {

constexpr int kCodeBytes = 4;
constexpr int kBitsPerByte = 8;
constexpr std::size_t kDigitsPerGroup = 3;
constexpr int kShortDateStyle = 0;
constexpr const char* kUnknownText = "?";

// Counts up to this many of a unit are shown in that unit.
constexpr double kMostInOneUnit = 1000.0;
constexpr double kPerUnitStep = 0.0009765625;  // 1 / 1024
// A fraction below this is not worth a decimal.
constexpr double kSmallestShownFraction = 0.1;
constexpr std::array<const char*, 5> kByteUnits = {"B", "kB", "MB", "GB", "TB"};
enum ByteUnit { kUnitB = 0, kUnitKB, kUnitMB, kUnitGB, kUnitTB };

// Fixed-point text that does not depend on the C locale (a comma would
// appear in some locales otherwise).
std::string Fixed(double value, int decimals) {
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return kUnknownText;
    return std::string(buffer, result.ptr);
}

int DecimalsFor(int unit, double value) {
    if (unit <= kUnitKB) return 0;
    if (value - std::floor(value) < kSmallestShownFraction) return 0;
    return unit == kUnitMB ? 1 : 2;
}

}  // namespace

std::string FormatSize(double bytes) {
    double value = bytes;
    int unit = kUnitB;
    // Counts beyond the last unit stay in TB; the bound also ends the loop for
    // values that never fall below the limit (infinity, NaN).
    while (!(value <= kMostInOneUnit) && unit < kUnitTB) {
        value *= kPerUnitStep;
        ++unit;
    }
    return Fixed(value, DecimalsFor(unit, value)) + " " + kByteUnits[static_cast<std::size_t>(unit)];
}

std::uint32_t StrToUInt32(const char* code) {
    if (code == nullptr) return 0;
    std::uint32_t value = 0;
    for (int i = 0; i < kCodeBytes; ++i) {
        value = (value << kBitsPerByte) | static_cast<unsigned char>(code[i]);
        // A shorter text ends at its terminator; the missing bytes read as 0.
        if (code[i] == '\0') {
            value <<= kBitsPerByte * (kCodeBytes - 1 - i);
            break;
        }
    }
    return value;
}

const char* UInt32ToStr(std::uint32_t value) {
    // One buffer per thread: engine workers convert codes concurrently.
    thread_local char buffer[kCodeBytes + 1];
    for (int i = 0; i < kCodeBytes; ++i) {
        buffer[i] = static_cast<char>((value >> (kBitsPerByte * (kCodeBytes - 1 - i))) & 0xFF);
    }
    buffer[kCodeBytes] = '\0';
    return buffer;
}

XString TextFromResource(const char* key) {
    CString text;
    if (!text.GetFromRes(key)) return XString();
    return static_cast<XString>(text);
}

plat::UString ConvertSizeToBytes(std::uint64_t size, char thousandsSeparator, char byteChar) {
    return ConvertSizeToBytes(size, thousandsSeparator,
                              byteChar != '\0' ? std::string_view(&byteChar, 1) : std::string_view());
}

plat::UString ConvertSizeToBytes(std::uint64_t size, char thousandsSeparator, std::string_view byteText) {
    std::string digits = std::to_string(size);
    std::string grouped;
    grouped.reserve(digits.size() * 2);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        std::size_t fromRight = digits.size() - i;
        if (i > 0 && thousandsSeparator != '\0' && fromRight % kDigitsPerGroup == 0) {
            grouped += thousandsSeparator;
        }
        grouped += digits[i];
    }
    grouped += ' ';
    grouped += byteText;
    // Text that is not UTF-8 (a lone byte of a longer character) cannot be shown.
    auto text = plat::UString::FromUTF8(grouped);
    return text ? *text : plat::UString::Lit("? B");
}

plat::UString ConvertUTCDateToString(const plat::UTCDateTime* date) {
    if (date == nullptr) return plat::UString::Lit(kUnknownText);
    CString day;
    CString time;
    CMacFS::UTCDateToString(*date, day, kShortDateStyle);
    CMacFS::UTCTimeToString(*date, time, true);
    if (day.IsEmpty() || time.IsEmpty()) return plat::UString::Lit(kUnknownText);
    return *day.Get() + plat::UString::Lit(" ") + *time.Get();
}
