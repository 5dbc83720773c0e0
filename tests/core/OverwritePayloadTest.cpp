/*
 * Packs a file name, two sizes, two dates and a direction into a six-entry array and unpacks them
 * again. Sizes and dates are turned into display text while packing, so unpacking hands back
 * strings and not numbers. The direction travels as a letter. An array that is too short fails as
 * a whole, while an entry that is not text only reads as "?".
 */
#include "core/OverwritePayload.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using plat::UString;

TEST(OverwritePayloadTest, RoundTripKeepsTextsAndDirection) {
    plat::UTCDateTime first = plat::UnixToUTCDateTime(1600000000);
    plat::UTCDateTime second = plat::UnixToUTCDateTime(1700000000);
    plat::Array payload =
        ConvertOWFilesIntoArray(UString::Lit("report.pdf"), 1234567, 42, &first, &second, 2, ',', 'B');
    ASSERT_EQ(payload.size(), 6u);
    UString name, firstSize, firstDate, secondSize, secondDate;
    int direction = 0;
    ASSERT_TRUE(ConvertOWFilesFromArray(payload, name, firstSize, firstDate, secondSize, secondDate,
                                        direction));
    EXPECT_EQ(name.ToUTF8(), "report.pdf");
    EXPECT_EQ(firstSize.ToUTF8(), "1,234,567 B");
    EXPECT_EQ(secondSize.ToUTF8(), "42 B");
    // The two dates lie 100,000,000 seconds apart, more than three years, so their texts differ
    // even if they show only the day.
    EXPECT_NE(firstDate.ToUTF8(), "?");
    EXPECT_NE(firstDate.ToUTF8(), secondDate.ToUTF8());
    EXPECT_EQ(direction, 2);
}

TEST(OverwritePayloadTest, DirectionLetters) {
    const struct {
        int in;
        const char* letter;
        int out;
    } cases[] = {{1, "D", 1}, {2, "U", 2}, {3, "L", 3}, {4, "R", 4}, {7, "A", 5}, {0, "A", 5}, {-1, "A", 5}};
    for (const auto& c : cases) {
        plat::Array payload = ConvertOWFilesIntoArray(UString::Lit("n"), 0, 0, nullptr, nullptr, c.in, ',', 'B');
        EXPECT_EQ(payload[5].AsString()->ToUTF8(), c.letter);
        UString a, b, d, e, f;
        int direction = 0;
        ASSERT_TRUE(ConvertOWFilesFromArray(payload, a, b, d, e, f, direction));
        EXPECT_EQ(direction, c.out);
    }
}

TEST(OverwritePayloadTest, ShortArrayFailsAndMissingEntriesReadAsQuestionMark) {
    UString name, firstSize, firstDate, secondSize, secondDate;
    int direction = 0;
    plat::Array shortOne(5, plat::Value(UString::Lit("x")));
    EXPECT_FALSE(ConvertOWFilesFromArray(shortOne, name, firstSize, firstDate, secondSize, secondDate,
                                         direction));
    // The array holds both sizes before both dates, unlike the reader's parameters, which go file
    // by file: entry 2 is the second size and entry 3 the first date.
    plat::Array odd = {plat::Value(), plat::Value(12), UString::Lit("1 B"), plat::Value(),
                       UString::Lit("d"), UString::Lit("DU")};
    ASSERT_TRUE(ConvertOWFilesFromArray(odd, name, firstSize, firstDate, secondSize, secondDate,
                                        direction));
    EXPECT_EQ(name.ToUTF8(), "?");
    EXPECT_EQ(firstSize.ToUTF8(), "?");
    EXPECT_EQ(secondSize.ToUTF8(), "1 B");
    EXPECT_EQ(firstDate.ToUTF8(), "?");
    EXPECT_EQ(secondDate.ToUTF8(), "d");
    // "DU" is not read as "D" by its first letter; it counts as unknown and gives 5.
    EXPECT_EQ(direction, 5);
}

}  // namespace
