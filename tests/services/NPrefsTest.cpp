/*
 * Checks NPrefs over its whole life: loading from the store, answering through accessors, changing
 * through setters and saving on destruction. Most tests put a Prefs dictionary into the store,
 * work on a model inside WithModel and look at the saved dictionary afterwards, because the save
 * happens only when the model goes away. ExpectedSavedDefaults is the shared reference for what an
 * empty store turns into. Some preferences answer a constant, some keys are read but not written,
 * and some values are corrected on load or only in the accessor; separate tests hold these cases
 * apart. Each model also becomes the global gPrefs, so tests keep one alive at a time.
 */
#include "services/NPrefs.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Codecs.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "services/PrefsGlobals.h"

using plat::Data;
using plat::Dictionary;
using plat::UString;
using plat::UserDefaults;
using plat::Value;

namespace {

UString U(const char* utf8) { return UString::Lit(utf8); }

// A private HOME and defaults file per test, so folder look-ups and the saved
// file depend on nothing outside the test.
class NPrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, since mkdtemp fills in the X characters in place.
        char templ[] = "/tmp/ostrel-prefs-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        home_ = templ;
        // Both variables are saved before either is changed, so TearDown can put back exactly what
        // was there.
        SaveEnv("HOME", savedHome_);
        SaveEnv("XDG_CONFIG_HOME", savedXdg_);
        setenv("HOME", home_.c_str(), 1);
        // A set XDG_CONFIG_HOME would take precedence over .config in the home folder and lead the
        // look-ups out of the test's own folder.
        unsetenv("XDG_CONFIG_HOME");
        // The defaults folder is not created here; the store has to make it when it first writes.
        path_ = home_ + "/defaults/Defaults.plist";
        store_ = std::make_unique<UserDefaults>(path_);
    }
    void TearDown() override {
        // The store is closed before its folder is deleted and while the test's environment still
        // applies.
        store_.reset();
        RestoreEnv("HOME", savedHome_);
        RestoreEnv("XDG_CONFIG_HOME", savedXdg_);
        std::error_code ignored;  // clean-up only; a leftover folder in /tmp harms no later test
        std::filesystem::remove_all(home_, ignored);
    }

    // Copies the value, because the pointer from getenv may not survive a later setenv. An unset
    // variable becomes nullopt, which RestoreEnv turns back into unset rather than into an empty
    // value.
    static void SaveEnv(const char* name, std::optional<std::string>& slot) {
        const char* v = getenv(name);
        slot = v ? std::optional<std::string>(v) : std::nullopt;
    }
    static void RestoreEnv(const char* name, const std::optional<std::string>& slot) {
        if (slot) setenv(name, slot->c_str(), 1);
        else unsetenv(name);
    }

    // Replaces the whole Prefs dictionary, so keys from an earlier round do not linger. A failing
    // ASSERT returns only from this helper; the calling test is marked as failed but goes on.
    void StorePrefs(const Dictionary& prefs) { ASSERT_TRUE(store_->Set("Prefs", Value(prefs))); }
    // A copy taken at the time of the call; it must be fetched again after another model has
    // saved. A missing dictionary reads as an empty one.
    Dictionary SavedPrefs() const { return store_->GetDictionary("Prefs").value_or(Dictionary()); }
    // Loads a model from the store, lets `use` work on it, and saves it.
    void WithModel(const std::function<void(NPrefs&)>& use) {
        // The destructor at the end of this function does the saving, after `use` has returned.
        // Locals of `use` are already gone by then, and nothing is written yet while it runs.
        NPrefs prefs(*store_);
        use(prefs);
    }

    std::string home_, path_;
    std::optional<std::string> savedHome_, savedXdg_;
    std::unique_ptr<UserDefaults> store_;
};

// Widens the float instead of writing a double literal: 0.9f becomes about 0.89999998, which is
// not equal to 0.9, and the tests compare exactly.
Value Real(float component) { return Value(static_cast<double>(component)); }

