/*
 * Pins down a byte string class, mainly at its edges: null sources, positions outside the text,
 * bytes above 0x7F and paths of several server types. Most tests walk a table of local Case rows
 * and stream the input into the assertion, so a failure names its row; adding a case usually means
 * adding a row. The wildcard matcher is checked in three steps: a table of chosen cases, a
 * comparison with a simple recursive matcher over short inputs, and a long input that would
 * overwhelm backtracking. The path tests pass a server type along with the text, and the guess
 * type leaves that decision to the text itself.
 */
#include "core/XString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// --- Construction, assignment, conversion ---

TEST(XStringTest, NullSourceGivesEmptyText) {
    XString s(nullptr);
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_TRUE(s.Description().empty());
}

TEST(XStringTest, NullAssignmentGivesEmptyTextAndStaysUsable) {
    XString s("abc");
    // The cast selects assignment from a C string, since there is also one from a UString pointer.
    s = static_cast<const char*>(nullptr);
    EXPECT_STREQ(s.c_str(), "");
    // Every operation stays safe on it.
    EXPECT_EQ(s.Find('a'), -1);
    EXPECT_EQ(s.Find("a"), -1);
    EXPECT_EQ(s.FindRev('a'), -1);
    EXPECT_EQ(s.CharacterAtIndex(0), 0);
    EXPECT_EQ(s.GuessPathType(), kSrvTypeGuess);
    // Appending must work on the emptied text too, so the null assignment has to leave a usable
    // string behind.
    s += "x";
    EXPECT_STREQ(s.c_str(), "x");
}

TEST(XStringTest, ConstructorTakesStartAndLength) {
    struct Case {
        const char* src;
        int start;
        int length;
        const char* expected;
    };
    // A length of -1 means up to the end. A negative start counts as 0, a start behind the end
    // gives an empty text, and a length that is too large is cut: from "abc", start 1 and length
    // 10 give "bc". A null source gives empty text whatever the numbers are.
    const std::vector<Case> cases = {
        {"abcdef", 2, 3, "cde"},  {"abc", 5, -1, ""},   {"abc", -1, -1, "abc"},
        {"abc", 1, -1, "bc"},     {"abc", 1, 10, "bc"}, {"abc", 0, 0, ""},
        {nullptr, 2, 3, ""},
    };
    for (const Case& c : cases) {
        XString s(c.src, c.start, c.length);
        EXPECT_STREQ(s.c_str(), c.expected) << (c.src ? c.src : "(null)") << " " << c.start;
    }
}

TEST(XStringTest, CopiesAreDeep) {
    XString a("abc");
    XString b(a);
    // Changing one byte of the copy would alter `a` too if both used one buffer.
    b.SetCharacterAtIndex(0, 'x');
    EXPECT_STREQ(a.c_str(), "abc");
    EXPECT_STREQ(b.c_str(), "xbc");
    XString c;
    c = a;
    c += "d";
    EXPECT_STREQ(a.c_str(), "abc");
}

TEST(XStringTest, AssigningOwnBufferIsSafe) {
    XString s("hello");
    s = s.c_str();
    EXPECT_STREQ(s.c_str(), "hello");
    // The source points into the string's own buffer. Freeing or overwriting that buffer before
    // the copy is made would lose the bytes that are about to be read.
    s = s.c_str() + 2;
    EXPECT_STREQ(s.c_str(), "llo");
}

TEST(XStringTest, DataConversionRoundTrips) {
    // The byte 0xE9 has to come back unchanged, so no text conversion may take place on the way in
    // or out.
    plat::Data data = {'a', 'b', 0xE9};
    XString s(data);
    EXPECT_EQ(s.Length(), 3u);
    EXPECT_EQ(s.Description(), data);
}

TEST(XStringTest, DataStopsAtEmbeddedZero) {
    // The text is zero-terminated, so bytes after an embedded zero are dropped and a round trip
    // through Data is not lossless for such input.
    plat::Data data = {'a', 0, 'b'};
    XString s(data);
    EXPECT_STREQ(s.c_str(), "a");
}

