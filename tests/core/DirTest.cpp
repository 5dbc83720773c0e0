/*
 * Tests two separate jobs of CDir: matching file names against a star template, and cutting paths
 * into last component and parent. SplitFileName stores the template in the object, replacing the
 * one before, and SearchingFileMatch then compares names with it. The path functions are static
 * and take a VMS flag that they both read and may clear.
 */
#include "core/Dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Setting contains acts like a star at the end of the pattern, so "abc" then also accepts "abcd".
struct MatchCase {
    const char* pattern;
    bool contains;
    const char* name;
    bool matches;
};

// Pieces between stars must appear in order without overlap. "AB*BC" fits "ABBC", with AB at 0 and
// BC at 2, but in "ABC" only "C" is left after AB.
const MatchCase kMatchCases[] = {
    {"*.TXT", false, "a.txt", true},
    {"*.TXT", false, "a.txt.bak", false},
    {"*.txt", false, "a.txt.txt", true},  // the last piece found early still closes the name
    {"*.TXT", false, ".txt", true},
    {"A*", false, "abc", true},
    {"A*", false, "a", true},
    {"A*", false, "bac", false},
    {"", false, "anything", true},
    {"*", false, "x", true},
    {"abc", false, "ABC", true},
    {"abc", false, "abcd", false},
    {"abc", false, "xabc", false},
    {"abc", true, "abcd", true},
    {"a*b*c", false, "axxbyyc", true},
    {"a*b*c", false, "axxbyy", false},
    {"*mid*", false, "xxMIDyy", true},
    {"*mid*", false, "xxmiyy", false},
    {"AB*BC", false, "ABBC", true},
    {"AB*BC", false, "ABC", false},   // pieces may not share bytes
    {"*aa*aa*", false, "aaa", false},
    {"*aa*aa*", false, "aaaa", true},
};

TEST(DirTest, TemplateMatchesIgnoringCase) {
    for (const MatchCase& c : kMatchCases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
        CDir dir;
        EXPECT_TRUE(dir.SplitFileName(c.pattern, c.contains));
        EXPECT_EQ(dir.SearchingFileMatch(c.name), c.matches);
    }
}

TEST(DirTest, TemplateFlagsAndPieces) {
    CDir dir;
    // Two stars in a row leave no empty piece between them, so only "a" and "b" count.
    dir.SplitFileName("*a**b*", false);
    EXPECT_TRUE(dir.StartsWithStar());
    EXPECT_TRUE(dir.EndsWithStar());
    EXPECT_EQ(dir.PieceCount(), 2u);
    dir.SplitFileName("a", true);
    EXPECT_FALSE(dir.StartsWithStar());
    EXPECT_TRUE(dir.EndsWithStar());
    // Without pieces there is nothing to compare, so even a null name matches.
    dir.SplitFileName(nullptr, false);
    EXPECT_EQ(dir.PieceCount(), 0u);
    EXPECT_TRUE(dir.SearchingFileMatch("x"));
    EXPECT_TRUE(dir.SearchingFileMatch(nullptr));
}

TEST(DirTest, TemplateKeepsOnlyFifteenPieces) {
    std::string pattern;
    // Builds "a*b*...*t" with 20 pieces. Only "a" to "o" are kept, and with no star after it "o"
    // must then end the name, which is why a further "p" fails.
    for (char c = 'a'; c < 'a' + 20; ++c) {
        if (!pattern.empty()) pattern += '*';
        pattern += c;
    }
    CDir dir;
    dir.SplitFileName(pattern.c_str(), false);
    EXPECT_EQ(dir.PieceCount(), CDir::kMaxPieces);
    EXPECT_TRUE(dir.SearchingFileMatch("abcdefghijklmno"));
    EXPECT_FALSE(dir.SearchingFileMatch("abcdefghijklmnop"));
}

struct PathCase {
    const char* path;
    bool vms;
    const char* sub;
    bool vmsAfterSub;
    const char* super;
};

// A closing slash doesn't change the answer, and a path that can't be cut comes back whole as its
// own parent. In VMS paths only dots inside the brackets separate: "DISK.X:[A]" stays whole
// despite its dot. A file name behind the bracket is the last component, and taking it clears the
// flag.
const PathCase kPathCases[] = {
    // Unix
    {"/a/b/", false, "b", false, "/a/"},
    {"/a/b", false, "b", false, "/a/"},
    {"/a", false, "a", false, "/"},
    {"/", false, "", false, "/"},
    {"file", false, "file", false, "file"},
    {"", false, "", false, ""},
    // DOS
    {"C:\\dir\\sub\\", false, "sub", false, "C:\\dir\\"},
    {"C:\\dir", false, "dir", false, "C:\\"},
    {"C:\\", false, "", false, "C:\\"},
    // VMS
    {"[a.b]", true, "b", true, "[a]"},
    {"[a.b]f.txt;1", true, "f.txt;1", false, "[a.b]"},
    {"[a]", true, "[a]", true, "[a]"},
    {"DISK$USER:[a.b.c]", true, "c", true, "DISK$USER:[a.b]"},
    {"[a.bb.b]", true, "b", true, "[a.bb]"},
    {"DISK.X:[A]", true, "DISK.X:[A]", true, "DISK.X:[A]"},
    {"x", true, "x", true, "x"},
    {"/unix/on/vms", true, "/unix/on/vms", true, "/unix/on/vms"},
};

TEST(DirTest, LastComponentAndParentForUnixDosAndVms) {
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(c.path);
        bool vms = c.vms;
        EXPECT_EQ(CDir::SubDirName(c.path, &vms).str(), c.sub);
        EXPECT_EQ(vms, c.vmsAfterSub);
        // SubDirName may have cleared the flag, so it is loaded again before the second call.
        vms = c.vms;
        EXPECT_EQ(CDir::SuperDirName(c.path, &vms).str(), c.super);
    }
}

TEST(DirTest, VmsParentOfFileClearsFlag) {
    bool vms = true;
    EXPECT_EQ(CDir::SuperDirName("[a.b]f", &vms).str(), "[a.b]");
    EXPECT_FALSE(vms);
}

TEST(DirTest, NullFlagAndNullPathUseUnixRules) {
    // With no flag the brackets mean nothing, and without a slash the whole text is the last
    // component.
    EXPECT_EQ(CDir::SubDirName("[a.b]", nullptr).str(), "[a.b]");
    EXPECT_EQ(CDir::SuperDirName("/x/y", nullptr).str(), "/x/");
    EXPECT_EQ(CDir::SubDirName(nullptr, nullptr).str(), "");
    bool vms = true;
    EXPECT_EQ(CDir::SuperDirName(nullptr, &vms).str(), "");
}

TEST(DirTest, StrUpperChangesInPlace) {
    // The byte 0xE9 lies outside ASCII and must stay as it is.
    char text[] = "abc.Txt\xe9";
    CDir::StrUpper(text);
    EXPECT_STREQ(text, "ABC.TXT\xe9");
    CDir::StrUpper(nullptr);
}

}  // namespace