// Every key the save writes from an empty store, with its value and kind.
Dictionary ExpectedSavedDefaults() {
    // Kind matters as much as value here: Value(false) and Value(0) are not interchangeable. These
    // are the stored fields and not the accessor answers, which can differ: ConnRetry is saved as
    // 30 while its accessor answers 1, and FileAction as 2 while DblClickFile answers 1. A new
    // written key must be added here, or the tests below report it as unexpected.
    Dictionary d{
        {"ResolveLinks44", Value(false)}, {"QuitOnLast", Value(false)},
        {"ForceAscii", Value(false)},     {"FollowLinks", Value(false)},
        {"LocalLinks", Value(false)},     {"MacNewsAdded", Value(true)},
        {"ShowQuick", Value(false)},      {"ShowAlias42", Value(true)},
        {"ShowPer", Value(false)},        {"ShowHidden", Value(true)},
        {"DispGroup", Value(true)},       {"CaseComp", Value(false)},
        {"Offline44", Value(true)},       {"MoveToTrash", Value(true)},
        {"BeepWhenDone", Value(true)},    {"MouseConf", Value(false)},
        {"ColSize", Value(true)},         {"ColDate", Value(true)},
        {"ColKind", Value(false)},        {"ColAttr", Value(false)},
        {"ColDDate", Value(true)},        {"ColDTime", Value(true)},
        {"TimeSec", Value(false)},        {"ShowFullPath7", Value(true)},
        {"CFU40", Value(true)},           {"PreserveDate", Value(true)},
        {"DefPerm", Value(false)},        {"SetTxt", Value(false)},
        {"OptTextFiles", Value(true)},    {"EnableSD", Value(true)},
        {"SegmentsInTM6", Value(false)},  {"ABAdvanced", Value(false)},
        {"SortAB", Value(false)},         {"ABCDOpen", Value(false)},
        {"FavorPrefStatic", Value(false)}, {"ShowCtC", Value(false)},
        {"MakeDefAct", Value(false)},     {"v3Started", Value(true)},
        {"RemoveFromTM", Value(true)},    {"TMAuto", Value(false)},
        {"TMCron", Value(true)},          {"TMSOT", Value(false)},
        {"CacheLimit", Value(true)},      {"AutoClose", Value(true)},
        {"QOWCheck", Value(false)},       {"TMUploadAgain", Value(true)},
        {"DownDefFolder", Value(true)},   {"AltSound", Value(false)},
        {"SideBarDisc", Value(true)},     {"SideBarFavor", Value(true)},
        {"KwelFavor", Value(true)},       {"DSStore", Value(false)},
        {"AlternatingBrowser", Value(true)}, {"LeoFileSelect", Value(true)},
        {"PathTabName", Value(false)},
        {"StartWith", Value(2)},          {"LineEnd", Value(2)},  // LF on Linux
        {"SegSize6", Value(100)},         {"FileAction", Value(2)},
        {"RemFileAction", Value(2)},      {"NewConn", Value(2)},
        {"ToolSelect", Value(0)},         {"NumOfTMAuto6", Value(6)},
        {"SplitState", Value(0)},
        {"SynchroCombo1SL", Value(1)},    {"SynchroCombo2SL", Value(1)},
        {"SynchroCombo3SL", Value(0)},    {"SynchroCombo4SL", Value(0)},
        {"SynchroCombo1SR", Value(0)},    {"SynchroCombo2SR", Value(0)},
        {"SynchroCombo3SR", Value(1)},    {"SynchroCombo4SR", Value(1)},
        {"SynchroCombo1M", Value(1)},     {"SynchroCombo2M", Value(1)},
        {"SynchroCombo3M", Value(1)},     {"SynchroCombo4M", Value(1)},
        {"SynchroType", Value(1)},        {"FullSynchro", Value(false)},
        {"ConnRetry", Value(30)},         {"ConnRetryDelay", Value(15)},
        {"PxHost", Value(U(""))},         {"PxUser", Value(U(""))},
        {"PxPass", Value(U(""))},         {"PxMethod", Value(1)},
        {"TxtCre", Value(0x74747874)},    {"TxtTyp", Value(0x54455854)},
        {"FontName", Value(U("Lucida Grande"))}, {"Font2Name", Value(U("Lucida Grande"))},
        {"FontSize", Value(12)},          {"Font2Size", Value(12)},
        {"DownAsTxt", Value(U("*.txt *.htm *.html *.php *.shtml *.phtml *.pl *.dhtml *.jhtml *.xml "
                              "*.vbs *.log *.c *.cpp *.h *.hpp *.m *.nib *.js *.cgi *.pas *.asp *.cfm"))},
        {"LastSel", Value(U("*"))},
        {"DefDownPath", Value(U("*"))},  // no download folder in the test's home
        {"OnStartup", Value(2)},
        {"LastSelAB", Value(U(""))},      {"Sound", Value(U(""))},
        {"AnonPass", Value(UString::Lit(*ScramblePass("anonymous@example.com")))},
        {"EditorPath", Value(U("/usr/bin/xdg-open"))}, {"Editor2Path", Value(U("/usr/bin/xdg-open"))},
        {"CssExt", Value(U("css"))},
        {"TMUploadServer7", Value(U(""))},
        {"TMUploadPath", Value(U(""))},
    };
    // Colours are listed once and expanded into their separate component keys below.
    struct ColorDefault {
        const char* key;
        float r, g, b;
    };
    const ColorDefault colors[] = {
        {"RemBColor5", 0.9f, 0.9f, 0.9f}, {"LocBColor", 1, 1, 1}, {"RemTColor", 0, 0, 0},
        {"LocTColor", 0, 0, 0},           {"HiddenColor", 0.5f, 0.5f, 0.5f},
        {"LinkColor", 0.47f, 0, 0},       {"ZipColor", 0, 0, 1}, {"PackedColor", 0, 0, 1},
    };
    for (const ColorDefault& c : colors) {
        // Each colour is stored as three reals under its key plus a letter, such as RemBColor5R,
        // RemBColor5G and RemBColor5B. The eight colours give 24 keys; there is none for the alpha
        // component, although accessors answer an alpha of 1.
        d[std::string(c.key) + "R"] = Real(c.r);
        d[std::string(c.key) + "G"] = Real(c.g);
        d[std::string(c.key) + "B"] = Real(c.b);
    }
    return d;
}

// Keys that are loaded but not created by a save. A value already stored under one of them stays
// as it was, which UnknownAndReadOnlyKeysSurviveASave checks.
const char* const kReadOnlyKeys[] = {"AutoMacB", "DefActionFor", "CtCIP",    "CtCHome",
                                     "CtCSSL",   "CtCChroot",    "CtCUser",  "CtCPass",
                                     "CtCAllow", "CtCPort",      "PABPort",  "CtC1Port"};

TEST_F(NPrefsTest, EmptyStoreSavesEveryWrittenKeyWithItsDefaultAndKind) {
    // The empty callback is enough: building and destroying a model writes the defaults.
    WithModel([](NPrefs&) {});
    Dictionary saved = SavedPrefs();
    Dictionary expected = ExpectedSavedDefaults();
    for (const auto& [key, value] : expected) {
        auto it = saved.find(key);
        // ASSERT rather than EXPECT, because the end iterator must not be dereferenced in the
        // lines below.
        ASSERT_NE(it, saved.end()) << "missing " << key;
        // Checked apart from the value so that a failure tells a wrong kind from a wrong number.
        EXPECT_EQ(it->second.GetKind(), value.GetKind()) << key;
        EXPECT_TRUE(it->second == value) << key;
    }
    // The reverse direction: without it, a key that the save writes but the reference lacks would
    // go unnoticed.
    for (const auto& [key, value] : saved) EXPECT_TRUE(expected.count(key)) << "unexpected " << key;
    for (const char* key : kReadOnlyKeys) EXPECT_FALSE(saved.count(key)) << key;
}

TEST_F(NPrefsTest, DefaultsKeepTheirKindsThroughTheFile) {
    WithModel([](NPrefs&) {});  // the destructor synchronises the store
    // A second store object on the same path sees only what reached the file, not what the first
    // one holds in memory.
    UserDefaults reread(path_);
    // Tells a file that was read from one that is missing or broken, so the comparison below works
    // on loaded data.
    ASSERT_EQ(reread.LastLoad().status, UserDefaults::LoadStatus::Loaded);
    EXPECT_TRUE(reread.GetDictionary("Prefs").value_or(Dictionary()) == ExpectedSavedDefaults());
}

// A double represents exactly each bool, 32-bit integer and byte count used here, so one table can
// hold accessors of different return types.
struct AccessorCase {
    const char* name;
    std::function<double(NPrefs&)> get;
    double expected;
};