TEST(XStringTest, UnicodeAssignmentGivesMacRoman) {
    // The accented letter is a single byte in Mac OS Roman, hence a length of 4; in UTF-8 it would
    // take two bytes and give 5.
    plat::UString e(std::u16string(u"caf\u00E9"));
    XString s;
    s = &e;
    EXPECT_EQ(s.Length(), 4u);
    // CharacterAtIndex yields a signed char, so without the cast 0x8E would arrive as a negative
    // number and never equal 0x8Eu.
    EXPECT_EQ(static_cast<unsigned char>(s.CharacterAtIndex(3)), 0x8Eu);  // é in Mac OS Roman
    EXPECT_EQ(s.ToUString(), e);
    s = static_cast<const plat::UString*>(nullptr);
    EXPECT_STREQ(s.c_str(), "");
}

// --- Concatenation ---

TEST(XStringTest, ConcatenationTreatsNullAsEmpty) {
    XString a("ab");
    EXPECT_STREQ((a + XString("cd")).c_str(), "abcd");
    // The operand `a` is reused from line to line, which works because + builds a new string and
    // leaves its operands alone; += further down does change it.
    EXPECT_STREQ((a + "cd").c_str(), "abcd");
    EXPECT_STREQ(("cd" + a).c_str(), "cdab");
    EXPECT_STREQ((a + 'c').c_str(), "abc");
    EXPECT_STREQ(('c' + a).c_str(), "cab");
    EXPECT_STREQ((a + static_cast<const char*>(nullptr)).c_str(), "ab");
    EXPECT_STREQ((static_cast<const char*>(nullptr) + a).c_str(), "ab");
    a += static_cast<const char*>(nullptr);
    EXPECT_STREQ(a.c_str(), "ab");
}

// --- Substrings and characters ---

TEST(XStringTest, LeftRightMid) {
    XString s("abc");
    // Counts beyond the length return the whole text, and a Mid that starts behind the end returns
    // an empty one, so callers need not clip their arguments.
    EXPECT_STREQ(s.Left(2).c_str(), "ab");
    EXPECT_STREQ(s.Left(10).c_str(), "abc");
    EXPECT_STREQ(s.Right(2).c_str(), "bc");
    EXPECT_STREQ(s.Right(10).c_str(), "abc");
    EXPECT_STREQ(s.Mid(1).c_str(), "bc");
    EXPECT_STREQ(s.Mid(1, 1).c_str(), "b");
    EXPECT_STREQ(s.Mid(7).c_str(), "");
}

TEST(XStringTest, CharacterAccessOutsideTextIsHarmless) {
    XString s("ab");
    EXPECT_EQ(s.CharacterAtIndex(1), 'b');
    // Index 2 is where the terminating zero stands, just behind the text.
    EXPECT_EQ(s.CharacterAtIndex(2), 0);
    EXPECT_EQ(s.CharacterAtIndex(-1), 0);
    // A write at the terminator position must be ignored, or the text would lose its end.
    s.SetCharacterAtIndex(2, 'x');
    s.SetCharacterAtIndex(-1, 'x');
    EXPECT_STREQ(s.c_str(), "ab");
    XString high("\xE9");
    // 0xE9 is 233 unsigned and -23 as a signed char. Comparisons with byte values above 0x7F
    // therefore need a cast first.
    EXPECT_LT(high.CharacterAtIndex(0), 0);  // a signed char
}

TEST(XStringTest, TrimWhiteRemovesControlsBlanksAndHighBytes) {
    struct Case {
        const char* src;
        const char* expected;
    };
    // Trimming works inwards from both ends and stops at the first byte that is neither a control,
    // a blank nor above 0x7F, so the blank in "a b" survives. The literal in the last row is split
    // because a hex escape takes as many hex digits as follow, and "b" is one.
    const std::vector<Case> cases = {
        {"\t a b \n", "a b"},
        {"\xE9xyz", "xyz"},
        {"xyz\x80\xFF", "xyz"},
        {" \t\r\n\x01\xA0", ""},
        {"", ""},
        {"a", "a"},
        {"a\xE9" "b", "a\xE9" "b"},  // inner bytes stay
    };
    for (const Case& c : cases) {
        XString s(c.src);
        s.TrimWhite();
        EXPECT_STREQ(s.c_str(), c.expected);
    }
}

