/*
 * Checks the rules behind the preferences window without opening one. The fixture's tests read a
 * form from the model and the store with PrefsFormFrom, edit it, write it with ConfirmPrefsForm or
 * WritePrefsForm, and read a second form to see what was kept. ConfirmPrefsForm also returns the
 * refresh flags and puts a callback on the scheduler, which a test moves by hand. The
 * PreferencesFormRules tests need no model: they run tables of input and expected output through
 * the helper functions for sizes, popups, enabling, date boxes, labels and panes.
 */
#include "services/ui/logic/PreferencesForm.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "platform/UserDefaults.h"
#include "seams/ManualScheduler.h"
#include "seams/UStringQt.h"
#include "services/PrefsGlobals.h"

using namespace prefsform;

namespace {

// A private HOME and defaults file, so the download folder and the saved
// file depend on nothing outside the test.
class PreferencesFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array, and the
        // path is copied from it afterwards.
        char templ[] = "/tmp/ostrel-prefsform-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        home_ = templ;
        const char* old = getenv("HOME");
        if (old) savedHome_ = old;
        // Set before the store and the model are built, so that whatever they look up while being
        // constructed already sees the private folder.
        setenv("HOME", home_.c_str(), 1);
        std::filesystem::create_directories(home_ + "/Downloads");
        store_ = std::make_unique<plat::UserDefaults>(home_ + "/defaults/Defaults.plist");
        // The model works on the store by reference, so the store has to outlive it.
        model_ = std::make_unique<NPrefs>(*store_);
    }
    void TearDown() override {
        // The model goes before the store it refers to.
        model_.reset();
        store_.reset();
        // An empty optional means that HOME was not set at all; it is then removed again instead
        // of being set to an empty string.
        if (savedHome_) setenv("HOME", savedHome_->c_str(), 1);
        else unsetenv("HOME");
        std::error_code ignored;  // clean-up only
        // This overload reports trouble through the error code instead of throwing out of
        // TearDown.
        std::filesystem::remove_all(home_, ignored);
    }
    std::string home_;
    std::optional<std::string> savedHome_;
    std::unique_ptr<plat::UserDefaults> store_;
    std::unique_ptr<NPrefs> model_;
};

TEST_F(PreferencesFormTest, UnchangedFormWritesBackWhatItShowedAndRaisesNoFlags) {
    // The hidden-files box writes the servers' switch too: the first OK makes them one.
    seams::ManualScheduler scheduler;
    ConfirmPrefsForm(PrefsFormFrom(*model_, store_.get()), *model_, store_.get(), scheduler, [] {});
    EXPECT_EQ(model_->ShowPer(), model_->ShowHidden());
    // Taken after the first OK has brought the two switches together, so the second OK has nothing
    // left to change and must return 0.
    const SPrefsForm shown = PrefsFormFrom(*model_, store_.get());
    EXPECT_EQ(ConfirmPrefsForm(shown, *model_, store_.get(), scheduler, [] {}), 0);
    EXPECT_EQ(PrefsFormFrom(*model_, store_.get()), shown);
}

