// Type-ahead on a pane's outline, driven by key events on the real view
// over a manual clock: letters select the first row in display order whose
// name starts with them in any case, the text clears 5 s after the last
// key, the placard shows it meanwhile; Tab hands the focus on; in-place
// renames keep a name only on Return.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "PaneFixture.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserOutline.h"
#include "support/PaneServices.h"

namespace {

using namespace browser;
using panetest::Entry;

// Drives type-ahead by sending key events to the outline of a real BrowserPaneView over an
// NFileBrowser with a small fixed listing. The pane gets the manual scheduler `clock`, so the
// clearing delay passes when a test advances it and not with real time. SetUp fills the pane
// before the view is built on it, then focuses the outline and selects row 0, which gives the
// tests a known start. Tests send keys to the outline, read the selection and typed text back from
// the pane, and read the placard from the view. The parameterised fixtures and the rename fixture
// build on the same setup.
class TypeAheadView : public testing::Test {
protected:
    void SetUp() override {
        // Set before the view is built, so text widths and the saved picture do not follow the
        // desktop's default font.
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        pane = std::make_unique<NFileBrowser>(testsupport::PaneServices(owner, clock));
        pane->SetType(kPaneRemote);
        pane->SetNewColumnsView();
        Entry(listing, "..", 0, kEntryFolder);
        Entry(listing, "Reports", 0, kEntryFolder);
        Entry(listing, "alpha.txt", 10, 0);
        Entry(listing, "ab.txt", 10, 0);
        Entry(listing, "README.md", 10, 0);
        Entry(listing, "readme.txt", 10, 0);
        Entry(listing, "x-ray.png", 10, 0);
        // Added last yet expected first for "a": the search follows the sorted display, not the
        // order of insertion.
        Entry(listing, "a b.txt", 10, 0);
        pane->AddFileListToBrowser(&listing, QString());
        view = std::make_unique<BrowserPaneView>(pane.get());
        view->resize(640, 300);
        view->show();
        view->Outline()->setFocus();
        QApplication::processEvents();
        pane->SelectOnly(0);
    }
    // No selection and a multiple selection both give an empty string, so comparing with a name
    // also proves that exactly one row is selected.
    QString Selected() const {
        const auto rows = pane->SelectedRows();
        return rows.size() == 1 ? rows.front()->iName : QString();
    }
    void Type(const QString& text) { QTest::keyClicks(view->Outline(), text); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(view->Outline(), key, modifiers);
    }

