/*
 * Drives the preferences window through its real controls, with a defaults file in a temporary
 * home and test doubles for the clock, the sound and the desktop's answers. ShowPanel loads the
 * settings into the controls, so a test calls it before it edits them. ClosePanel(1) then carries
 * the edits to the model and the store, and ClosePanel(0) drops them. Some controls act at the
 * click and keep their effect whichever way the window closes: the transfer type, the tutorial
 * reset, the handler box and the ring tone. Results are read back from the model, the store or the
 * reopened window.
 */
#include "services/ui/NPreferences.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "GuiTest.h"
#include "platform/UserDefaults.h"
#include "seams/FakeDesktopSignals.h"
#include "seams/ManualScheduler.h"
#include "seams/Strings.h"
#include "services/NAppHelp.h"

namespace {

// The window under test is a top-level window with its own services, so this fixture builds it
// directly instead of deriving from GuiTest. The services read the members below at the time of
// the call, which lets a test change an answer midway.
class PreferencesViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs the application object before any widget is constructed.
        guitest::App();
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char templ[] = "/tmp/ostrel-prefsview-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        home_ = templ;
        const char* old = getenv("HOME");
        // The value is copied because the pointer from getenv may no longer be valid after setenv.
        if (old) savedHome_ = old;
        setenv("HOME", home_.c_str(), 1);
        // By the XDG rules this variable takes precedence over HOME for the data folder, so a
        // value from the developer's session would lead the tests out of the temporary home.
        unsetenv("XDG_DATA_HOME");
        // The data folder is cached across tests in one process. The reset has to follow the
        // change of HOME and come before anything asks for the folder again.
        NAppHelp::ResetFolderCacheForTesting();
        std::filesystem::create_directories(home_ + "/Downloads");
        // The model works on the store and the window on both, hence this order of construction.
        // TearDown takes them down the other way round.
        store_ = std::make_unique<plat::UserDefaults>(home_ + "/defaults/Defaults.plist");
        model_ = std::make_unique<NPrefs>(*store_);
        window_ = std::make_unique<NPreferences>(NPreferences::Services{
            *model_, store_.get(), scheduler_, sound_, seams::DefaultStrings(), [this] { ++saved_; },
            [this](QString* shown) {
                *shown = QStringLiteral("Files");
                // The returned value is the handler's desktop entry, while the name to show goes
                // out through the pointer and stays "Files" throughout.
                return helper_;
            },
            [this](bool on) {
                // A refusal leaves helper_ as it was and reports nothing, so the window can learn
                // of it just by asking for the current handler again.
                if (!refuseHelper_) helper_ = on ? QStringLiteral("ostrel.desktop") : QStringLiteral("org.example.Files.desktop");
            },
            QStringLiteral("ostrel.desktop"),
            [] { return std::vector<std::pair<QString, QString>>{{QStringLiteral("Text Editor"), QStringLiteral("/usr/bin/true")}}; },
            [] {
                // Two servers are offered, and the last character of the URI is what the folder
                // lookup below goes by.
                return std::vector<std::pair<QString, QString>>{{QStringLiteral("Work"), QStringLiteral("x-ostrel://Bookmarks/Server/1")},
                                                                {QStringLiteral("Home"), QStringLiteral("x-ostrel://Bookmarks/Server/2")}};
            },
            [](const QString& uri) {
                // The server ending in 2, "Home", has two folders; the other has none.
                return uri.endsWith(u'2') ? QStringList{QStringLiteral("/incoming"), QStringLiteral("/www")} : QStringList{};
            },
            QString::fromStdString(NAppHelp::ApplicationSupportFolder()),
            [this] { return pabPort_; }});
    }
    // The window goes first because it holds references to the model and the store, and Settle()
    // runs its deferred deletes while both still exist. The temporary home is removed last, after
    // the store that keeps its file there.
    void TearDown() override {
        window_.reset();
        guitest::Settle();
        model_.reset();
        store_.reset();
        if (savedHome_) setenv("HOME", savedHome_->c_str(), 1);
        else unsetenv("HOME");
        std::error_code ignored;  // clean-up only
        std::filesystem::remove_all(home_, ignored);
    }
    // Looks through the panes in order and returns the first child with this type and object name,
    // or null. A control can thus be reached without its pane being shown.
    template <class T>
    T* Control(const char* name) const {
        for (int pane = 0; pane < prefsform::kPaneCount; ++pane)
            if (T* found = window_->PaneView(pane)->findChild<T*>(QString::fromLatin1(name))) return found;
        return nullptr;
    }

    std::string home_;
    // Empty means HOME was not set at all, which TearDown has to tell apart from a HOME set to an
    // empty text.
    std::optional<std::string> savedHome_;
    std::unique_ptr<plat::UserDefaults> store_;
    std::unique_ptr<NPrefs> model_;
    seams::ManualScheduler scheduler_;
    seams::FakeSound sound_;
    // The tests begin with another program as the handler, so the handler box starts unticked.
    QString helper_ = QStringLiteral("org.example.Files.desktop");
    bool refuseHelper_ = false;  // the desktop passes over the program's entry
    // Counts the calls of the window's "saved" callback.
    int saved_ = 0;
    // The tests use -1 for an address book that is not published and a real port number for one
    // that is.
    int pabPort_ = -1;
    std::unique_ptr<NPreferences> window_;
};