// Each edit of a control reaches the model through its setter and shows
// again when the window opens next; display changes raise their flags.
TEST_F(PreferencesFormTest, EditsRoundTripThroughTheModel) {
    // One edit, a check on the model's getter and the exact flags expected. Rows whose check just
    // returns true rely on the comparison of whole forms at the end of the loop.
    struct Case {
        const char* name;
        std::function<void(SPrefsForm&)> edit;
        std::function<bool(const NPrefs&)> stored;
        std::int32_t flags;
    };
    const CalibratedColor red{1, 0, 0, 1};
    const Case cases[] = {
        {"hidden files", [](SPrefsForm& f) { f.showHidden = !f.showHidden; },
         [](const NPrefs& m) { return m.ShowHidden() == m.ShowPer(); }, kRefreshBoth},
        {"size column", [](SPrefsForm& f) { f.col2 = !f.col2; }, [](const NPrefs&) { return true; }, kRefreshBoth},
        {"kind column", [](SPrefsForm& f) { f.kind = !f.kind; }, [](const NPrefs&) { return true; }, kRefreshBoth},
        {"left font", [](SPrefsForm& f) { f.font1 = {plat::UString::Lit("DejaVu Serif"), 15}; },
         [](const NPrefs& m) { return m.LBrwsFont().size == 15; }, kRefreshLeftFont},
        {"right text colour", [red](SPrefsForm& f) { f.color2 = red; },
         [red](const NPrefs& m) { return m.RemoteTColor() == red; }, kRefreshRightFont},
        {"hidden colour", [red](SPrefsForm& f) { f.hiddenColor = red; },
         [red](const NPrefs& m) { return m.HiddenColor() == red; }, kRefreshBoth},
        {"local background", [red](SPrefsForm& f) { f.localColor = red; },
         [red](const NPrefs& m) { return m.LocalBColor() == red; }, kRefreshLocal},
        {"editor", [](SPrefsForm& f) { f.editor = QStringLiteral("/usr/bin/true"); },
         [](const NPrefs& m) { return m.Editor().ToUTF8() == "/usr/bin/true"; }, kRefreshFullPath},
        {"text patterns", [](SPrefsForm& f) { f.asText = QStringLiteral("*.txt"); },
         [](const NPrefs& m) { return m.AsText().ToUTF8() == "*.txt"; }, 0},
        {"beep", [](SPrefsForm& f) { f.beep = !f.beep; }, [](const NPrefs&) { return true; }, 0},
        {"remote double-click edits", [](SPrefsForm& f) { f.remAct = kRemoteActionEdit; },
         [](const NPrefs& m) { return m.DblClickRFile() == 4; }, 0},
        {"line ends", [](SPrefsForm& f) { f.lineEnd = NPrefs::kLineEndDefault; },
         [](const NPrefs& m) { return m.LineEnd() == NPrefs::kLineEndDefault; }, 0},
    };
    seams::ManualScheduler first;
    // Brings ShowPer and ShowHidden together first, so that each row below measures its own edit
    // alone.
    ConfirmPrefsForm(PrefsFormFrom(*model_, store_.get()), *model_, store_.get(), first, [] {});
    // The rows share one model and their edits pile up; each starts from a form read afresh. Flags
    // must not carry over: "text patterns" expects 0 although the row before it raised
    // kRefreshFullPath.
    for (const Case& c : cases) {
        SPrefsForm form = PrefsFormFrom(*model_, store_.get());
        c.edit(form);
        // This clock is not advanced, so the delayed callback does not run here.
        seams::ManualScheduler scheduler;
        EXPECT_EQ(ConfirmPrefsForm(form, *model_, store_.get(), scheduler, [] {}), c.flags) << c.name;
        EXPECT_TRUE(c.stored(*model_)) << c.name;
        // Compares every field that the form's equality covers, so an edit that disturbed a
        // neighbouring control would show as well.
        EXPECT_EQ(PrefsFormFrom(*model_, store_.get()), form) << c.name;
    }
}

