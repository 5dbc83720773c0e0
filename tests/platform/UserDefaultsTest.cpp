/*
 * Exercises a settings store against real files in a temporary folder: values set in memory are
 * written by Synchronize, and a second store on the same path shows what reached the file. Loading
 * is judged by its status: Missing, Loaded, KeptAside when a bad file was renamed, or Blocked when
 * it could not be, and then saving is refused so that the file survives. Tests that make the
 * folder read-only to force a failure give write access back before they look at the result.
 */
#include "platform/UserDefaults.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <filesystem>

#include "support/FileAccessAsUser.h"
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using plat::Array;
using plat::Data;
using plat::Date;
using plat::Dictionary;
using plat::UString;
using plat::UserDefaults;
using plat::Value;

namespace {

// A fresh folder per test; the store lives in a sub-folder that does not exist
// yet, so each test also sees the folder being made.
class UserDefaultsTest : public ::testing::Test {
protected:
    // mkdtemp writes the final name into its argument, so the pattern has to be a writable array.
    // Both "config" and "config/Ostrel" are left unmade, which means a first save has two levels
    // to create.
    void SetUp() override {
        char templ[] = "/tmp/ostrel-defaults-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        root_ = templ;
        folder_ = root_ + "/config/Ostrel";
        path_ = folder_ + "/Defaults.plist";
    }
    void TearDown() override {
        std::error_code ignored;  // clean-up only; a leftover folder in /tmp harms no later test
        std::filesystem::remove_all(root_, ignored);
    }

    // A folder that does not exist gives an empty list. The order is whatever readdir delivers, so
    // callers compare a single entry or just the count.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        DIR* dir = opendir(folder_.c_str());
        if (!dir) return names;
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
        return names;
    }

    // Makes the folder itself, since no store has saved yet when a test plants a file. A failed
    // ASSERT here leaves only this helper, not the calling test. The stream closes on return, so
    // the text is in the file before a store opens it.
    void WriteFile(const std::string& text) const {
        std::error_code error;
        std::filesystem::create_directories(folder_, error);
        ASSERT_FALSE(error) << error.message();
        std::ofstream out(path_, std::ios::binary);
        out << text;
    }

    // A file that cannot be opened reads as an empty string.
    std::string ReadFile() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string root_, folder_, path_;
};

// Lit answers malformed UTF-8 with an empty string, so the literals passed here must be valid
// UTF-8.
UString U(const char* utf8) { return UString::Lit(utf8); }

// One value of every kind, with edge values that a lossy writer would bend.
Dictionary EveryKind() {
    // A list inside a dictionary inside the outer dictionary, so that reading and writing must
    // recurse more than one level.
    Dictionary nested{{"inner", Value(7)}, {"list", Value(Array{Value(true), Value(U("x"))})}};
    // The 64-bit extremes catch narrowing, 0.1 catches rounding to too few digits, and "]]>"
    // catches missing escapes. The return in stringWhitespace matters because XML parsers turn a
    // bare carriage return into a line feed unless it is written as a character reference.
    return Dictionary{
        {"boolYes", Value(true)},
        {"boolNo", Value(false)},
        {"int", Value(42)},
        {"intNegative", Value(-5)},
        {"intZero", Value(0)},
        {"int64Max", Value(static_cast<long long>(INT64_MAX))},
        {"int64Min", Value(static_cast<long long>(INT64_MIN))},
        {"realWhole", Value(2.0)},  // must stay a real, not become the integer 2
        {"realFraction", Value(0.1)},
        {"realNegative", Value(-1.0e300)},
        {"string", Value(U("Lucida Grande"))},
        {"stringEmpty", Value(U(""))},
        {"stringMarkup", Value(U("a<b>&\"c\" ]]> 'd'"))},
        {"stringNonAscii", Value(U("Zürich – 東京 😀"))},
        {"stringWhitespace", Value(U(" tab\tline\nreturn\r "))},
        {"data", Value(Data{0x00, 0x01, 0xFF, 0x80})},
        {"dataEmpty", Value(Data{})},
        {"date", Value(Date{1700000000.0})},
        {"dateBefore1970", Value(Date{-86400.0 * 365})},
        {"arrayEmpty", Value(Array{})},
        {"array", Value(Array{Value(1), Value(1.5), Value(U("s")), Value(Data{9})})},
        {"dictEmpty", Value(Dictionary{})},
        {"dict", Value(nested)},
        {"key with <markup> & ünïcode", Value(1)},
    };
}