TEST_F(PreferencesViewTest, EachPaneShowsWithItsTitleAndWritesItsPicture) {
    window_->ShowPanel();
    EXPECT_EQ(window_->ShownPane(), 0);
    for (const prefsform::SPrefsPane& pane : prefsform::kPanes) {
        // tact takes the pane's number, the same value that ShownPane() reports.
        window_->tact(pane.number);
        guitest::Settle();
        EXPECT_EQ(window_->ShownPane(), pane.number);
        EXPECT_EQ(window_->windowTitle(), seams::DefaultStrings().Localized(pane.titleKey));
        // No pane may need more than 1280 by 760, so adding controls to one can make this fail.
        EXPECT_LE(window_->width(), 1280) << pane.identifier;
        EXPECT_LE(window_->height(), 760) << pane.identifier;
        guitest::Screenshot(window_.get(), QStringLiteral("preferences-%1-%2").arg(pane.number).arg(QLatin1String(pane.identifier)));
    }
}

// The panes' actions are found by their identifiers. Triggering one must switch the pane and leave
// the action checked, so that the bar and the pane agree.
TEST_F(PreferencesViewTest, CtrlAndAPaneNumberShowsThatPane) {
    window_->ShowPanel();
    for (const prefsform::SPrefsPane& pane : prefsform::kPanes) {
        auto* item = window_->findChild<QAction*>(QString::fromLatin1(pane.identifier));
        ASSERT_NE(item, nullptr) << pane.identifier;
        // Pane numbers start at 0 and keys at 1: pane 0 has Ctrl+1 and pane 6 has Ctrl+7. The sum
        // relies on Qt's digit keys having consecutive codes.
        EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + pane.number)));
        EXPECT_EQ(item->toolTip(), seams::DefaultStrings().Localized(pane.titleKey));
        item->trigger();
        EXPECT_EQ(window_->ShownPane(), pane.number);
        EXPECT_TRUE(item->isChecked());
    }
}

// ShowPanel loads the settings when it opens the window. Called while the window is visible, it
// must not load again, or it would overwrite unsaved edits.
TEST_F(PreferencesViewTest, OpeningTheWindowAgainWhileItShowsKeepsItsEdits) {
    window_->ShowPanel();
    window_->tact(1);
    QCheckBox* hidden = Control<QCheckBox>("iShowHidden");
    // The wanted state is worked out before the click, so the test holds whatever the default is.
    const bool edited = !hidden->isChecked();
    hidden->click();
    window_->ShowPanel();
    EXPECT_EQ(hidden->isChecked(), edited);
    EXPECT_EQ(window_->ShownPane(), 1);
}

