/*
 * Checks the free gp functions in two states: with no NPrefs alive, where they answer built-in
 * values, and with an NPrefs built on a temporary store, where they follow what was loaded, apart
 * from some that answer a constant. The fixture gives each test its own folder, HOME and defaults
 * file. Tests of loaded preferences put the Prefs dictionary into the store first and build the
 * model afterwards, while two top-level switches are seen to change under a living model. The
 * ring-tone tests call static NPrefs functions on the store and need no model.
 */
#include "services/PrefsGlobals.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <stdlib.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/TextConversions.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "services/NPrefs.h"

using plat::Dictionary;
using plat::UString;
using plat::UserDefaults;
using plat::Value;

namespace {

class NPrefsGlobalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the name has to be a writable array and
        // not a pointer to a literal.
        char templ[] = "/tmp/ostrel-gp-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        folder_ = templ;
        const char* home = getenv("HOME");
        // Copied before setenv, which may invalidate the pointer from getenv; nullopt keeps an
        // unset HOME apart from an empty one.
        savedHome_ = home ? std::optional<std::string>(home) : std::nullopt;
        setenv("HOME", folder_.c_str(), 1);  // no download or shared folder to find
        store_ = std::make_unique<UserDefaults>(folder_ + "/Defaults.plist");
    }
    void TearDown() override {
        // The store is closed while its folder still exists; the folder goes last.
        store_.reset();
        if (savedHome_) setenv("HOME", savedHome_->c_str(), 1);
        else unsetenv("HOME");
        std::error_code ignored;  // clean-up only; a leftover folder in /tmp harms no later test
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string folder_;
    std::optional<std::string> savedHome_;
    std::unique_ptr<UserDefaults> store_;
};

// One row per boolean gp function; the same table drives the test without a model and the test
// with stored values.
struct SwitchCase {
    const char* name;
    std::function<bool()> gp;
    bool withoutModel;          // the empty store's value
    const char* key;            // stored as the opposite to see the model read
    bool fixed;                 // the function ignores what is stored
};

const std::vector<SwitchCase>& SwitchCases() {
    // Built once, on the first call. A null key means that the row stores nothing, so its answer
    // must stay at withoutModel even where fixed is false, as for gpLEUnix.
    static const std::vector<SwitchCase> cases = {
        {"gpShowPer", gpShowPer, false, "ShowPer", false},
        {"gpShowHidden", gpShowHidden, true, "ShowHidden", false},
        {"gpShowAlias", gpShowAlias, true, "ShowAlias42", false},
        {"gpResolveLinks", gpResolveLinks, false, "ResolveLinks44", false},
        {"gpDefPermissions", gpDefPermissions, false, "DefPerm", false},
        {"gpShowLinkDest", gpShowLinkDest, false, nullptr, true},
        {"gpPresDate", gpPresDate, true, "PreserveDate", false},
        {"gpPreCalcSize", gpPreCalcSize, true, nullptr, true},
        {"gpSegmentsInTM", gpSegmentsInTM, false, "SegmentsInTM6", true},
        {"gpMakeDefAct", gpMakeDefAct, false, "MakeDefAct", true},
        {"gpCacheLimit", gpCacheLimit, true, "CacheLimit", false},
        {"gpForceAscii", gpForceAscii, false, "ForceAscii", false},
        {"gpFollowLinks", gpFollowLinks, false, "FollowLinks", false},
        {"gpLocalLinks", gpLocalLinks, false, "LocalLinks", false},
        {"gpShowAttr", gpShowAttr, false, "ColAttr", false},
        {"gpAutoMacB", gpAutoMacB, true, "AutoMacB", false},
        {"gpDSStore", gpDSStore, false, "DSStore", false},
        {"gpSetTxt", gpSetTxt, false, "SetTxt", true},
        {"gpOptTextFiles", gpOptTextFiles, true, "OptTextFiles", false},
        {"gpLEUnix", gpLEUnix, true, nullptr, false},  // LF until the user chooses CR
        {"gpInformLinkErrors", gpInformLinkErrors, false, nullptr, false},
        {"gpSegmenting", gpSegmenting, false, nullptr, false},
    };
    return cases;
}

TEST_F(NPrefsGlobalsTest, WithoutAModelTheEmptyStoreValuesApply) {
    // A model left alive by another test would answer in place of the built-in values, so the test
    // stops here.
    ASSERT_EQ(gPrefs, nullptr);
    for (const SwitchCase& c : SwitchCases()) EXPECT_EQ(c.gp(), c.withoutModel) << c.name;
    // 100 units of 524288 bytes each.
    EXPECT_EQ(gpMinSegmentSize(), 52428800);
    EXPECT_EQ(gpConnRetry(), 1);
    EXPECT_EQ(gpConnRetryDelay(), 0);
    EXPECT_EQ(gpTxtCre(), 0x74747874u);  // 'ttxt'
    EXPECT_EQ(gpTxtTyp(), 0x54455854u);  // 'TEXT'
    EXPECT_EQ(gpAsTextTmpl().str(),
              "*.txt *.htm *.html *.php *.shtml *.phtml *.pl *.dhtml *.jhtml *.xml *.vbs *.log *.c "
              "*.cpp *.h *.hpp *.m *.nib *.js *.cgi *.pas *.asp *.cfm");
    EXPECT_EQ(gpDefActTempl().str(), "*.sit *.dmg");
    EXPECT_EQ(gpAnonPass().str(), "anonymous@example.com");
}