// Every check box that the model keeps as it is given comes back as it was
// written (the fixed answers and the sharing switch excepted).
TEST_F(PreferencesFormTest, EveryFreeCheckBoxRoundTrips) {
    // Pointers to members let one loop set and read any box. A new check box that the model keeps
    // as given needs a row here.
    const std::pair<const char*, bool SPrefsForm::*> boxes[] = {
        {"folderFirst", &SPrefsForm::folderFirst}, {"caseComp", &SPrefsForm::caseComp},
        {"showAlias", &SPrefsForm::showAlias},     {"showHidden", &SPrefsForm::showHidden},
        {"showFullPath", &SPrefsForm::showFullPath}, {"alternating", &SPrefsForm::alternating},
        {"offline", &SPrefsForm::offline},         {"cacheLimit", &SPrefsForm::cacheLimit},
        {"col2", &SPrefsForm::col2},               {"col3", &SPrefsForm::col3},
        {"col3Date", &SPrefsForm::col3Date},       {"col3Time", &SPrefsForm::col3Time},
        {"seconds", &SPrefsForm::seconds},         {"kind", &SPrefsForm::kind},
        {"col5", &SPrefsForm::col5},               {"quitOnLast", &SPrefsForm::quitOnLast},
        {"cfu", &SPrefsForm::cfu},                 {"sideBarDisc", &SPrefsForm::sideBarDisc},
        {"sideBarFavor", &SPrefsForm::sideBarFavor}, {"kwelFavors", &SPrefsForm::kwelFavors},
        {"historyLog", &SPrefsForm::historyLog},   {"publishAB", &SPrefsForm::publishAB},
        {"resolveLinks", &SPrefsForm::resolveLinks}, {"followLinks", &SPrefsForm::followLinks},
        {"localLinks", &SPrefsForm::localLinks},   {"defPerm", &SPrefsForm::defPerm},
        {"presDate", &SPrefsForm::presDate},       {"optTextFiles", &SPrefsForm::optTextFiles},
        {"dsStore", &SPrefsForm::dsStore},         {"segmenting", &SPrefsForm::segmenting},
        {"beep", &SPrefsForm::beep},               {"altSound", &SPrefsForm::altSound},
        {"shChroot", &SPrefsForm::shChroot},
    };
    seams::ManualScheduler scheduler;
    for (const auto& [name, field] : boxes) {
        // Whatever a box held at first, one of the two values changes it. Each box is left off, so
        // col3Date has to come back true although col3 was turned off before it: writing a form
        // does not apply the date box rules.
        for (bool value : {true, false}) {
            SPrefsForm form = PrefsFormFrom(*model_, store_.get());
            form.*field = value;
            ConfirmPrefsForm(form, *model_, store_.get(), scheduler, [] {});
            EXPECT_EQ(PrefsFormFrom(*model_, store_.get()).*field, value) << name;
        }
    }
}

TEST_F(PreferencesFormTest, CancelWritesNothingAndGivesNoFlags) {
    SPrefsForm form = PrefsFormFrom(*model_, store_.get());
    const SPrefsForm before = form;
    // The edit stays in this local form, which CancelPrefsForm does not receive.
    form.showHidden = !form.showHidden;
    // Raises flags beforehand, so the 0 below shows that Cancel drops flags that were already
    // waiting and does not just add none.
    model_->SetRefresh(kRefreshBoth);
    EXPECT_EQ(CancelPrefsForm(*model_), 0);
    EXPECT_EQ(PrefsFormFrom(*model_, store_.get()), before);
}

TEST_F(PreferencesFormTest, SavedRunsHalfASecondAfterOkAndTopLevelDefaultsAreWritten) {
    SPrefsForm form = PrefsFormFrom(*model_, store_.get());
    form.historyLog = true;
    form.segmenting = true;
    seams::ManualScheduler scheduler;
    int saved = 0;
    ConfirmPrefsForm(form, *model_, store_.get(), scheduler, [&] { ++saved; });
    // Stops one millisecond short of the delay; the single step after it must run the callback,
    // once.
    scheduler.advance(std::chrono::milliseconds(kSavedDelayMillis - 1));
    EXPECT_EQ(saved, 0);
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(saved, 1);
    // Both switches are read from the store directly, by key, and not through the model.
    EXPECT_EQ(store_->GetBool(kHistoryLogKey), true);
    EXPECT_EQ(store_->GetBool(kSegmentingKey), true);
    EXPECT_TRUE(gpSegmenting()) << "the queue's next FTP download goes in segments";
}