TEST(XStringTest, ShrinkPathNameKeepsShortTextsAndCutsLongOnes) {
    // 49 bytes is the longest text that stays as it is.
    std::string t49(49, 'a');
    EXPECT_STREQ(XString(t49.c_str()).ShrinkPathName().c_str(), t49.c_str());
    // From 50 bytes on, the first 25 and the last 25 are kept with " ... " between them. At
    // exactly 50 nothing is dropped, so the result has 25 + 5 + 25 = 55 bytes. Different letters
    // in the two halves show which end each part came from.
    std::string t50 = std::string(25, 'a') + std::string(25, 'b');
    XString shrunk = XString(t50.c_str()).ShrinkPathName();
    EXPECT_EQ(shrunk.Length(), 55u);
    EXPECT_EQ(std::string(shrunk.c_str()), std::string(25, 'a') + " ... " + std::string(25, 'b'));
}

// --- Search and comparison ---

TEST(XStringTest, FindAndFindRev) {
    XString s("a/b/c");
    // Positions count from 0, and -1 means not found; a null search text is also reported as not
    // found.
    EXPECT_EQ(s.Find('/'), 1);
    EXPECT_EQ(s.FindRev('/'), 3);
    EXPECT_EQ(s.Find("b/"), 2);
    EXPECT_EQ(s.Find("zz"), -1);
    EXPECT_EQ(s.Find('z'), -1);
    EXPECT_EQ(s.Find(static_cast<const char*>(nullptr)), -1);
}

TEST(XStringTest, SubstReplacesEveryOccurrence) {
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* expected;
    };
    // A null or empty search text changes nothing, while a null or empty replacement deletes the
    // matches. After a replacement, text that has joined up is matched again: "aab" becomes "ab"
    // and then "b". A replacement containing the search text must not be searched again, or "." to
    // ".." would never end. In "abab" the one "ba" becomes "a", which leaves "aab" without a
    // further match.
    const std::vector<Case> cases = {
        {"/App/Contents/MacOS/Main", "MacOS/Main", "Resources/tool", "/App/Contents/Resources/tool"},
        {"aXbXc", "X", "--", "a--b--c"},
        {"aXbXc", "X", "", "abc"},
        {"aXbXc", "X", nullptr, "abc"},
        {"abc", "z", "y", "abc"},
        {"abc", nullptr, "y", "abc"},
        {"abc", "", "y", "abc"},
        // The searched text inside its replacement: must end, each replaced once.
        {"a.b.c", ".", "..", "a..b..c"},
        {"xx", "x", "xyx", "xyxxyx"},
        // Each replacement searches again from the start, so joined-up text counts.
        {"aab", "ab", "b", "b"},
        {"aaab", "ab", "b", "b"},
        {"abab", "ba", "a", "aab"},
    };
    for (const Case& c : cases) {
        XString s(c.text);
        EXPECT_STREQ(s.Subst(c.from, c.to).c_str(), c.expected) << c.text;
        EXPECT_STREQ(s.c_str(), c.text);  // the source stays unchanged
    }
}

TEST(XStringTest, EqualityWithNullAndEmpty) {
    XString empty;
    EXPECT_TRUE(empty == static_cast<const char*>(nullptr));
    EXPECT_TRUE(empty == "");
    // Reaches the empty state by assigning null instead of by construction; both ways must compare
    // alike.
    XString nulled("x");
    nulled = static_cast<const char*>(nullptr);
    EXPECT_TRUE(nulled == static_cast<const char*>(nullptr));
    EXPECT_TRUE(nulled == "");
    XString a("a");
    EXPECT_FALSE(a == static_cast<const char*>(nullptr));
    // Both operators are checked against null, because they have to stay opposites there too.
    EXPECT_TRUE(a != static_cast<const char*>(nullptr));
    EXPECT_TRUE(a == "a");
    EXPECT_TRUE(a != "b");
    EXPECT_TRUE(a == XString("a"));
}