TEST_F(NPrefsGlobalsTest, SwitchesFollowTheModelExceptTheFixedOnes) {
    Dictionary prefs;
    for (const SwitchCase& c : SwitchCases()) {
        // Storing the opposite shows whether the model is consulted: ShowPer is false without a
        // model, so true is stored.
        if (c.key) prefs[c.key] = Value(!c.withoutModel);
    }
    ASSERT_TRUE(store_->Set("Prefs", Value(prefs)));
    NPrefs model(*store_);
    for (const SwitchCase& c : SwitchCases()) {
        // ShowHidden is stored as false and must answer false; SegmentsInTM6 is stored as true,
        // yet gpSegmentsInTM must still answer false because its row is fixed.
        bool expected = (c.key && !c.fixed) ? !c.withoutModel : c.withoutModel;
        EXPECT_EQ(c.gp(), expected) << c.name;
    }
}

TEST_F(NPrefsGlobalsTest, ValuesAndTextsFollowTheModel) {
    // SegSize6 counts units of 524288 bytes, so 4096 gives 2147483648, one more than a signed
    // 32-bit integer holds. 0xFFFFFFFF checks that a code with its top bit set keeps all 32 bits.
    // The retry values differ from the constants 1 and 0 that must be answered regardless.
    ASSERT_TRUE(store_->Set("Prefs", Value(Dictionary{
                                          {"SegSize6", Value(4096)},
                                          {"ConnRetry", Value(5)},
                                          {"ConnRetryDelay", Value(30)},
                                          {"LineEnd", Value(2)},
                                          {"TxtCre", Value(0x522A6368)},
                                          {"TxtTyp", Value(0xFFFFFFFFu)},
                                          {"DownAsTxt", Value(UString::Lit("*.md é"))},
                                          {"DefActionFor", Value(UString::Lit("*.zip"))},
                                      })));
    NPrefs model(*store_);
    EXPECT_EQ(gpMinSegmentSize(), 2147483648LL);  // past the 32-bit range
    EXPECT_EQ(gpConnRetry(), 1);
    EXPECT_EQ(gpConnRetryDelay(), 0);
    EXPECT_TRUE(gpLEUnix());
    EXPECT_EQ(gpTxtCre(), 0x522A6368u);
    EXPECT_EQ(gpTxtTyp(), 0xFFFFFFFFu);
    EXPECT_EQ(gpAsTextTmpl().str(), "*.md \xC3\xA9");  // UTF-8
    EXPECT_EQ(gpDefActTempl().str(), "*.zip");
}

TEST_F(NPrefsGlobalsTest, TextsLongerThanTheirBufferComeBackWhole) {
    std::string manyAccents;
    // 200 characters become 600 bytes, so a length counted in characters is too short for the
    // UTF-8 text and a cut could fall inside a character.
    for (int i = 0; i < 200; ++i) manyAccents += "\xE2\x82\xAC";  // 3 UTF-8 bytes each
    NPrefs model(*store_);
    model.SetAsText(*UString::FromUTF8(manyAccents));
    EXPECT_EQ(gpAsTextTmpl().str(), manyAccents);
}

TEST_F(NPrefsGlobalsTest, EngineThreadCopiesTextsWhileTheWindowChangesThem) {
    NPrefs model(*store_);
    const UString first = UString::Lit("*.txt");
    const UString second = UString::Lit("*.html *.css *.js");
    constexpr int kRounds = 2000;
    // The lambda needs no capture: kRounds is a compile-time constant and gpAsTextTmpl reaches the
    // model through the global.
    std::thread engine([] {
        for (int i = 0; i < kRounds; ++i) {
            std::string text = gpAsTextTmpl().str();
            // The third choice is the default text, which the engine may still see before the
            // first SetAsText. Anything else would be a mix of an old and a new text. A failed
            // ASSERT leaves only the lambda, so the join below still takes place.
            ASSERT_TRUE(text == "*.txt" || text == "*.html *.css *.js" ||
                        text.rfind("*.txt *.htm", 0) == 0)
                << text;
        }
    });
    for (int i = 0; i < kRounds; ++i) model.SetAsText(i % 2 ? first : second);
    // Joined before the model is destroyed at the end of the test, so the engine never reads
    // through a dying gPrefs.
    engine.join();
}