TEST_F(UserDefaultsTest, EveryKindSurvivesSaveAndLoad) {
    Dictionary all = EveryKind();
    {
        // The inner scope ends this store before the second one opens the path, so the values
        // checked below can come only from the file.
        UserDefaults store(path_);
        for (const auto& [key, value] : all) ASSERT_TRUE(store.Set(key, value)) << key;
        ASSERT_TRUE(store.Synchronize());
    }
    UserDefaults reread(path_);
    EXPECT_EQ(reread.LastLoad().status, UserDefaults::LoadStatus::Loaded);
    EXPECT_EQ(reread.LastLoad().droppedEntries, 0);
    for (const auto& [key, value] : all) {
        Value got = reread.Get(key);
        // The kind is compared on its own, so a real 2.0 that came back as the integer 2 is
        // reported as a change of kind.
        EXPECT_EQ(got.GetKind(), value.GetKind()) << key;
        EXPECT_TRUE(got == value) << key;
    }
    // The loop looks up only the expected keys; comparing the whole dictionaries also catches
    // extra ones.
    EXPECT_TRUE(reread.StoredValues() == all);
}

// A store without a path keeps its values in memory: they are read back,
// saving succeeds, and no file is written, even in the current folder.
TEST_F(UserDefaultsTest, AStoreWithoutAPathKeepsItsValuesInMemoryOnly) {
    // The current folder belongs to the whole process. It is moved to the empty root_ so that a
    // file written to a relative path would show up there, and it is put back before TearDown
    // removes that folder.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(root_);
    {
        UserDefaults store{std::string()};
        // Having no path counts as having no file yet, not as an error.
        EXPECT_EQ(store.LastLoad().status, UserDefaults::LoadStatus::Missing);
        ASSERT_TRUE(store.Set("accepted", Value(U("AB:CD"))));
        EXPECT_TRUE(store.Synchronize());
        EXPECT_EQ(store.GetString("accepted"), U("AB:CD"));
        store.Remove("accepted");
        EXPECT_TRUE(store.Synchronize());
        EXPECT_FALSE(store.HasStoredValue("accepted"));
    }
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::is_empty(root_));
}

TEST_F(UserDefaultsTest, TypedGettersAnswerOnlyTheirOwnKind) {
    UserDefaults store(path_);
    for (const auto& [key, value] : EveryKind()) ASSERT_TRUE(store.Set(key, value));
    EXPECT_EQ(store.GetBool("boolYes"), true);
    EXPECT_EQ(store.GetInteger("int"), 42);
    EXPECT_EQ(store.GetReal("realWhole"), 2.0);
    EXPECT_EQ(store.GetString("string"), U("Lucida Grande"));
    EXPECT_EQ(store.GetData("data"), (Data{0x00, 0x01, 0xFF, 0x80}));
    EXPECT_EQ(store.GetDate("date"), Date{1700000000.0});
    // An empty array is still a stored value, so the optional must be set; an empty optional would
    // mean missing or of another kind.
    EXPECT_TRUE(store.GetArray("arrayEmpty").has_value());
    EXPECT_TRUE(store.GetDictionary("dict").has_value());

    EXPECT_FALSE(store.GetInteger("realWhole"));  // a real is not an integer
    // No conversion happens in this direction either: 42 is neither widened to 42.0 nor read as
    // true.
    EXPECT_FALSE(store.GetReal("int"));
    EXPECT_FALSE(store.GetBool("int"));
    EXPECT_FALSE(store.GetString("data"));
    EXPECT_FALSE(store.GetDictionary("array"));
    EXPECT_FALSE(store.GetBool("missing"));
    EXPECT_TRUE(store.Get("missing").IsNone());
}