TEST_F(PreferencesViewTest, ThePaneShownLastOpensAgain) {
    window_->ShowPanel();
    window_->tact(3);
    // The pane is remembered even though the window is closed with 0: the last pane shown is not
    // one of the edits that Cancel drops.
    window_->ClosePanel(0);
    window_->ShowPanel();
    EXPECT_EQ(window_->ShownPane(), 3);
    EXPECT_EQ(model_->LastTab(), 3);
}

// OK writes to the model at once and emits one refresh request, while the saved callback waits for
// a delay on the scheduler.
TEST_F(PreferencesViewTest, OkWritesTheControlsAndHandsTheFlagsOn) {
    QSignalSpy refresh(window_.get(), &NPreferences::refreshRequested);
    const bool hidden = model_->ShowHidden();
    window_->ShowPanel();
    Control<QCheckBox>("iShowHidden")->click();
    window_->ClosePanel(1);
    EXPECT_EQ(model_->ShowHidden(), !hidden);
    ASSERT_EQ(refresh.size(), 1);
    // The argument is a set of flags. Masking it allows further flags beside the local one that a
    // change of hidden files has to raise.
    EXPECT_EQ(refresh.front().front().toInt() & kRefreshLocal, kRefreshLocal);
    EXPECT_FALSE(window_->isVisible());
    // Checked before the clock moves, so that a callback made directly on OK would be noticed.
    EXPECT_EQ(saved_, 0);
    scheduler_.advance(std::chrono::milliseconds(prefsform::kSavedDelayMillis));
    EXPECT_EQ(saved_, 1);
}

// Cancel still emits one refresh request, but with no flag set, so a receiver has to look at the
// value and not at the signal alone.
TEST_F(PreferencesViewTest, CancelWritesNothing) {
    QSignalSpy refresh(window_.get(), &NPreferences::refreshRequested);
    const bool hidden = model_->ShowHidden();
    window_->ShowPanel();
    Control<QCheckBox>("iShowHidden")->click();
    Control<QCheckBox>("historyLog")->click();
    window_->ClosePanel(0);
    EXPECT_EQ(model_->ShowHidden(), hidden);
    // Asks whether the key was written at all. Comparing values would not show a write that
    // happened to equal the default.
    EXPECT_FALSE(store_->HasStoredValue(prefsform::kHistoryLogKey));
    ASSERT_EQ(refresh.size(), 1);
    EXPECT_EQ(refresh.front().front().toInt(), 0);
    scheduler_.advance(std::chrono::milliseconds(prefsform::kSavedDelayMillis));
    EXPECT_EQ(saved_, 0);
}

TEST_F(PreferencesViewTest, TheTutorialSwitchItsResetAndTheCloseTogetherSwitchReachTheDefaults) {
    window_->ShowPanel();
    // The tutorial shows unless turned off; a locked window's close quits only when asked for.
    EXPECT_TRUE(Control<QCheckBox>("iTutorial")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>("closeAllLocked")->isChecked());
    // Two tips are stored as seen, so the reset has something to clear.
    store_->Set("DemoDoneView", plat::Value(plat::Array{plat::Value(1), plat::Value(4)}));
    Control<QPushButton>("iResetTutorial")->click();
    // Read before the window closes, because the reset reaches the store at the click and does not
    // wait for OK.
    EXPECT_EQ(store_->GetArray("DemoDoneView"), plat::Array{}) << "every tip shows again";
    Control<QCheckBox>("iTutorial")->click();
    Control<QCheckBox>("closeAllLocked")->click();
    window_->ClosePanel(1);
    EXPECT_EQ(store_->GetBool(prefsform::kShowDemoKey), false);
    EXPECT_EQ(store_->GetBool(prefsform::kCloseAllLockedKey), true);
    // Opening again shows that the controls load both switches from the store, now with the
    // opposite of their starting values.
    window_->ShowPanel();
    EXPECT_FALSE(Control<QCheckBox>("iTutorial")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>("closeAllLocked")->isChecked());
    window_->ClosePanel(0);
}