TEST_F(PreferencesFormTest, TheRequiredUserBoxOffClearsTheSharingUserButKeepsThePassword) {
    // The form has no stored switch to go by in this test: a user name in the model is what makes
    // the box read as on.
    model_->SetCtCUser(plat::UString::Lit("visitor"));
    model_->SetCtCPass(plat::UString::Lit("secret"));
    SPrefsForm form = PrefsFormFrom(*model_, store_.get());
    EXPECT_TRUE(form.shResUser);
    EXPECT_EQ(form.shUser, "visitor");
    EXPECT_FALSE(form.shAllow) << "sharing always reads off";
    form.shResUser = false;
    // Writes to the model directly, with no store, flags or delayed callback involved.
    WritePrefsForm(form, *model_);
    EXPECT_EQ(model_->CtCUser().ToUTF8(), "");
    EXPECT_EQ(model_->CtCPass().ToUTF8(), "secret");
    const SPrefsForm again = PrefsFormFrom(*model_, store_.get());
    EXPECT_FALSE(again.shResUser);
    // The password is still in the model but the form shows it empty while the box is off, so the
    // two must not be expected to match.
    EXPECT_EQ(again.shPass, "");
}

TEST_F(PreferencesFormTest, NumberFieldsAreBroughtIntoTheirRanges) {
    // One text is tried against three rules: retries are held to 0 to 999, parallel transfers to 1
    // to 99, and the segment size, counted in units, has no upper limit of its own here.
    struct Case {
        QString text;
        std::int32_t retries, parallel;
        std::int64_t segment;
    };
    // "100" gives 100 retries, 99 transfers and 100 units. "-3" is raised to 0, 1 and 0. Leading
    // blanks are skipped and reading stops at the first letter, so "  42abc" counts as 42, while
    // text without a number counts as 0. A number too large for an int is held at INT_MAX, and its
    // size in bytes needs 64 bits.
    const Case cases[] = {
        {"5", 5, 5, 5 * NPrefs::kSegmentUnitBytes},
        {"100", 100, 99, 100 * NPrefs::kSegmentUnitBytes},
        {"-3", 0, 1, 0},
        {"0", 0, 1, 0},
        {"1000", 999, 99, 1000 * NPrefs::kSegmentUnitBytes},
        {"  42abc", 42, 42, 42 * NPrefs::kSegmentUnitBytes},
        {"", 0, 1, 0},
        {"x", 0, 1, 0},
        {"99999999999", 999, 99, std::int64_t{INT_MAX} << NPrefs::kSegmentUnitShift},
    };
    for (const Case& c : cases) {
        SPrefsForm form = PrefsFormFrom(*model_, store_.get());
        // All four fields get the same text, so each row passes through every number field in a
        // single write.
        form.connRetry = form.connRetryDelay = form.tmMaxFiles = form.segSize = c.text;
        WritePrefsForm(form, *model_);
        // The fixed accessors answer their values; the stored fields are what was written.
        SPrefsForm written = PrefsFormFrom(*model_, store_.get());
        EXPECT_EQ(model_->MinSegmentSize(), c.segment) << c.text.toStdString();
        // The form shows units, not bytes: "1000" is stored as 524,288,000 bytes and shown as 1000
        // again.
        EXPECT_EQ(written.segSize, QString::number(c.segment / NPrefs::kSegmentUnitBytes)) << c.text.toStdString();
        // The two ranges are checked on the helper itself, because the model's getters do not give
        // the stored numbers back.
        EXPECT_EQ(ClampedFieldValue(c.text, kRetryMin, kRetryMax), c.retries) << c.text.toStdString();
        EXPECT_EQ(ClampedFieldValue(c.text, kParallelMin, kParallelMax), c.parallel) << c.text.toStdString();
    }
}