// What the accessors answer from an empty store (fixed accessors aside).
TEST_F(NPrefsTest, EmptyStoreAccessorsAnswerTheDefaults) {
    // Loading alone must not ask for a redraw, so Refresh is 0. The left pane starts with volume
    // 0, the root of all volumes.
    const std::vector<AccessorCase> cases = {
        {"ShowAlias", [](NPrefs& p) { return p.ShowAlias(); }, 1},
        {"ShowHidden", [](NPrefs& p) { return p.ShowHidden(); }, 1},
        {"ShowPer", [](NPrefs& p) { return p.ShowPer(); }, 0},
        {"FolderFirst", [](NPrefs& p) { return p.FolderFirst(); }, 1},
        {"OfflineBrws", [](NPrefs& p) { return p.OfflineBrws(); }, 1},
        {"Col2", [](NPrefs& p) { return p.Col2(); }, 1},
        {"Col4", [](NPrefs& p) { return p.Col4(); }, 0},
        {"ShowFullPath", [](NPrefs& p) { return p.ShowFullPath(); }, 1},
        {"CFU", [](NPrefs& p) { return p.CFU(); }, 1},
        {"PresDate", [](NPrefs& p) { return p.PresDate(); }, 1},
        {"TMCron", [](NPrefs& p) { return p.TMCron(); }, 1},
        {"QOWCheck", [](NPrefs& p) { return p.QOWCheck(); }, 0},  // "apply to all" starts unticked
        {"AutoMacB", [](NPrefs& p) { return p.AutoMacB(); }, 1},
        {"Alternating", [](NPrefs& p) { return p.Alternating(); }, 1},
        {"IgnoreDate", [](NPrefs& p) { return p.IgnoreDate(); }, 1},
        {"SubDirs", [](NPrefs& p) { return p.SubDirs(); }, 1},
        {"LineEnd", [](NPrefs& p) { return p.LineEnd(); }, 2},  // LF on Linux
        {"MinSegmentSize", [](NPrefs& p) { return double(p.MinSegmentSize()); }, 52428800},
        {"DblClickRFile", [](NPrefs& p) { return p.DblClickRFile(); }, 2},
        {"ConnMode", [](NPrefs& p) { return p.ConnMode(); }, 2},
        {"SynchroType", [](NPrefs& p) { return p.SynchroType(); }, 1},
        {"TxtCre", [](NPrefs& p) { return p.TxtCre(); }, 0x74747874},
        {"TxtTyp", [](NPrefs& p) { return p.TxtTyp(); }, 0x54455854},
        {"LBrwsFont size", [](NPrefs& p) { return p.LBrwsFont().size; }, 12},
        {"RBrwsFont size", [](NPrefs& p) { return p.RBrwsFont().size; }, 12},
        {"CtCPort", [](NPrefs& p) { return p.CtCPort(); }, 3822},
        {"PABPort", [](NPrefs& p) { return p.PABPort(); }, 3823},
        {"CtC1Port", [](NPrefs& p) { return p.CtC1Port(); }, 0},
        {"CtCSsl", [](NPrefs& p) { return p.CtCSsl(); }, 1},
        {"CtCChroot", [](NPrefs& p) { return p.CtCChroot(); }, 0},
        {"CurrDirSpecL volume", [](NPrefs& p) { return p.CurrDirSpecL()->volume; }, 0},
        {"Refresh", [](NPrefs& p) { return p.Refresh(); }, 0},
        {"PAB", [](NPrefs& p) { return p.PAB(); }, 0},
    };
    // The checks run inside the callback because the accessors need the living model.
    WithModel([&](NPrefs& p) {
        for (const AccessorCase& c : cases) EXPECT_EQ(c.get(p), c.expected) << c.name;
        EXPECT_EQ(p.LBrwsFont().name, U("Lucida Grande"));
        EXPECT_EQ(p.AnonPass(), U("anonymous@example.com"));
        EXPECT_EQ(p.DefActionFor(), U("*.sit *.dmg"));
        EXPECT_EQ(p.CssExt(), U("css"));
        EXPECT_EQ(p.LastSel(), U("*"));
        EXPECT_TRUE(p.CtCHomeDir().Empty());  // no shared folder in the test's home
        // Comparing floats for equality is fine here: the model and the literals start from the
        // same float values, with no arithmetic in between.
        EXPECT_EQ(p.RemoteBColor(), (CalibratedColor{0.9f, 0.9f, 0.9f, 1}));
        EXPECT_EQ(p.LinkColor(), (CalibratedColor{0.47f, 0, 0, 1}));
        EXPECT_EQ(p.HiddenColor(), (CalibratedColor{0.5f, 0.5f, 0.5f, 1}));
        EXPECT_EQ(p.DecSep(), '.');
        EXPECT_EQ(p.ThSep(), ' ');
    });
}

// Pairs a stored value with an accessor that has to ignore it. A null key marks an accessor
// without a stored preference behind it.
struct FixedCase {
    const char* key;
    Value stored;  // a value unlike the fixed answer
    std::function<double(NPrefs&)> get;
    double fixed;
};

TEST_F(NPrefsTest, TwentyFixedAccessorsIgnoreWhatIsStoredButKeepTheirKeys) {
    // The stored values also differ from the defaults where that matters, as with ToolSelect 3
    // against 0, so the last loop can tell a field that was loaded from one that was merely reset.
    // TMUploadServer7 is stored as bytes, and its accessor must answer no value, counted here as
    // 0.
    const std::vector<FixedCase> cases = {
        {nullptr, Value(), [](NPrefs& p) { return p.PreCalcSize(); }, 1},
        {"EnableSD", Value(false), [](NPrefs& p) { return p.EnableSD(); }, 1},
        {"AutoClose", Value(true), [](NPrefs& p) { return p.AutoClose(); }, 0},
        {"ToolSelect", Value(3), [](NPrefs& p) { return p.ToolSelect(); }, 1},
        {"StartWith", Value(7), [](NPrefs& p) { return p.StartWith(); }, 2},
        {"ShowQuick", Value(true), [](NPrefs& p) { return p.ShowQuick(); }, 0},
        {"OnStartup", Value(3), [](NPrefs& p) { return p.OnStartup(); }, 1},
        {"LeoFileSelect", Value(false), [](NPrefs& p) { return p.LeoSelect(); }, 1},
        {"ConnRetry", Value(9), [](NPrefs& p) { return p.ConnRetry(); }, 1},
        {"ConnRetryDelay", Value(60), [](NPrefs& p) { return p.ConnRetryDelay(); }, 0},
        {"SetTxt", Value(true), [](NPrefs& p) { return p.SetTxt(); }, 0},
        {"MakeDefAct", Value(true), [](NPrefs& p) { return p.MakeDefAct(); }, 0},
        {"MoveToTrash", Value(false), [](NPrefs& p) { return p.MoveToTrash(); }, 1},
        {"RemoveFromTM", Value(true), [](NPrefs& p) { return p.RemoveDoneFromTM(); }, 0},
        {"SegmentsInTM6", Value(true), [](NPrefs& p) { return p.SegmentsInTM(); }, 0},
        {"TMUploadServer7", Value(Data{'f', 't', 'p', ':', '/', '/', 'h'}),
         [](NPrefs& p) { return p.TMUploadServer().has_value(); }, 0},
        {"DownDefFolder", Value(false), [](NPrefs& p) { return p.DownDefFolder(); }, 1},
        {"NumOfTMAuto6", Value(12), [](NPrefs& p) { return p.MaxNumOfAutoTransfer(); }, 5},
        {"FileAction", Value(4), [](NPrefs& p) { return p.DblClickFile(); }, 1},
        {"CtCAllow", Value(true), [](NPrefs& p) { return p.CtCAllow(); }, 0},
    };
    // Ties the table to the number in the test's name; an added or dropped fixed accessor has to
    // be noted in both.
    ASSERT_EQ(cases.size(), 20u);
    Dictionary stored;
    for (const FixedCase& c : cases) {
        // A null key must be skipped, since a dictionary key cannot be built from a null pointer.
        if (c.key) stored[c.key] = c.stored;
    }
    // All values go in together, so a single load and save covers every row.
    StorePrefs(stored);
    WithModel([&](NPrefs& p) {
        for (const FixedCase& c : cases) EXPECT_EQ(c.get(p), c.fixed) << (c.key ? c.key : "PreCalcSize");
    });
    // The fields behind them were loaded and are written back unchanged.
    Dictionary saved = SavedPrefs();
    for (const FixedCase& c : cases) {
        if (c.key) {
            // The subscript inserts an empty value for a key that is missing, so a lost key fails
            // the comparison instead of going unseen. CtCAllow passes as well: the save leaves its
            // stored value alone.
            EXPECT_TRUE(saved[c.key] == c.stored) << c.key;
        }
    }
}

