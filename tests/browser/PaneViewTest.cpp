// The pane's views offscreen: the outline on a fixture listing, the volume
// list with its capacity bars, renaming by clicks and header sorting. Each
// view writes a screenshot into the build folder's screenshots/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <functional>

#include "support/PaneServices.h"
#include "PaneFixture.h"
#include "support/WaitFor.h"
#include "browser/ui/BrowserIcons.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/PaneGestures.h"
#include "browser/ui/NBrowserCell.h"
#include "browser/ui/NBrowserOutline.h"
#include "browser/ui/NURLTextField.h"

namespace {

using namespace browser;
using panetest::Entry;

// Shows panes in real Qt widgets and works them with synthetic mouse and key events, then checks
// the pane's state, the widgets and the drawn result. Most tests share a fixture with a remote
// pane, a fake owner and a manual clock; Qt events are processed after each step so that layout
// and selection settle, while the rename delay passes only when the clock is advanced. Separate
// tests cover the keys that turn a drop into a move, the icon of linked folders and the link
// field.
constexpr int kDay = 86400;
constexpr std::int64_t kBase = 1700000000;

// Renders the widget into an image, so nothing depends on what is visible on a screen. The folder
// is created if needed, and a failed write fails the test without stopping it.
void Save(QWidget& widget, const char* name) {
    QDir().mkpath(QStringLiteral(OSTREL_SCREENSHOT_DIR));
    const QString path = QStringLiteral(OSTREL_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name));
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

class PaneView : public testing::Test {
protected:
    void SetUp() override {
        // A fixed font and style keep row heights and text widths the same from one desktop to
        // another; the rename test clicks at pixel offsets that depend on them.
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        QApplication::setStyle(QStringLiteral("Fusion"));
        pane = std::make_unique<NFileBrowser>(testsupport::PaneServices(owner, clock));
        SBrowserPrefs prefs;
        prefs.col4 = prefs.col5 = true;
        pane->SetPrefs(prefs);
        pane->SetType(kPaneRemote);
        pane->SetNewColumnsView();
    }
    // Dates are set back from kBase by whole days and differ within the folders and within the
    // files, so sorting by date has one right order. Eight entries go in, but ".." is not counted
    // among the items: the placard speaks of 7.
    void ShowFixture() {
        Entry(listing, "..", 0, kEntryFolder, kBase);
        Entry(listing, "Projects", 0, kEntryFolder, kBase - 3 * kDay);
        Entry(listing, "latest", 0, kEntryFolder | kEntryLink, kBase - kDay);
        Entry(listing, ".profile", 220, kEntryHidden, kBase - 40 * kDay);
        Entry(listing, "backup-2023.zip", 48'000'000, kEntryArchive, kBase - 2 * kDay);
        Entry(listing, "photo.jpg", 2'400'000, 0, kBase - 5 * kDay);
        Entry(listing, "report.final.pdf", 310'000, 0, kBase);
        Entry(listing, "notes.txt", 1200, kEntryLink, kBase - 10 * kDay);
        pane->AddFileListToBrowser(&listing, QString());
    }

    panetest::FakeOwner owner;
    seams::ManualScheduler clock;
    CFileInfoList listing;
    std::unique_ptr<NFileBrowser> pane;
};

TEST_F(PaneView, AFixtureListingSortedByDateNewestFirst) {
    ShowFixture();
    BrowserPaneView view(pane.get());
    view.resize(820, 280);
    pane->SortByColumnId(kColumnDate, true);
    view.show();
    QApplication::processEvents();
    // Column ids start at 1 and header sections at 0, hence the subtraction here and in the other
    // header checks.
    EXPECT_EQ(view.Outline()->header()->sortIndicatorSection(), kColumnDate - 1);
    EXPECT_EQ(view.Outline()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Folders first, each group newest first.
    EXPECT_EQ(panetest::TopNames(*pane), (std::vector<QString>{"latest", "Projects", "report.final.pdf",
                                                                "backup-2023.zip", "photo.jpg", "notes.txt",
                                                                ".profile"}));
    pane->SelectItem(QStringLiteral("photo.jpg"));
    QApplication::processEvents();
    EXPECT_TRUE(view.Placard()->text().startsWith(QStringLiteral("1 of 7")));
    Save(view, "pane-by-date");
}

// The fixture's remote pane is turned into a local one and shown the spec with 0 and an empty
// name, which lists the volumes. The date column then carries the heading "Used" and supplies the
// data for the capacity bars.
TEST_F(PaneView, TheVolumeListShowsCapacityBarsInTheDateColumn) {
    pane->SetType(kPaneLocal);
    plat::FSSpec volumes{0, {}};
    ASSERT_TRUE(pane->ShowLocalFolder(volumes));
    BrowserPaneView view(pane.get());
    view.resize(720, 200);
    view.show();
    // The placard's free space text is checked with one volume selected. The rows come from the
    // machine the test runs on, so the test picks the first by number, not by name.
    pane->SelectOnly(0);
    QApplication::processEvents();
    EXPECT_EQ(pane->headerData(kColumnDate - 1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Used"));
    EXPECT_TRUE(pane->data(pane->index(0, kColumnDate - 1), NBrowser::kVolumeUseRole).isValid());
    EXPECT_TRUE(view.Placard()->text().startsWith(QStringLiteral("Free:")));
    Save(view, "volume-list");
}

// A click on the selected row's name renames it only once no double click
// can follow: never at once, never when a key, a drag, a double click or
// another click came first, never from the icon, never while the pane is
// locked, and never from the click that gave the pane the focus.
TEST_F(PaneView, ASlowSecondClickOnTheSelectedNameRenamesAndNothingElseDoes) {
    ShowFixture();
    BrowserPaneView view(pane.get());
    view.resize(600, 260);
    view.show();
    QApplication::processEvents();
    NBrowserOutline* outline = view.Outline();
    const QString name = QStringLiteral("report.final.pdf");
    // The rectangle is looked up again at each use, so the clicks still hit the row if the layout
    // or scrolling has changed since the last case.
    const auto cell = [&] { return outline->visualRect(pane->IndexOfRow(pane->GetRowNamed(name))); };
    // 60 pixels from the left edge of the cell lies on the name, 8 pixels on the icon. The two
    // must stay apart, because only the name may start a rename.
    const auto onName = [&] { return QPoint(cell().left() + 60, cell().center().y()); };
    const auto onIcon = [&] { return QPoint(cell().left() + 8, cell().center().y()); };
    // Mouse events go to the viewport, the widget that receives them in a Qt scroll area; keys go
    // to the outline itself.
    QWidget* port = outline->viewport();
    struct Case {
        const char* label;
        std::function<void()> gesture;
        bool renames;
    };
    const Case cases[] = {
        {"a click on the name", [&] { QTest::mouseClick(port, Qt::LeftButton, {}, onName()); }, true},
        {"a click on the icon", [&] { QTest::mouseClick(port, Qt::LeftButton, {}, onIcon()); }, false},
        {"a click, then a typed letter",
         [&] {
             QTest::mouseClick(port, Qt::LeftButton, {}, onName());
             QTest::keyClick(outline, Qt::Key_N);
         },
         false},
        {"a drag from the name",
         [&] {
             QTest::mousePress(port, Qt::LeftButton, {}, onName());
             // The move is built by hand so that it carries the left button as held down. Three
             // times the start distance is well past the point where Qt counts a movement as a
             // drag.
             QMouseEvent move(QEvent::MouseMove, onName() + QPoint(0, 3 * QApplication::startDragDistance()),
                              port->mapToGlobal(onName()), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(port, &move);
             QTest::mouseRelease(port, Qt::LeftButton, {}, onName() + QPoint(0, 3 * QApplication::startDragDistance()));
         },
         false},
        {"a double click",
         [&] {
             QTest::mouseClick(port, Qt::LeftButton, {}, onName());
             QTest::mouseDClick(port, Qt::LeftButton, {}, onName());
         },
         false},
        {"a click, then a click on another row",
         [&] {
             QTest::mouseClick(port, Qt::LeftButton, {}, onName());
             const QRect other = outline->visualRect(pane->IndexOfRow(pane->GetRowNamed(QStringLiteral("photo.jpg"))));
             QTest::mouseClick(port, Qt::LeftButton, {}, QPoint(other.left() + 60, other.center().y()));
         },
         false},
        {"the click that gives the pane the focus",
         [&] {
             // Without the focus, the click on the selected name only brings the focus back and
             // must not count as the second slow click.
             outline->clearFocus();
             QTest::mouseClick(port, Qt::LeftButton, {}, onName());
         },
         false},
        {"a click while the pane is locked",
         [&] {
             pane->Lock();
             QTest::mouseClick(port, Qt::LeftButton, {}, onName());
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Frees the pane from a lock left by the case before. The locked case stands last in the
        // table now; a case added after it would depend on this line.
        pane->Unlock();
        // The first click selects the row.
        pane->SelectItem(QStringLiteral("notes.txt"));
        // The focus is given before the first click, so that only the case that clears it again
        // tests the click that brings it.
        outline->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        QTest::mouseClick(port, Qt::LeftButton, {}, onName());
        // Lets the whole delay pass after the selecting click. Otherwise the gesture's click would
        // follow within the double click time, and a rename started by the first click could be
        // mistaken for the gesture's.
        clock.advance(NBrowserOutline::SlowClickDelay());
        QApplication::processEvents();
        ASSERT_FALSE(outline->Editing());
        ASSERT_EQ(pane->SelectedRow(), pane->GetRowNamed(name));
        c.gesture();
        QApplication::processEvents();
        // Time has not moved since the gesture, so an editor open at this point would have ignored
        // the delay.
        EXPECT_FALSE(outline->Editing()) << "never at once";
        clock.advance(NBrowserOutline::SlowClickDelay());
        QApplication::processEvents();
        EXPECT_EQ(outline->Editing(), c.renames);
        if (c.renames) {
            auto* editor = outline->findChild<QLineEdit*>(QStringLiteral("nameEditor"));
            ASSERT_NE(editor, nullptr);
            // Only the part before the last dot is selected: "report.final.pdf" gives
            // "report.final", and typing replaces the name but keeps the extension.
            EXPECT_EQ(editor->selectedText(), QStringLiteral("report.final"));
            Save(view, "pane-renaming");
            QTest::keyClick(editor, Qt::Key_Escape);
            QApplication::processEvents();
        }
        EXPECT_FALSE(outline->RenamePending());
        // The typed letter of one case would otherwise stay in the pane's type-ahead text and
        // carry over to the next.
        pane->Typing().Clear();
    }
}

// F2 renames the selected row; Return opens it, or with "retSelect" renames it.
TEST_F(PaneView, F2RenamesAndReturnRenamesOnlyWithTheUserDefault) {
    ShowFixture();
    BrowserPaneView view(pane.get());
    view.resize(600, 260);
    view.show();
    QApplication::processEvents();
    NBrowserOutline* outline = view.Outline();
    PaneGestures gestures(outline, {});
    const auto select = [&] {
        pane->SelectItem(QStringLiteral("photo.jpg"));
        outline->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    };
    // Closes the editor without renaming. If none is open it only processes events, so it can be
    // called after any step.
    const auto endEdit = [&] {
        if (auto* editor = outline->findChild<QLineEdit*>(QStringLiteral("nameEditor"))) QTest::keyClick(editor, Qt::Key_Escape);
        QApplication::processEvents();
    };
    select();
    QTest::keyClick(outline, Qt::Key_F2);
    EXPECT_TRUE(outline->Editing()) << "F2";
    endEdit();
    select();
    QTest::keyClick(outline, Qt::Key_Return);
    EXPECT_FALSE(outline->Editing()) << "Return opens";
    // The setting is changed while the view is open and takes effect at the next Return, with no
    // new view or gestures object.
    pane->Settings().setValue("retSelect", plat::Value(true));
    select();
    QTest::keyClick(outline, Qt::Key_Return);
    EXPECT_TRUE(outline->Editing()) << "Return with retSelect";
    endEdit();
    // Takes the setting away again so that it does not stay set after this test.
    pane->Settings().remove("retSelect");
}

// The first click on the date column sorts newest first, the second turns the order round. A click
// on another column starts with that column's own order, which for size is ascending.
TEST_F(PaneView, HeaderClicksSortTheDateColumnStartsNewestFirstAndFlipsOnTheSecondClick) {
    ShowFixture();
    BrowserPaneView view(pane.get());
    view.resize(820, 260);
    view.show();
    QApplication::processEvents();
    QHeaderView* header = view.Outline()->header();
    const auto click = [&](int column) {
        // Aims at the middle of the section, since a press near its edge would grab the handle
        // that resizes the column.
        const int x = header->sectionViewportPosition(column - 1) + header->sectionSize(column - 1) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };
    click(kColumnDate);
    EXPECT_EQ(pane->SortColumn(), kColumnDate);
    EXPECT_TRUE(pane->SortDescending());
    click(kColumnDate);
    EXPECT_FALSE(pane->SortDescending());
    click(kColumnSize);
    EXPECT_EQ(pane->SortColumn(), kColumnSize);
    EXPECT_FALSE(pane->SortDescending());
}

// A pane that counts the flags its views ask for.
class FlagCountingPane : public NFileBrowser {
public:
    using NFileBrowser::NFileBrowser;
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        ++asked;
        return NFileBrowser::flags(index);
    }
    // Changed from the const flags method, hence mutable. It counts calls for any index, and a
    // test sets it to zero just before the step it measures.
    mutable int asked = 0;
};

// With every row of a large folder selected, painting the heading reads no
// row's flags (it used to ask whether each column was wholly selected,
// reading every row), and the rows still show selected.
TEST_F(PaneView, WithEveryRowSelectedTheHeadingPaintsWithoutReadingTheRows) {
    constexpr int kRows = 2000;
    FlagCountingPane counting(testsupport::PaneServices(owner, clock));
    counting.SetType(kPaneRemote);
    CFileInfoList many;
    // The number is padded to four digits, from 0000 to 1999, so names sort in numeric order, and
    // each file is one second older than the one before.
    for (int i = 0; i < kRows; ++i)
        Entry(many, QStringLiteral("file %1.txt").arg(i, 4, 10, QLatin1Char('0')).toUtf8().constData(), i, 0,
              kBase - i);
    counting.AddFileListToBrowser(&many, QString());
    BrowserPaneView view(&counting);
    view.resize(820, 260);
    view.show();
    counting.SelectAll();
    // Lets the painting caused by showing the view and selecting the rows finish first, so that
    // its flag reads are not counted.
    QApplication::processEvents();
    counting.asked = 0;
    // A repaint is carried out before the call returns, so the count checked next covers this one
    // painting of the heading and nothing else.
    view.Outline()->header()->viewport()->repaint();
    EXPECT_EQ(counting.asked, 0);
    EXPECT_EQ(int(view.Outline()->selectionModel()->selectedRows().size()), kRows);
    EXPECT_TRUE(view.Placard()->text().startsWith(QStringLiteral("2000 of 2000")));
    Save(view, "pane-all-selected");
}

// Alt or Shift over a drop asks for a move, except for rows dragged out of
// search results: the found items stay where they were found.
TEST(PaneDropKeys, AMoveIsAskedByAltOrShiftButNeverForSearchResults) {
    testsupport::QuietPaneOwner owner;
    seams::ManualScheduler clock;
    struct SCase {
        int sourceType;  // kPaneNone: a drag from another program
        Qt::KeyboardModifiers keys;
        bool move;
    };
    const SCase cases[] = {
        {kPaneNone, Qt::NoModifier, false},          {kPaneNone, Qt::AltModifier, true},
        {kPaneLocal, Qt::ShiftModifier, true},       {kPaneRemote, Qt::AltModifier, true},
        {kPaneLocal, Qt::ControlModifier, false},    {kPaneLocalFind, Qt::ShiftModifier, false},
        {kPaneLocalFind, Qt::AltModifier, false},    {kPaneRemoteFind, Qt::AltModifier, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "source type " << c.sourceType << ", keys " << int(c.keys));
        NFileBrowser source(testsupport::PaneServices(owner, clock));
        source.SetType(c.sourceType);
        // A drag from another program has no source pane and is passed as null, which must still
        // let Alt ask for a move.
        EXPECT_EQ(NBrowserOutline::MoveKey(c.keys, c.sourceType == kPaneNone ? nullptr : &source), c.move);
    }
}

// Both icons are made for the same name, so the link flag is the only difference between them. The
// images must differ as a whole, yet agree at a point beside the overlay, which shows that the
// folder icon lies underneath.
TEST(PaneIcons, ALinkToAFolderShowsTheFolderIconWithTheOverlay) {
    const QImage folder = IconForEntry(kEntryFolder, QStringLiteral("x")).pixmap(16, 16).toImage();
    const QImage linked = IconForEntry(kEntryFolder | kEntryLink, QStringLiteral("x")).pixmap(16, 16).toImage();
    EXPECT_FALSE(folder.isNull());
    EXPECT_NE(folder, linked);
    // The top right corner lies outside the overlay: the folder shows there.
    EXPECT_EQ(folder.pixelColor(14, 6), linked.pixelColor(14, 6));
}

}  // namespace

namespace {

using browser::NURLTextField;

TEST(URLTextField, LightsUpUnderThePointerAndOpensItsAddressOrRunsItsAction) {
    QWidget window;
    window.resize(260, 40);
    auto* field = new NURLTextField(&window);
    field->setText(QStringLiteral("ostrel.example/help"));
    field->setGeometry(10, 10, 200, 20);
    const QColor normal(40, 40, 40);
    field->SetColor(normal);
    QList<QUrl> opened;
    // Stands in for opening the address: it records the URL and returns true, so no browser starts
    // during the test.
    field->SetOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    // The action holds the full address while the field's text lacks the scheme, so the check on
    // the opened URL shows that the action is used and not the text.
    field->SetAction(QStringLiteral("https://ostrel.example/help"));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Enter and leave are sent straight to the field, so the result does not hang on where the
    // real pointer is. The last position is the first moved by the field's offset in the window: 5
    // + 10 = 15.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(15, 15));
    QApplication::sendEvent(field, &enter);
    EXPECT_EQ(field->TextColor(), NURLTextField::LitColor());
    QDir().mkpath(QStringLiteral(OSTREL_SCREENSHOT_DIR));
    EXPECT_TRUE(window.grab().save(QStringLiteral(OSTREL_SCREENSHOT_DIR "/link-field-lit.png")));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(field, &leave);
    EXPECT_EQ(field->TextColor(), normal);

    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front(), QUrl(QStringLiteral("https://ostrel.example/help")));
    int actions = 0;
    // Adds 1 only if the field passes itself as the sender; a call with another pointer would
    // leave the count at 0.
    field->SetActionSel([&](NURLTextField* sender) { actions += sender == field; });
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(opened.size(), 1);  // the action replaces opening
}

}  // namespace