TEST_F(PreferencesFormTest, AChosenRingToneIsCopiedIntoTheDataFolderAndReplacesTheOneBefore) {
    const std::string data = home_ + "/data";
    // Each file holds its own name. The stream is a temporary, so the file is written and closed
    // before the next one is made.
    for (const char* name : {"bell.wav", "gong.wav"}) std::ofstream(home_ + "/" + name) << name;
    // The data folder does not exist yet; TakeRingTone has to create it together with its RingTone
    // subfolder. A failure ends the test, since the later checks build on both copies.
    ASSERT_EQ(TakeRingTone(QString::fromStdString(home_ + "/bell.wav"), QString::fromStdString(data), *store_), "bell.wav");
    ASSERT_EQ(TakeRingTone(QString::fromStdString(home_ + "/gong.wav"), QString::fromStdString(data), *store_), "gong.wav");
    EXPECT_TRUE(std::filesystem::exists(data + "/RingTone/gong.wav"));
    EXPECT_FALSE(std::filesystem::exists(data + "/RingTone/bell.wav")) << "one custom tone is kept";
    EXPECT_EQ(store_->GetInteger(kRingToneKey), kRingToneCustom);
    EXPECT_EQ(store_->GetString(kRingToneNameKey)->ToUTF8(), "gong.wav");
    EXPECT_TRUE(std::filesystem::exists(home_ + "/gong.wav")) << "the chosen file stays where it was";

    // A file that is not there changes nothing.
    EXPECT_EQ(TakeRingTone(QString::fromStdString(home_ + "/missing.wav"), QString::fromStdString(data), *store_), std::nullopt);
    // After a failed choice the stored name and the copied file must still agree, so the old tone
    // may not be removed before the new file is known to be there.
    EXPECT_EQ(store_->GetString(kRingToneNameKey)->ToUTF8(), "gong.wav");
    EXPECT_TRUE(std::filesystem::exists(data + "/RingTone/gong.wav"));
}

TEST(PreferencesFormRules, SegmentSizeShowsInHalfMegabyteUnits) {
    // One unit is 524,288 bytes, and 52,428,800 / 524,288 = 100.
    EXPECT_EQ(SegmentSizeText(52428800), "100");
    EXPECT_EQ(SegmentSizeBytes("100"), 52428800);
    // The division rounds down: 1,572,865 bytes are three units and one byte and show as "3".
    // Writing that text back would store 1,572,864, so a size that is not a whole number of units
    // loses its remainder.
    EXPECT_EQ(SegmentSizeText(NPrefs::kSegmentUnitBytes * 3 + 1), "3");
}

TEST(PreferencesFormRules, RedFieldsWhileTyping) {
    // Shows the warning colour while typing, which is stricter than what is stored: "12a" is red
    // in both fields, although a number field would still take the leading digits when the form is
    // written.
    struct Case {
        const char* text;
        bool segmentRed, parallelRed;
    };
    // The segment field accepts 0 to 9999 and also an empty text. The parallel field accepts 1 to
    // 99, so "0", "100" and an empty text are red there alone.
    const Case cases[] = {
        {"0", false, true}, {"1", false, false}, {"99", false, false}, {"100", false, true},
        {"9999", false, true}, {"10000", true, true}, {"-1", true, true}, {"12a", true, true}, {"", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SegmentFieldRed(c.text), c.segmentRed) << c.text;
        EXPECT_EQ(ParallelFieldRed(c.text), c.parallelRed) << c.text;
    }
}

TEST(PreferencesFormRules, DoubleClickPopupsMapTheirIndexes) {
    // Holds the stored action, the popup index it selects and the value written back for that
    // index.
    struct Case {
        std::int32_t stored;
        int index;
        std::int32_t written;
    };
    // The way back is not exact for each value: 3 and 0 have no entry of their own, select index 2
    // and are written as 2. Opening the form and confirming it therefore turns them into 2.
    const Case remote[] = {{1, 0, 1}, {4, 1, 4}, {2, 2, 2}, {3, 2, 2}, {0, 2, 2}};
    for (const Case& c : remote) {
        EXPECT_EQ(RemoteActionIndex(c.stored), c.index) << c.stored;
        EXPECT_EQ(RemoteActionValue(c.index), c.written) << c.stored;
    }
    // The local popup has another mapping: index 1 stands for 2 here, but for 4 in the remote
    // popup.
    EXPECT_EQ(LocalActionIndex(0), 0);
    EXPECT_EQ(LocalActionIndex(2), 1);
    EXPECT_EQ(LocalActionValue(1), 2);
}

