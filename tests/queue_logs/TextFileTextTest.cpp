/*
 * Checks how a file becomes text for a viewer: how much of it is read, how its bytes are decoded
 * and where a prefix may end. TextFromFile gives an optional, so an empty file (an empty string)
 * stays distinct from one that cannot be read (no value). WholeUtf8Prefix is tested on its own
 * with sequences cut at different places.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "LogsFixture.h"
#include "queue/TextFileText.h"

namespace {

TEST(TextFileText, ALargeFileShowsItsFirstMebibyteKeepingEveryWholeCharacter) {
    logstest::TempFolder temp;
    const std::string path = temp.Path() + "/big.txt";
    // "€" is three bytes: 1,048,576 is not a multiple of three, so the
    // prefix ends inside one.
    std::string text;
    while (text.size() < 3 * kViewerByteLimit) text += "\xe2\x82\xac";
    logstest::WriteAll(path, text);
    const auto shown = TextFromFile(path, true);
    ASSERT_TRUE(shown.has_value());
    // 349,525 characters fill 1,048,575 bytes; the one byte left under the limit starts another
    // character and is dropped.
    EXPECT_EQ(static_cast<std::size_t>(shown->size()), kViewerByteLimit / 3);
    EXPECT_EQ(shown->back(), QChar(0x20AC));
}

TEST(TextFileText, FileCasesTable) {
    logstest::TempFolder temp;
    // The 8-bit case computes its expected text with fromLocal8Bit, so it holds in whatever locale
    // the test runs. Its literal is split because "\xffb" would be read as a single escape.
    struct Case {
        const char* what;
        std::string bytes;
        bool convert;
        QString shown;
    } cases[] = {
        {"empty file empties the view", "", true, QString("")},
        {"utf-8 keeps its last character", "caf\xc3\xa9", true, QString::fromUtf8("caf\xc3\xa9")},
        {"ascii", "abc\n", true, QStringLiteral("abc\n")},
        {"not utf-8 falls back to the 8-bit reading", "a\xff" "b", true, QString::fromLocal8Bit("a\xff" "b")},
        {"without conversion", "plain", false, QStringLiteral("plain")},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = temp.Path() + "/f" + std::to_string(n++);
        logstest::WriteAll(path, c.bytes);
        const auto shown = TextFromFile(path, c.convert);
        ASSERT_TRUE(shown.has_value()) << c.what;
        EXPECT_EQ(*shown, c.shown) << c.what;
    }
    EXPECT_FALSE(TextFromFile(temp.Path() + "/missing", true).has_value());
}

// A link shows what it leads to: its target's size decides how much is read.
TEST(TextFileText, ALinkShowsItsTargetWhole) {
    logstest::TempFolder temp;
    const std::string target = temp.Path() + "/target.txt";
    // Longer than the link's path: a link's own size is the length of that path, and reading by it
    // would cut the text.
    const std::string text(5000, 'k');
    logstest::WriteAll(target, text);
    const std::string link = temp.Path() + "/link.txt";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const auto shown = TextFromFile(link, true);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->size(), 5000);
}

TEST(TextFileText, WholeUtf8PrefixTable) {
    struct Case {
        std::string bytes;
        std::size_t whole;
    } cases[] = {
        {"abc", 3}, {"ab\xc3", 2}, {"ab\xc3\xa9", 4}, {"\xe2\x82", 0}, {"x\xf0\x9f\x98", 1},
        {"x\xf0\x9f\x98\x80", 5}, {"", 0},
    };
    // Only an unfinished last sequence is cut off: "x" plus three bytes of a four-byte character
    // gives 1, and with the fourth byte 5.
    for (const Case& c : cases) {
        EXPECT_EQ(WholeUtf8Prefix(c.bytes.data(), c.bytes.size()), c.whole) << c.bytes;
    }
}

}  // namespace
