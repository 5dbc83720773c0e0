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

#include "support/PaneServices.h"
#include "PaneFixture.h"
#include "support/WaitFor.h"
#include "browser/ui/BrowserIcons.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserCell.h"
#include "browser/ui/NBrowserOutline.h"
#include "browser/ui/NURLTextField.h"

namespace {

using namespace browser;
using panetest::Entry;

constexpr int kDay = 86400;
constexpr std::int64_t kBase = 1700000000;

void Save(QWidget& widget, const char* name) {
    QDir().mkpath(QStringLiteral(OSTREL_SCREENSHOT_DIR));
    const QString path = QStringLiteral(OSTREL_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name));
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

class PaneView : public testing::Test {
protected:
    void SetUp() override {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        QApplication::setStyle(QStringLiteral("Fusion"));
        pane = std::make_unique<NFileBrowser>(testsupport::PaneServices(owner, clock));
        SBrowserPrefs prefs;
        prefs.col4 = prefs.col5 = true;
        pane->SetPrefs(prefs);
        pane->SetType(kPaneRemote);
        pane->SetNewColumnsView();
    }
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

TEST_F(PaneView, TheVolumeListShowsCapacityBarsInTheDateColumn) {
    pane->SetType(kPaneLocal);
    plat::FSSpec volumes{0, {}};
    ASSERT_TRUE(pane->ShowLocalFolder(volumes));
    BrowserPaneView view(pane.get());
    view.resize(720, 200);
    view.show();
    pane->SelectOnly(0);
    QApplication::processEvents();
    EXPECT_EQ(pane->headerData(kColumnDate - 1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Used"));
    EXPECT_TRUE(pane->data(pane->index(0, kColumnDate - 1), NBrowser::kVolumeUseRole).isValid());
    EXPECT_TRUE(view.Placard()->text().startsWith(QStringLiteral("Free:")));
    Save(view, "volume-list");
}

TEST_F(PaneView, AClickOnTheNameRenamesAClickOnTheIconDoesNot) {
    ShowFixture();
    BrowserPaneView view(pane.get());
    view.resize(600, 260);
    view.show();
    QApplication::processEvents();
    NBrowserOutline* outline = view.Outline();
    const QModelIndex index = pane->IndexOfRow(pane->GetRowNamed(QStringLiteral("report.final.pdf")));
    const QRect cell = outline->visualRect(index);
    pane->SelectItem(QStringLiteral("report.final.pdf"));
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 8, cell.center().y()));
    QApplication::processEvents();
    EXPECT_FALSE(outline->Editing());

    NBrowserCell::SelectAll(false);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 60, cell.center().y()));
    ASSERT_TRUE(testsupport::WaitFor([&] {
        QApplication::processEvents();
        return outline->Editing();
    }));
    auto* editor = outline->findChild<QLineEdit*>(QStringLiteral("nameEditor"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->selectedText(), QStringLiteral("report.final"));
    Save(view, "pane-renaming");
    QTest::keyClick(editor, Qt::Key_Escape);
}

// The outline's edit decision itself, without the view's double-click delay.
class EditProbe : public NBrowserOutline {
public:
    using NBrowserOutline::NBrowserOutline;
    bool EditFromClick(const QModelIndex& index, QPoint at) {
        QMouseEvent release(QEvent::MouseButtonRelease, at, viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        return edit(index, QAbstractItemView::SelectedClicked, &release);
    }
};

TEST_F(PaneView, OnlyAClickRightOfTheIconStartsRenamingAndNeverWhileLocked) {
    ShowFixture();
    EditProbe outline(pane.get());
    outline.resize(600, 260);
    outline.show();
    QApplication::processEvents();
    const QModelIndex index = pane->IndexOfRow(pane->GetRowNamed(QStringLiteral("photo.jpg")));
    const QRect cell = outline.visualRect(index);
    pane->SelectItem(QStringLiteral("photo.jpg"));
    EXPECT_FALSE(outline.EditFromClick(index, {cell.left() + NBrowserCell::kIconArea - 1, cell.center().y()}));
    EXPECT_FALSE(outline.Editing());
    pane->Lock();
    EXPECT_FALSE(outline.EditFromClick(index, {cell.left() + 60, cell.center().y()}));
    pane->Unlock();
    // The view starts the edit once no double click can follow any more.
    EXPECT_TRUE(outline.EditFromClick(index, {cell.left() + 60, cell.center().y()}));
    EXPECT_TRUE(testsupport::WaitFor([&] {
        QApplication::processEvents();
        return outline.Editing();
    }));
}

TEST_F(PaneView, HeaderClicksSortTheDateColumnStartsNewestFirstAndFlipsOnTheSecondClick) {
    ShowFixture();
    BrowserPaneView view(pane.get());
    view.resize(820, 260);
    view.show();
    QApplication::processEvents();
    QHeaderView* header = view.Outline()->header();
    const auto click = [&](int column) {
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
    for (int i = 0; i < kRows; ++i)
        Entry(many, QStringLiteral("file %1.txt").arg(i, 4, 10, QLatin1Char('0')).toUtf8().constData(), i, 0,
              kBase - i);
    counting.AddFileListToBrowser(&many, QString());
    BrowserPaneView view(&counting);
    view.resize(820, 260);
    view.show();
    counting.SelectAll();
    QApplication::processEvents();
    counting.asked = 0;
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
        EXPECT_EQ(NBrowserOutline::MoveKey(c.keys, c.sourceType == kPaneNone ? nullptr : &source), c.move);
    }
}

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
    field->SetOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    field->SetAction(QStringLiteral("https://ostrel.example/help"));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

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
    field->SetActionSel([&](NURLTextField* sender) { actions += sender == field; });
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(opened.size(), 1);  // the action replaces opening
}

}  // namespace