// The split is the user's: a first start shows both sides, a hidden side stays hidden.
TEST_F(NPrefsTest, TheSplitReadsWhatWasStored) {
    // With nothing stored the split is 0.
    WithModel([](NPrefs& p) { EXPECT_EQ(p.SplitLeftView(), 0); });
    // Negative positions are states of their own, so none of these values may be clamped: 250 has
    // to come back as 250 and -1 as -1.
    for (const std::int32_t stored : {-2, -1, 0, 250}) {
        Dictionary prefs;
        prefs["SplitState"] = Value(stored);
        StorePrefs(prefs);
        WithModel([&](NPrefs& p) {
            EXPECT_EQ(p.SplitLeftView(), stored);
            // For three of the four rounds this is a change, which shows that the setter reaches
            // the saved key.
            p.SetSplitLeftView(-2);
        });
        EXPECT_TRUE(SavedPrefs()["SplitState"] == Value(-2)) << stored;
    }
}

TEST_F(NPrefsTest, FixedAccessorSettersStillStoreTheField) {
    WithModel([](NPrefs& p) {
        // The setter changes the field and the accessor still answers its constant: after
        // SetConnRetry(9), ConnRetry() is 1 while 9 is saved.
        p.SetConnRetry(9);
        p.SetMaxNumOfAutoTransfer(11);
        p.SetCtCAllow(true);
        EXPECT_EQ(p.ConnRetry(), 1);
        EXPECT_FALSE(p.CtCAllow());
    });
    Dictionary saved = SavedPrefs();
    EXPECT_TRUE(saved["ConnRetry"] == Value(9));
    EXPECT_TRUE(saved["NumOfTMAuto6"] == Value(11));
    EXPECT_FALSE(saved.count("CtCAllow"));  // read only: never written
}

// One unit is 524288 bytes. The load test goes from units to bytes, the save test from bytes to
// units.
struct SegmentCase {
    long long storedUnits;
    long long bytes;
};

TEST_F(NPrefsTest, SegmentSizeIsStoredInHalfMegabyteUnitsWithoutOverflow) {
    // 4096 units are 2147483648 bytes, one past the signed 32-bit maximum, and 8191 units are
    // 4294443008, one unit short of 2^32. A product computed in 32 signed bits would go wrong on
    // both.
    const SegmentCase cases[] = {{100, 52428800}, {1, 524288}, {0, 0},
                                 {4096, 2147483648LL}, {8191, 4294443008LL}};
    for (const SegmentCase& c : cases) {
        StorePrefs({{"SegSize6", Value(c.storedUnits)}});
        WithModel([&](NPrefs& p) {
            EXPECT_EQ(p.MinSegmentSize(), c.bytes) << c.storedUnits;
            // The free function reads the same model through gPrefs and must not narrow the result
            // on the way.
            EXPECT_EQ(gpMinSegmentSize(), c.bytes) << c.storedUnits;
        });
        // Converting to bytes and back must not change the stored count.
        EXPECT_TRUE(SavedPrefs()["SegSize6"] == Value(c.storedUnits)) << c.storedUnits;
    }
}

TEST_F(NPrefsTest, SegmentSizeSavesWholeUnitsRoundedTowardZero) {
    // 1048575 bytes are one byte short of two units and save as 1. The negative rows tell division
    // from a shift: -524287 divided by 524288 gives 0, where an arithmetic shift would give -1.
    const SegmentCase cases[] = {{100, 52428800}, {0, 524287}, {1, 1048575}, {-1, -524288}, {0, -524287}};
    for (const SegmentCase& c : cases) {
        WithModel([&](NPrefs& p) { p.SetMinSegmentSize(c.bytes); });
        EXPECT_TRUE(SavedPrefs()["SegSize6"] == Value(c.storedUnits)) << c.bytes;
    }
}

// One stored value and the answer expected after loading it; the same key can appear in several
// rows.
struct LoadRuleCase {
    const char* key;
    Value stored;
    std::function<double(NPrefs&)> get;
    double expected;
};

