// The permission boxes and their octal text, both ways, with the mixed boxes
// of a selection and the masks they leave.
#include <gtest/gtest.h>

#include "tools/PermBits.h"

using namespace permbits;

namespace {

Cells Of(std::initializer_list<int> on) {
    Cells cells{};
    for (int tag : on) cells[tag] = kOn;
    return cells;
}

}  // namespace

TEST(PermBits, CodesToBoxes) {
    struct Case {
        std::uint32_t code;
        bool reverse;
        Cells cells;
        const char* text;
    };
    const Case cases[] = {
        {0755, false, Of({0, 1, 2, 3, 5, 6, 8}), "755"},
        {0755, true, Of({4, 7}), "755"},
        // Only the low nine bits count.
        {010644, false, Of({0, 1, 3, 6}), "644"},
        {0, false, Of({}), "000"},
        {07, false, Of({6, 7, 8}), "007"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(CodeToCells(c.code, c.reverse), c.cells);
        EXPECT_EQ(CellsToCode(c.cells, c.reverse), c.code & kShownBits);
        EXPECT_EQ(FormatCode(c.code), c.text);
    }
}

TEST(PermBits, TypedText) {
    struct Case {
        const char* text;
        std::uint32_t value;
        bool clean;
    };
    const Case cases[] = {
        {"755", 0755, true},  {"0644", 0644, true}, {"75x", 075, false}, {"", 0, false},
        {"abc", 0, false},    {"758", 075, false},  {"1755", 01755, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SOctal parsed = ParseOctal(c.text);
        EXPECT_EQ(parsed.value, c.value);
        EXPECT_EQ(parsed.clean, c.clean);
        EXPECT_LE(FormatCode(parsed.value).size(), 3u);
    }
    // Far past 32 bits: read whole as clean octal, and still shown in three digits.
    const SOctal wide = ParseOctal("77777777777777777777");
    EXPECT_TRUE(wide.clean);
    EXPECT_EQ(wide.value & kShownBits, 0777u);
    EXPECT_EQ(FormatCode(wide.value), "777");
    // The boxes follow the leading digits of a bad text.
    EXPECT_EQ(CodeToCells(ParseOctal("75x").value, false), Of({3, 4, 5, 6, 8}));
}

TEST(PermBits, SelectionOfTwoModesKeepsEachItemsOwnBits) {
    // 0644 and 0600: set in every item 0600, in some 0644.
    const std::uint32_t every = 0644 & 0600;
    const std::uint32_t some = 0644 | 0600;
    const Cells cells = SelectionToCells(every, some, false);
    Cells expected = Of({0, 1});
    expected[3] = kMixed;
    expected[6] = kMixed;
    EXPECT_EQ(cells, expected);
    const SMasks masks = CellsToMasks(cells, false);
    EXPECT_EQ(masks.set, 0600);
    EXPECT_EQ(masks.clear, std::uint16_t(0xFFFF & ~0133));
    EXPECT_EQ(ApplyMasks(0644, masks), 0644u);
    EXPECT_EQ(ApplyMasks(0600, masks), 0600u);
    // Ticking group write for all of them adds it to both, still keeping the mixed bits.
    Cells ticked = cells;
    ticked[4] = kOn;
    const SMasks more = CellsToMasks(ticked, false);
    EXPECT_EQ(ApplyMasks(0644, more), 0664u);
    EXPECT_EQ(ApplyMasks(0600, more), 0620u);
}

TEST(PermBits, ReversedSelection) {
    const Cells cells = SelectionToCells(0600, 0644, true);
    EXPECT_EQ(cells[0], kOff);
    EXPECT_EQ(cells[3], kMixed);
    EXPECT_EQ(cells[8], kOn);
    const SMasks masks = CellsToMasks(cells, true);
    EXPECT_EQ(masks.set, 0600);
    EXPECT_EQ(masks.clear, std::uint16_t(0xFFFF & ~0133));
}

TEST(PermBits, UploadPermissionsAndTheUmask) {
    struct Case {
        const char* reply;
        int stored;
        std::uint32_t umask;
    };
    const Case cases[] = {
        // The reply's text, its code left off.
        {"Current UMASK is 022", -1, 022}, {"UMASK set to 0077", -1, 077},
        {"no number here", 002, 002},      {"no number here", -1, 0133},
        {"umask 7777", -1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(UmaskFromReply(c.reply, c.stored), c.umask) << c.reply;
    EXPECT_EQ(PermissionsOfUmask(0133), 0644u);
    EXPECT_EQ(PermissionsOfUmask(022), 0755u);
    // Uploads at 644 send the umask 133.
    EXPECT_EQ(UmaskText(0644), "133");
    EXPECT_EQ(UmaskText(01755), "022");
}