TEST_F(NPrefsGlobalsTest, TopLevelSwitchesAreReadFromTheStore) {
    NPrefs model(*store_);
    EXPECT_FALSE(gpInformLinkErrors());
    EXPECT_FALSE(gpSegmenting());
    // Set after the model was built: the change must show at once, which a value copied at
    // construction would not do.
    ASSERT_TRUE(store_->Set("linkErrors", Value(true)));
    ASSERT_TRUE(store_->Set("turboMode", Value(true)));
    EXPECT_TRUE(gpInformLinkErrors());
    EXPECT_TRUE(gpSegmenting());
}

TEST_F(NPrefsGlobalsTest, ByteCharacterIsB) {
    NPrefs model(*store_);
    EXPECT_EQ(gpByteChar(), 'B');
    EXPECT_STREQ(gByteChar, "B");
}

// A byte sign outside ASCII is kept whole, so size texts stay readable.
TEST_F(NPrefsGlobalsTest, ANonAsciiByteSignIsKeptWhole) {
    const std::string resources = folder_ + "/resources";
    std::filesystem::create_directories(resources + "/en.lproj");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the model looks up the text.
    std::ofstream(resources + "/en.lproj/Localizable.strings") << "\"ByteShort\" = \"\xD0\x91\xD0\xB0\";\n";
    plat::SetResourceDirForTesting(resources);
    {
        NPrefs model(*store_);
        EXPECT_STREQ(gByteChar, "\xD0\x91");  // the first character, both of its bytes
        // Grouping turns 1234 into "1 234"; the two-byte sign then follows after a blank.
        EXPECT_EQ(ConvertSizeToBytes(1234, ' ', gpByteText()).ToUTF8(), "1 234 \xD0\x91");
    }
    plat::SetResourceDirForTesting("");
    // The first model is gone by now; a model built after the directory changed must not keep the
    // earlier sign.
    NPrefs model(*store_);
    EXPECT_STREQ(gByteChar, "B");
}

// The stored ring-tone name is a file name in the ring-tone folder and nothing else.
TEST_F(NPrefsGlobalsTest, TheRingToneNameNeverLeavesItsFolder) {
    const std::string resources = folder_ + "/resources";
    std::filesystem::create_directories(resources + "/RingTone");
    std::ofstream(resources + "/RingTone/bell.aiff") << "ring";
    // This file really exists one level above RingTone, so "../outside.aiff" has to be refused for
    // its form and not because nothing is there.
    std::ofstream(resources + "/outside.aiff") << "not a ring tone";
    plat::SetResourceDirForTesting(resources);
    const struct {
        const char* name;
        bool found;
    } cases[] = {
        {"bell.aiff", true},
        {"../outside.aiff", false},
        {"..", false},
        {".", false},
        {"sub/bell.aiff", false},
        {"/etc/passwd", false},
        {"missing.aiff", false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(store_->Set("ringToneName", Value(UString::Lit(c.name))));
        const std::optional<std::string> path = NPrefs::RingToneName(*store_);
        EXPECT_EQ(path.has_value(), c.found) << c.name;
        // Only a found tone has a path to compare; it must be the ring-tone folder joined with the
        // stored name.
        if (path) {
            EXPECT_EQ(*path, resources + "/RingTone/" + c.name);
        }
    }
    plat::SetResourceDirForTesting("");
}

// The end of the queue sounds the chosen tone only when it is chosen and there; else the beep ("").
TEST_F(NPrefsGlobalsTest, TheQueuesEndSoundIsTheChosenToneOrTheBeep) {
    const std::string resources = folder_ + "/resources";
    std::filesystem::create_directories(resources + "/RingTone");
    std::ofstream(resources + "/RingTone/bell.aiff") << "ring";
    plat::SetResourceDirForTesting(resources);
    const struct {
        bool beep;
        std::int64_t ringTone;
        const char* name;
        // Three outcomes: nullopt for no sound at all, an empty string for the beep, and a path
        // for the tone. With beep false the answer is nullopt even though bell.aiff is chosen and
        // present; ringTone 2 selects the named file, while 1 and 0 give the beep.
        std::optional<std::string> expected;
    } cases[] = {
        {false, 2, "bell.aiff", std::nullopt},
        {true, 2, "bell.aiff", resources + "/RingTone/bell.aiff"},
        {true, 1, "bell.aiff", std::string()},
        {true, 2, "missing.aiff", std::string()},
        {true, 0, "", std::string()},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(store_->Set("ringTone", Value(c.ringTone)));
        ASSERT_TRUE(store_->Set("ringToneName", Value(UString::FromUTF8(c.name).value())));
        EXPECT_EQ(NPrefs::QueueEndSound(c.beep, *store_), c.expected) << c.beep << " " << c.ringTone << " " << c.name;
    }
    plat::SetResourceDirForTesting("");
}

}  // namespace

// Diagnostics go to the system log; the terminal stays quiet.
TEST(TimeMark, WritesNothingToStandardError) {
    // The capture works on the file descriptor, so output that bypasses the C++ streams is caught
    // too. It lasts until GetCapturedStderr, which must therefore follow.
    testing::internal::CaptureStderr();
    timeMark("ostrel time mark test");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