TEST(XStringTest, OrderingComparesBytes) {
    XString a("a");
    XString empty;
    // Null ranks as empty text: "a" is greater than it, while an empty string is neither greater
    // nor less.
    EXPECT_TRUE(a > static_cast<const char*>(nullptr));
    EXPECT_FALSE(empty > static_cast<const char*>(nullptr));
    EXPECT_FALSE(a < static_cast<const char*>(nullptr));
    EXPECT_TRUE(a < "b");
    EXPECT_FALSE(a < "a");
    EXPECT_TRUE(XString("b") > "a");
    EXPECT_TRUE(empty < "a");
    // Unsigned, 0xE9 is 233 and sorts after "z" at 122. As signed chars it would be -23 and sort
    // before it.
    EXPECT_TRUE(XString("\xE9") > "z");  // bytes compare unsigned
}

// --- Wildcards ---

TEST(XStringTest, WildChardMatchTable) {
    struct Case {
        const char* pattern;
        const char* text;
        bool expected;
    };
    // A "?" takes exactly one byte and a "*" one or more, unlike shell patterns, where a star may
    // match nothing. So "**" needs two bytes, and "a*b*c" rejects "abc" because nothing stands
    // between the letters. For "a*b" against "aXbXb" the star must reach past the first "b" and
    // take "XbX". A null pattern behaves like an empty one.
    const std::vector<Case> cases = {
        {"a*", "a", false},  // "*" needs at least one byte
        {"a*", "ab", true},
        {"a*", "abc", true},
        {"*.txt", ".txt", false},
        {"*.txt", "a.txt", true},
        {"*.txt", "a.txt.gz", false},
        {"?b*", "abc", true},
        {"?b*", "ab", false},
        {"?", "", false},
        {"", "", true},
        {"", "a", false},
        {"*", "", false},
        {"*", "x", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "abc", false},
        {"a*b", "aXbXb", true},
        {"**", "a", false},
        {"**", "ab", true},
        {"abc", "abc", true},
        {"abc", "abd", false},
        {nullptr, "", true},
        {nullptr, "a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WildChardMatch(c.pattern, c.text), c.expected)
            << (c.pattern ? c.pattern : "(null)") << " vs " << c.text;
    }
}

// The byte-by-byte recursive rule, exact but exponential: the reference for
// short inputs.
bool ReferenceMatch(const char* p, const char* t) {
    // Once the text is used up, the pattern must be too. A remaining "*" does not count as
    // matched, because it needs at least one byte.
    if (!*t) return !*p;
    if (!*p) return false;
    if (*p == '?') return ReferenceMatch(p + 1, t + 1);
    // The star takes one byte and is then either finished or stays to take more. For "**" and "ab"
    // the first star takes "a" and the second takes "b".
    if (*p == '*') return ReferenceMatch(p + 1, t + 1) || ReferenceMatch(p, t + 1);
    return *p == *t && ReferenceMatch(p + 1, t + 1);
}

// Every word of up to `maxLength` letters from `alphabet`.
std::vector<std::string> AllWords(const std::string& alphabet, std::size_t maxLength) {
    // The vector serves as result and work queue in one: words are extended in the order they were
    // added, so shorter ones come before longer ones.
    std::vector<std::string> words = {""};
    // An index is used because push_back may reallocate the vector, which would invalidate
    // iterators; size() is read anew on each pass since the vector grows.
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].size() == maxLength) continue;
        for (char c : alphabet) words.push_back(words[i] + c);
    }
    return words;
}