TEST(PreferencesFormRules, ControlsEnableEachOther) {
    // Each row sets the fields it is about on a fresh form and then asks for the enabled state of
    // the controls that depend on them.
    struct Case {
        const char* name;
        std::function<void(SPrefsForm&)> set;
        std::function<bool(const SPrefsEnabling&)> enabled;
        bool expected;
    };
    // The two sharing rows show that the boxes work together: with shResUser alone the address,
    // the user field and the button stay disabled, and once shAllow is set too, the user and
    // password fields open.
    const Case cases[] = {
        {"alternating rows disable the local well", [](SPrefsForm& f) { f.alternating = true; },
         [](const SPrefsEnabling& e) { return e.localColor && e.remoteColor; }, false},
        {"plain rows enable both wells", [](SPrefsForm& f) { f.alternating = false; },
         [](const SPrefsEnabling& e) { return e.localColor && e.remoteColor; }, true},
        {"links on enable the link well", [](SPrefsForm& f) { f.showAlias = true; },
         [](const SPrefsEnabling& e) { return e.linkColor; }, true},
        {"links off", [](SPrefsForm& f) { f.showAlias = false; }, [](const SPrefsEnabling& e) { return e.linkColor; }, false},
        {"hidden on enable the hidden well", [](SPrefsForm& f) { f.showHidden = true; },
         [](const SPrefsEnabling& e) { return e.hiddenColor; }, true},
        {"segments on", [](SPrefsForm& f) { f.segmenting = true; },
         [](const SPrefsEnabling& e) { return e.segSize && e.sd1; }, true},
        {"segments off", [](SPrefsForm& f) { f.segmenting = false; }, [](const SPrefsEnabling& e) { return e.segSize; }, false},
        {"default action", [](SPrefsForm& f) { f.makeDefAct = true; }, [](const SPrefsEnabling& e) { return e.defActionFor; }, true},
        {"offline listings", [](SPrefsForm& f) { f.offline = false; }, [](const SPrefsEnabling& e) { return e.cacheLimit; }, false},
        {"remote opens: folder choice", [](SPrefsForm& f) { f.remAct = kRemoteActionOther; },
         [](const SPrefsEnabling& e) { return e.doubleDef; }, true},
        {"remote downloads: no folder choice", [](SPrefsForm& f) { f.remAct = kRemoteActionDownload; },
         [](const SPrefsEnabling& e) { return e.doubleDef; }, false},
        {"sharing stays off", [](SPrefsForm& f) { f.shResUser = true; },
         [](const SPrefsEnabling& e) { return e.shIP || e.shUser || e.shSetBtn; }, false},
        {"sharing user fields follow their box", [](SPrefsForm& f) { f.shAllow = f.shResUser = true; },
         [](const SPrefsEnabling& e) { return e.shUser && e.shPass; }, true},
        {"ring tone needs the beep and the sound", [](SPrefsForm& f) { f.beep = true; f.altSound = false; },
         [](const SPrefsEnabling& e) { return e.ringTone; }, false},
    };
    for (const Case& c : cases) {
        // A default form for each row, so nothing carries over; fields that a row does not set
        // keep their defaults, and changing a default can change a result here.
        SPrefsForm form;
        c.set(form);
        EXPECT_EQ(c.enabled(EnablingOf(form)), c.expected) << c.name;
    }
}

