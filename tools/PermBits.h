// Unix permission bits as nine boxes (owner, group, others x read, write,
// execute) and as three octal digits, both ways; the mixed boxes of a
// selection and the set and clear masks they leave. Only the low nine bits
// of a mode are ever shown.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace permbits {

inline constexpr std::uint32_t kShownBits = 0777;
inline constexpr int kCells = 9;
// The bit of each box, by its tag: owner read, write, execute, then group, then others.
inline constexpr std::array<std::uint16_t, kCells> kCellBits{0400, 0200, 0100, 040, 020, 010, 04, 02, 01};

// A box's state; mixed only for a selection whose items differ.
enum ECell : int { kMixed = -1, kOff = 0, kOn = 1 };
using Cells = std::array<int, kCells>;

// A box that is on means a set bit; `reverse`: a box that is off does (the boxes show bits to remove).
Cells CodeToCells(std::uint32_t code, bool reverse);
// A selection: bits set in every item are on, bits set in some are mixed, the rest off.
Cells SelectionToCells(std::uint32_t setInEvery, std::uint32_t setInSome, bool reverse);
// The code the boxes show (a mixed box counts as clear).
std::uint16_t CellsToCode(const Cells& cells, bool reverse);

// What the boxes ask of each item: new mode = (old | set) & clear. A mixed
// box touches neither, so each item keeps its own bit.
struct SMasks {
    std::uint16_t set = 0;
    std::uint16_t clear = 0xFFFF;
};
SMasks CellsToMasks(const Cells& cells, bool reverse);
inline std::uint32_t ApplyMasks(std::uint32_t mode, const SMasks& masks) {
    return (mode | masks.set) & masks.clear;
}

// The text parsed as an octal number, leading digits only (not masked).
// `clean` is false for an empty text or one with anything after the digits:
// the field shows it red but keeps it as typed.
struct SOctal {
    std::uint32_t value = 0;
    bool clean = false;
};
SOctal ParseOctal(std::string_view text);
// "%03o" of the code's low nine bits: never wider than three digits.
std::string FormatCode(std::uint32_t code);

// The umask a server reported for new files: the octal number from the
// reply's first digit on; without a digit the stored umask (when not
// negative), else 0133. A value beyond the nine bits gives 0.
std::uint32_t UmaskFromReply(std::string_view reply, int storedUmask);
// The permissions the upload sheet starts with: what the umask leaves.
inline std::uint32_t PermissionsOfUmask(std::uint32_t umask) { return ~umask & kShownBits; }
// The umask text sent for chosen permissions ("644" gives "133").
std::string UmaskText(std::uint32_t permissions);

}  // namespace permbits
