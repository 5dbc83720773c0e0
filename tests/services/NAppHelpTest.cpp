// Application helpers: folders, typed preference readers and writers, byte
// counts, permission texts, the droplet index and the user's address.
#include "services/NAppHelp.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <regex>
#include <set>

#include "core/Codecs.h"
#include "core/ServerInfo.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"

using plat::Dictionary;
using plat::UString;
using plat::Value;

namespace {

// Runs the application helpers mostly over tables of inputs and expected results. Tests that touch
// folders or stored files use FreshHome, which points HOME at a temporary folder through EnvGuard
// and then clears the remembered support folder, so each starts from nothing. The variables come
// back when the fixture is destroyed, after TearDown. The server lookup, the inactive flag and the
// numeric locale belong to the whole process, so the tests that change them set them back. This
// short helper makes the UString values that results are compared with.
UString U(const char* utf8) { return UString::Lit(utf8); }

// Masks off the file type, so a folder's 040700 becomes 0700. A path that cannot be examined gives
// 0, which matches none of the modes expected here, so a missing item fails the comparison.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Sets or clears environment variables for one test and puts them back.
class EnvGuard {
public:
    void Set(const char* name, const char* value) {
        // Has to come before the change, or the test's own value would be recorded as the old one.
        Remember(name);
        if (value != nullptr) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvGuard() {
        // A variable that did not exist before is removed again rather than left set to an empty
        // text.
        for (const auto& [name, old] : saved_) {
            if (old) setenv(name.c_str(), old->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    void Remember(const char* name) {
        // The first record wins. FreshHome unsets XDG_DATA_HOME and a test may then set it;
        // recording again would lose the value from before the test.
        if (saved_.count(name) != 0) return;
        const char* old = std::getenv(name);
        // Copied into a string, because the pointer from getenv may stop being valid once the
        // variable is changed.
        saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    // An empty optional stands for a variable that was not set, which differs from one set to an
    // empty text.
    std::map<std::string, std::optional<std::string>> saved_;
};

// A fresh home folder in a temporary folder, with the desktop's base folders
// unset so the helpers fall back to the home folder.
class FreshHome : public ::testing::Test {
protected:
    // The cache is cleared last, once the variables are in place, so the first folder call of the
    // test works from the new home.
    void SetUp() override {
        char pattern[] = "/tmp/ostrel-apphelp-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        home_ = root_ + "/home";
        ASSERT_EQ(mkdir(home_.c_str(), 0755), 0);
        env_.Set("HOME", home_.c_str());
        env_.Set("XDG_DATA_HOME", nullptr);
        env_.Set("XDG_CACHE_HOME", nullptr);
        NAppHelp::ResetFolderCacheForTesting();
    }
    void TearDown() override {
        // Without this, a later test in the same process could be given the support folder that is
        // deleted just below.
        NAppHelp::ResetFolderCacheForTesting();
        std::error_code ignored;  // a leftover temporary folder harms no later test
        std::filesystem::remove_all(root_, ignored);
    }

    std::string root_;
    std::string home_;
    EnvGuard env_;
};

}  // namespace

// --- Byte counts ---

TEST(NAppHelpBytes, BytesToStringPicksUnitAndDecimals) {
    // The limit for moving to the next unit is 1000, yet the divisor is 1024. So 1000 stays in
    // bytes, while 1001 / 1024 = 0.98 shows as "1 kB", and 1023999 / 1024 = 999.999 stays under
    // the limit and rounds to "1000 kB". MB shows one decimal; GB and TB show two, and whole
    // values show none.
    const struct {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1000, "1000 B"},
        {1001, "1 kB"},
        {1024, "1 kB"},
        {1023999, "1000 kB"},
        {1048576, "1 MB"},
        {1101004.8, "1 MB"},  // 1.05 MB: a fraction below 0.1 shows none
        {1572864, "1.5 MB"},
        {1610612736, "1.50 GB"},
        {1073741824, "1 GB"},
        {1099511627776.0, "1 TB"},
        {1649267441664.0, "1.50 TB"},
        {2000.0 * 1099511627776.0, "2000 TB"},  // beyond the last unit stays in TB
    };
    for (const auto& c : cases) EXPECT_EQ(NAppHelp::BytesToString(c.bytes), c.text) << c.bytes;
}

// Infinity stays infinite however often it is divided, and ordering comparisons with NaN are
// false. A search for the unit therefore has to stop at the last one by itself.
TEST(NAppHelpBytes, EndsForValuesThatNeverFallBelowTheLimit) {
    EXPECT_NE(NAppHelp::BytesToString(std::numeric_limits<double>::infinity()).find(" TB"),
              std::string::npos);
    EXPECT_NE(NAppHelp::BytesToString(std::nan("")).find(" TB"), std::string::npos);
}

TEST(NAppHelpBytes, DecimalPointDoesNotFollowTheLocale) {
    // With this locale printf writes a decimal comma, which would give "1,5 MB". The test is
    // skipped on machines where the locale is not installed.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale";
    std::string text = NAppHelp::BytesToString(1572864);
    // The locale holds for the whole process, so it is put back before the result is checked.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(text, "1.5 MB");
}

TEST(NAppHelpBytes, ConvertSizeShowsTheByteCount) {
    EXPECT_EQ(NAppHelp::ConvertSize(1572864), "1.5 MB");
    EXPECT_EQ(NAppHelp::ConvertSize(1000), "1000 B");
    EXPECT_EQ(gpConvertSize(1610612736ull).str(), "1.50 GB");
}

// --- Permission texts ---

TEST(NAppHelpPermissions, PermStringOfModes) {
    // The top four bits choose the first letter and the low nine bits the rest: 0x41ED is 0x4000,
    // a folder, plus 0x1ED, which is octal 755. The last row also has the set-user-id bit, 0x800,
    // and the text does not show it.
    const struct {
        unsigned mode;
        const char* text;
    } cases[] = {
        {0x41ED, "drwxr-xr-x"}, {0x81A4, "-rw-r--r--"}, {0xA1FF, "lrwxrwxrwx"},
        {0x1000, "p---------"}, {0x21B6, "crw-rw-rw-"}, {0x6000, "b---------"},
        {0xC1FF, "srwxrwxrwx"}, {0, "----------"},      {0x89ED, "-rwxr-xr-x"},
    };
    for (const auto& c : cases) EXPECT_EQ(NAppHelp::GetPermString(c.mode), c.text) << c.mode;
    EXPECT_EQ(GetPermString(0x41ED), "drwxr-xr-x");
}

TEST(NAppHelpPermissions, PermCodeOfTexts) {
    // Each letter counts by its position after the type character, in either case, and an 'e'
    // counts as granted too. Short texts leave the remaining bits 0, so "-rw" gives 0x180, octal
    // 600, and text after the tenth character is ignored. Small s and t include execute, giving
    // octal 755; capital S and T do not, giving 644.
    const struct {
        const char* text;
        std::uint16_t code;
    } cases[] = {
        {"drwxr-xr-x", 0x1ED}, {nullptr, 0},         {"", 0},
        {"-rw", 0x180},        {"-RWXrwxrwx", 0x1FF}, {"-eeeeeeeee", 0x1FF},
        {"-rwsr-sr-t", 0x1ED},  // set-id and sticky with execute
        {"-rwSr-Sr-T", 0x1A4},  // set-id and sticky without execute
        {"-?-?-?-?-?", 0},      {"drwxr-xr-x+more", 0x1ED},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NAppHelp::GetPermCode(c.text), c.code) << (c.text ? c.text : "(null)");
}

TEST(NAppHelpPermissions, PermCodeReadsBackEveryPermStringMode) {
    // Goes through the 512 permission modes. Adding 0x8000 marks a regular file, which affects the
    // first letter and must not reach the code read back.
    for (unsigned mode = 0; mode <= 0777; ++mode)
        ASSERT_EQ(GetPermCode(GetPermString(0x8000 | mode).c_str()), mode) << mode;
}

// --- Typed readers ---

namespace {

// Holds a value of each kind the readers meet. The key "missing" is left out on purpose, as the
// tests use it for an absent entry.
Dictionary SamplePrefs() {
    return Dictionary{
        {"int", Value(5)},
        {"real", Value(2.5)},
        {"bool", Value(true)},
        {"text", Value(U("abc"))},
        {"data", Value(plat::Data{1, 2})},
        {"neg", Value(-1)},
        {"zero", Value(0)},
    };
}

}  // namespace

TEST(NAppHelpReaders, BoolAcceptsEveryNumberKind) {
    const Dictionary prefs = SamplePrefs();
    // Number rows pass the opposite of the expected result as default, so a reader that merely
    // returned the default would fail. Text is not read as a truth value and gives the default,
    // whichever it is.
    const struct {
        const char* key;
        bool def;
        bool expected;
    } cases[] = {
        {"bool", false, true}, {"int", false, true},   {"real", false, true},
        {"zero", true, false}, {"text", true, true},   {"text", false, false},
        {"data", true, true},  {"missing", true, true}, {"missing", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NAppHelp::GetBoolFromPrefsOrSetDef(prefs, c.key, c.def), c.expected)
            << c.key << " default " << c.def;
}

TEST(NAppHelpReaders, NumbersOrTheDefault) {
    const Dictionary prefs = SamplePrefs();
    EXPECT_EQ(NAppHelp::GetIntFromPrefsOrSetDef(prefs, "int", 0), 5);
    // The fraction is cut off, not rounded to the nearest: 2.5 gives 2.
    EXPECT_EQ(NAppHelp::GetIntFromPrefsOrSetDef(prefs, "real", 0), 2);
    EXPECT_EQ(NAppHelp::GetIntFromPrefsOrSetDef(prefs, "bool", 0), 1);
    EXPECT_EQ(NAppHelp::GetIntFromPrefsOrSetDef(prefs, "text", 7), 7);
    EXPECT_EQ(NAppHelp::GetIntFromPrefsOrSetDef(prefs, "missing", 9), 9);
    // A negative number is not replaced by the default; -1 wraps round to the largest 32-bit
    // value.
    EXPECT_EQ(NAppHelp::GetUIntFromPrefsOrSetDef(prefs, "neg", 0), 0xFFFFFFFFu);
    EXPECT_EQ(NAppHelp::GetUIntFromPrefsOrSetDef(prefs, "data", 3), 3u);
    EXPECT_FLOAT_EQ(NAppHelp::GetFloatFromPrefsOrSetDef(prefs, "real", 0), 2.5f);
    EXPECT_FLOAT_EQ(NAppHelp::GetFloatFromPrefsOrSetDef(prefs, "int", 0), 5.0f);
    EXPECT_FLOAT_EQ(NAppHelp::GetFloatFromPrefsOrSetDef(prefs, "text", 1.5f), 1.5f);
}

TEST(NAppHelpReaders, StringsOrTheDefault) {
    const Dictionary prefs = SamplePrefs();
    EXPECT_EQ(NAppHelp::GetStringFromPrefsOrSetDef(prefs, "text", std::nullopt), U("abc"));
    EXPECT_EQ(NAppHelp::GetStringFromPrefsOrSetDef(prefs, "int", U("def")), U("def"));
    EXPECT_EQ(NAppHelp::GetStringFromPrefsOrSetDef(prefs, "missing", std::nullopt), std::nullopt);
}

TEST_F(FreshHome, ReadersOfTheStoreNeverWriteTheDefaultBack) {
    plat::UserDefaults store(root_ + "/Defaults.plist");
    // A stored value of the wrong kind: the integer reader must return the default and still leave
    // this text in the store.
    ASSERT_TRUE(store.Set("count", Value(U("not a number"))));
    // Registered defaults answer reads without counting as stored, so 42 comes back below although
    // HasStoredValue says no.
    store.RegisterDefaults(Dictionary{{"registered", Value(42)}});
    const Dictionary before = store.StoredValues();

    EXPECT_EQ(NAppHelp::GetIntFromPrefsOrSetDef(store, "count", 3), 3);
    EXPECT_EQ(NAppHelp::GetIntFromPrefsOrSetDef(store, "registered", 3), 42);
    EXPECT_TRUE(NAppHelp::GetBoolFromPrefsOrSetDef(store, "missing", true));
    EXPECT_EQ(NAppHelp::GetUIntFromPrefsOrSetDef(store, "missing", 8u), 8u);
    EXPECT_FLOAT_EQ(NAppHelp::GetFloatFromPrefsOrSetDef(store, "missing", 0.5f), 0.5f);
    EXPECT_EQ(NAppHelp::GetStringFromPrefsOrSetDef(store, "missing", U("d")), U("d"));

    // Comparing with the earlier snapshot catches a change to any stored key, not just to those
    // that were read.
    EXPECT_EQ(store.StoredValues(), before);
    EXPECT_FALSE(store.HasStoredValue("missing"));
    EXPECT_FALSE(store.HasStoredValue("registered"));
}

// --- Colours ---

TEST(NAppHelpColors, ColorRoundTripsAsThreeRealNumbers) {
    Dictionary prefs;
    // The three colour parts are exact in binary, so they can be compared without a tolerance. The
    // alpha of 0.3 is there to show that it is not kept.
    const CalibratedColor color{0.25f, 0.5f, 1.0f, 0.3f};
    NAppHelp::SetColorToPrefs(prefs, color, "Back");
    // One entry per part, under the name followed by R, G or B; there is none for alpha.
    ASSERT_EQ(prefs.size(), 3u);
    for (const char* key : {"BackR", "BackG", "BackB"})
        EXPECT_NE(prefs.at(key).AsReal(), nullptr) << key;
    auto read = NAppHelp::GetColorFromPrefsOrSetDef(prefs, "Back", std::nullopt);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (CalibratedColor{0.25f, 0.5f, 1.0f, 1.0f}));  // alpha is always 1
}

TEST(NAppHelpColors, IncompleteColorGivesTheDefault) {
    const CalibratedColor def{0.1f, 0.2f, 0.3f, 1.0f};
    // One absent or non-number part rejects the whole colour; the valid parts are not mixed with
    // those of the default.
    const struct {
        const char* name;
        Dictionary prefs;
    } cases[] = {
        {"missing B", {{"CR", Value(1.0)}, {"CG", Value(1.0)}}},
        {"text B", {{"CR", Value(1.0)}, {"CG", Value(1.0)}, {"CB", Value(U("1"))}}},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NAppHelp::GetColorFromPrefsOrSetDef(c.prefs, "C", def), def) << c.name;
        EXPECT_EQ(NAppHelp::GetColorFromPrefsOrSetDef(c.prefs, "C", std::nullopt), std::nullopt)
            << c.name;
    }
    // Whole numbers are accepted as parts as well, although the writer stores real ones.
    const Dictionary integers{{"CR", Value(1)}, {"CG", Value(0)}, {"CB", Value(1)}};
    EXPECT_EQ(NAppHelp::GetColorFromPrefsOrSetDef(integers, "C", def),
              (CalibratedColor{1.0f, 0.0f, 1.0f, 1.0f}));
}

// --- Passwords ---

TEST(NAppHelpPasswords, ScrambledPasswordRoundTrips) {
    // Besides plain text, this covers letters outside ASCII, an empty password, and one containing
    // '#' and '$', the characters that also mark the stored forms.
    for (const char* clear : {"secret", "pässwörd", "", "a#b*c$"}) {
        Dictionary prefs;
        ASSERT_TRUE(NAppHelp::SetPasswordIntoPrefs(prefs, "AnonPass", U(clear)));
        const UString* stored = prefs.at("AnonPass").AsString();
        ASSERT_NE(stored, nullptr);
        // For the empty password only the reading back is checked, since there is no clear text to
        // look for.
        if (*clear != '\0') {
            EXPECT_EQ(stored->At(0), u'$') << clear;
            EXPECT_EQ(stored->Find(U(clear)), -1) << "stored in clear: " << clear;
        }
        EXPECT_EQ(NAppHelp::GetPasswordFromPrefsOrSetDef(prefs, "AnonPass", std::nullopt), U(clear));
    }
}

TEST(NAppHelpPasswords, OlderRawFormStoredAsTextIsRead) {
    auto current = ScramblePass("pässwort");
    ASSERT_TRUE(current);
    // The first character is the '$' mark, and the Base64 text begins after it.
    auto raw = CABase64::Decode(current->substr(1));
    ASSERT_TRUE(raw);
    // Builds the older form: a '#' mark and then the scrambled bytes themselves. Mac Roman gives
    // every byte value a character, so the bytes survive being held as text.
    auto asText = UString::FromBytes("#" + *raw, plat::kEncodingMacRoman);
    ASSERT_TRUE(asText);
    const Dictionary prefs{{"P", Value(*asText)}};
    EXPECT_EQ(NAppHelp::GetPasswordFromPrefsOrSetDef(prefs, "P", std::nullopt), U("pässwort"));
}

TEST(NAppHelpPasswords, ClearTextWrongKindAndDamage) {
    // Text without a mark is returned as it stands. A '$' followed by something that is not Base64
    // gives the default instead of the damaged text.
    const Dictionary prefs{{"clear", Value(U("密码"))}, {"number", Value(3)}, {"damaged", Value(U("$!!"))}};
    EXPECT_EQ(NAppHelp::GetPasswordFromPrefsOrSetDef(prefs, "clear", std::nullopt), U("密码"));
    EXPECT_EQ(NAppHelp::GetPasswordFromPrefsOrSetDef(prefs, "number", U("d")), U("d"));
    EXPECT_EQ(NAppHelp::GetPasswordFromPrefsOrSetDef(prefs, "missing", std::nullopt), std::nullopt);
    EXPECT_EQ(NAppHelp::GetPasswordFromPrefsOrSetDef(prefs, "damaged", U("d")), U("d"));
}

// --- File references ---

TEST_F(FreshHome, SpecStoresItsPathAndReadsItBack) {
    const std::string item = home_ + "/a folder ü";
    // The folder has to exist, because the reader refuses a stored path that leads nowhere.
    ASSERT_EQ(mkdir(item.c_str(), 0755), 0);
    Dictionary prefs;
    ASSERT_TRUE(NAppHelp::SetSpecIntoPrefs(prefs, plat::FSSpec{1, item}, "CurrDir"));
    EXPECT_EQ(prefs.at("CurrDir"), Value(U(item.c_str())));

    plat::FSSpec spec{};
    UString fullPath;
    ASSERT_TRUE(NAppHelp::GetSpecFromPrefs(prefs, spec, "CurrDir", &fullPath));
    EXPECT_EQ(spec.path, item);
    // The volume is not stored, just the path; the reader finds a volume for it again, and 0 would
    // mean the disks root.
    EXPECT_NE(spec.volume, 0);
    EXPECT_EQ(fullPath, U(item.c_str()));
}

TEST_F(FreshHome, DisksRootIsStoredAsItsLocalizedText) {
    Dictionary prefs;
    ASSERT_TRUE(NAppHelp::SetSpecIntoPrefs(prefs, plat::FSSpec{0, {}}, "Path"));
    EXPECT_EQ(prefs.at("Path"), Value(plat::LocalizedString("MsgDisksView")));
    // Starts with another volume and path, so a result of 0 must have been set by the reader.
    plat::FSSpec spec{7, "/x"};
    EXPECT_TRUE(NAppHelp::GetSpecFromPrefs(prefs, spec, "Path"));
    EXPECT_EQ(spec.volume, 0);
}

TEST_F(FreshHome, SpecFailures) {
    Dictionary prefs{{"Gone", Value(U((home_ + "/gone").c_str()))}, {"Num", Value(4)}};
    plat::FSSpec spec{};
    EXPECT_FALSE(NAppHelp::GetSpecFromPrefs(prefs, spec, "Gone"));
    EXPECT_FALSE(NAppHelp::GetSpecFromPrefs(prefs, spec, "Num"));
    EXPECT_FALSE(NAppHelp::GetSpecFromPrefs(prefs, spec, "Missing"));
    EXPECT_FALSE(NAppHelp::SetSpecIntoPrefs(prefs, plat::FSSpec{1, {}}, "Empty"));
    // The byte 0xFF cannot occur in UTF-8, so this path cannot be turned into text and the write
    // is refused.
    EXPECT_FALSE(NAppHelp::SetSpecIntoPrefs(prefs, plat::FSSpec{1, "/tmp/\xFF"}, "Bad"));
    // A refused write must leave no key behind that a later read could take for a path.
    EXPECT_EQ(prefs.count("Empty") + prefs.count("Bad"), 0u);
}

TEST(NAppHelpSpecs, OlderThreeKeyFormIsStillRead) {
    const std::string longName(70, 'n');
    // The older form spreads a reference over the name with N, V and P added. A bare name such as
    // "Docs" is enough for the spec, but when the full path is asked for the call fails, even
    // though volume and name have been filled in. A name that is itself a whole path, like "/tmp",
    // satisfies both. A name of 70 characters is cut to 62.
    const struct {
        const char* name;
        Dictionary prefs;
        bool withPath;
        bool found;
        std::int16_t volume;
        std::string path;
    } cases[] = {
        {"name only", {{"DirN", Value(U("Docs"))}, {"DirV", Value(3)}, {"DirP", Value(17)}}, false, true, 3, "Docs"},
        {"no path from a folder number", {{"DirN", Value(U("Docs"))}, {"DirV", Value(3)}}, true, false, 3, "Docs"},
        {"whole path as name", {{"DirN", Value(U("/tmp"))}, {"DirV", Value(-1)}}, true, true, -1, "/tmp"},
        {"long name is cut", {{"DirN", Value(U(longName.c_str()))}}, false, true, 0, std::string(62, 'n')},
        {"no name key", {{"DirV", Value(3)}, {"DirP", Value(17)}}, false, false, 0, ""},
    };
    for (const auto& c : cases) {
        // Volume 5 appears in none of the rows, so a spec the reader failed to set would be
        // noticed. Without a name key it is reset to 0, although the row holds a volume of 3.
        plat::FSSpec spec{5, {}};
        UString fullPath;
        EXPECT_EQ(NAppHelp::GetSpecFromPrefs(c.prefs, spec, "Dir", c.withPath ? &fullPath : nullptr),
                  c.found)
            << c.name;
        EXPECT_EQ(spec.volume, c.volume) << c.name;
        EXPECT_EQ(spec.path, c.path) << c.name;
    }
}

TEST(NAppHelpSpecs, PlainReaderCopiesOnlyANonEmptyPath) {
    const Dictionary prefs{{"DirN", Value(U("Docs"))}};
    plat::FSSpec spec{};
    // Given a text beforehand to show that a failed lookup leaves the caller's variable alone.
    UString fullPath = U("kept");
    EXPECT_FALSE(GetSpecFromPrefs(prefs, spec, "Dir", &fullPath));
    EXPECT_EQ(fullPath, U("kept"));
}

TEST(NAppHelpSpecs, WriterKeepsOldKeysUntilRemoved) {
    Dictionary prefs{{"DirN", Value(U("Docs"))}, {"DirV", Value(3)}, {"DirP", Value(17)}, {"Other", Value(1)}};
    ASSERT_TRUE(NAppHelp::SetSpecIntoPrefs(prefs, plat::FSSpec{1, "/tmp"}, "Dir"));
    // The four entries from before plus the new "Dir": writing does not clear the older keys, so
    // removing them takes the separate call below.
    EXPECT_EQ(prefs.size(), 5u);
    NAppHelp::RemoveOldSpecFormat(prefs, "Dir");
    // Only the three older keys go; the new path and the unrelated entry stay.
    EXPECT_EQ(prefs, (Dictionary{{"Dir", Value(U("/tmp"))}, {"Other", Value(1)}}));
}

// --- Folders ---

TEST_F(FreshHome, FoldersAreMadeInAFreshHomeWithMode0700) {
    const std::string expected = home_ + "/.local/share/Ostrel";
    EXPECT_EQ(NAppHelp::ApplicationSupportFolder(), expected);
    EXPECT_FALSE(std::filesystem::exists(expected));  // naming it does not make it

    EXPECT_EQ(NAppHelp::MainAppSuppFolder(), expected);
    EXPECT_EQ(ModeOf(expected), 0700u);
    // The parent folders made on the way get the same private mode as the last one.
    EXPECT_EQ(ModeOf(home_ + "/.local"), 0700u);
    EXPECT_EQ(ModeOf(home_ + "/.local/share"), 0700u);
    EXPECT_EQ(NAppHelp::GetKWELWorkFolder(), expected);

    auto cache = NAppHelp::MainCacheFolder();
    ASSERT_TRUE(cache);
    EXPECT_EQ(*cache, home_ + "/.cache/Ostrel");
    EXPECT_EQ(ModeOf(*cache), 0700u);
    // The free function must give the same answer as the class's own.
    EXPECT_EQ(MainCacheFolder(), cache);
}

TEST_F(FreshHome, DesktopBaseFoldersWinOverHome) {
    // Neither folder exists yet, so the helpers have to make the base folder as well as their own
    // inside it.
    const std::string data = root_ + "/data";
    const std::string cache = root_ + "/cache";
    env_.Set("XDG_DATA_HOME", data.c_str());
    env_.Set("XDG_CACHE_HOME", cache.c_str());
    EXPECT_EQ(NAppHelp::MainAppSuppFolder(), data + "/Ostrel");
    EXPECT_EQ(NAppHelp::MainCacheFolder(), cache + "/Ostrel");
    EXPECT_EQ(ModeOf(data + "/Ostrel"), 0700u);
}

// A relative value is treated as if it were unset. Followed literally, it would make the folder
// depend on the directory the program was started in.
TEST_F(FreshHome, RelativeDesktopBaseFoldersAreIgnored) {
    env_.Set("XDG_DATA_HOME", "relative/data");
    env_.Set("XDG_CACHE_HOME", "relative/cache");
    EXPECT_EQ(NAppHelp::MainAppSuppFolder(), home_ + "/.local/share/Ostrel");
    EXPECT_EQ(NAppHelp::MainCacheFolder(), home_ + "/.cache/Ostrel");
}

TEST_F(FreshHome, SupportFolderIsKeptOnceMade) {
    const std::string first = NAppHelp::MainAppSuppFolder();
    // Changing the variable after the first call has no effect until the cache is cleared, so code
    // that moves the base folder has to reset it first.
    env_.Set("XDG_DATA_HOME", (root_ + "/elsewhere").c_str());
    EXPECT_EQ(NAppHelp::MainAppSuppFolder(), first);
    NAppHelp::ResetFolderCacheForTesting();
    EXPECT_EQ(NAppHelp::MainAppSuppFolder(), root_ + "/elsewhere/Ostrel");
}

TEST_F(FreshHome, CreateAndRemoveItems) {
    const std::string tree = home_ + "/a/b/c";
    EXPECT_TRUE(gpCreateFolder(tree));
    EXPECT_TRUE(gpCreateFolder(tree));  // already there
    std::ofstream(tree + "/file") << "x";
    // Success means that a folder is there afterwards, so an existing folder is accepted but a
    // file of that name is not.
    EXPECT_FALSE(gpCreateFolder(tree + "/file"));  // a file is in the way
    // Removes the folder with everything in it. The second call further down fails, as an item
    // that is already gone counts as an error.
    EXPECT_TRUE(gpRemoveItem(home_ + "/a"));
    EXPECT_FALSE(std::filesystem::exists(home_ + "/a"));
    EXPECT_FALSE(gpRemoveItem(home_ + "/a"));
    EXPECT_FALSE(gpCreateFolder(""));
}

// --- Droplet index ---

TEST_F(FreshHome, DropletIndexRoundTrip) {
    ASSERT_TRUE(NAppHelp::SaveDroplet(U("D1"), U("x-coredata://S/Server/p1"), U("/pub/in")));
    ASSERT_TRUE(NAppHelp::SaveDroplet(U("D2"), U("x-coredata://S/Server/p2"), U("/ü")));
    // The same key again replaces its entry, while D2, saved in between, has to survive: each save
    // keeps the other entries of the file.
    ASSERT_TRUE(NAppHelp::SaveDroplet(U("D1"), U("x-coredata://S/Server/p3"), U("/new")));

    const std::string path = NAppHelp::DropletIndexPath();
    EXPECT_EQ(path, home_ + "/.local/share/Ostrel/Ostrel ScriptIdx.plist");
    EXPECT_EQ(ModeOf(path), 0600u);
    std::ifstream file(path);
    std::string head;
    std::getline(file, head);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix,
    // that of an XML property list.
    EXPECT_EQ(head.rfind("<?xml", 0), 0u) << head;

    EXPECT_EQ(NAppHelp::LoadDropletEntry(U("D1")),
              (NAppHelp::DropletEntry{U("x-coredata://S/Server/p3"), U("/new")}));
    EXPECT_EQ(NAppHelp::LoadDropletEntry(U("D2")),
              (NAppHelp::DropletEntry{U("x-coredata://S/Server/p2"), U("/ü")}));
    EXPECT_EQ(NAppHelp::LoadDropletEntry(U("D3")), std::nullopt);
}

// Saving reports success even so; it is the loading side that turns such an entry away.
TEST_F(FreshHome, DropletWithoutObjectIsNotLoaded) {
    ASSERT_TRUE(NAppHelp::SaveDroplet(U("E"), U(""), U("/pub")));
    EXPECT_EQ(NAppHelp::LoadDropletEntry(U("E")), std::nullopt);
}

TEST_F(FreshHome, UnreadableDropletIndexCountsAsEmpty) {
    EXPECT_EQ(NAppHelp::LoadDropletEntry(U("D1")), std::nullopt);  // no file yet
    std::ofstream(NAppHelp::DropletIndexPath()) << "not a property list";
    EXPECT_EQ(NAppHelp::LoadDropletEntry(U("D1")), std::nullopt);
    // A save over the unreadable file succeeds and starts a new index, so damage does not block
    // later droplets.
    ASSERT_TRUE(NAppHelp::SaveDroplet(U("D1"), U("uri"), U("/f")));
    EXPECT_EQ(NAppHelp::LoadDropletEntry(U("D1")), (NAppHelp::DropletEntry{U("uri"), U("/f")}));
}

TEST_F(FreshHome, LoadDropletAsksTheAddressBook) {
    ASSERT_TRUE(NAppHelp::SaveDroplet(U("D1"), U("uri-1"), U("/upload/here")));
    CServerInfo server;
    // The lookup is shared by the whole process and may be left from another test, so it is
    // emptied here and again at the end.
    NAddressBook::SetServerLookup({});
    EXPECT_FALSE(NAppHelp::LoadDroplet(U("D1"), &server));  // no address book yet

    NAddressBook::SetServerLookup([](const UString& uri, CServerInfo& record) {
        if (uri != U("uri-1")) return false;
        record.addr = "ftp.example.org";
        // The record's own folder, which the droplet's folder must replace: "/old" becomes
        // "/upload/here" in the result.
        record.remote = CString(U("/old"));
        return true;
    });
    EXPECT_TRUE(NAppHelp::LoadDroplet(U("D1"), &server));
    EXPECT_EQ(server.addr.str(), "ftp.example.org");
    EXPECT_EQ(server.remote, U("/upload/here"));

    EXPECT_FALSE(NAppHelp::LoadDroplet(U("D1"), nullptr));
    EXPECT_FALSE(NAppHelp::LoadDroplet(U("missing"), &server));
    ASSERT_TRUE(NAppHelp::SaveDroplet(U("D2"), U("uri-unknown"), U("/x")));
    // The index has this entry, but the lookup does not know its server, so the load as a whole
    // fails.
    EXPECT_FALSE(NAppHelp::LoadDroplet(U("D2"), &server));
    NAddressBook::SetServerLookup({});
}

TEST(NAddressBook, IconForProtocol) {
    // Codes with no icon of their own, such as 3, 34 and -1, fall back to "StdSrvIcn", so an
    // unknown or negative code still gets a usable name.
    const struct {
        std::int16_t code;
        const char* icon;
    } cases[] = {
        {0, "ftp"},           {1, "sftp"},           {2, "ssl"},           {4, "StdWebDavIcn"},
        {10, "StdiDiskIcn"},  {11, "StdAmazonS3Icn"}, {12, "StdYouTubeIcn"}, {20, "PABServer"},
        {3, "StdSrvIcn"},     {34, "StdSrvIcn"},     {-1, "StdSrvIcn"},
    };
    for (const auto& c : cases) EXPECT_STREQ(NAddressBook::IconForProtocol(c.code), c.icon) << c.code;
}

// --- The user and the machine ---

TEST(NAppHelpUser, EmailFromTheEnvironmentElseUserAtHost) {
    EnvGuard env;
    env.Set("EMAIL", "someone@example.org");
    EXPECT_EQ(NAppHelp::GetUserEmail(), U("someone@example.org"));
    EXPECT_EQ(gpGetUserMail().str(), "someone@example.org");

    env.Set("EMAIL", nullptr);
    char host[256] = {};
    // Passing one byte less than the buffer holds keeps its last zero in place, so the name is
    // ended even if it had to be cut.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    std::string mail = NAppHelp::GetUserEmail().ToUTF8();
    auto at = mail.find('@');
    ASSERT_NE(at, std::string::npos) << mail;
    EXPECT_GT(at, 0u);
    EXPECT_EQ(mail.substr(at + 1), host);

    env.Set("EMAIL", "");
    EXPECT_EQ(NAppHelp::GetUserEmail().ToUTF8(), mail);
}

TEST(NAppHelpMachine, AddressIsNeverALoopback) {
    in_addr address{};
    if (!NAppHelp::GetMyIPAddress(&address)) GTEST_SKIP() << "no interface up";
    EXPECT_NE(ntohl(address.s_addr) >> 24, 127u);
    EXPECT_FALSE(NAppHelp::GetMyIPAddress(nullptr));
}

TEST(NAppHelpMachine, ProcessesByName) {
    EXPECT_EQ(NAppHelp::GetPID("no-such-process-here"), 0);
    EXPECT_EQ(NAppHelp::GetPID(""), 0);

    // A child under a name no other process has: other test processes of
    // this suite run in parallel under our own name and may end at any time.
    char folder[] = "/tmp/ostrel-proc-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Nine letters and at most five digits make 14 characters, within the 15 that Linux keeps of a
    // process name; a longer name would be cut there.
    const std::string name = "ostrelpid" + std::to_string(getpid() % 100000);
    const std::filesystem::path program = std::filesystem::path(folder) / name;
    // A copy rather than a link, so that both the process name and the path of its program are the
    // test's own.
    std::filesystem::copy_file("/bin/sleep", program);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The 30 seconds limit how long the child can linger if the test ends before killing it.
        execl(program.c_str(), name.c_str(), "30", static_cast<char*>(nullptr));
        // Used instead of exit, so a failed exec does not run the test program's exit handlers or
        // flush its buffers a second time.
        _exit(127);
    }
    pid_t found = 0;
    // Up to 200 tries of 10 ms, about two seconds. Until exec the child still carries the test
    // program's name and cannot be found under the new one.
    for (int attempt = 0; attempt < 200 && found == 0; ++attempt) {  // until exec has happened
        found = NAppHelp::GetPID(name);
        if (found == 0) usleep(10000);
    }
    // Has to be asked while the child is running; once it is killed there is no process to look
    // up.
    auto path = NAppHelp::GetProcessPath(name);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);

