// The controls on the offscreen platform: what they do under QTest events,
// and one picture of them all.
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QHeaderView>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "ControlsApp.h"

#include "seams/ManualScheduler.h"
#include "controls/AGCenteringClipView.h"
#include "controls/DarkViews.h"
#include "controls/HMBlkScroller.h"
#include "controls/ImageAndTextCell.h"
#include "controls/N2StateButton.h"
#include "controls/NColorButton.h"
#include "controls/NDelayedButton.h"
#include "controls/NDnDView.h"
#include "controls/NMenuButton.h"
#include "controls/NSTextViewWrapper.h"
#include "controls/NShowHide.h"
#include "services/ui/NFormatedTextField.h"

namespace {

using namespace std::chrono_literals;

// Drives the control widgets with QTest events on the offscreen platform and saves one picture of
// them together. The fixture calls App() before a test body runs, because Qt needs the application
// object before the first widget; the object is then shared by the tests. The button tests use a
// menu provider that counts requests and returns no menu, and compare that count with the signals
// emitted. The other tests read back scroll positions, icons, text and colours, and the last one
// builds a window with a row for each kind of control and grabs it.
class Gui : public ::testing::Test {
protected:
    void SetUp() override { App(); }
};

// Builds no menu: the hold must still end in the action.
struct NoMenu : IButtonMenuProvider {
    int asked = 0;
    // A null result means there is no menu, and the button goes on as for an ordinary click. The
    // request is counted all the same.
    std::unique_ptr<QMenu> GetButtonMenuFor(QWidget*) override {
        ++asked;
        return nullptr;
    }
};

TEST_F(Gui, TheDelayedButtonActsOnAClickAndAsksForAMenuOnlyAfterTheHold) {
    // The clock and the target are declared before the button that uses them, so they outlive it.
    seams::ManualScheduler clock;
    NoMenu target;
    NDelayedButton button(clock);
    button.SetTarget(&target);
    button.resize(40, 24);
    button.show();
    QSignalSpy acted(&button, &NDelayedButton::actionPerformed);
    // Press and release are sent apart so that the clock can be moved while the button is down.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    clock.advance(499ms);
    EXPECT_EQ(target.asked, 0);
    clock.advance(1ms);
    EXPECT_EQ(target.asked, 1);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 10));
    // The hold found no menu to show, so the release still acts, once.
    EXPECT_EQ(acted.count(), 1);
}