TEST(XStringTest, WildChardMatchAgreesWithRecursiveRuleOnAllShortInputs) {
    // Gives 1 + 4 + 16 + 64 + 256 = 341 patterns and 63 texts, so about 21,500 pairs. Both limits
    // must stay small, as the pair count and the cost of the recursive matcher grow exponentially
    // with the lengths.
    const std::vector<std::string> patterns = AllWords("ab*?", 4);
    const std::vector<std::string> texts = AllWords("ab", 5);
    // ASSERT ends the test at the first disagreement, so a broken matcher does not print thousands
    // of failures.
    for (const std::string& p : patterns)
        for (const std::string& t : texts)
            ASSERT_EQ(WildChardMatch(p.c_str(), t.c_str()), ReferenceMatch(p.c_str(), t.c_str()))
                << p << " vs " << t;
}

TEST(XStringTest, WildChardMatchFinishesOnLongPatternsWithManyStars) {
    // A backtracking matcher needs an astronomical number of steps here.
    std::string pattern;
    // Each "*a" consumes at least two bytes, so the pattern needs 121 bytes with the final "b".
    // The 5000 bytes below leave a huge number of ways to divide the text among the stars.
    for (int i = 0; i < 60; ++i) pattern += "*a";
    pattern += "b";
    std::string text(5000, 'a');
    // The text has no "b", so the match must fail, and a backtracking matcher would have to try
    // the possible divisions before it could say so.
    EXPECT_FALSE(WildChardMatch(pattern.c_str(), text.c_str()));
    // With a "b" at the very end the same pattern matches, which shows that the quick answer above
    // was not just a refusal of long input.
    text.back() = 'b';
    EXPECT_TRUE(WildChardMatch(pattern.c_str(), text.c_str()));
}

TEST(XStringTest, AmpersandMatchesEitherWay) {
    // Either operand may be the pattern, so a caller need not know which side holds the wildcard.
    EXPECT_TRUE(XString("*.txt") & XString("a.txt"));
    EXPECT_TRUE(XString("a.txt") & XString("*.txt"));
    EXPECT_FALSE(XString("*.txt") & XString("a.doc"));
}

TEST(XStringTest, SafeStrCpyTruncatesAndTerminates) {
    char buf[4];
    // Filling the buffer with a letter makes a missing terminating zero visible; a zeroed buffer
    // could hide it.
    std::memset(buf, 'z', sizeof buf);
    // The size covers the whole buffer with its terminator, so 4 leaves room for three bytes of
    // text.
    safestrcpy(buf, "abcdef", sizeof buf);
    EXPECT_STREQ(buf, "abc");
    safestrcpy(buf, nullptr, sizeof buf);
    EXPECT_STREQ(buf, "");
    safestrcpy(buf, "ab", sizeof buf);
    EXPECT_STREQ(buf, "ab");
    // With a size of 1 there is room for the terminator alone.
    char one[1] = {'q'};
    safestrcpy(one, "abc", 1);
    EXPECT_EQ(one[0], 0);
}

// --- Remote paths ---

TEST(XStringPathTest, GuessPathType) {
    struct Case {
        const char* path;
        ESrvTypes expected;
    };
    // A slash decides for Unix even when a backslash or brackets are present, as in "a\b/c" and
    // "[a]/x". Brackets point to VMS only when "[" comes before "]", so "a]b[" stays undecided.
    const std::vector<Case> cases = {
        {"/usr/bin", kSrvTypeUnix},   {"C:\\dir", kSrvTypeDOS},   {"[a.b]file", kSrvTypeVMS},
        {"[a.b", kSrvTypeGuess},      {"a]b[", kSrvTypeGuess},    {"file", kSrvTypeGuess},
        {"", kSrvTypeGuess},          {"a\\b/c", kSrvTypeUnix},   {"[a]/x", kSrvTypeUnix},
    };
    for (const Case& c : cases) EXPECT_EQ(XString(c.path).GuessPathType(), c.expected) << c.path;
}