TEST_F(PreferencesViewTest, TheTransferTypeStoresTheModeTheWindowsTransfersRead) {
    // 1 automatic, 2 binary, 3 text: the modes a window's transfer takes from "transferType".
    const struct {
        const char* text;
        int stored;
    } cases[] = {{"PrefTypeText", 3}, {"PrefTypeBinary", 2}, {"PrefTypeAuto", 1}};
    window_->ShowPanel();
    QButtonGroup* types = nullptr;
    // A button group is no widget and may belong to a pane or to the window itself, so the panes
    // are searched first and the window afterwards.
    for (int pane = 0; pane < prefsform::kPaneCount && !types; ++pane)
        types = window_->PaneView(pane)->findChild<QButtonGroup*>(QStringLiteral("transferType"));
    if (!types) types = window_->findChild<QButtonGroup*>(QStringLiteral("transferType"));
    ASSERT_NE(types, nullptr);
    for (const auto& each : cases) {
        QAbstractButton* radio = nullptr;
        // The radio button is found by its localized label, so the test does not depend on the
        // order or the ids within the group.
        for (QAbstractButton* button : types->buttons())
            if (button->text() == seams::DefaultStrings().Localized(each.text)) radio = button;
        ASSERT_NE(radio, nullptr) << each.text;
        radio->click();
        // The store is read while the window is still open, as the type is written at the click.
        // The cases run 3, 2, 1, so every click has to change the value left by the one before.
        EXPECT_EQ(store_->GetInteger(prefsform::kTransferTypeKey), each.stored) << each.text;
    }
    window_->ClosePanel(0);
}

TEST_F(PreferencesViewTest, OutOfRangeTextTurnsRedWhileTyping) {
    window_->ShowPanel();
    window_->tact(6);
    QLineEdit* parallel = Control<QLineEdit>("iTMMaxFiles");
    // Selecting all makes the "0" replace the old number instead of being added to it.
    parallel->selectAll();
    QTest::keyClicks(parallel, QStringLiteral("0"));
    EXPECT_TRUE(parallel->styleSheet().contains(QStringLiteral("background")));
    // The field now reads "05", which counts as 5 and lies within the range, so the warning style
    // has to be removed entirely and not just changed.
    QTest::keyClicks(parallel, QStringLiteral("5"));
    EXPECT_TRUE(parallel->styleSheet().isEmpty());
    window_->ClosePanel(1);
    EXPECT_EQ(model_->MaxNumOfAutoTransfer(), NPrefs::kFixedMaxNumOfAutoTransfer);  // the fixed answer
}

TEST_F(PreferencesViewTest, RulesFollowTheBoxes) {
    window_->ShowPanel();
    QCheckBox* alternating = Control<QCheckBox>("iAlternating");
    QPushButton* local = Control<QPushButton>("iLocalColor");
    // The box is brought to a known state first, so the rule is tested whatever the default is.
    // Alternating colours switch the single local colour off.
    if (!alternating->isChecked()) alternating->click();
    EXPECT_FALSE(local->isEnabled());
    alternating->click();
    EXPECT_TRUE(local->isEnabled());
    QCheckBox* column = Control<QCheckBox>("iCol3");
    if (!column->isChecked()) column->click();
    // Clearing the column takes its date and seconds boxes along with it.
    column->click();
    EXPECT_FALSE(Control<QCheckBox>("iCol3Date")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>("iSeconds")->isChecked());
    // The rule also works upwards: seconds make no sense without the time, nor the time without
    // its column, so ticking seconds ticks both.
    Control<QCheckBox>("iSeconds")->click();
    EXPECT_TRUE(Control<QCheckBox>("iCol3Time")->isChecked());
    EXPECT_TRUE(column->isChecked());

    QCheckBox* beep = Control<QCheckBox>("iBeep");
    QCheckBox* other = Control<QCheckBox>("iAltSound");
    if (other->isChecked()) other->click();
    if (beep->isChecked()) beep->click();
    EXPECT_FALSE(Control<QComboBox>("iRingTone")->isEnabled());
    // The ring tone list follows the box clicked last and not a combination of the two. Ticking
    // the beep enables it, and then ticking and clearing the other box disables it although the
    // beep is still ticked.
    beep->click();
    EXPECT_TRUE(Control<QComboBox>("iRingTone")->isEnabled()) << "the beep box's own rule";
    other->click();
    other->click();
    EXPECT_FALSE(Control<QComboBox>("iRingTone")->isEnabled()) << "the other-sound box's rule";
}

