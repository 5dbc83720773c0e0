/*
 * Converts permission codes to check box states and back, and reads and writes them as octal text.
 * The box functions share kCellBits for the position of each bit, and `reverse` swaps which state
 * stands for a set bit, so both directions must be given the same value. No state is kept.
 */
#include "tools/PermBits.h"

#include <cstdio>

namespace permbits {

namespace {

// The largest value that can take one more octal digit: 0x1FFFFFFF * 8 + 7 is exactly 0xFFFFFFFF.
constexpr std::uint32_t kLargestBeforeShift = 0xFFFFFFFFu >> 3;

// The state that means "bit set" for the boxes' direction.
int SetState(bool reverse) { return reverse ? kOff : kOn; }
int ClearState(bool reverse) { return reverse ? kOn : kOff; }

}  // namespace

Cells CodeToCells(std::uint32_t code, bool reverse) {
    Cells cells{};
    for (int i = 0; i < kCells; ++i) cells[i] = (code & kCellBits[i]) ? SetState(reverse) : ClearState(reverse);
    return cells;
}

Cells SelectionToCells(std::uint32_t setInEvery, std::uint32_t setInSome, bool reverse) {
    Cells cells{};
    for (int i = 0; i < kCells; ++i) {
        // Tested first, because a bit set in every item is normally set in some as well.
        if (setInEvery & kCellBits[i]) cells[i] = SetState(reverse);
        else if (setInSome & kCellBits[i]) cells[i] = kMixed;
        else cells[i] = ClearState(reverse);
    }
    return cells;
}

// A mixed box counts as a clear bit here; CellsToMasks keeps the difference.
std::uint16_t CellsToCode(const Cells& cells, bool reverse) {
    std::uint16_t code = 0;
    for (int i = 0; i < kCells; ++i)
        if (cells[i] == SetState(reverse)) code |= kCellBits[i];
    return code;
}

// `set` holds bits to add and `clear` the bits to keep. A mixed box touches neither mask.
SMasks CellsToMasks(const Cells& cells, bool reverse) {
    SMasks masks;
    for (int i = 0; i < kCells; ++i) {
        if (cells[i] == SetState(reverse)) masks.set |= kCellBits[i];
        else if (cells[i] == ClearState(reverse)) masks.clear &= std::uint16_t(~kCellBits[i]);
    }
    return masks;
}

SOctal ParseOctal(std::string_view text) {
    SOctal parsed;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '7'; ++i) {
        // Digits past 32 bits are read but no longer change the value.
        if (parsed.value <= kLargestBeforeShift) parsed.value = parsed.value * 8 + std::uint32_t(text[i] - '0');
    }
    // "75" is clean; "75x" gives the same value but is not, and neither is an empty text.
    parsed.clean = i > 0 && i == text.size();
    return parsed;
}

std::string FormatCode(std::uint32_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "%03o", unsigned(code & kShownBits));
    return text;
}

// The first run of digits counts, so "umask is 022" gives 022. Without one the stored mask serves,
// and a negative stored value means there is none.
std::uint32_t UmaskFromReply(std::string_view reply, int storedUmask) {
    constexpr std::uint32_t kDefaultUmask = 0133;
    const std::size_t digit = reply.find_first_of("0123456789");
    if (digit == std::string_view::npos) return storedUmask >= 0 ? std::uint32_t(storedUmask) : kDefaultUmask;
    const SOctal parsed = ParseOctal(reply.substr(digit));
    // A digit that starts no octal number ("8", "9") reads as none.
    if (parsed.value == 0 && reply[digit] > '7') return storedUmask >= 0 ? std::uint32_t(storedUmask) : kDefaultUmask;
    return parsed.value > kShownBits ? 0 : parsed.value;
}

// The complement also sets the high bits, which FormatCode masks off.
std::string UmaskText(std::uint32_t permissions) { return FormatCode(~permissions); }

}  // namespace permbits