TEST(PreferencesFormRules, TheRingToneFollowsTheSoundBoxThatChanged) {
    // The result depends on which box was clicked. With beep on and the sound off, a click on the
    // beep box enables the ring tone, while a click on the sound box disables it.
    struct Case {
        int sender;
        bool beep, altSound, enabled;
    };
    const Case cases[] = {
        {kBeepBoxTag, true, false, true},      {kBeepBoxTag, false, true, false},
        {kAltSoundBoxTag, true, false, false}, {kAltSoundBoxTag, true, true, true},
        {kAltSoundBoxTag, false, true, false},
    };
    // EnablingOf gives false for beep on and sound off, so RingToneEnabledAfter cannot be replaced
    // by it after a click on the beep box.
    for (const Case& c : cases) {
        SPrefsForm form;
        form.beep = c.beep;
        form.altSound = c.altSound;
        EXPECT_EQ(RingToneEnabledAfter(c.sender, form), c.enabled) << c.sender << c.beep << c.altSound;
    }
}

TEST(PreferencesFormRules, DateBoxes) {
    // The four values of SDateBoxes are, in order, the column, the date, the time and the seconds.
    struct Case {
        const char* name;
        SDateBoxes before;
        int sender;  // -1: the date column box
        SDateBoxes after;
    };
    // The first two rows start from the same boxes, with seconds on and time off, and differ in
    // the sender alone. Clicking seconds brings time on; clicking time takes seconds off. The box
    // just clicked wins and the other one follows, so the sender cannot be left out.
    const Case cases[] = {
        {"seconds on turns time on", {true, true, false, true}, kDateBoxSeconds, {true, true, true, true}},
        {"time off turns seconds off", {true, true, false, true}, kDateBoxTime, {true, true, false, false}},
        {"all off turn the column off", {true, false, false, false}, kDateBoxDate, {false, false, false, false}},
        {"a part on turns the column on", {false, false, true, false}, kDateBoxTime, {true, false, true, false}},
        {"column off turns every part off", {false, true, true, true}, -1, {false, false, false, false}},
        {"column on with nothing turns the date on", {true, false, false, false}, -1, {true, true, false, false}},
        {"column on keeps its parts", {true, false, true, false}, -1, {true, false, true, false}},
    };
    // A negative sender picks ShowDateTime, which handles the column box and takes no sender; the
    // three part boxes go through ShowTime.
    for (const Case& c : cases)
        EXPECT_EQ(c.sender < 0 ? ShowDateTime(c.before) : ShowTime(c.before, c.sender), c.after) << c.name;
}

TEST(PreferencesFormRules, ActionLabels) {
    struct Case {
        int sender, selected;
        const char* key;
    };
    // Index 2 of the remote popup shares the label of index 1, so the key cannot be made by
    // appending the index. The keys are compared as text, not as pointers.
    const Case cases[] = {{kRemoteActionTag, 0, "Alt20"}, {kRemoteActionTag, 1, "Alt21"}, {kRemoteActionTag, 2, "Alt21"},
                          {kLocalActionTag, 0, "Alt10"},  {kLocalActionTag, 1, "Alt11"}};
    for (const Case& c : cases) EXPECT_STREQ(ActionLabelKey(c.sender, c.selected), c.key);
}

TEST(PreferencesFormRules, PanesAndTheirOpening) {
    // Listed in the order of the pane numbers. The loop below runs to kPaneCount, so a new pane
    // needs an entry here or the loop would read past the end.
    const char* identifiers[] = {"PrefsBro", "PrefsMis", "PrefsFTP", "PrefsTrans", "PrefsTM", "PrefsAct", "PrefsFon"};
    for (int i = 0; i < kPaneCount; ++i) {
        // A pane's number must equal its place in kPanes, because the number is also used as an
        // index.
        EXPECT_EQ(kPanes[i].number, i);
        EXPECT_STREQ(kPanes[i].identifier, identifiers[i]);
    }
    EXPECT_STREQ(kPanes[2].firstResponder, "iConnRetry");
    EXPECT_STREQ(kPanes[6].firstResponder, "iTMMaxFiles");
    // Panes 0 to 6 open as asked. 7 is one past the last and -1 lies before the first, and both
    // fall back to pane 0.
    EXPECT_EQ(OpeningPane(3), 3);
    EXPECT_EQ(OpeningPane(7), 0);
    EXPECT_EQ(OpeningPane(-1), 0);
}

}  // namespace