// The sharing box is both clear and disabled, so a user cannot turn it on, and the address field
// is disabled too.
TEST_F(PreferencesViewTest, SharingStaysOffAndItsServerStatesSayOff) {
    window_->ShowPanel();
    EXPECT_FALSE(Control<QCheckBox>("iShAllow")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>("iShAllow")->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>("iShIP")->isEnabled());
    for (const char* state : {"iCTCPort0", "iCTC1Port0", "iPABPort0"})
        EXPECT_EQ(Control<QLabel>(state)->text(), seams::DefaultStrings().Localized("coff")) << state;
}

TEST_F(PreferencesViewTest, ThePublishedAddressBookShowsItsPortWhileItIsPublished) {
    // The port is set before ShowPanel, since the label is filled when the window opens. For the
    // same reason the window is closed and shown again after the port changes.
    pabPort_ = 4000;
    window_->ShowPanel();
    EXPECT_EQ(Control<QLabel>("iPABPort0")->text(), "4000");
    EXPECT_EQ(Control<QLabel>("iCTCPort0")->text(), seams::DefaultStrings().Localized("coff")) << "sharing never runs";
    window_->ClosePanel(0);
    guitest::Settle();
    pabPort_ = -1;
    window_->ShowPanel();
    EXPECT_EQ(Control<QLabel>("iPABPort0")->text(), seams::DefaultStrings().Localized("coff"));
}

// The box changes the desktop's handler at the click. Closing with 0 afterwards must not put the
// former handler back.
TEST_F(PreferencesViewTest, TheHandlerBoxActsAtOnce) {
    window_->ShowPanel();
    QCheckBox* box = Control<QCheckBox>("iCurrHelperBtn");
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_EQ(helper_, "ostrel.desktop");
    EXPECT_TRUE(box->isChecked());
    window_->ClosePanel(0);
    EXPECT_EQ(helper_, "ostrel.desktop");
    EXPECT_EQ(sound_.beeps, 0);
}

TEST_F(PreferencesViewTest, AHandlerTheDesktopDoesNotTakeLeavesTheBoxOffAndBeeps) {
    refuseHelper_ = true;
    window_->ShowPanel();
    QCheckBox* box = Control<QCheckBox>("iCurrHelperBtn");
    box->click();
    // After a refusal the box has to show what the desktop reports and not what was clicked, so it
    // is clear again and a single beep tells the user.
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(sound_.beeps, 1);
    EXPECT_EQ(Control<QLabel>("iCuttentHelper")->text(), QStringLiteral("Files"));
}

