// Size, duration and date texts, request tags, and the wildcard matcher.
#include <gtest/gtest.h>

#include "browser/BrowserFinder.h"
#include "browser/BrowserFormat.h"

namespace {

using namespace browser;

// Checks the browser's text helpers and its name matcher against fixed inputs, mostly without
// state between calls. Durations and wildcards run from tables, where a new row is a new case. The
// matcher is the exception: it is given a pattern by SplitFileName and then asked about names, so
// the order of those two calls matters.
struct DurationCase {
    int seconds;
    const char* text;
};

class DurationText : public testing::TestWithParam<DurationCase> {};

TEST_P(DurationText, HoursAreNotLimitedToADay) {
    EXPECT_EQ(ConvertSizeToTime(GetParam().seconds), QString::fromLatin1(GetParam().text));
}

// 90061 seconds are 25 hours, 1 minute and 1 second, and the hours run on past 24. They are padded
// to two digits but may take three, as 360000 shows, and a negative duration reads as zero.
INSTANTIATE_TEST_SUITE_P(Table, DurationText,
                         testing::Values(DurationCase{3725, "01:02:05"}, DurationCase{90061, "25:01:01"},
                                         DurationCase{0, "00:00:00"}, DurationCase{59, "00:00:59"},
                                         DurationCase{360000, "100:00:00"}, DurationCase{-5, "00:00:00"}));

TEST(SizeText, ComesFromTheByteCountFormatter) {
    EXPECT_EQ(ConvertSize(1000), QStringLiteral("1000 B"));
    // 1572864 is 1.5 times 1024 times 1024, so units step by 1024, which is also why 1000 is still
    // shown in bytes.
    EXPECT_EQ(ConvertSize(1572864), QStringLiteral("1.5 MB"));
}

TEST(DateText, EmptyWithoutTimeZeroTimeOrColumnAndPartsFollowTheOptions) {
    const plat::UTCDateTime zero;
    const plat::UTCDateTime some = plat::UnixToUTCDateTime(1600000000);
    SDateTextOptions all;
    EXPECT_TRUE(ConvertDateTime(nullptr, all).isEmpty());
    // A default-constructed time counts as no date and gives an empty text, just like a null
    // pointer.
    EXPECT_TRUE(ConvertDateTime(&zero, all).isEmpty());
    SDateTextOptions off = all;
    // Switching the column off wins over the date and time options, which are still on here.
    off.column = false;
    EXPECT_TRUE(ConvertDateTime(&some, off).isEmpty());
    SDateTextOptions neither = all;
    neither.date = neither.time = false;
    EXPECT_TRUE(ConvertDateTime(&some, neither).isEmpty());
    SDateTextOptions dateOnly = all;
    dateOnly.time = false;
    SDateTextOptions timeOnly = all;
    timeOnly.date = false;
    const QString both = ConvertDateTime(&some, all);
    // Comparing the full text with its own two parts checks the order and the single space without
    // fixing a date format or time zone.
    EXPECT_EQ(both, ConvertDateTime(&some, dateOnly) + u' ' + ConvertDateTime(&some, timeOnly));
    EXPECT_FALSE(ConvertDateTime(&some, dateOnly).isEmpty());
}

TEST(RequestTags, EitherTagIsTakenOffOnlyTheFirstAsksForExpansion) {
    EXPECT_EQ(SubfolderWithoutPrefix(QStringLiteral("*#sta1#poz#*a/b")), QStringLiteral("a/b"));
    EXPECT_EQ(SubfolderWithoutPrefix(QStringLiteral("*#sta2#poz#*a/b")), QStringLiteral("a/b"));
    // Text without a tag comes back unchanged, so callers need not check for one first.
    EXPECT_EQ(SubfolderWithoutPrefix(QStringLiteral("a/b")), QStringLiteral("a/b"));
    EXPECT_TRUE(HasExpandTag(QStringLiteral("*#sta1#poz#*a")));
    EXPECT_FALSE(HasExpandTag(QStringLiteral("*#sta2#poz#*a")));
}

TEST(RelativePaths, JoinAsPathComponents) {
    EXPECT_EQ(JoinPathComponent({}, QStringLiteral("a")), QStringLiteral("a"));
    EXPECT_EQ(JoinPathComponent(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a/b"));
    // With an empty base no slash is added in front, and an absolute path keeps its own; in the
    // next case a slash already ending the base is not doubled.
    EXPECT_EQ(JoinPathComponent({}, QStringLiteral("/mnt/disk")), QStringLiteral("/mnt/disk"));
    EXPECT_EQ(JoinPathComponent(QStringLiteral("a/"), QStringLiteral("b")), QStringLiteral("a/b"));
}

struct WildcardCase {
    const char* pattern;
    const char* name;
    bool matches;
};

class Wildcard : public testing::TestWithParam<WildcardCase> {};

TEST_P(Wildcard, MatchesAsThePaneSelectsByPattern) {
    CBrowserFinder finder;
    finder.SplitFileName(QString::fromLatin1(GetParam().pattern));
    const QString name = QString::fromLatin1(GetParam().name);
    // For ab*ba the start and the end each need their own letters: in "aba" the leading ab leaves
    // only one letter for ba, so it fails, while "abba" has room for both.
    EXPECT_EQ(finder.SearchingFileMatch(&name), GetParam().matches)
        << GetParam().pattern << " / " << GetParam().name;
}

// The transfer code's rule: the whole name, anchored at both ends unless a
// "*" opens them, in any case.
INSTANTIATE_TEST_SUITE_P(
    Table, Wildcard,
    testing::Values(WildcardCase{"*.txt", "a.txt", true}, WildcardCase{"*.txt", "A.TXT", true},
                    WildcardCase{"A*", "abc", true}, WildcardCase{"read*", "README", true},
                    WildcardCase{"read*", "readme.md", true}, WildcardCase{"*me", "readme", true},
                    WildcardCase{"*me", "readme.md", false},
                    // A pattern without "*" is the whole name, not a part of it.
                    WildcardCase{"a.txt", "a.txt", true}, WildcardCase{"a.txt", "a.txt.a.txt", false},
                    WildcardCase{"x", "xyzx", false}, WildcardCase{"x", "X", true},
                    // The parts never overlap.
                    WildcardCase{"ab*ba", "aba", false}, WildcardCase{"ab*ba", "abba", true},
                    WildcardCase{"ab*b", "ab", false}, WildcardCase{"a*b*c", "aXbYc", true},
                    WildcardCase{"read*", "myreadme", false}, WildcardCase{"*read*", "myreadme", true},
                    WildcardCase{"*", "anything", true}, WildcardCase{"a*c", "abd", false},
                    WildcardCase{"a**c", "ac", true}, WildcardCase{"", "any", true}));

TEST(Wildcard, AFinderNeverSplitMatchesEveryNameANullNameNone) {
    CBrowserFinder finder;
    const QString name = QStringLiteral("x");
    // Before any split the finder accepts a name, as it does for the empty pattern in the table.
    EXPECT_TRUE(finder.SearchingFileMatch(&name));
    finder.SplitFileName(QStringLiteral("*.c"));
    // The name is passed by pointer, and null counts as no match instead of being read.
    EXPECT_FALSE(finder.SearchingFileMatch(nullptr));
}

}  // namespace
