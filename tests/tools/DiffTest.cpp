// Comparing files and folders through the real diff, the cutting of its
// side-by-side lines, and the rules of the window's two sides.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tools/ZipFixture.h"
#include "tools/DiffCompare.h"
#include "tools/DiffSides.h"

namespace {

using ziptest::TempFolder;
namespace fs = std::filesystem;

// Taken once while the program starts and shared by the comparisons below.
const SToolEnvironment kEnvironment = SToolEnvironment::FromProcess();

std::string Pad(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

std::vector<EDiffLineType> Types(const std::vector<NDiffItem>& items) {
    std::vector<EDiffLineType> types;
    for (const NDiffItem& item : items) types.push_back(item.type);
    return types;
}

// The left texts come padded to diff's column and the right ones don't, so the tests trim just the
// left before comparing.
std::string Trim(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

// Counting columns from 0, the left text fills 0 to 97, the marker stands at 99 and the right text
// starts at 102. In the first row that is 98 + 3 + 1 + 48 = 150 bytes. Padding stays in the left
// text. A right side the line doesn't have is nullopt, while a left side it doesn't have is 98
// blanks.
TEST(DiffItem, LinesAreCutAtDiffsColumns) {
    const std::string left(98, 'L');
    // Six columns in ten bytes. The 93 blanks after it therefore lead to the marker at column 99,
    // and the expected left text keeps 92 of them to make 98 columns. Counting bytes would cut
    // four columns too early.
    const std::string kWide = "\xE6\x97\xA5\xE6\x9C\xAC e\xCC\x81";
    struct SCase {
        const char* what;
        std::string line;
        NDiffItem expected;
    };
    const SCase cases[] = {
        {"a 150-byte changed line", left + " | " + " " + std::string(48, 'R'),
         {left, std::string(48, 'R'), kDiffChanged}},
        {"left only", Pad("gone", 99) + "<", {Pad("gone", 98), std::nullopt, kDiffLeftOnly}},
        {"right only", Pad("", 99) + ">  new", {Pad("", 98), std::string("new"), kDiffRightOnly}},
        {"the same", Pad("same", 102) + "same", {Pad("same", 98), std::string("same"), kDiffSame}},
        {"a short line is all left text", "Files a and b differ", {"Files a and b differ", std::nullopt, kDiffSame}},
        // Two wide characters (four columns in six bytes), a blank, a combining pair (one in three).
        {"wide and combining characters count as diff counts them", kWide + std::string(93, ' ') + "|  x",
         {kWide + std::string(92, ' '), std::string("x"), kDiffChanged}},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(NDiffItem::InitWithString(test.line), test.expected);
    }
    // A message fills the left side alone and carries the type of an unchanged line.
    const NDiffItem message = NDiffItem::InitWithMessage("Files are identical.");
    EXPECT_EQ(message.left, "Files are identical.");
    EXPECT_FALSE(message.right);
    EXPECT_EQ(message.type, kDiffSame);
}

// diff pairs the lines of a changed block by position, not by likeness. Two left lines against one
// right line give "left only" beside "changed B", then "changed A" alone. In the last block one
// left line faces two right ones, so the accented line is paired with "right only".
TEST(DiffCompare, FilesSideBySide) {
    TempFolder folder;
    const std::string left = folder / "left text";
    // The blanks, quotes and $(x) have to reach diff unchanged within one argument; a shell would
    // expand them.
    const std::string right = folder / "-right \"quoted\" $(x)";
    ziptest::WriteFile(left, "same\nleft only\nchanged A\ncommon\nd\xC3\xA9j\xC3\xA0\n");
    ziptest::WriteFile(right, "same\nchanged B\ncommon\nright only\nd\xC3\xA9j\xC3\xA0 vu\n");
    const std::vector<NDiffItem> items = diffcompare::CompareFiles(left, right, kDiffModePlain, kEnvironment);
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(Types(items), (std::vector<EDiffLineType>{kDiffSame, kDiffChanged, kDiffLeftOnly, kDiffSame, kDiffChanged,
                                                        kDiffRightOnly}))
        << "diff pairs the lines this way";
    EXPECT_EQ(Trim(items[1].left), "left only");
    EXPECT_EQ(items[1].right, "changed B");
    EXPECT_EQ(Trim(items[2].left), "changed A");
    EXPECT_FALSE(items[2].right);
    EXPECT_EQ(Trim(items[4].left), "d\xC3\xA9j\xC3\xA0");
    EXPECT_EQ(items[4].right, "right only");
    EXPECT_EQ(Trim(items[5].left), "");
    EXPECT_EQ(items[5].right, "d\xC3\xA9j\xC3\xA0 vu");
    EXPECT_FALSE(ziptest::Exists(folder / "x")) << "no shell read the name";
}

TEST(DiffCompare, ReportsBecomeOneMessage) {
    TempFolder folder;
    ziptest::WriteFile(folder / "a", "one\ntwo\n");
    ziptest::WriteFile(folder / "b", "one\ntwo\n");
    ziptest::WriteFile(folder / "c", "one\nthree\n");
    ziptest::WriteFile(folder / "crlf", "one\r\ntwo\r\n");
    // The length is given because a literal starting with a zero byte would otherwise make an
    // empty string. Such a byte is also what makes diff treat the file as binary.
    ziptest::WriteFile(folder / "bin1", std::string("\0\1\2", 3));
    ziptest::WriteFile(folder / "bin2", std::string("\0\1\3", 3));
    struct SCase {
        const char* left;
        const char* right;
        int mode;
        std::string message;
    };
    // Equal files give one message in each of the three modes, not an empty list. An empty list is
    // the answer for the missing file at the end of the test.
    const SCase cases[] = {
        {"a", "b", kDiffModeAllText, "Files are identical."},
        {"a", "b", kDiffModePlain, "Files are identical."},
        {"a", "b", kDiffModeBrief, "Files are identical."},
        {"a", "c", kDiffModeBrief, "Files differ."},
        {"bin1", "bin2", kDiffModePlain, "Binary files differ."},
        {"crlf", "a", kDiffModeAllText, "Files are identical."},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(std::string(test.left) + " " + test.right + " mode " + std::to_string(test.mode));
        const std::vector<NDiffItem> items =
            diffcompare::CompareFiles(folder / test.left, folder / test.right, test.mode, kEnvironment);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0], NDiffItem::InitWithMessage(test.message));
    }
    // Without the conversion the carriage returns make every line differ.
    EXPECT_EQ(Types(diffcompare::CompareFiles(folder / "crlf", folder / "a", kDiffModePlain, kEnvironment)),
              (std::vector<EDiffLineType>{kDiffChanged, kDiffChanged}));
    EXPECT_TRUE(diffcompare::CompareFiles(folder / "a", folder / "missing", kDiffModePlain, kEnvironment).empty());
}

TEST(DiffCompare, LineFeedCopiesAreMadeOnlyBelowTheLimitAndGoAfterwards) {
    TempFolder folder;
    ziptest::WriteFile(folder / "mac", "one\rtwo\r");
    ziptest::WriteFile(folder / "unix", "one\ntwo\n");
    // A path comes back when there were line ends to convert, and the caller has to remove that
    // file. nullopt means no copy was made, as for unix, which already uses line feeds.
    const std::optional<std::string> copy = diffcompare::LineFeedCopy(folder / "mac");
    ASSERT_TRUE(copy);
    EXPECT_EQ(ziptest::ReadFile(*copy), "one\ntwo\n");
    unlink(copy->c_str());
    EXPECT_FALSE(diffcompare::LineFeedCopy(folder / "unix"));

    // Exactly the limit: compared as it is (a sparse file, so it costs no space).
    const std::string huge = folder / "huge";
    // Below the limit this carriage return would call for a copy, so its absence comes from the
    // size. truncate extends the file to the limit, which itself already counts as too large.
    ziptest::WriteFile(huge, "\r");
    ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(diffcompare::kLineEndCheckLimit)), 0);
    EXPECT_FALSE(diffcompare::LineFeedCopy(huge));

    // The comparison removes the copies it made.
    const std::string own = folder / "tmp";
    // With an empty folder as TMPDIR, a copy left behind would be seen. The old value is kept as a
    // string, since setenv may invalidate getenv's pointer.
    fs::create_directories(own);
    const char* previous = std::getenv("TMPDIR");
    const std::string kept = previous ? previous : "";
    setenv("TMPDIR", own.c_str(), 1);
    const std::vector<NDiffItem> items = diffcompare::CompareFiles(folder / "mac", folder / "unix", kDiffModeAllText, kEnvironment);
    if (previous) setenv("TMPDIR", kept.c_str(), 1); else unsetenv("TMPDIR");
    EXPECT_EQ(items, std::vector<NDiffItem>{NDiffItem::InitWithMessage("Files are identical.")});
    EXPECT_TRUE(fs::is_empty(own));
}