    // Checked after the cleanup, so a failure leaves neither the child nor its folder behind.
    EXPECT_EQ(found, child);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, program.string());
}

// --- Unique strings, dates, theme images ---

TEST(NAppHelpTexts, UniqueStringBeginsWithTheHexSeconds) {
    // The fine clock the string reads: time() reads a coarse one that can trail it across a second.
    const auto seconds_now = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    // The clock is read on both sides of the call, so the test also holds when a second passes in
    // between.
    const auto before = seconds_now();
    std::string text = NAppHelp::CreateUniqueString(nullptr).ToUTF8();
    const auto after = seconds_now();
    auto dash = text.find('-');
    ASSERT_NE(dash, std::string::npos) << text;
    // The part before the first hyphen is the time in base 16.
    unsigned long long seconds = std::stoull(text.substr(0, dash), nullptr, 16);
    EXPECT_GE(seconds, static_cast<unsigned long long>(before));
    EXPECT_LE(seconds, static_cast<unsigned long long>(after));
    UString prefix = U("zvek.");
    EXPECT_TRUE(NAppHelp::CreateUniqueString(&prefix).HasPrefix(prefix));
}

// Names made within one tick of the clock (a queue makes a task and its message port per row in
// one go, many rows a microsecond): each is made once, so no port takes another's messages.
TEST(NAppHelpTexts, UniqueStringsMadeAtTheSameMicrosecondDiffer) {
    const UString prefix = U("zova-ft-");
    timeval now{};
    // One time is handed to all the calls, so the difference between the names has to come from
    // something other than the clock.
    gettimeofday(&now, nullptr);
    std::set<std::string> made;
    for (int i = 0; i < 100; ++i) made.insert(NAppHelp::CreateUniqueString(&prefix, now).ToUTF8());
    // A set drops duplicates, so a size of 100 means that no two names were equal.
    EXPECT_EQ(made.size(), 100u);
    // Still the seconds first, as a name read back tells when it was made.
    const std::string one = NAppHelp::CreateUniqueString(nullptr, now).ToUTF8();
    EXPECT_EQ(std::stoull(one.substr(0, one.find('-')), nullptr, 16), static_cast<unsigned long long>(now.tv_sec));
}