TEST_F(PreferencesViewTest, TheDesktopsTextEditorsAreOfferedAndTheChosenOneIsWrittenOnOk) {
    window_->ShowPanel();
    QComboBox* editors = Control<QComboBox>("iEditorCombo");
    ASSERT_NE(editors, nullptr);
    const int found = editors->findText(QStringLiteral("Text Editor"));
    ASSERT_GE(found, 0);
    editors->setCurrentIndex(found);
    // Qt emits activated for a user's choice but not for setCurrentIndex, so the test sends it by
    // hand to set off the window's reaction.
    emit editors->activated(found);
    // The remote action list names the chosen editor at once, before OK.
    EXPECT_EQ(Control<QComboBox>("iRemAct")->itemText(prefsform::kRemoteActionEdit), QStringLiteral("Edit with Text Editor"));
    window_->ClosePanel(1);
    // The model stores the program's path, while the reopened list shows its name, so the window
    // has to map one to the other.
    EXPECT_EQ(model_->Editor().ToUTF8(), "/usr/bin/true");
    window_->ShowPanel();
    EXPECT_EQ(Control<QComboBox>("iEditorCombo")->currentText(), QStringLiteral("Text Editor"));
}

TEST_F(PreferencesViewTest, TheUploadServerIsChosenAmongTheAddressBooksServersWithOneOfItsFolders) {
    window_->ShowPanel();
    QComboBox* servers = Control<QComboBox>("iTMUploadSrv");
    QComboBox* paths = Control<QComboBox>("iTMPath");
    // Two servers and the leading "none" entry make three.
    ASSERT_EQ(servers->count(), 3);
    EXPECT_EQ(servers->currentIndex(), 0) << "none chosen";
    EXPECT_FALSE(paths->isEnabled());
    servers->setCurrentIndex(2);
    emit servers->activated(2);
    // Index 2 is "Home", whose two folders follow one entry of the list's own, so the count is
    // three again. Index 2 there is "/www".
    ASSERT_EQ(paths->count(), 3);
    EXPECT_TRUE(paths->isEnabled());
    paths->setCurrentIndex(2);
    window_->ClosePanel(1);
    EXPECT_EQ(model_->TMUploadPath().ToUTF8(), "/www");

    // No server: no folder either.
    window_->ShowPanel();
    servers = Control<QComboBox>("iTMUploadSrv");
    servers->setCurrentIndex(0);
    // Going back to the "none" entry has to clear the stored folder too, or a path without a
    // server would remain.
    emit servers->activated(0);
    window_->ClosePanel(1);
    EXPECT_EQ(model_->TMUploadPath().ToUTF8(), "");
}

TEST_F(PreferencesViewTest, AChosenRingToneIsKeptInTheDataFolderAndShowsWhenTheWindowOpensAgain) {
    // Four bytes are enough, because the file is picked and copied here but not played.
    std::ofstream(home_ + "/bell.wav") << "RIFF";
    window_->ShowPanel();
    window_->tact(6);
    QComboBox* tones = Control<QComboBox>("iRingTone");
    // The entry that opens the file panel is found by its data value, which does not change with
    // the language or the number of tones.
    const int other = tones->findData(prefsform::kRingToneOther);
    tones->setCurrentIndex(other);
    emit tones->activated(other);
    auto* panel = window_->findChild<QFileDialog*>(QStringLiteral("ringTonePanel"));
    ASSERT_NE(panel, nullptr);
    panel->selectFile(QString::fromStdString(home_ + "/bell.wav"));
    // accept() is protected in QFileDialog but public in QDialog. Calling it through the base
    // class still runs the file dialog's own version, since it is virtual.
    static_cast<QDialog*>(panel)->accept();
    EXPECT_EQ(tones->currentText(), QStringLiteral("bell.wav"));
    // The tone is copied under the program's data folder, so it does not depend on the picked file
    // staying where it was.
    EXPECT_TRUE(std::filesystem::exists(NAppHelp::ApplicationSupportFolder() + "/RingTone/bell.wav"));
    window_->ClosePanel(0);  // the ring tone acts at once, whatever the window's end
    EXPECT_EQ(store_->GetInteger(prefsform::kRingToneKey), prefsform::kRingToneCustom);
    window_->ShowPanel();
    EXPECT_EQ(Control<QComboBox>("iRingTone")->currentText(), QStringLiteral("bell.wav"));
}

}  // namespace