TEST(DiffCompare, Folders) {
    TempFolder folder;
    ziptest::WriteFile(folder / "A/same.txt", "same\n");
    ziptest::WriteFile(folder / "B/same.txt", "same\n");
    ziptest::WriteFile(folder / "A/differs.txt", "1\n");
    ziptest::WriteFile(folder / "B/differs.txt", "2\n");
    ziptest::WriteFile(folder / "A/only in a.txt", "a\n");
    // The whole folder exists on one side, so diff reports sub itself and doesn't go down to
    // deep.txt.
    ziptest::WriteFile(folder / "B/sub/deep.txt", "b\n");
    const std::string text = diffcompare::CompareFolders(folder / "A", folder / "B", kEnvironment);
    EXPECT_NE(text.find("Only in " + (folder / "A") + ": only in a.txt\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Only in " + (folder / "B") + ": sub\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Files " + (folder / "A/differs.txt") + " and " + (folder / "B/differs.txt") + " differ\n"),
              std::string::npos)
        << text;
    // Equal files leave no line, which is why a folder compared with itself gives an empty text.
    EXPECT_EQ(text.find("same.txt"), std::string::npos);
    EXPECT_EQ(diffcompare::CompareFolders(folder / "A", folder / "A", kEnvironment), "");
}

TEST(DiffSides, ChosenItemsAndTheKindOfComparison) {
    TempFolder folder;
    ziptest::WriteFile(folder / "f1", "1");
    ziptest::WriteFile(folder / "f2", "2");
    fs::create_directories(folder / "d1");
    fs::create_directories(folder / "d2");
    struct SCase {
        int tag;
        std::vector<std::string> items;
        SDiffSides expected;
    };
    // Tags 1 and 11 fill the left side first, 3 and 13 the right. Two items fill both sides in
    // that order. One item, or the first of three, fills just the tag's side and the other keeps
    // its old value. An empty list changes nothing.
    const SCase cases[] = {
        {1, {"x", "y"}, {"x", "y"}},  {11, {"x", "y"}, {"x", "y"}}, {3, {"x", "y"}, {"y", "x"}},
        {13, {"x", "y"}, {"y", "x"}}, {1, {"x"}, {"x", "old right"}}, {3, {"x"}, {"old left", "x"}},
        {1, {"x", "y", "z"}, {"x", "old right"}}, {1, {}, {"old left", "old right"}},
    };
    for (const SCase& test : cases) {
        SDiffSides sides{"old left", "old right"};
        diffsides::Choose(sides, test.tag, test.items);
        EXPECT_EQ(sides.left, test.expected.left) << test.tag;
        EXPECT_EQ(sides.right, test.expected.right) << test.tag;
    }
    // Both sides must exist and be of the same kind; a mixed pair, a missing path or an empty one
    // gives kNone.
    EXPECT_EQ(diffsides::KindOf({folder / "f1", folder / "f2"}), EDiffKind::kFiles);
    EXPECT_EQ(diffsides::KindOf({folder / "d1", folder / "d2"}), EDiffKind::kFolders);
    EXPECT_EQ(diffsides::KindOf({folder / "f1", folder / "d2"}), EDiffKind::kNone);
    EXPECT_EQ(diffsides::KindOf({folder / "f1", folder / "missing"}), EDiffKind::kNone);
    EXPECT_EQ(diffsides::KindOf({"", folder / "f2"}), EDiffKind::kNone);
    EXPECT_STREQ(diffsides::TitleKey(EDiffKind::kFiles), "FileComp");
    EXPECT_STREQ(diffsides::TitleKey(EDiffKind::kFolders), "FolderComp");
    EXPECT_STREQ(diffsides::TitleKey(EDiffKind::kNone), "SelItm");
}