TEST(NAppHelpTexts, StandardizedDateTimeForm) {
    std::string text = NAppHelp::GetStandarizedDateTime();
    // Holds positions inside the text rather than copies, so the text must stay alive and
    // unchanged while the parts are read.
    std::smatch parts;
    // The whole text has to match, so seconds or anything else added at the end would fail.
    ASSERT_TRUE(std::regex_match(text, parts, std::regex(R"((\d\d):(\d\d) (\d\d)\.(\d\d)\.(\d{4}))")))
        << text;
    EXPECT_LT(std::stoi(parts[1]), 24);
    EXPECT_LT(std::stoi(parts[2]), 60);
}

TEST(NAppHelpTexts, CurrentDateHasNoSeconds) {
    double seconds = NAppHelp::CurrentDateWithZeroSec().seconds;
    EXPECT_EQ(std::fmod(seconds, 60.0), 0.0);
    // Cutting to the minute puts the value up to 59 seconds back; the rest of the 120 allows for a
    // slow run.
    EXPECT_LE(std::time(nullptr) - static_cast<std::time_t>(seconds), 120);
}

TEST(NAppHelpTexts, ThemeButtonFileName) {
    // Reduced gives "5_" and wins over inactive, which gives "I_"; otherwise it is "M_". A name
    // that already has its "M_" keeps it even when inactive, and "other" gets no prefix at all.
    const struct {
        const char* name;
        bool reduced;
        bool inactive;
        const char* expected;
    } cases[] = {
        {"up_on", true, false, "5_up_on"}, {"up_on", false, false, "M_up_on"},
        {"up_on", false, true, "I_up_on"}, {"M_up_on", false, true, "M_up_on"},
        {"other", true, false, "other"},   {"tabDropDown", true, true, "5_tabDropDown"},
    };
    for (const auto& c : cases) {
        // This flag is shared by the whole process, so it is set for every row and cleared after
        // the loop.
        NAppHelp::SetAppInactive(c.inactive);
        EXPECT_EQ(NAppHelp::ThemeButtonFileName(c.name, c.reduced), c.expected) << c.name;
    }
    NAppHelp::SetAppInactive(false);
}