// A lookup tries the stored value first and the registered one second. Storing 5 therefore hides
// the registered 2, and removing the 5 uncovers it again.
TEST_F(UserDefaultsTest, RegisteredDefaultsApplyOnlyWhileNothingIsStoredAndAreNeverSaved) {
    UserDefaults store(path_);
    store.RegisterDefaults({{"OnStartup", Value(2)}, {"historyLog", Value(true)}});
    store.RegisterDefaults({{"warnExisting", Value(false)}});  // merges with the earlier ones
    EXPECT_EQ(store.GetInteger("OnStartup"), 2);
    EXPECT_EQ(store.GetBool("historyLog"), true);
    EXPECT_EQ(store.GetBool("warnExisting"), false);
    // HasStoredValue ignores registered defaults, although the getter above answers 2 for the same
    // key.
    EXPECT_FALSE(store.HasStoredValue("OnStartup"));

    ASSERT_TRUE(store.Set("OnStartup", Value(5)));
    EXPECT_EQ(store.GetInteger("OnStartup"), 5);
    store.Remove("OnStartup");
    EXPECT_EQ(store.GetInteger("OnStartup"), 2);  // back to the registered value

    ASSERT_TRUE(store.Set("saved", Value(1)));
    ASSERT_TRUE(store.Synchronize());
    UserDefaults reread(path_);
    // Only "saved" reached the file; the three registered keys did not.
    EXPECT_EQ(reread.StoredValues().size(), 1u);
    EXPECT_TRUE(reread.Get("historyLog").IsNone());
}

TEST_F(UserDefaultsTest, SettingNoneRemovesTheKey) {
    UserDefaults store(path_);
    ASSERT_TRUE(store.Set("k", Value(1)));
    // A None value at the top level counts as a removal and succeeds, whereas None inside an array
    // is refused (see the NoneInArray case below).
    ASSERT_TRUE(store.Set("k", Value()));
    EXPECT_FALSE(store.HasStoredValue("k"));
}

