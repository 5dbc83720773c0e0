// The content test: every position is tried, matches across read blocks are
// found, case and whole words follow their switches.
#include <gtest/gtest.h>

#include "LocalTrees.h"
#include "transfer/local/LocalFileFinder.h"
#include "transfer/local/TextMatcher.h"

namespace localtest {
namespace {

struct SCase {
    const char* bytes;
    const char* text;
    bool caseSensitive;
    bool wholeWord;
    bool found;
};

constexpr SCase kCases[] = {
    {"aaab", "aab", true, false, true},   // starts inside a failed attempt
    {"abababc", "ababc", true, false, true},
    {"xxAaBxx", "aab", false, false, true},
    {"xxAaBxx", "aab", true, false, false},
    {"the cat sat", "CAT", false, true, true},
    {"concatenate", "cat", false, true, false},
    {"cat", "cat", true, true, true},     // the file's start and end are word ends
    {"cat1 cat", "cat", true, true, true}, // the first does not count, the second does
    {"cat1", "cat", true, true, false},
    {"1cat", "cat", true, true, false},
    {"(cat),", "cat", true, true, true},
    {"cat\xC3\xA9", "cat", true, true, false},  // a letter beyond ASCII goes on the word
    {"", "a", true, false, false},
    {"abc", "abcd", true, false, false},
};

TEST(TextMatcher, FindsEveryMatchWhateverTheReadBlocks) {
    TempFolder folder(kDiskBase);
    for (const SCase& c : kCases) {
        WriteFile(folder / "file", c.bytes);
        for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5},
                                        CLocalFinder::kReadBlockBytes}) {
            CTextMatcher matcher(c.text, c.caseSensitive, c.wholeWord);
            EXPECT_EQ(FileContainsText(plat::FSRef{folder / "file"}, matcher, block), c.found)
                << '"' << c.bytes << "\" / \"" << c.text << "\" in blocks of " << block;
        }
    }
}

TEST(TextMatcher, AMatchAcrossTheBoundaryOfTwoReadBlocksIsFound) {
    TempFolder folder(kDiskBase);
    const std::size_t block = CLocalFinder::kReadBlockBytes;
    for (const std::size_t before : {block - 3, block - 1, block}) {
        WriteFile(folder / "file", std::string(before, 'x') + " needle " + std::string(100, 'y'));
        CTextMatcher matcher("needle", true, true);
        EXPECT_TRUE(FileContainsText(plat::FSRef{folder / "file"}, matcher, block)) << before;
    }
}

TEST(TextMatcher, WhatCannotBeReadHoldsNothing) {
    TempFolder folder(kDiskBase);
    MakeFolder(folder / "folder");
    CTextMatcher matcher("a", true, false);
    EXPECT_FALSE(FileContainsText(plat::FSRef{folder / "missing"}, matcher, 16));
    EXPECT_FALSE(FileContainsText(plat::FSRef{folder / "folder"}, matcher, 16));
    CTextMatcher empty("", true, false);
    WriteFile(folder / "file", "aaa");
    EXPECT_FALSE(FileContainsText(plat::FSRef{folder / "file"}, empty, 16));
}

}  // namespace
}  // namespace localtest