TEST_F(NPrefsTest, LoadRulesCorrectStoredValues) {
    // A string where a boolean belongs counts as not stored, so ShowHidden "NO" gives the default
    // 1, whereas the number 0 is accepted and gives 0. The gpLEUnix rows ignore their argument
    // because that function finds the model through gPrefs; it is true for LineEnd 2 and false for
    // 1.
    const std::vector<LoadRuleCase> cases = {
        // Values of no choice fall back to LF, the Linux default; a stored choice stays.
        {"LineEnd", Value(0), [](NPrefs& p) { return p.LineEnd(); }, 2},
        {"LineEnd", Value(3), [](NPrefs& p) { return p.LineEnd(); }, 2},
        {"LineEnd", Value(-1), [](NPrefs& p) { return p.LineEnd(); }, 2},
        {"LineEnd", Value(2), [](NPrefs& p) { return p.LineEnd(); }, 2},
        {"LineEnd", Value(1), [](NPrefs& p) { return p.LineEnd(); }, 1},
        {"LineEnd", Value(1), [](NPrefs&) { return gpLEUnix(); }, 0},
        {"LineEnd", Value(3), [](NPrefs&) { return gpLEUnix(); }, 1},
        {"LineEnd", Value(2), [](NPrefs&) { return gpLEUnix(); }, 1},
        {"CtCSSL", Value(false), [](NPrefs& p) { return p.CtCSsl(); }, 1},
        {"ShowHidden", Value(U("NO")), [](NPrefs& p) { return p.ShowHidden(); }, 1},  // wrong kind
        {"ShowHidden", Value(0), [](NPrefs& p) { return p.ShowHidden(); }, 0},
        {"ConnRetry", Value(2.9), [](NPrefs&) { return gpConnRetry(); }, 1},
        {"FontSize", Value(14), [](NPrefs& p) { return p.LBrwsFont().size; }, 14},
        {"PxMethod", Value(U("3")), [](NPrefs& p) {
             // Starts at a value other than the expected 1, so a GetProxy that wrote nothing would
             // be noticed. The null pointers stand for results the caller does not want.
             std::int32_t method = 0;
             p.GetProxy(nullptr, nullptr, nullptr, &method);
             return method;
         }, 1},
    };
    for (const LoadRuleCase& c : cases) {
        // Only this key is stored in each round; all others take their defaults.
        StorePrefs({{c.key, c.stored}});
        WithModel([&](NPrefs& p) { EXPECT_EQ(c.get(p), c.expected) << c.key; });
    }
}

TEST_F(NPrefsTest, StoredZeroOnStartupLoadsAsTwoWhileTheAccessorAnswersOne) {
    StorePrefs({{"OnStartup", Value(0)}});
    // Two rules meet here: loading turns 0 into 2 in the field, and the accessor answers 1
    // whatever the field holds. Only the saved value shows the first rule.
    WithModel([](NPrefs& p) { EXPECT_EQ(p.OnStartup(), 1); });
    EXPECT_TRUE(SavedPrefs()["OnStartup"] == Value(2));
}

TEST_F(NPrefsTest, UnknownAndReadOnlyKeysSurviveASave) {
    // SomeFutureKey stands for a key this model knows nothing about, nested data included. The
    // others are read-only keys, with values unlike their defaults so that an overwrite would
    // show.
    Dictionary stored{
        {"SomeFutureKey", Value(Dictionary{{"nested", Value(U("kept"))}})},
        {"AutoMacB", Value(false)},
        {"DefActionFor", Value(U("*.zip"))},
        {"CtCIP", Value(U("192.0.2.1"))},
        {"CtCHome", Value(U("/srv/share"))},
        {"CtCSSL", Value(false)},
        {"CtCChroot", Value(true)},
        {"CtCUser", Value(U("guest"))},
        {"CtCPass", Value(UString::Lit(*ScramblePass("secret")))},
        {"CtCAllow", Value(true)},
        {"CtCPort", Value(4000)},
        {"PABPort", Value(4001)},
        {"CtC1Port", Value(4002)},
    };
    StorePrefs(stored);
    // SrvListOpt is a top-level dictionary beside Prefs, and ABDefItem is loaded from its LastSel.
    ASSERT_TRUE(store_->Set("SrvListOpt", Value(Dictionary{{"LastSel", Value(U("Work"))}})));
    WithModel([](NPrefs& p) {
        // The stored text is scrambled while the accessor answers clear text; the comparison after
        // the save expects the scrambled form unchanged.
        EXPECT_EQ(p.CtCPass(), U("secret"));
        EXPECT_EQ(p.ABDefItem(), U("Work"));
        // Changes made during the run do not reach the read-only keys.
        p.SetCtCIP(U("198.51.100.7"));
        p.SetCtCPass(U("other"));
        p.SetCtCPort(5000);
        p.SetDefActionFor(U("*.tar"));
        p.SetABDefItem(U("Home"));
    });
    Dictionary saved = SavedPrefs();
    for (const auto& [key, value] : stored) EXPECT_TRUE(saved[key] == value) << key;
    // Compares the whole dictionary, so an added key would fail as much as a changed one.
    EXPECT_TRUE(store_->Get("SrvListOpt") == Value(Dictionary{{"LastSel", Value(U("Work"))}}));
}

TEST_F(NPrefsTest, UnknownKeysOfCompanionDictionariesSurvive) {
    // MainWnd and Synchro are written by the model too, so a save has to merge its keys into what
    // is there instead of replacing the dictionary.
    ASSERT_TRUE(store_->Set("MainWnd", Value(Dictionary{{"Other", Value(5)}})));
    ASSERT_TRUE(store_->Set("Synchro", Value(Dictionary{{"Other", Value(6)}, {"SubDirs", Value(false)}})));
    WithModel([](NPrefs& p) { EXPECT_FALSE(p.SubDirs()); });
    Dictionary mainWnd = store_->GetDictionary("MainWnd").value_or(Dictionary());
    Dictionary synchro = store_->GetDictionary("Synchro").value_or(Dictionary());
    EXPECT_TRUE(mainWnd["Other"] == Value(5));
    EXPECT_TRUE(synchro["Other"] == Value(6));
    EXPECT_TRUE(synchro["SubDirs"] == Value(false));
    // Not stored above: the save adds the default next to the keys that were kept.
    EXPECT_TRUE(synchro["IgnoreDate"] == Value(true));
}