TEST_F(UserDefaultsTest, FreshFolderAndFileGetPrivateModes) {
    umask(022);  // a common umask must not widen or narrow what we ask for
    UserDefaults store(path_);
    EXPECT_EQ(store.LastLoad().status, UserDefaults::LoadStatus::Missing);
    ASSERT_TRUE(store.Synchronize());  // no file yet: the first sync makes one
    struct stat st {};
    ASSERT_EQ(stat(folder_.c_str(), &st), 0);
    // The mask 07777 drops the file type and keeps all permission bits, so the mode must match
    // exactly.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // The parent folder was made by the same save and must be just as private.
    ASSERT_EQ(stat((root_ + "/config").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(UserDefaultsTest, AtomicWriteLeavesOnlyTheFile) {
    UserDefaults store(path_);
    // The first round creates the file and the next two replace it, so a temporary file left
    // behind or a mode lost on replacement would show afterwards.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(store.Set("count", Value(i)));
        ASSERT_TRUE(store.Synchronize());
    }
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Defaults.plist"});
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(UserDefaults(path_).GetInteger("count"), 2);
}

TEST_F(UserDefaultsTest, FailedWriteKeepsTheOldFileAndLeavesNoTempFile) {
    UserDefaults store(path_);
    ASSERT_TRUE(store.Set("v", Value(1)));
    ASSERT_TRUE(store.Synchronize());
    FileAccessAsUser asUser;  // root would ignore the folder's permissions
    ASSERT_TRUE(asUser.Active());
    // Mode 0500 lets the folder be listed and entered, but no entry can be created or renamed in
    // it, so the save cannot put a new file in place.
    ASSERT_EQ(chmod(folder_.c_str(), 0500), 0);
    ASSERT_TRUE(store.Set("v", Value(2)));
    std::string error;
    EXPECT_FALSE(store.Synchronize(&error));
    EXPECT_FALSE(error.empty());
    // Without write access, TearDown could not delete the file inside as an ordinary user.
    ASSERT_EQ(chmod(folder_.c_str(), 0700), 0);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Defaults.plist"});
    // The store in memory holds 2, but the file must still hold the 1 from the last successful
    // save.
    EXPECT_EQ(UserDefaults(path_).GetInteger("v"), 1);
}

TEST_F(UserDefaultsTest, UnchangedStoreDoesNotRewriteTheFile) {
    UserDefaults store(path_);
    ASSERT_TRUE(store.Set("v", Value(1)));
    ASSERT_TRUE(store.Synchronize());
    struct stat before {};
    ASSERT_EQ(stat(path_.c_str(), &before), 0);
    UserDefaults reread(path_);
    // A store that has only loaded has nothing to write, and Synchronize still answers true.
    ASSERT_TRUE(reread.Synchronize());
    struct stat after {};
    ASSERT_EQ(stat(path_.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);  // a rewrite would bring a new inode
}

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores. The text is a C string and ends at its first NUL.
struct CorruptCase {
    const char* name;
    const char* text;
};

// WithParamInterface adds GetParam without bringing in a second testing::Test base, which
// TestWithParam would do next to the fixture.
class UserDefaultsCorruptTest : public UserDefaultsTest,
                                public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(UserDefaultsCorruptTest, BadFileIsKeptAsideAndTheStoreStartsEmpty) {
    WriteFile(GetParam().text);
    UserDefaults store(path_);
    UserDefaults::LoadReport report = store.LastLoad();
    EXPECT_EQ(report.status, UserDefaults::LoadStatus::KeptAside);
    EXPECT_FALSE(report.message.empty());
    EXPECT_TRUE(store.StoredValues().empty());

    std::vector<std::string> entries = FolderEntries();
    // One entry means that the bad file was renamed, not copied: its old name is free again.
    ASSERT_EQ(entries.size(), 1u);
    // With a start of 0, rfind can match only at index 0, which makes this a prefix test. The rest
    // of the name is left open.
    EXPECT_EQ(entries[0].rfind("Defaults.plist.corrupt-", 0), 0u) << entries[0];
    EXPECT_EQ(report.keptAsPath, folder_ + "/" + entries[0]);
    std::ifstream kept(report.keptAsPath, std::ios::binary);
    std::stringstream content;
    content << kept.rdbuf();
    EXPECT_EQ(content.str(), GetParam().text);  // the bad file is kept unchanged

    ASSERT_TRUE(store.Set("fresh", Value(1)));
    ASSERT_TRUE(store.Synchronize());
    // The new file now stands beside the kept one, so saving does not clear away what was set
    // aside.
    EXPECT_EQ(FolderEntries().size(), 2u);
}

// An empty file counts as corrupt, unlike an absent one, which is Missing. ArrayAtTop is
// well-formed but has no dictionary at its top. The last case repeats the key "a" and also has a
// value, 3, with no key before it.
INSTANTIATE_TEST_SUITE_P(
    Files, UserDefaultsCorruptTest,
    ::testing::Values(
        CorruptCase{"Garbage", "this is not a property list"},
        CorruptCase{"Empty", ""},
        CorruptCase{"CutShort",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                    "<key>a</key><integer>1</integer>\n<key>b</key><inte"},
        CorruptCase{"ArrayAtTop", "<plist version=\"1.0\"><array><integer>1</integer></array></plist>"},
        CorruptCase{"DuplicateKey",
                    "<plist version=\"1.0\"><dict><key>a</key><integer>1</integer>"
                    "<key>a</key><integer>2</integer><integer>3</integer></dict></plist>"}),
    [](const ::testing::TestParamInfo<CorruptCase>& info) { return std::string(info.param.name); });

TEST_F(UserDefaultsTest, UnreadableFileIsKeptAside) {
    FileAccessAsUser asUser;  // root would read any file
    ASSERT_TRUE(asUser.Active());
    // The content is a valid, empty dictionary, so only the mode set next can make the load fail.
    // Renaming needs rights on the folder, not on the file, which is why an unreadable file can
    // still be moved aside.
    WriteFile("<plist version=\"1.0\"><dict/></plist>");
    ASSERT_EQ(chmod(path_.c_str(), 0), 0);
    UserDefaults store(path_);
    EXPECT_EQ(store.LastLoad().status, UserDefaults::LoadStatus::KeptAside);
    EXPECT_EQ(FolderEntries().size(), 1u);
}

TEST_F(UserDefaultsTest, FolderInPlaceOfTheFileIsKeptAside) {
    // This makes a directory under the very name of the file. Unless it is moved away, no file
    // could take that name in the save below.
    ASSERT_TRUE(std::filesystem::create_directories(path_));
    UserDefaults store(path_);
    EXPECT_EQ(store.LastLoad().status, UserDefaults::LoadStatus::KeptAside);
    ASSERT_TRUE(store.Set("v", Value(1)));
    ASSERT_TRUE(store.Synchronize());
    EXPECT_EQ(UserDefaults(path_).GetInteger("v"), 1);
}

TEST_F(UserDefaultsTest, WriteThatCannotMakeTheFolderFailsWithAReason) {
    { std::ofstream blocker(root_ + "/config"); }  // a file where a folder must go
    UserDefaults store(path_);
    // Set works in memory only, so it succeeds even though no folder can be made; the failure
    // appears at Synchronize.
    ASSERT_TRUE(store.Set("v", Value(1)));
    std::string error;
    EXPECT_FALSE(store.Synchronize(&error));
    // The message has to name the path that failed, here one that contains "config".
    EXPECT_NE(error.find("config"), std::string::npos) << error;
}

TEST_F(UserDefaultsTest, BadFileThatCannotBeMovedIsNeverOverwritten) {
    FileAccessAsUser asUser;  // root would ignore the folder's permissions
    ASSERT_TRUE(asUser.Active());
    WriteFile("garbage");
    // The mode changes only after WriteFile, which needs write access to the folder.
    ASSERT_EQ(chmod(folder_.c_str(), 0500), 0);  // no rename possible
    UserDefaults store(path_);
    // Blocked differs from KeptAside in that the bad file still sits under the store's own name. A
    // save would replace it, so Synchronize has to refuse.
    EXPECT_EQ(store.LastLoad().status, UserDefaults::LoadStatus::Blocked);
    ASSERT_TRUE(store.Set("v", Value(1)));
    EXPECT_FALSE(store.Synchronize());
    ASSERT_EQ(chmod(folder_.c_str(), 0700), 0);
    EXPECT_EQ(ReadFile(), "garbage");
}

// The key is a std::string and the value a full Value, so a case can put its bad part in either of
// them.
struct RefusedCase {
    const char* name;
    std::string key;
    Value value;
};

class UserDefaultsRefusedTest : public UserDefaultsTest,
                                public ::testing::WithParamInterface<RefusedCase> {};

// Values the XML form would silently bend are refused at Set, not lost later.
TEST_P(UserDefaultsRefusedTest, UnstorableValueIsRefused) {
    UserDefaults store(path_);
    std::string why;
    EXPECT_FALSE(store.Set(GetParam().key, GetParam().value, &why));
    EXPECT_FALSE(why.empty());
    // A refused Set must leave nothing behind, not even a part of the value.
    EXPECT_FALSE(store.HasStoredValue(GetParam().key));
}

// NulCharacter passes the length 3, as the string would otherwise end at the NUL and hold just
// "a". 0xD800 alone is half of a surrogate pair and has no valid UTF-8 form. The dates lie in
// about 2096 and 1906 when counted in seconds from 1970; EveryKind shows that 1700000000 and
// -31536000 are accepted. The nested cases show that the check goes into containers and their
// keys.
INSTANTIATE_TEST_SUITE_P(
    Values, UserDefaultsRefusedTest,
    ::testing::Values(
        RefusedCase{"ControlCharacter", "k", Value(UString(std::u16string(u"a\u0001b")))},
        RefusedCase{"NulCharacter", "k", Value(UString(std::u16string(u"a\0b", 3)))},
        RefusedCase{"UnpairedSurrogate", "k", Value(UString(std::u16string(1, char16_t(0xD800))))},
        RefusedCase{"ControlInNestedKey", "k", Value(Dictionary{{"a\x02", Value(1)}})},
        RefusedCase{"NoneInArray", "k", Value(Array{Value(1), Value()})},
        RefusedCase{"DateTooLate", "k", Value(Date{4.0e9})},
        RefusedCase{"DateTooEarly", "k", Value(Date{-2.0e9})},
        RefusedCase{"EmptyKey", "", Value(1)},
        RefusedCase{"KeyNotUtf8", "\xff", Value(1)}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(UserDefaultsTest, ReloadDropsUnsavedChanges) {
    UserDefaults store(path_);
    ASSERT_TRUE(store.Set("v", Value(1)));
    ASSERT_TRUE(store.Synchronize());
    ASSERT_TRUE(store.Set("v", Value(2)));
    // Loading again replaces what is in memory with the file's content, so the unsaved 2 gives way
    // to the saved 1.
    EXPECT_EQ(store.Load().status, UserDefaults::LoadStatus::Loaded);
    EXPECT_EQ(store.GetInteger("v"), 1);
}

TEST_F(UserDefaultsTest, WorkerThreadReadsWhileTheMainThreadWrites) {
    UserDefaults store(path_);
    constexpr int kRounds = 2000;
    // The thread holds the store by reference, so it must be joined before the store goes out of
    // scope. The constexpr kRounds can be used inside without a capture.
    std::thread reader([&store] {
        for (int i = 0; i < kRounds; ++i) {
            std::optional<std::int64_t> v = store.GetInteger("counter");
            // Either not yet written or some written value: never a torn one.
            if (v) {
                // A failed ASSERT returns from the lambda only, which ends the reader but not the
                // test.
                ASSERT_TRUE(*v >= 0 && *v < kRounds);
            }
        }
    });
    for (int i = 0; i < kRounds; ++i) ASSERT_TRUE(store.Set("counter", Value(i)));
    reader.join();
    // The last round writes 1999, and after the join no other thread touches the store.
    EXPECT_EQ(store.GetInteger("counter"), kRounds - 1);
}

// The environment is shared by the whole process, so both variables are saved first and put back
// at the end. The values are copied into strings because setenv may invalidate the pointers that
// getenv returned.
TEST(UserDefaultsPathTest, DefaultPathFollowsXdgConfigHomeThenHome) {
    std::string savedXdg = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    // Keeps an unset variable apart from an empty one, which savedXdg alone cannot do.
    bool hadXdg = getenv("XDG_CONFIG_HOME") != nullptr;
    std::string savedHome = getenv("HOME") ? getenv("HOME") : "";

    setenv("XDG_CONFIG_HOME", "/x/config", 1);
    EXPECT_EQ(UserDefaults::DefaultPath(), "/x/config/Ostrel/Defaults.plist");
    setenv("XDG_CONFIG_HOME", "relative/config", 1);  // not absolute: ignored
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(UserDefaults::DefaultPath(), "/home/someone/.config/Ostrel/Defaults.plist");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(UserDefaults::DefaultPath(), "/home/someone/.config/Ostrel/Defaults.plist");

    setenv("HOME", savedHome.c_str(), 1);
    // If the variable was not set at the start, the unsetenv above has already restored that
    // state.
    if (hadXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
}

}  // namespace
