// Small readers of listing words shared by the line parsers. None of them
// allocates; each reads at most to the word's terminator.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace listing {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Leading decimal digits of `text` (after blanks and one "+"), saturated at
// the largest 64-bit value as the C library's reader does.
inline std::uint64_t ReadUnsigned64(const char* text) {
    while (IsBlank(*text)) ++text;
    if (*text == '+') ++text;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (; IsDigit(*text); ++text) {
        unsigned digit = static_cast<unsigned>(*text - '0');
        if (value > (kMax - digit) / 10) return kMax;
        value = value * 10 + digit;
    }
    return value;
}

// A size column. Servers that print a size as a negative 32-bit number mean
// the unsigned value of the same bits; other sizes are 64-bit.
inline std::uint64_t ReadSize(const char* word) {
    if (*word != '-') return ReadUnsigned64(word);
    std::uint64_t magnitude = ReadUnsigned64(word + 1);
    if (magnitude > std::numeric_limits<std::uint32_t>::max())
        return std::numeric_limits<std::uint32_t>::max();  // the 32-bit reader saturates
    return static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(magnitude));
}

// A signed decimal number after leading blanks; 0 when there is none;
// saturated at the 32-bit limits.
inline std::int32_t ReadInt(const char* text) {
    while (IsBlank(*text)) ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (; IsDigit(*text); ++text) {
        value = value * 10 + (*text - '0');
        if (value > kLimit) {
            value = kLimit;
            break;
        }
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

// At most `count` leading digits as a number.
inline std::int32_t ReadDigits(const char* text, int count) {
    std::int32_t value = 0;
    for (int i = 0; i < count && IsDigit(text[i]); ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// Three bytes as one number, the first lowest.
constexpr std::uint32_t MonthKey(const char* name) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(name[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(name[2])) << 16;
}

// Setting a byte's 0x20 bit lowers an ASCII capital and keeps a small letter; no byte other than
// a letter becomes a small letter that way, so a folded key matches only the month's letters.
inline constexpr std::uint32_t kLowerCaseBits = 0x202020;

// The twelve folded month keys, each in a slot of its own by one multiplication: the months of a
// listing come in no order, and a chain of compares mispredicted on most lines.
inline constexpr std::uint32_t kMonthHash = 26596;
inline constexpr unsigned kMonthSlotBits = 4;
constexpr unsigned MonthSlot(std::uint32_t key) { return (key * kMonthHash) >> (32 - kMonthSlotBits); }

struct SMonthSlot {
    std::uint32_t key = 0;  // never a folded key, which has the 0x20 bits set
    int month = 0;
};

constexpr std::array<SMonthSlot, 1u << kMonthSlotBits> MonthSlots() {
    constexpr const char* kNames = "janfebmaraprmayjunjulaugsepoctnovdec";
    std::array<SMonthSlot, 1u << kMonthSlotBits> slots{};
    for (int month = 1; month <= 12; ++month) {
        const std::uint32_t key = MonthKey(kNames + 3 * (month - 1));
        slots[MonthSlot(key)] = SMonthSlot{key, month};
    }
    return slots;
}
inline constexpr std::array<SMonthSlot, 1u << kMonthSlotBits> kMonthSlots = MonthSlots();

constexpr bool EveryMonthHasASlot() {
    int found = 0;
    for (const SMonthSlot& slot : kMonthSlots) found += slot.month != 0 ? 1 : 0;
    return found == 12;
}
static_assert(EveryMonthHasASlot(), "two months share a slot");

// 1-12 for the three bytes at `letters` (no terminator needed) when they name a month in any
// case, else 0.
inline int MonthOfLetters(const char* letters) {
    const std::uint32_t key = MonthKey(letters) | kLowerCaseBits;
    const SMonthSlot& slot = kMonthSlots[MonthSlot(key)];
    return slot.key == key ? slot.month : 0;
}

// Ends the text at its first line feed; returns it.
inline char* CutAtLineFeed(char* text) {
    // The library's search reads many bytes at a time: every line's name passes here.
    if (char* lineFeed = std::strchr(text, '\n')) *lineFeed = '\0';
    return text;
}

// Skips at most `limit` leading blanks and tabs.
inline char* SkipBlanks(char* text, int limit) {
    for (int i = 0; i < limit && IsBlank(*text); ++i) ++text;
    return text;
}

inline bool StartsWith(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix)
        if (*text != *prefix) return false;
    return true;
}

}  // namespace listing