TEST_F(Gui, AControlClickOnTheMenuButtonNeverAsksForTheMenu) {
    NoMenu delegate;
    NMenuButton button;
    button.SetDelegate(&delegate);
    button.resize(40, 24);
    button.show();
    QSignalSpy context(&button, &NMenuButton::contextClicked);
    // On macOS Qt reports the Control key as MetaModifier; ControlModifier would stand for Command
    // there.
    QTest::mouseClick(&button, Qt::LeftButton, Qt::MetaModifier, QPoint(10, 10));
    EXPECT_EQ(context.count(), 1);
    EXPECT_EQ(delegate.asked, 0);
    // Created after the Control-click, so it counts the plain click alone.
    QSignalSpy clicked(&button, &QPushButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(delegate.asked, 1);
    EXPECT_EQ(clicked.count(), 1) << "without a menu it is an ordinary click";
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
}

TEST_F(Gui, TheCentringViewKeepsTheSpotOfALargeDocumentWhileResized) {
    AGCenteringClipView view;
    auto* document = new QLabel("large");
    // Larger than the view in both directions, so that both scroll bars have a range to move in.
    document->setFixedSize(2000, 1500);
    view.setWidget(document);
    view.resize(400, 300);
    view.show();
    // The pending layout has to run first: until then the bars may lack their full range and would
    // clamp the values set next.
    QApplication::processEvents();
    view.horizontalScrollBar()->setValue(1200);
    view.verticalScrollBar()->setValue(600);
    const QPointF spot = view.LookingAt();
    view.resize(600, 500);
    QApplication::processEvents();
    // The spot is a fraction of the document, so 0.002 allows 4 pixels across 2000 and 3 down
    // 1500.
    EXPECT_NEAR(view.LookingAt().x(), spot.x(), 0.002);
    EXPECT_NEAR(view.LookingAt().y(), spot.y(), 0.002);
    // Works out the centre again from the scroll bar, so the test does not rest on LookingAt
    // alone: scroll value plus half the viewport should be the remembered fraction of 2000.
    const int centreX = view.horizontalScrollBar()->value() + view.viewport()->width() / 2;
    EXPECT_NEAR(centreX, spot.x() * 2000, 2);
}

TEST_F(Gui, SmallControlsDoWhatTheySay) {
    QWidget parent;
    NSHButton sh(&parent);
    // Hiding takes the button out of its parent. The second Hide must not lose the remembered
    // parent, since one Show has to bring it back there.
    sh.Hide();
    sh.Hide();
    EXPECT_EQ(sh.parentWidget(), nullptr);
    sh.Show();
    EXPECT_EQ(sh.parentWidget(), &parent);
    EXPECT_TRUE(sh.IsDisplayed());

    N2StateButton toggle(QIcon(QPixmap(8, 8)), QIcon(QPixmap(9, 9)));
    // The cache key identifies an icon's contents, so a changed key shows that the click swapped
    // the image.
    const qint64 first = toggle.icon().cacheKey();
    toggle.click();
    EXPECT_TRUE(toggle.On());
    EXPECT_NE(toggle.icon().cacheKey(), first);
    toggle.click();
    EXPECT_FALSE(toggle.On());

    NSTextViewWrapper text;
    text.setPlainText("fixed");
    text.show();
    // The keys go to the widget itself; the text must stay because it is read-only, not because
    // the input went elsewhere.
    QTest::keyClicks(&text, "typed");
    EXPECT_EQ(text.toPlainText(), "fixed");

    QLineEdit octal;
    // 8 is no octal digit, so the field is coloured. "17" below is 15, exactly the upper bound,
    // and turns the same field white again.
    octal.setText("18");
    NFormatedTextField::ControlOctalField(&octal, 0, 15);
    EXPECT_NE(octal.palette().color(QPalette::Base), QColor(Qt::white));
    octal.setText("17");
    NFormatedTextField::ControlOctalField(&octal, 0, 15);
    EXPECT_EQ(octal.palette().color(QPalette::Base), QColor(Qt::white));
}

TEST_F(Gui, TheCentringViewKeepsASmallDocumentInTheMiddle) {
    AGCenteringClipView view;
    auto* document = new QLabel("document");
    document->setFixedSize(100, 60);
    view.setWidget(document);
    view.resize(400, 300);
    view.show();
    QApplication::processEvents();
    // Measured in the viewport's coordinates, so the view's frame does not count. One pixel is
    // allowed for halving an odd remainder.
    const QPoint at = document->mapTo(view.viewport(), QPoint(0, 0));
    EXPECT_NEAR(at.x(), (view.viewport()->width() - 100) / 2, 1);
    EXPECT_NEAR(at.y(), (view.viewport()->height() - 60) / 2, 1);
}

TEST_F(Gui, Gallery) {
    // Declared before the window, so it outlives the delayed button built on it. It is never
    // advanced, as no hold is tested here.
    seams::ManualScheduler clock;
    QWidget gallery;
    gallery.setWindowTitle("Controls");
    // Widgets added to this grid become children of the window even when made without a parent, so
    // they are deleted with it.
    auto* grid = new QGridLayout(&gallery);

    auto* menuButton = new NMenuButton(&gallery);
    menuButton->setText("Options ▾");
    grid->addWidget(new QLabel("Menu button"), 0, 0);
    grid->addWidget(menuButton, 0, 1);
    auto* delayed = new NDelayedButton(clock, &gallery);
    delayed->setText("◀ Back");
    grid->addWidget(new QLabel("Hold-for-menu button"), 1, 0);
    grid->addWidget(delayed, 1, 1);
    QPixmap off(16, 16), on(16, 16);
    off.fill(Qt::gray);
    on.fill(QColor(0x2e, 0x8b, 0x57));
    auto* toggle = new N2StateButton(QIcon(off), QIcon(on), &gallery);
    toggle->setText("Two-state");
    // Clicked once so that the picture shows the second image.
    toggle->click();
    grid->addWidget(new QLabel("Two-state button (on)"), 2, 0);
    grid->addWidget(toggle, 2, 1);
    grid->addWidget(new QLabel("Colour-title button"), 3, 0);
    grid->addWidget(new NColorButton("Connect", "2", false, &gallery), 3, 1);

    // Both numbers lie within 1 to 20. The leading blank is read over, while the trailing one
    // counts as something after the number, so the two fields show both colours.
    auto* white = new QLineEdit(" 12");
    NFormatedTextField::ControlNumberField(white, 1, 20);
    auto* red = new QLineEdit("12 ");
    NFormatedTextField::ControlNumberField(red, 1, 20);
    grid->addWidget(new QLabel("Number checks (1…20)"), 4, 0);
    auto* fields = new QHBoxLayout;
    fields->addWidget(white);
    fields->addWidget(red);
    grid->addLayout(fields, 4, 1);

    auto* model = new QStandardItemModel(&gallery);
    QPixmap icon(32, 32);
    icon.fill(QColor(0x3b, 0x6e, 0xc4));
    model->appendRow(new QStandardItem(QIcon(icon), "My Servers"));
    model->appendRow(new QStandardItem("-"));
    model->appendRow(new QStandardItem(QIcon(icon), "files.example\nftp://files.example"));
    model->appendRow(new QStandardItem(QIcon(icon), "upload\n/pub/upload"));
    auto* table = new QTableView(&gallery);
    table->setModel(model);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    // The view does not take ownership of a row's delegate, so each one gets the table as its
    // parent to be deleted with it.
    table->setItemDelegateForRow(0, new ImageAndTextCell(ECellKind::kGroup, table));
    table->setItemDelegateForRow(1, new NSeparatorCell(table));
    table->setItemDelegateForRow(2, new ImageAndTextCell(ECellKind::kServer, table));
    table->setItemDelegateForRow(3, new ImageAndTextCell(ECellKind::kPath, table));
    // The four rows add up to 92, which fits the fixed height of 100, so the picture shows them
    // all without scrolling.
    table->setRowHeight(0, 22);
    table->setRowHeight(1, 10);
    table->setRowHeight(2, 30);
    table->setRowHeight(3, 30);
    // Puts a selected cell in the picture beside the unselected ones.
    table->selectRow(3);
    table->setFixedHeight(100);
    grid->addWidget(new QLabel("Outline cells"), 5, 0);
    grid->addWidget(table, 5, 1);

    auto* dark = new HMBlkContentView(&gallery);
    dark->setFixedSize(260, 90);
    auto* darkLayout = new QHBoxLayout(dark);
    auto* darkList = new QListWidget(dark);
    // The list must not paint its own background, or it would cover the dark view behind it.
    darkList->setStyleSheet("QListWidget { background: transparent; color: #ddd; border: none; }");
    // Twelve rows need more than the 90 the view is high, which gives the scroller a range and a
    // knob to draw.
    for (int i = 1; i <= 12; ++i) darkList->addItem(QString("Item %1").arg(i));
    auto* scroller = new HMBlkScroller(dark);
    // The list takes ownership of the scroller and deletes the bar it had before.
    darkList->setVerticalScrollBar(scroller);
    darkLayout->addWidget(darkList);
    grid->addWidget(new QLabel("Dark view and scroller"), 6, 0);
    grid->addWidget(dark, 6, 1);
    auto* panel = new HMBlkContentPanelView(&gallery);
    panel->setFixedSize(260, 40);
    grid->addWidget(new QLabel("Dark panel"), 7, 0);
    grid->addWidget(panel, 7, 1);
    auto* black = new MDBlackTransparentView(&gallery);
    black->setFixedSize(260, 70);
    grid->addWidget(new QLabel("Status panel view"), 8, 0);
    grid->addWidget(black, 8, 1);

    auto* drop = new NDnDView(&gallery);
    drop->setFixedSize(120, 40);
    grid->addWidget(new QLabel("Drop target"), 9, 0);
    grid->addWidget(drop, 9, 1);
    auto* text = new NSTextViewWrapper(&gallery);
    text->setPlainText("Read-only text: select and copy.");
    text->setFixedHeight(40);
    grid->addWidget(new QLabel("Read-only text"), 10, 0);
    grid->addWidget(text, 10, 1);

    gallery.resize(520, 620);
    gallery.show();
    // Lets the layout and the first painting happen before the window is grabbed.
    QApplication::processEvents();
    const QString folder = QStringLiteral(OSTREL_SCREENSHOT_DIR);
    // Saving does not create folders, so a missing one is made here, and a failure ends the test
    // before the grab.
    ASSERT_TRUE(QDir().mkpath(folder));
    // Checks that the picture could be written; what it shows is compared with nothing.
    EXPECT_TRUE(gallery.grab().save(folder + "/controls-gallery.png"));
}

}  // namespace