    // The order matters for destruction: the view holds a raw pointer to the pane, and the pane
    // was built from the owner and the clock. Members go in reverse order, so the view goes first
    // and the pane next.
    panetest::FakeOwner owner;
    seams::ManualScheduler clock;
    CFileInfoList listing;
    std::unique_ptr<NFileBrowser> pane;
    std::unique_ptr<BrowserPaneView> view;
};

struct STypedCase {
    // Also the text expected afterwards, since letters that match nothing are kept too.
    const char* typed;
    const char* selected;
};

class TypedLetters : public TypeAheadView, public testing::WithParamInterface<STypedCase> {};

TEST_P(TypedLetters, SelectTheFirstRowInDisplayOrderThatStartsWithThemInAnyCase) {
    Type(QString::fromLatin1(GetParam().typed));
    EXPECT_EQ(Selected(), QString::fromLatin1(GetParam().selected));
    // The text keeps its capitals: "REP" finds Reports but is stored as "REP".
    EXPECT_EQ(pane->Typing().Text(), QString::fromLatin1(GetParam().typed));
}

// "rea" fits README.md and readme.txt and takes the first; "readme.t" rules out README.md at its
// last letter and moves on. For "rez", "r" and "re" select Reports and the "z" matches nothing, so
// Reports stays.
INSTANTIATE_TEST_SUITE_P(Cases, TypedLetters,
                         testing::Values(STypedCase{"rea", "README.md"}, STypedCase{"readme.t", "readme.txt"},
                                         STypedCase{"REP", "Reports"}, STypedCase{"a", "a b.txt"},
                                         STypedCase{"a b", "a b.txt"}, STypedCase{"X", "x-ray.png"},
                                         // No match leaves the selection where the last match put it.
                                         STypedCase{"rez", "Reports"}));

TEST_F(TypeAheadView, FiveSecondsAfterTheLastKeyANewSearchStarts) {
    Type(QStringLiteral("re"));
    clock.advance(TypeAhead::kClearDelay - std::chrono::milliseconds(1));
    Type(QStringLiteral("a"));  // re-arms the clearing
    // Nearly two full delays have now passed since "re", so the text survives only because the "a"
    // started the wait afresh. One more millisecond ends it.
    clock.advance(TypeAhead::kClearDelay - std::chrono::milliseconds(1));
    EXPECT_EQ(pane->Typing().Text(), QStringLiteral("rea"));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(pane->Typing().Text().isEmpty());
    Type(QStringLiteral("x"));
    // Had the old letters stayed, "reax" would match nothing and README.md would still be
    // selected.
    EXPECT_EQ(Selected(), QStringLiteral("x-ray.png"));
    EXPECT_EQ(pane->Typing().Text(), QStringLiteral("x"));
}

TEST_F(TypeAheadView, BackspaceDropsTheLastLetterAndDoesNothingWithNone) {
    Key(Qt::Key_Backspace);
    EXPECT_TRUE(pane->Typing().Text().isEmpty());
    // With no text to clear, Backspace must not arm the clearing timer either.
    EXPECT_EQ(clock.pendingCount(), 0u);
    Type(QStringLiteral("ab"));
    EXPECT_EQ(Selected(), QStringLiteral("ab.txt"));
    // Dropping a letter searches again with what is left: "ab" had selected ab.txt, and "a" goes
    // back to a b.txt, the first row it fits.
    Key(Qt::Key_Backspace);
    EXPECT_EQ(pane->Typing().Text(), QStringLiteral("a"));
    EXPECT_EQ(Selected(), QStringLiteral("a b.txt"));
    // Ctrl+Backspace leaves the text alone.
    Key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(pane->Typing().Text(), QStringLiteral("a"));
}

TEST_F(TypeAheadView, AFirstSpaceIsNoSearchButASpaceAfterLettersIs) {
    // Starts away from the rows beginning with "a", so a selection moved by mistake would show.
    pane->SelectItem(QStringLiteral("x-ray.png"));
    Type(QStringLiteral(" "));
    EXPECT_TRUE(pane->Typing().Text().isEmpty());
    EXPECT_EQ(Selected(), QStringLiteral("x-ray.png"));
    Type(QStringLiteral("a "));
    // Also proves the earlier space was dropped, or the text would now be " a ".
    EXPECT_EQ(pane->Typing().Text(), QStringLiteral("a "));
    EXPECT_EQ(Selected(), QStringLiteral("a b.txt"));
}

struct SClearCase {
    Qt::Key key;
    // Names the key in failure messages.
    const char* what;
};

class ClearingKeys : public TypeAheadView, public testing::WithParamInterface<SClearCase> {};

TEST_P(ClearingKeys, EmptyTheTextAndGiveThePlacardBack) {
    Type(QStringLiteral("rea"));
    // Makes sure the placard was really taken over, so that the check after the key proves a
    // change.
    EXPECT_EQ(view->Placard()->text(), QStringLiteral("rea"));
    Key(GetParam().key);
    EXPECT_TRUE(pane->Typing().Text().isEmpty()) << GetParam().what;
    EXPECT_EQ(view->Placard()->text(), pane->PlacardText()) << GetParam().what;
    // Keeps the comparison above from passing on two empty strings.
    EXPECT_FALSE(view->Placard()->text().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Keys, ClearingKeys,
                         testing::Values(SClearCase{Qt::Key_Escape, "Escape"}, SClearCase{Qt::Key_Up, "Up"},
                                         SClearCase{Qt::Key_Down, "Down"}, SClearCase{Qt::Key_PageDown, "Page Down"},
                                         SClearCase{Qt::Key_Home, "Home"}, SClearCase{Qt::Key_End, "End"}));

TEST_F(TypeAheadView, ANewListingClearsTheText) {
    Type(QStringLiteral("rea"));
    CFileInfoList fresh;
    Entry(fresh, "..", 0, kEntryFolder);
    Entry(fresh, "other", 1, 0);
    pane->ReplaceListing(std::move(fresh), QString());
    EXPECT_TRUE(pane->Typing().Text().isEmpty());
    // The pending clearing must go with the text; left armed, it could cut short a search begun in
    // the new listing.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(TypeAheadView, TabAsksForTheOtherPaneAndNothingElse) {
    QSignalSpy other(view->Outline(), &NBrowserOutline::otherPaneRequested);
    Type(QStringLiteral("rea"));
    const QString before = Selected();
    Key(Qt::Key_Tab);
    // Qt reports Shift+Tab as Key_Backtab, so that is the code sent here.
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    // Asserted, because the next lines index both recorded signals.
    ASSERT_EQ(other.count(), 2);
    EXPECT_TRUE(other.at(0).at(0).toBool()) << "Tab walks right";
    EXPECT_FALSE(other.at(1).at(0).toBool()) << "Shift+Tab walks left";
    EXPECT_EQ(Selected(), before);
    EXPECT_TRUE(pane->Typing().Text().isEmpty());
}

TEST_F(TypeAheadView, ThePlacardShowsTheTypedText) {
    Type(QStringLiteral("rea"));
    // Saving a pixmap does not create folders, so the path has to exist first.
    // OSTREL_SCREENSHOT_DIR must be a string literal, since it is joined to the file name below.
    QDir().mkpath(QStringLiteral(OSTREL_SCREENSHOT_DIR));
    EXPECT_TRUE(view->grab().save(QStringLiteral(OSTREL_SCREENSHOT_DIR "/type-ahead.png")));
    EXPECT_EQ(view->Placard()->text(), QStringLiteral("rea"));
}

// Renaming in place: the name is kept only when Return ends the edit.
class InPlaceRename : public TypeAheadView {
protected:
    // Opens the editor as a user would, with F2 on the selected row, and finds it by its object
    // name. Returns null when no such editor exists, so callers assert before typing.
    QLineEdit* StartEditing(const char* name) {
        pane->SelectItem(QString::fromLatin1(name));
        Key(Qt::Key_F2);
        QApplication::processEvents();
        return view->Outline()->findChild<QLineEdit*>(QStringLiteral("nameEditor"));
    }
};

TEST_F(InPlaceRename, ReturnAsksForTheNewName) {
    QSignalSpy renamed(pane.get(), &NBrowser::renameRequested);
    QLineEdit* editor = StartEditing("readme.txt");
    ASSERT_NE(editor, nullptr);
    // Typing then replaces the whole old name, whatever part the editor had selected on opening.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("notes.txt"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the editor commits on the next pass of the loop
    ASSERT_EQ(renamed.count(), 1);
    EXPECT_EQ(renamed.at(0).at(1).toString(), QStringLiteral("notes.txt"));
    EXPECT_FALSE(view->Outline()->Editing());
}

TEST_F(InPlaceRename, EscapeOrLeavingTheEditorAbandonsTheName) {
    QSignalSpy renamed(pane.get(), &NBrowser::renameRequested);
    QLineEdit* editor = StartEditing("readme.txt");
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("other"));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(view->Outline()->Editing());
    editor = StartEditing("ab.txt");
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("other"));
    QLineEdit elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    elsewhere.setFocus();
    QApplication::processEvents();
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(editor, &out);
    QApplication::processEvents();
    // Counted over both edits, so neither Escape nor the loss of focus may ask for a rename.
    EXPECT_EQ(renamed.count(), 0);
}

}  // namespace
