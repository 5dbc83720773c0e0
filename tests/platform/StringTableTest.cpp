/*
 * Follows .strings tables from raw bytes to the text a caller sees. Parse reads UTF-8, or UTF-16
 * with a byte order mark, into keys and texts, or refuses the whole input with a message; Load
 * does so for a file. LocalizedString finds the table in the resource folder, keeps it after the
 * first reading and falls back to the key when table or entry cannot be had. Its tests use a
 * temporary resource folder that the fixture sets up and removes.
 */
#include "platform/StringTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace plat {
namespace {

namespace fs = std::filesystem;

// Turns a failed lookup into a visible text, so a missing key shows up as a mismatch instead of a
// null dereference.
std::u16string TextOf(const StringTable& table, std::string_view key) {
    const UString* text = table.Find(key);
    return text ? text->Units() : u"<missing>";
}

TEST(StringTable, ParsesEntriesAndSkipsComments) {
    // The text of MsgC contains a real line break, which must be kept, while the blanks and breaks
    // around the equals sign are skipped.
    auto table = StringTable::Parse(
        "/* header\n   comment */\n"
        "\"MsgA\" = \"First\"; // trailing note\n"
        "// \"Hidden\" = \"no\";\n"
        "\"MsgB\"=\"Second\" ;\n"
        "  \"MsgC\"\t=\n\t\"Multi\nline\";\n");
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->Size(), 3u);
    EXPECT_EQ(TextOf(*table, "MsgA"), u"First");
    EXPECT_EQ(TextOf(*table, "MsgB"), u"Second");
    EXPECT_EQ(TextOf(*table, "MsgC"), u"Multi\nline");
    EXPECT_EQ(table->Find("Hidden"), nullptr);
}

TEST(StringTable, DecodesEscapes) {
    auto table = StringTable::Parse(
        R"("k" = "\"q\" \\ \n \t \r \U00E9\u20ac 'x' \'";)");
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(TextOf(*table, "k"), u"\"q\" \\ \n \t \r \u00E9\u20AC 'x' '");
}

TEST(StringTable, KeyAloneUnquotedWordsAndLaterDuplicates) {
    // Three lenient forms: a key without a value is its own text, words may go unquoted and
    // contain a dot, and the later of two equal keys wins, so "d" gives 2.
    auto table = StringTable::Parse("\"Same\";\nWord = other.value;\n\"d\" = \"1\";\n\"d\" = \"2\";\n");
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(TextOf(*table, "Same"), u"Same");
    EXPECT_EQ(TextOf(*table, "Word"), u"other.value");
    EXPECT_EQ(TextOf(*table, "d"), u"2");
}

TEST(StringTable, Utf8KeysAndTexts) {
    // The first three bytes are the UTF-8 byte order mark, which must not count as part of the
    // first key. The text's three bytes become the single unit 20AC.
    auto table = StringTable::Parse("\xEF\xBB\xBF\"caf\xC3\xA9\" = \"\xE2\x82\xAC\";");
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(TextOf(*table, "caf\xC3\xA9"), u"\u20AC");
}

// Writes each unit byte by byte, so the result does not depend on the machine: 20AC becomes 20 AC
// in big-endian order and AC 20 in little-endian.
std::string Utf16WithBom(std::u16string_view text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : text) {
        char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        bytes += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return bytes;
}

TEST(StringTable, Utf16WithByteOrderMark) {
    for (bool bigEndian : {false, true}) {
        auto table = StringTable::Parse(Utf16WithBom(u"/* c */ \"K\u00E9y\" = \"V\u20AC\";\n", bigEndian));
        ASSERT_TRUE(table.has_value()) << bigEndian;
        // Keys are asked for in UTF-8 whatever encoding the table came in.
        EXPECT_EQ(TextOf(*table, "K\xC3\xA9y"), u"V\u20AC");
    }
    std::string error;
    // The extra byte leaves half a unit at the end, which must be refused rather than cut off.
    EXPECT_FALSE(StringTable::Parse(Utf16WithBom(u"\"a\" = \"b\";", false) + "x", &error));
    EXPECT_NE(error.find("UTF-16"), std::string::npos) << error;
}

struct MalformedCase {
    const char* name;
    std::string text;
    std::string expectedError;  // a part of the message, with the line number
};

class StringTableMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(StringTableMalformed, RefusesWithTheLine) {
    std::string error;
    EXPECT_FALSE(StringTable::Parse(GetParam().text, &error).has_value());
    EXPECT_NE(error.find(GetParam().expectedError), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StringTableMalformed,
    ::testing::Values(
        MalformedCase{"MissingSemicolon", "\"a\" = \"b\"", "line 1: expected \";\""},
        MalformedCase{"MissingEquals", "\n\n\"a\" \"b\";", "line 3: expected \"=\""},
        MalformedCase{"MissingValue", "\"a\" =\n ;", "line 2: expected a value"},
        MalformedCase{"MissingKey", "\"a\" = \"b\";\n= \"c\";", "line 2: expected a key"},
        MalformedCase{"UnterminatedString", "\"a\" = \"b;\n\n\n", "line 1: unterminated string"},
        MalformedCase{"UnterminatedComment", "\"a\" = \"b\";\n/* open\n\n", "line 2: unterminated comment"},
        MalformedCase{"UnknownEscape", "\n\"a\" = \"\\q\";", "line 2: unknown escape"},
        MalformedCase{"ShortUnicodeEscape", "\"a\" = \"\\U12\";", "line 1: \\U needs four"},
        MalformedCase{"EscapeAtEnd", "\"a\" = \"\\", "line 1: escape at the end"},
        MalformedCase{"NotUtf8", "\"a\" = \"b\";\n\"c\" = \"\xE9\";", "line 2: not valid UTF-8"},
        MalformedCase{"StrayCharacter", "\"a\" = \"b\"; ;", "line 1: expected a key"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StringTable, LoadReportsAMissingFile) {
    std::string error;
    EXPECT_FALSE(StringTable::Load("/nonexistent/x.strings", &error).has_value());
    EXPECT_NE(error.find("/nonexistent/x.strings"), std::string::npos);
}

// Every table shipped in the resources parses: a broken entry would silently
// turn all of that table's texts into their keys.
TEST(StringTable, ShippedTablesParse) {
    fs::path dir = fs::path(ResourceDir()) / "en.lproj";
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int tables = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".strings") continue;
        std::string error;
        EXPECT_TRUE(StringTable::Load(entry.path().string(), &error).has_value()) << error;
        ++tables;
    }
    // Without this an empty folder would pass, as the loop would have checked nothing.
    EXPECT_GE(tables, 1);
}

class LocalizedStringTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this must be a writable array, and dir_ can take
        // the path only after the call.
        char templ[] = "/tmp/ostrel-strings-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        fs::create_directories(dir_ / "en.lproj");
        Write("Localizable", "\"MsgHello\" = \"Hello %@\";\n");
        Write("Other", "\"MsgHello\" = \"Other hello\";\n");
        // Lacks its value and so does not parse; the fallback test needs a table that exists but
        // cannot be read.
        Write("Broken", "\"MsgHello\" = ;\n");
        // Tables read under an earlier folder must not answer for this one: every test here writes
        // its own Localizable, and a later test looks into the shipped one.
        SetResourceDirForTesting(dir_.string());
    }
    void TearDown() override {
        SetResourceDirForTesting("");
        std::error_code ec;
        fs::remove_all(dir_, ec);  // a leftover temp folder is harmless
    }
    void Write(const std::string& table, const std::string& text) {
        std::ofstream(dir_ / "en.lproj" / (table + ".strings")) << text;
    }
    fs::path dir_;
};

TEST_F(LocalizedStringTest, FindsTheTextInTheNamedTable) {
    EXPECT_EQ(LocalizedString("MsgHello").Units(), u"Hello %@");
    EXPECT_EQ(LocalizedString("MsgHello", "Other").Units(), u"Other hello");
    EXPECT_EQ(ResourceDir(), dir_.string());
}

TEST_F(LocalizedStringTest, FallsBackToTheKey) {
    EXPECT_EQ(LocalizedString("MsgNoSuchKey").Units(), u"MsgNoSuchKey");
    EXPECT_EQ(LocalizedString("MsgHello", "NoSuchTable").Units(), u"MsgHello");
    EXPECT_EQ(LocalizedString("MsgHello", "Broken").Units(), u"MsgHello");
    // Byte 8E cannot follow "caf" in UTF-8. The key is still shown as text, with the byte read as
    // in Mac Roman, where it is an e with acute accent.
    EXPECT_EQ(LocalizedString("caf\x8E").Units(), u"caf\u00E9");  // a key that is not UTF-8
}

TEST_F(LocalizedStringTest, ReadsEachTableOnce) {
    EXPECT_EQ(LocalizedString("MsgHello").Units(), u"Hello %@");
    Write("Localizable", "\"MsgHello\" = \"Changed\";\n");
    // The file has changed, but the table is kept in memory, so the old text must come back.
    EXPECT_EQ(LocalizedString("MsgHello").Units(), u"Hello %@");
}

TEST_F(LocalizedStringTest, ConcurrentLookupsAgree) {
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // Odd rounds ask for Other and even ones for Localizable, so the threads may compete
            // for the first reading of both tables.
            for (int i = 0; i < 200; ++i) {
                if (LocalizedString("MsgHello", i % 2 ? "Other" : "Localizable").Units() !=
                    (i % 2 ? u"Other hello" : u"Hello %@")) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(ResourceDir, EnvironmentVariableWins) {
    const char* old = std::getenv("OSTREL_RESOURCES");
    // Copied because setenv may invalidate what getenv returned; afterwards old only tells whether
    // the variable was set.
    std::string saved = old ? old : "";
    setenv("OSTREL_RESOURCES", "/some/where", 1);
    // The variable was set just now, possibly after earlier calls of ResourceDir, so its value
    // must not be remembered from them. The folder need not exist.
    EXPECT_EQ(ResourceDir(), "/some/where");
    if (old) {
        setenv("OSTREL_RESOURCES", saved.c_str(), 1);
    } else {
        unsetenv("OSTREL_RESOURCES");
    }
}

TEST(LocalizedString, ShippedTableHasTheDisksName) {
    EXPECT_EQ(LocalizedString("MsgDisksView").ToUTF8(), "Disks");
}

}  // namespace
}  // namespace plat
