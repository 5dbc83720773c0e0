// File-name templates: preparing a list from a preference text, matching
// 8-bit names and platform-string names without regard to case.
#include "engine/NameTemplates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/MacFS.h"

using namespace NameTemplates;

namespace {

// The default text of the text-transfer templates.
const char* const kDownAsTxt =
    "*.txt *.htm *.html *.php *.shtml *.phtml *.pl *.dhtml *.jhtml *.xml *.vbs *.log *.c *.cpp "
    "*.h *.hpp *.m *.nib *.js *.cgi *.pas *.asp *.cfm";

// Borrows the list: the nodes are owned through the unique_ptr chain, so the walk uses plain
// pointers and frees nothing.
int Length(const SDir* list) {
    int count = 0;
    for (; list != nullptr; list = list->next.get()) ++count;
    return count;
}

}  // namespace

TEST(NameTemplates, DefaultTextTemplatesMatchByExtensionInAnyCase) {
    std::unique_ptr<SDir> list;
    PrepareFileNameTemplates(list, kDownAsTxt);
    // The text above holds 23 pieces; adding or removing a default template changes this number.
    EXPECT_EQ(Length(list.get()), 23);
    // The pattern must cover the whole name: "notes.txt.gz" and "page.htmlx" fail because
    // something follows the extension. A star may stand for nothing, so ".txt" matches, while
    // "txt" lacks the dot.
    const struct {
        const char* name;
        bool text;
    } cases[] = {
        {"readme.txt", true},   {"README.TXT", true},  {"index.Html", true},
        {"main.c", true},       {"main.cpp", true},    {"main.h", true},
        {".txt", true},         {"a b.log", true},     {"x.tar.txt", true},
        {"main.cc", false},     {"notes.txt.gz", false}, {"txt", false},
        {"photo.jpeg", false},  {"Makefile", false},   {"", false},
        {"page.htmlx", false},  {"x.M", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchFileNameTemplates(list.get(), c.name), c.text) << c.name;
    // The cast picks the 8-bit overload; a bare nullptr would fit the platform-string one as well.
    EXPECT_FALSE(MatchFileNameTemplates(list.get(), static_cast<const char*>(nullptr)));
}

TEST(NameTemplates, TextSplitsAtBlanksCommasAndSemicolonsInReverseOrder) {
    std::unique_ptr<SDir> list;
    PrepareFileNameTemplates(list, "*.txt, *.htm;*.c");
    // Fatal, because the checks below follow two next pointers. A comma with a blank after it must
    // count as one break, or there would be an empty fourth piece.
    ASSERT_EQ(Length(list.get()), 3);
    // The last piece is at the front.
    EXPECT_TRUE(list->pattern.SearchingFileMatch("x.c"));
    // New pieces go in at the front, so the order is *.c, *.htm, *.txt and the first piece of the
    // text sits two steps in.
    EXPECT_TRUE(list->next->next->pattern.SearchingFileMatch("y.txt"));
    EXPECT_TRUE(MatchFileNameTemplates(list.get(), "x.c"));
    EXPECT_TRUE(MatchFileNameTemplates(list.get(), "y.txt"));
    EXPECT_TRUE(MatchFileNameTemplates(list.get(), "w.HTM"));
    EXPECT_FALSE(MatchFileNameTemplates(list.get(), "z.pdf"));
}

TEST(NameTemplates, PatternsWithStarsInsideAndWholeNames) {
    std::unique_ptr<SDir> list;
    PrepareFileNameTemplates(list, "Makefile read*me *.t?t");
    // The question mark is an ordinary character here: "*.t?t" matches "a.t?t" but not "a.txt". A
    // star in the middle may be empty, so "read*me" takes "readme", yet "readme.txt" goes on after
    // the pattern's end.
    const struct {
        const char* name;
        bool match;
    } cases[] = {
        {"makefile", true},  {"Makefile.am", false}, {"readme", true},
        {"read-the-me", true}, {"readme.txt", false}, {"a.t?t", true},
        {"a.txt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchFileNameTemplates(list.get(), c.name), c.match) << c.name;
}

TEST(NameTemplates, TextWithoutPiecesLeavesAnEmptyListThatMatchesNothing) {
    // The cast gives the null the same type as the texts, without which the list has no common
    // element type.
    for (const char* text : {"", " ,; ;", static_cast<const char*>(nullptr)}) {
        std::unique_ptr<SDir> list;
        // Filled first, so that an empty result proves the old templates were dropped and not just
        // that nothing was added.
        PrepareFileNameTemplates(list, "*.txt");
        PrepareFileNameTemplates(list, text);  // empties the earlier list first
        EXPECT_EQ(list, nullptr);
        EXPECT_FALSE(MatchFileNameTemplates(list.get(), "a.txt"));
    }
}

TEST(NameTemplates, RemoveEmptiesTheList) {
    std::unique_ptr<SDir> list;
    PrepareFileNameTemplates(list, kDownAsTxt);
    RemoveFileNameTemplates(list);
    EXPECT_EQ(list, nullptr);
    RemoveFileNameTemplates(list);  // an empty list stays empty
    EXPECT_EQ(list, nullptr);
}

TEST(NameTemplates, PlatformStringNamesMatchLikeTheir8BitForm) {
    // Needed for the calls below that pass no converter and rely on the shared ones.
    ASSERT_TRUE(MakeSharedTextConverters());
    std::unique_ptr<SDir> list;
    // The template is in Latin-1, where \xe9 is one byte. A platform name has to be converted to
    // the same 8-bit form before the two can be compared.
    PrepareFileNameTemplates(list, "*.txt r\xe9sum\xe9*");
    auto latin1 = plat::TextConverter::Make(plat::kEncodingUTF16, plat::kEncodingISOLatin1);
    ASSERT_NE(latin1, nullptr);
    const struct {
        const char* utf8;
        bool match;
    } cases[] = {
        {"notes.TXT", true},
        {"R\xc3\x89SUM\xc3\x89 2024.pdf", false},  // upper-casing is the C library's: ASCII only
        {"r\xc3\xa9sum\xc3\xa9 2024.pdf", true},
        {"notes.pdf", false},
        {"\xe6\x97\xa5\xe6\x9c\xac.txt", true},  // not Latin-1: matched in UTF-8
    };
    for (const auto& c : cases) {
        plat::UString name = plat::UString::Lit(c.utf8);
        EXPECT_EQ(MatchFileNameTemplates(list.get(), &name, latin1.get()), c.match) << c.utf8;
        EXPECT_EQ(MatchFileNameTemplates(list.get(), &name), c.match) << c.utf8;  // shared converter
    }
    EXPECT_FALSE(MatchFileNameTemplates(list.get(), static_cast<const plat::UString*>(nullptr)));
}

TEST(NameTemplates, LongPlatformStringNameIsMatchedWholeNotCut) {
    std::unique_ptr<SDir> list;
    PrepareFileNameTemplates(list, "*.txt");
    // 2004 characters with the extension at the very end, so a cut anywhere would lose ".txt" and
    // the match with it.
    plat::UString name = plat::UString::Lit((std::string(2000, 'a') + ".txt").c_str());
    EXPECT_TRUE(MatchFileNameTemplates(list.get(), &name));
    // The counterpart of the same length shows that a long name is not simply taken as a match.
    plat::UString other = plat::UString::Lit((std::string(2000, 'a') + ".bin").c_str());
    EXPECT_FALSE(MatchFileNameTemplates(list.get(), &other));
}

namespace {

// Names that fill the conversion's capacity exactly: the terminator must
// still land inside the buffer (AddressSanitizer sees a byte past it).
TEST(NameTemplates, ANameThatFillsTheLocalCapacityIsMatchedWithinTheBuffer) {
    std::unique_ptr<SDir> list;
    PrepareFileNameTemplates(list, "*.txt");
    auto utf8 = plat::TextConverter::Make(plat::kEncodingUTF16, plat::kEncodingUTF8);
    ASSERT_NE(utf8, nullptr);
    // One below the capacity, exactly the capacity, and one above it. The four characters of
    // ".txt" are taken off the filling, so the whole name has the length given, and in UTF-8 these
    // ASCII characters are one byte each.
    for (const std::size_t length : {kLocalNameMax - 1, kLocalNameMax, kLocalNameMax + 1}) {
        plat::UString name = plat::UString::Lit((std::string(length - 4, 'a') + ".txt").c_str());
        EXPECT_TRUE(MatchFileNameTemplates(list.get(), &name, utf8.get())) << length;
    }
}

}  // namespace