namespace {

// The desktop's ftp handler is asked with xdg-mime (a stand-in on PATH here);
// without the program the answer is simply no.
TEST(NAppHelpFtpHelper, IsTheProgramOnlyWhenTheDesktopNamesItsEntry) {
    char pattern[] = "/tmp/ostrel-xdgmime-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string bin = pattern;
    const std::string script = bin + "/xdg-mime";
    const std::string log = bin + "/arguments";
    struct Case {
        const char* answer;  // printed by the stand-in; null: no program at all
        bool helper;
    };
    const Case cases[] = {
        {"ostrel.desktop", true},
        {"other-client.desktop", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        // Cleared for every case, so the one with no answer finds no program left over from the
        // case before.
        std::filesystem::remove(script);
        if (c.answer) {
            // The script writes its arguments to the log, one per line, and then prints the
            // answer. It names its shell by full path and uses just printf and echo, which the
            // shell has built in, so it works with the reduced PATH below.
            std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << log << "'\necho '" << c.answer << "'\n";
            ASSERT_EQ(chmod(script.c_str(), 0700), 0);
        }
        EnvGuard env;
        // The test's folder is the whole search path, so an xdg-mime installed on the machine
        // cannot answer instead.
        env.Set("PATH", bin.c_str());
        EXPECT_EQ(NAppHelp::IsCurrentAppFTPHelper(), c.helper) << (c.answer ? c.answer : "no program");
        // With no program nothing is written, and the log would still hold the arguments of an
        // earlier case.
        if (c.answer) {
            std::ifstream in(log);
            const std::string arguments((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(arguments, "query\ndefault\nx-scheme-handler/ftp\n");
        }
    }
    std::error_code ignored;  // a leftover temporary folder harms no later test
    std::filesystem::remove_all(bin, ignored);
}

}  // namespace