TEST(XStringPathTest, IsAbsolutePath) {
    struct Case {
        const char* path;
        ESrvTypes type;
        bool expected;
    };
    // DOS accepts a leading backslash or a drive followed by one, but not "C:" alone. VMS wants a
    // closed bracket whose content does not begin with a dot, or else a leading slash. With the
    // guess type the text is classified first: "C:\x" is then judged by the DOS rule, and "a",
    // which gives no hint, is not absolute.
    const std::vector<Case> cases = {
        {"/a", kSrvTypeUnix, true},      {"a/b", kSrvTypeUnix, false},
        {"", kSrvTypeUnix, false},       {"/a", kSrvTypeOther, true},
        {"C:\\", kSrvTypeDOS, true},     {"\\dir", kSrvTypeDOS, true},
        {"dir\\x", kSrvTypeDOS, false},  {"C:", kSrvTypeDOS, false},
        {"[a]", kSrvTypeVMS, true},      {"[.a]", kSrvTypeVMS, false},
        {"[a.b]f", kSrvTypeVMS, true},   {"[a", kSrvTypeVMS, false},
        {"/a", kSrvTypeVMS, true},       {"file", kSrvTypeVMS, false},
        {"/a", kSrvTypeGuess, true},     {"C:\\x", kSrvTypeGuess, true},
        {"[a]x", kSrvTypeGuess, true},   {"a", kSrvTypeGuess, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XString(c.path).IsAbsolutePath(c.type), c.expected) << c.path << " " << c.type;
}

TEST(XStringPathTest, IsFinishedBySlash) {
    EXPECT_TRUE(XString("/a/").IsFinishedBySlash());
    EXPECT_FALSE(XString("/a").IsFinishedBySlash());
    // Just the forward slash counts here, so a DOS folder with a closing backslash answers false.
    EXPECT_FALSE(XString("C:\\a\\").IsFinishedBySlash());
    EXPECT_FALSE(XString().IsFinishedBySlash());
}

TEST(XStringPathTest, RemoveFinishedSlash) {
    struct Case {
        const char* path;
        ESrvTypes type;
        const char* expected;
    };
    // One separator at most is removed, so "/a//" keeps a slash. It must belong to the type: DOS
    // leaves "C:\a/" alone, and VMS removes neither kind. The roots "/" and "C:\" stay whole,
    // because without their separator they would no longer name the root.
    const std::vector<Case> cases = {
        {"/", kSrvTypeUnix, "/"},           {"/a/", kSrvTypeUnix, "/a"},
        {"/a//", kSrvTypeUnix, "/a/"},      {"/a", kSrvTypeUnix, "/a"},
        {"a\\b\\", kSrvTypeUnix, "a\\b\\"}, {"/a/", kSrvTypeOther, "/a"},
        {"C:\\", kSrvTypeDOS, "C:\\"},      {"C:\\a\\", kSrvTypeDOS, "C:\\a"},
        {"C:\\a/", kSrvTypeDOS, "C:\\a/"},  {"[a.b]", kSrvTypeVMS, "[a.b]"},
        {"/a/", kSrvTypeVMS, "/a/"},        {"a\\", kSrvTypeVMS, "a\\"},
        {"/a/", kSrvTypeGuess, "/a"},       {"C:\\a\\", kSrvTypeGuess, "C:\\a"},
        {"C:\\", kSrvTypeGuess, "C:\\"},    {"", kSrvTypeGuess, ""},
    };
    for (const Case& c : cases) {
        XString s(c.path);
        s.RemoveFinishedSlash(c.type);
        EXPECT_STREQ(s.c_str(), c.expected) << c.path << " " << c.type;
    }
}

TEST(XStringPathTest, RemoveFinishedBracket) {
    XString s("[a.b]");
    // The opening bracket remains, so the text is not a complete VMS path until a closing one is
    // added again.
    s.RemoveFinishedBracket();
    EXPECT_STREQ(s.c_str(), "[a.b");
    XString empty;
    empty.RemoveFinishedBracket();
    EXPECT_STREQ(empty.c_str(), "");
}

TEST(XStringPathTest, AddFinishedSlash) {
    struct Case {
        const char* path;
        const char* separator;
        const char* expected;
    };
    // An empty path stays empty; adding a slash would turn it into the root. The given separator
    // is used when the text does not already end in one. A text ending in its own kind of
    // separator stays unchanged even if another is passed, as with "/a/" and a backslash.
    const std::vector<Case> cases = {
        {"/a", "/", "/a/"},          {"/a/", "/", "/a/"},     {"", "/", ""},
        {"C:\\a", "\\", "C:\\a\\"},  {"C:\\", "\\", "C:\\"},  {"abc", "\\", "abc\\"},
        {"abc", "/", "abc/"},        {"/a/", "\\", "/a/"},    // the text's own separator is tested
    };
    for (const Case& c : cases) {
        XString s(c.path);
        s.AddFinishedSlash(c.separator);
        EXPECT_STREQ(s.c_str(), c.expected) << c.path;
    }
}

TEST(XStringPathTest, AppendRemotePathComponent) {
    struct Case {
        const char* path;
        const char* name;
        ESrvTypes type;
        bool isFile;
        const char* expected;
    };
    // An empty path yields the bare name without a separator, so a relative name does not become
    // absolute. In a bracketed VMS path the file flag decides the place: a folder goes inside,
    // "[a.b.x]", and a file behind, "[a.b]x". A VMS path with slashes is joined with a slash, and
    // one with neither gets a dot. If guessing finds no hint, as for "abc", a slash is used.
    const std::vector<Case> cases = {
        // Unix and the further type
        {"/a", "f", kSrvTypeUnix, true, "/a/f"},
        {"/a/", "f", kSrvTypeUnix, true, "/a/f"},
        {"/", "f", kSrvTypeUnix, false, "/f"},
        {"", "f", kSrvTypeUnix, true, "f"},
        {"/a", "f", kSrvTypeOther, true, "/a/f"},
        // DOS
        {"C:\\dir", "f", kSrvTypeDOS, true, "C:\\dir\\f"},
        {"C:\\", "f", kSrvTypeDOS, true, "C:\\f"},
        {"", "f", kSrvTypeDOS, true, "f"},
        // VMS
        {"[a.b]", "x", kSrvTypeVMS, false, "[a.b.x]"},
        {"[a.b]", "x", kSrvTypeVMS, true, "[a.b]x"},
        {"/a", "x", kSrvTypeVMS, true, "/a/x"},
        {"", "x", kSrvTypeVMS, false, "x"},
        {"dev", "x", kSrvTypeVMS, false, "dev.x"},
        // Guessed
        {"", "f", kSrvTypeGuess, true, "f"},
        {"/a", "f", kSrvTypeGuess, true, "/a/f"},
        {"C:\\dir", "f", kSrvTypeGuess, true, "C:\\dir\\f"},
        {"abc", "f", kSrvTypeGuess, true, "abc/f"},
    };
    for (const Case& c : cases) {
        XString s(c.path);
        s.AppendRemotePathComponent(c.name, c.type, c.isFile);
        EXPECT_STREQ(s.c_str(), c.expected) << c.path << " + " << c.name << " type " << c.type;
    }
}

TEST(XStringPathTest, AddVMSSubDirOrFile) {
    struct Case {
        const char* path;
        const char* name;
        bool isFile;
        const char* expected;
    };
    // The file flag matters for bracketed paths; "dev" gets a dot even for a file. An empty or
    // null name leaves the path as it was, so no stray dot appears inside the brackets.
    const std::vector<Case> cases = {
        {"[a.b]", "c", true, "[a.b]c"},  {"[a.b]", "c", false, "[a.b.c]"},
        {"", "c", false, "c"},           {"dev", "c", true, "dev.c"},
        {"[a]", "", false, "[a]"},       {"[a]", nullptr, true, "[a]"},
    };
    for (const Case& c : cases) {
        XString s(c.path);
        s.AddVMSSubDirOrFile(c.name, c.isFile);
        EXPECT_STREQ(s.c_str(), c.expected) << c.path;
    }
}

TEST(XStringPathTest, ExtractFileName) {
    struct Case {
        const char* path;
        const char* result;
        const char* textAfter;  // the text loses its final slash
    };
    // The call changes the string it is made on by removing a final separator, a backslash
    // included. The name is then split off at forward slashes only, so "C:\a\b\" returns "C:\a\b"
    // as a whole. For the root the name is empty.
    const std::vector<Case> cases = {
        {"/a/b", "b", "/a/b"},   {"/a/b/", "b", "/a/b"},  {"/", "", "/"},
        {"name", "name", "name"}, {"", "", ""},           {"C:\\a\\b\\", "C:\\a\\b", "C:\\a\\b"},
    };
    for (const Case& c : cases) {
        XString s(c.path);
        EXPECT_STREQ(s.ExtractFileName().c_str(), c.result) << c.path;
        EXPECT_STREQ(s.c_str(), c.textAfter) << c.path;
    }
}

TEST(XStringPathTest, LastPathComponent) {
    struct Case {
        const char* path;
        const char* result;
    };
    // The root yields "/" here, where ExtractFileName returns an empty text; a final slash is
    // ignored in both.
    const std::vector<Case> cases = {
        {"/a/b/", "b"}, {"/a/b", "b"}, {"/", "/"}, {"a", "a"}, {"", ""}, {"ab", "ab"},
        {"/a", "a"},
    };
    for (const Case& c : cases) {
        XString s(c.path);
        EXPECT_STREQ(s.LastPathComponent().c_str(), c.result) << c.path;
    }
}

TEST(XStringPathTest, SuperPathComponent) {
    struct Case {
        const char* path;
        const char* result;
    };
    // A final slash is dropped before the last component is cut, so "/a/b/" gives "/a" and not
    // "/a/b". The parent of "/a" is "/", and the root is its own parent. A text without a slash
    // comes back unchanged, so a loop climbing upwards must stop when the result equals its input.
    const std::vector<Case> cases = {
        {"/a/b/", "/a"}, {"/a/b", "/a"}, {"/a", "/"}, {"/a/", "/"}, {"/", "/"},
        {"ab", "ab"},    {"", ""},       {"a/b", "a"},
    };
    for (const Case& c : cases) {
        XString s(c.path);
        EXPECT_STREQ(s.SuperPathComponent().c_str(), c.result) << c.path;
    }
}

TEST(XStringPathTest, IsSubFolderFor) {
    struct Case {
        const char* path;
        const char* parent;
        int expected;
        const char* rest;
    };
    // 0 means not inside, 1 the same folder and 2 somewhere below it. A shared prefix is not
    // enough: "/ab" is not inside "/a", because the match has to end at a slash. The rest carries
    // no leading slash, so "/a/b/c" under "/a" leaves "b/c". An empty or null parent contains
    // nothing.
    const std::vector<Case> cases = {
        {"/x/y", "/", 2, "x/y"},   {"/a", "/a", 1, ""},      {"/a/b/c", "/a", 2, "b/c"},
        {"/ab", "/a", 0, ""},      {"/b", "/a", 0, ""},      {"/a", "/a/b", 0, ""},
        {"", "/", 0, ""},          {"/a", "", 0, ""},        {"/a", nullptr, 0, ""},
        {"/a", "/b", 0, ""},       {"/", "/", 1, ""},
    };
    for (const Case& c : cases) {
        // Starting with other text shows that the output is also cleared when the answer is 0 or
        // 1, so callers never see a leftover value.
        XString rest("stale");
        EXPECT_EQ(XString(c.path).IsSubFolderFor(c.parent, &rest), c.expected) << c.path;
        EXPECT_STREQ(rest.c_str(), c.rest) << c.path;
        // The output argument is optional, and leaving it out must not change the answer.
        EXPECT_EQ(XString(c.path).IsSubFolderFor(c.parent), c.expected) << c.path;
    }
}

}  // namespace
