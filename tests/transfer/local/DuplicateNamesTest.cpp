/*
 * Checks the names given to duplicates: the suffix for each count, and the cut that keeps a long
 * name within the byte limit.
 */
#include <gtest/gtest.h>

#include "core/LocalName.h"
#include "transfer/local/DuplicateNames.h"

namespace {

TEST(DuplicateNames, CopyThenNumberedCopies) {
    EXPECT_EQ(DuplicateName("x", 0), "x copy");
    EXPECT_EQ(DuplicateName("x", 1), "x copy 1");
    EXPECT_EQ(DuplicateName("report.txt", 98), "report.txt copy 98");
}

TEST(DuplicateNames, ALongNameIsCutToFitAndNeverInsideACharacter) {
    const std::string ascii(255, 'a');
    EXPECT_EQ(DuplicateName(ascii, 98), std::string(255 - 8, 'a') + " copy 98");
    std::string wide;
    while (wide.size() + 2 <= 255) wide += "\xC3\xA9";  // é, two bytes each
    const std::string copy = DuplicateName(wide, 0);
    EXPECT_LE(copy.size(), kMaxLocalComponentBytes);
    // " copy" takes five bytes, so base is what was kept of the name; an odd length would mean a
    // two-byte character was split.
    const std::string base = copy.substr(0, copy.size() - 5);
    EXPECT_EQ(base.size() % 2, 0u);
    EXPECT_EQ(base, wide.substr(0, base.size()));
}

}  // namespace