TEST_F(NPrefsTest, PaneFoldersRoundTripUnderTheirCrossedKeys) {
    // One name with a blank and one with letters outside ASCII, to check that paths pass through
    // the store unaltered.
    std::string left = home_ + "/left folder";
    std::string right = home_ + "/Ünïcode";
    ASSERT_EQ(mkdir(left.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(right.c_str(), 0700), 0);
    WithModel([&](NPrefs& p) {
        // Both specs are gone before the model saves, since the callback returns first; the model
        // must therefore keep the paths itself and not the pointers.
        plat::FSSpec l{1, left}, r{1, right};
        p.SetCurrDirSpecL(&l);
        p.SetCurrDirSpecR(&r);
    });
    Dictionary mainWnd = store_->GetDictionary("MainWnd").value_or(Dictionary());
    // The keys look swapped but are the stored format: CurrDirR belongs to the left pane and
    // CurrDir to the right. Straightening them would exchange the panes for existing users.
    EXPECT_TRUE(mainWnd["CurrDirR"] == Value(*UString::FromUTF8(left)));  // the left pane's key
    EXPECT_TRUE(mainWnd["CurrDir"] == Value(*UString::FromUTF8(right)));
    WithModel([&](NPrefs& p) {
        EXPECT_EQ(p.CurrDirSpecL()->path, left);
        // A nonzero volume marks a real folder, as opposed to the root of all volumes.
        EXPECT_NE(p.CurrDirSpecL()->volume, 0);
        EXPECT_EQ(p.CurrDirSpecR()->path, right);
        p.SetCurrDirSpecL(nullptr);  // the root of all volumes
        EXPECT_EQ(p.CurrDirSpecL()->volume, 0);
    });
    mainWnd = store_->GetDictionary("MainWnd").value_or(Dictionary());
    // The root has no path of its own, so its localized display name is stored in place of one.
    EXPECT_TRUE(mainWnd["CurrDirR"] == Value(plat::LocalizedString("MsgDisksView")));
}

TEST_F(NPrefsTest, PasswordsAreStoredScrambledAndReadInClear) {
    // Covers plain text, no text, letters outside ASCII, and a password that contains the '$' with
    // which scrambled text begins.
    const char* passwords[] = {"me@example.org", "", "pässwörd", "with space and $#*"};
    for (const char* clear : passwords) {
        WithModel([&](NPrefs& p) { ASSERT_TRUE(p.SetAnonPass(U(clear))); });
        // Kept in a named variable because AsString answers a pointer into the dictionary; with a
        // temporary it would dangle at the next line.
        Dictionary saved = SavedPrefs();
        const UString* stored = saved["AnonPass"].AsString();
        ASSERT_NE(stored, nullptr);
        if (*clear) {
            // The leading '$' shows that the text was scrambled; an empty password is stored
            // empty, without the mark.
            EXPECT_EQ(stored->At(0), u'$') << clear;
        } else {
            EXPECT_TRUE(stored->Empty());
        }
        // A second model, so the clear text has to come from the store and not from the field that
        // was just set.
        WithModel([&](NPrefs& p) {
            EXPECT_EQ(p.AnonPass(), U(clear));
            EXPECT_EQ(gpAnonPass().str(), std::string(clear));
        });
    }
}

TEST_F(NPrefsTest, OverlongPasswordIsRefusedAndTheStoredOneKept) {
    StorePrefs({{"AnonPass", Value(UString::Lit(*ScramblePass("old@example.org")))}});
    WithModel([](NPrefs& p) {
        // One character over the limit is enough for a refusal. The setter must answer false and
        // leave the old password in place rather than store a shortened one.
        EXPECT_FALSE(p.SetAnonPass(UString::Lit(std::string(kMaxPassLength + 1, 'x'))));
        EXPECT_EQ(p.AnonPass(), U("old@example.org"));
    });
}

TEST_F(NPrefsTest, TextTheFileCannotHoldCostsOnlyItsOwnKey) {
    StorePrefs({{"PxHost", Value(U("proxy.example.com"))}});
    WithModel([](NPrefs& p) {
        // One call sets four fields and only the host holds the control character U+0001, so user
        // and password must still be saved.
        p.SetProxy(UString(std::u16string(u"bad\u0001host")), U("user"), U("pw"), 3);
        p.SetQuitOnLast(true);
    });
    Dictionary saved = SavedPrefs();
    EXPECT_TRUE(saved["PxHost"] == Value(U("proxy.example.com")));  // the stored value stays
    EXPECT_TRUE(saved["PxUser"] == Value(U("user")));
    EXPECT_TRUE(saved["QuitOnLast"] == Value(true));
}

TEST_F(NPrefsTest, TextAccessorsWithRulesOfTheirOwn) {
    // The first two combos, 7 and -1, are answered as 1, while 2 and 0 pass unchanged. The 2
    // differs from that key's default of 0, so it proves that the stored value is used. CssExt
    // loses its leading "*." in the answer.
    StorePrefs({{"CssExt", Value(U("*.css"))},
                {"SynchroCombo1SL", Value(7)},
                {"SynchroCombo2SL", Value(-1)},
                {"SynchroCombo3SL", Value(2)},
                {"SynchroCombo4SL", Value(0)}});
    WithModel([](NPrefs& p) {
        EXPECT_EQ(p.CssExt(), U("css"));
        std::int32_t c1, c2, c3, c4;
        // All four results are written through pointers; the variables have no value before this
        // call.
        p.SynchroCombosSL(&c1, &c2, &c3, &c4);
        EXPECT_EQ(c1, 1);
        EXPECT_EQ(c2, 1);
        EXPECT_EQ(c3, 2);
        EXPECT_EQ(c4, 0);
    });
    // The stored values themselves are written back as they were.
    EXPECT_TRUE(SavedPrefs()["CssExt"] == Value(U("*.css")));
    // The correction belongs to the accessor alone, unlike LineEnd and OnStartup, whose rules
    // already apply on loading.
    EXPECT_TRUE(SavedPrefs()["SynchroCombo1SL"] == Value(7));
}

TEST_F(NPrefsTest, DownloadFolderStarFindsTheHomeDownloadsFolder) {
    std::string downloads = home_ + "/Downloads";
    // Made before the model is built, because the search takes place on loading.
    ASSERT_EQ(mkdir(downloads.c_str(), 0700), 0);
    WithModel([&](NPrefs& p) { EXPECT_EQ(p.DefDownPath().ToUTF8(), downloads); });
    // The folder that was found replaces the star in the store.
    EXPECT_TRUE(SavedPrefs()["DefDownPath"] == Value(*UString::FromUTF8(downloads)));
}

TEST_F(NPrefsTest, VanishedDownloadFolderFallsBackToDownloadsThenNothing) {
    // The stored folder was never created, so the model has to check that it exists.
    StorePrefs({{"DefDownPath", Value(*UString::FromUTF8(home_ + "/gone"))}});
    WithModel([](NPrefs& p) { EXPECT_TRUE(p.DefDownPath().Empty()); });
    std::string downloads = home_ + "/Downloads";
    ASSERT_EQ(mkdir(downloads.c_str(), 0700), 0);
    // The second load starts from what the first one saved and must find the folder that has
    // appeared since.
    WithModel([&](NPrefs& p) { EXPECT_EQ(p.DefDownPath().ToUTF8(), downloads); });
}

TEST_F(NPrefsTest, DownloadFolderFollowsTheUserDirsFile) {
    std::string named = home_ + "/Téléchargements";
    // No Downloads folder exists in this test, so the right answer can come only from the
    // user-dirs file.
    ASSERT_EQ(mkdir(named.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((home_ + "/.config").c_str(), 0700), 0);
    FILE* f = fopen((home_ + "/.config/user-dirs.dirs").c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The reader must skip the comment line, remove the quotes and replace $HOME with the test's
    // home folder.
    fputs("# written by a test\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n", f);
    // Closing flushes the text to disk before the model looks for it.
    fclose(f);
    WithModel([&](NPrefs& p) { EXPECT_EQ(p.DefDownPath().ToUTF8(), named); });
}

TEST_F(NPrefsTest, EmptySharingHomeTakesThePublicFolder) {
    std::string shared = home_ + "/Public";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    // The folder is found at load time and only answered. As CtCHome is a read-only key, the save
    // does not record it, and the next load searches again.
    WithModel([&](NPrefs& p) { EXPECT_EQ(p.CtCHomeDir().ToUTF8(), shared); });
    EXPECT_FALSE(SavedPrefs().count("CtCHome"));
}

struct SeparatorCase {
    const char* stored;
    char decimal;
    char thousands;
};

TEST_F(NPrefsTest, SeparatorsBecomeSingleAsciiBytes) {
    // The accessors answer one char, but the no-break space U+00A0 takes two bytes in UTF-8 and
    // the narrow one, U+202F, takes three, so both become an ordinary blank. The apostrophe is
    // ASCII and stays.
    const SeparatorCase cases[] = {
        {",", ',', ','}, {"'", '.', '\''}, {"\u00A0", '.', ' '}, {"\u202F", '.', ' '}, {"", '.', ' '}};
    for (const SeparatorCase& c : cases) {
        // The separators are top-level keys of the store and not part of Prefs.
        ASSERT_TRUE(store_->Set("NSThousandsSeparator", Value(U(c.stored))));
        ASSERT_TRUE(store_->Set("NSDecimalSeparator", Value(U(c.decimal == ',' ? "," : ""))));
        WithModel([&](NPrefs& p) {
            EXPECT_EQ(p.ThSep(), c.thousands) << c.stored;
            EXPECT_EQ(gpThSep(), c.thousands) << c.stored;
            EXPECT_EQ(p.DecSep(), c.decimal) << c.stored;
        });
    }
}

// Without stored separators the fixed ones apply, whatever the C library's locale says.
TEST_F(NPrefsTest, MissingSeparatorsAreAPointAndABlankInAnyLocale) {
    // A German locale uses a comma for decimals and a point for thousands, the opposite of what
    // could pass by chance. setlocale answers null and changes nothing when the locale is not
    // installed.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale to compare with";
    WithModel([&](NPrefs& p) {
        EXPECT_EQ(p.DecSep(), '.');
        EXPECT_EQ(p.ThSep(), ' ');
    });
    // The locale belongs to the whole process, so it is set back for the tests that follow.
    std::setlocale(LC_NUMERIC, "C");
}

// The change runs on a freshly loaded model; flags is the exact value Refresh must have
// afterwards.
struct RefreshCase {
    const char* name;
    std::function<void(NPrefs&)> change;
    std::int32_t flags;
};

TEST_F(NPrefsTest, SettersRaiseTheirRefreshFlagsOnlyOnAChange) {
    // Unlike each default colour, so setting it counts as a change.
    const CalibratedColor red{1, 0, 0, 1};
    // The flags are bits: 1 for the local side, 2 for the remote side, 3 for both, 16 for the path
    // display. A font change adds a bit of its own to its side, 0x200 with 1 and 0x400 with 2. The
    // size row uses 12.5 to catch a comparison in whole numbers, and the equal-colour row passes a
    // new object to show that values are compared.
    const std::vector<RefreshCase> cases = {
        {"ShowHidden", [](NPrefs& p) { p.SetShowHidden(!p.ShowHidden()); }, 1},
        {"LocalBColor", [&](NPrefs& p) { p.SetLocalBColor(red); }, 1},
        {"ZipColor", [&](NPrefs& p) { p.SetZipColor(red); }, 1},
        {"PackedColor", [&](NPrefs& p) { p.SetPackedColor(red); }, 1},
        {"ResolveLinks", [](NPrefs& p) { p.SetResolveLinks(!p.ResolveLinks()); }, 2},
        {"RemoteBColor", [&](NPrefs& p) { p.SetRemoteBColor(red); }, 2},
        {"ShowAlias", [](NPrefs& p) { p.SetShowAlias(!p.ShowAlias()); }, 3},
        {"ShowPer", [](NPrefs& p) { p.SetShowPer(!p.ShowPer()); }, 3},
        {"FolderFirst", [](NPrefs& p) { p.SetFolderFirst(!p.FolderFirst()); }, 3},
        {"CaseComp", [](NPrefs& p) { p.SetCaseComp(!p.CaseComp()); }, 3},
        {"Col2", [](NPrefs& p) { p.SetCol2(!p.Col2()); }, 3},
        {"Col3", [](NPrefs& p) { p.SetCol3(!p.Col3()); }, 3},
        {"Col4", [](NPrefs& p) { p.SetCol4(!p.Col4()); }, 3},
        {"Col5", [](NPrefs& p) { p.SetCol5(!p.Col5()); }, 3},
        {"Col3Date", [](NPrefs& p) { p.SetCol3Date(!p.Col3Date()); }, 3},
        {"Col3Time", [](NPrefs& p) { p.SetCol3Time(!p.Col3Time()); }, 3},
        {"Seconds", [](NPrefs& p) { p.SetSeconds(!p.Seconds()); }, 3},
        {"Alternating", [](NPrefs& p) { p.SetAlternating(!p.Alternating()); }, 3},
        {"HiddenColor", [&](NPrefs& p) { p.SetHiddenColor(red); }, 3},
        {"LinkColor", [&](NPrefs& p) { p.SetLinkColor(red); }, 3},
        {"ShowFullPath", [](NPrefs& p) { p.SetShowFullPath(!p.ShowFullPath()); }, 16},
        {"Editor", [](NPrefs& p) { p.SetEditor(U("/usr/bin/gedit")); }, 16},
        {"Editor2", [](NPrefs& p) { p.SetEditor2(U("/usr/bin/kate")); }, 16},
        {"LBrwsFont name", [](NPrefs& p) { p.SetLBrwsFont(U("Monaco"), 12, p.LocalTColor()); }, 0x201},
        {"LBrwsFont size",
         [](NPrefs& p) { p.SetLBrwsFont(p.LBrwsFont().name, 12.5f, p.LocalTColor()); }, 0x201},
        {"LBrwsFont color", [&](NPrefs& p) { p.SetLBrwsFont(p.LBrwsFont().name, 12, red); }, 0x201},
        {"RBrwsFont name", [](NPrefs& p) { p.SetRBrwsFont(U("Monaco"), 12, p.RemoteTColor()); }, 0x402},
        {"RBrwsFont color", [&](NPrefs& p) { p.SetRBrwsFont(p.RBrwsFont().name, 12, red); }, 0x402},
        {"CtCAllow", [](NPrefs& p) { p.SetCtCAllow(true); }, 0x800},
        // Same values again: nothing to refresh.
        {"ShowHidden same", [](NPrefs& p) { p.SetShowHidden(p.ShowHidden()); }, 0},
        {"LinkColor equal", [](NPrefs& p) { p.SetLinkColor(CalibratedColor{0.47f, 0, 0, 1}); }, 0},
        {"Editor same text", [](NPrefs& p) { p.SetEditor(U("/usr/bin/xdg-open")); }, 0},
        {"LBrwsFont same", [](NPrefs& p) { p.SetLBrwsFont(U("Lucida Grande"), 12, p.LocalTColor()); }, 0},
        {"CtCAllow same", [](NPrefs& p) { p.SetCtCAllow(false); }, 0},
        // Preferences that do not affect the display.
        {"QuitOnLast", [](NPrefs& p) { p.SetQuitOnLast(true); }, 0},
        {"CssExt", [](NPrefs& p) { p.SetCssExt(U("scss")); }, 0},
    };
    for (const RefreshCase& c : cases) {
        {
            // The inner block ends the model's life, and with it the save, before the key is
            // removed below. In the other order the changed values would be written back and the
            // next case would start from them.
            NPrefs fresh(*store_);
            c.change(fresh);
            EXPECT_EQ(fresh.Refresh(), c.flags) << c.name;
        }
        store_->Remove("Prefs");  // each case starts from the defaults
    }
}

TEST_F(NPrefsTest, RefreshFlagsAccumulateUntilCleared) {
    WithModel([](NPrefs& p) {
        p.SetShowHidden(false);
        p.SetResolveLinks(true);
        // The second setter adds its bit to the first: 1 | 2 gives 3.
        EXPECT_EQ(p.Refresh(), kRefreshLocal | kRefreshRemote);
        p.SetShowFullPath(false);
        EXPECT_EQ(p.Refresh(), kRefreshBoth | kRefreshFullPath);
        // Clearing is left to the caller. The setter after it repeats the value already held, so
        // no flag comes back.
        p.SetRefresh(0);
        p.SetShowHidden(false);
        EXPECT_EQ(p.Refresh(), 0);
    });
}

TEST_F(NPrefsTest, ModelIsTheGlobalWhileItLives) {
    EXPECT_EQ(gPrefs, nullptr);
    {
        NPrefs prefs(*store_);
        EXPECT_EQ(gPrefs, &prefs);
    }
    // The destructor must reset the global, or the gp functions would go on using a destroyed
    // model.
    EXPECT_EQ(gPrefs, nullptr);
}

TEST_F(NPrefsTest, TopLevelDefaultsAreRegistered) {
    // The registered values are checked after the model has gone, so they have to live in the
    // store and not in the model.
    WithModel([](NPrefs&) {});
    struct TopLevel {
        const char* key;
        Value value;
    };
    // OnStartup appears here as a top-level key, separate from the OnStartup inside Prefs.
    const TopLevel cases[] = {
        {"OnStartup", Value(2)},          {"historyLog", Value(true)},     {"transferType", Value(1)},
        {"retSelect", Value(false)},      {"showSI", Value(true)},         {"saveConn", Value(true)},
        {"warnExisting", Value(false)},   {"openTQ2", Value(false)},       {"tqNotify", Value(false)},
        {"notifyOnce", Value(true)},      {"notifLogged", Value(true)},    {"notifTransfer2", Value(false)},
        {"notifTransferErr", Value(true)}, {"closeAllLocked", Value(false)}, {"showDemo", Value(true)},
        {"ostrelLaunchedAlready", Value(false)}, {"dontCheckCrashes", Value(false)},
    };
    for (const TopLevel& c : cases) {
        EXPECT_TRUE(store_->Get(c.key) == c.value) << c.key;
        // A registered default is answered by Get without being a stored value, so a value the
        // user sets later can still be told apart from it.
        EXPECT_FALSE(store_->HasStoredValue(c.key)) << c.key;
    }
}

TEST_F(NPrefsTest, UploadServerUrlIsKeptAsDataAndNeverAnswered) {
    // The setter takes text, but the URL is saved as raw bytes without a terminator, hence the
    // comparison with a Data value.
    WithModel([](NPrefs& p) { p.SetTMUploadServer(U("ftp://example.com/up")); });
    std::string text = "ftp://example.com/up";
    EXPECT_TRUE(SavedPrefs()["TMUploadServer7"] == Value(Data(text.begin(), text.end())));
    // The accessor answers nothing even though a URL was loaded; the save at the end of this model
    // must still keep the bytes.
    WithModel([](NPrefs& p) { EXPECT_FALSE(p.TMUploadServer().has_value()); });
    EXPECT_TRUE(SavedPrefs()["TMUploadServer7"] == Value(Data(text.begin(), text.end())));
}

TEST_F(NPrefsTest, FirstRunInAFreshHomeCreatesTheDefaultsFilePrivately) {
    std::string expectedPath = home_ + "/.config/Ostrel/Defaults.plist";
    // Stops the test before anything is written if the default path does not lie in the test's own
    // home.
    ASSERT_EQ(UserDefaults::DefaultPath(), expectedPath);
    {
        UserDefaults store(UserDefaults::DefaultPath());
        // Declared after the store and so destroyed before it; the model can still save into a
        // living store.
        NPrefs prefs(store);
    }
    struct stat st {};
    ASSERT_EQ(stat((home_ + "/.config/Ostrel").c_str(), &st), 0);
    // The mask keeps the set-id and sticky bits besides the permissions, so the mode must be
    // exactly 0700: the owner and nobody else.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(stat(expectedPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Read back from disk to show that the file holds the preferences and is not just an empty one
    // with the right mode.
    UserDefaults reread(expectedPath);
    EXPECT_TRUE(reread.GetDictionary("Prefs").has_value());
}

}  // namespace
