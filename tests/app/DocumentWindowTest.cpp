// The document window on the offscreen platform: the places of its two
// panes, its menu actions by name, the current pane handed to its document,
// and a picture of it.
#include "PanesShown.h"
#include "app/DocumentWindow.h"
#include "DocumentServices.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QHeaderView>

#include <gtest/gtest.h>

#include "TempHome.h"
#include "app/DocumentPanes.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserOutline.h"
#include "seams/DocumentPane.h"
#include "app/NDocument.h"
#include "seams/ManualScheduler.h"
#include "support/ScriptedClientFactory.h"
#include "platform/UserDefaults.h"

namespace {

// What the document windows of these tests get from the program.
apptest::DocumentServices documentServices;

TEST(DocumentWindow, ShowsBothPanePlacesAndReachesEveryActionByName) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    testsupport::TempHome home;
    plat::UserDefaults store(home.defaultsFile());
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory engines;
    auto document = std::make_unique<NDocument>(documentServices.Environment(store, clock, engines), false, 0);
    DocumentWindow window(std::move(document));
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    ASSERT_TRUE(apptest::PanesShown(window));

    EXPECT_TRUE(window.findChild<QFrame*>(QStringLiteral("leftPane")));
    EXPECT_TRUE(window.findChild<QFrame*>(QStringLiteral("rightPane")));
    for (const char* name : {"newWindowAction", "closeWindowAction", "quitAction"})
        EXPECT_TRUE(window.findChild<QAction*>(QString::fromLatin1(name))) << name;
    ASSERT_TRUE(window.Document().LeftBrowser());
    EXPECT_EQ(window.Document().LeftBrowser()->CurrentLocalFolder(), home.path());
    EXPECT_TRUE(window.Document().AllowNewConnection(nullptr));

    const QString folder = QStringLiteral(OSTREL_APP_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/document-window.png")));
}

// The window's actions take the document's selected pane: it is the one the
// focus went to last, on either side, not always the left one.
TEST(DocumentWindow, TheSelectedPaneIsTheOneTheUserWorksIn) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    testsupport::TempHome home;
    plat::UserDefaults store(home.defaultsFile());
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory engines;
    DocumentWindow window(std::make_unique<NDocument>(documentServices.Environment(store, clock, engines), false, 0));
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    ASSERT_TRUE(apptest::PanesShown(window));
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();

    DocumentPane* left = &window.Panes().Left();
    DocumentPane* right = &window.Panes().Right();
    EXPECT_EQ(window.Document().SelectedBrowser(), left);
    struct Step { const char* side; DocumentPane* expected; };
    for (const Step& step : {Step{"rightPane", right}, Step{"leftPane", left}, Step{"rightPane", right}}) {
        auto* frame = window.findChild<QFrame*>(QString::fromLatin1(step.side));
        ASSERT_TRUE(frame) << step.side;
        auto* view = frame->findChild<QAbstractItemView*>();
        ASSERT_TRUE(view) << step.side;
        view->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
        EXPECT_EQ(window.Document().SelectedBrowser(), step.expected) << step.side;
    }
    // The left pane stays the document's current left pane all along.
    EXPECT_EQ(window.Document().LeftBrowser(), left);
}

// The pane the keys reach is marked: its selection shows in the active
// highlight and its heading in the normal colour, the other pane's selection
// and heading look inactive; the mark follows the focus to either side.
TEST(DocumentWindow, TheFocusedPanesSelectionLooksActiveAndTheOtherOnesInactive) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    testsupport::TempHome home;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home.path() + "/a folder")));
    plat::UserDefaults store(home.defaultsFile());
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory engines;
    DocumentWindow window(std::make_unique<NDocument>(documentServices.Environment(store, clock, engines), false, 0));
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(apptest::PanesShown(window));
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();

    browser::NBrowserOutline* left = window.Panes().LeftView().Outline();
    browser::NBrowserOutline* right = window.Panes().RightView().Outline();
    for (browser::NBrowserOutline* outline : {left, right}) {
        const QModelIndex first = outline->model()->index(0, 0);
        ASSERT_TRUE(first.isValid());
        outline->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // The colour behind the selected first row, beside its name, and the heading's title colour.
    const auto selection = [](browser::NBrowserOutline* outline) {
        const QRect row = outline->visualRect(outline->model()->index(0, 0));
        return outline->viewport()->grab().toImage().pixelColor(row.right() - 2, row.center().y());
    };
    const auto heading = [](browser::NBrowserOutline* outline) {
        return outline->header()->palette().color(QPalette::ButtonText);
    };
    const QColor active = window.palette().color(QPalette::Active, QPalette::Highlight);
    // The style shades its highlight a little.
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    constexpr int kShade = 12;
    struct Step { browser::NBrowserOutline* focused; browser::NBrowserOutline* other; const char* shot; };
    for (const Step& step : {Step{left, right, "focus-mark-left"}, Step{right, left, "focus-mark-right"}}) {
        step.focused->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
        ASSERT_TRUE(step.focused->hasFocus()) << step.shot;
        EXPECT_TRUE(step.focused->ActiveMark()) << step.shot;
        EXPECT_FALSE(step.other->ActiveMark()) << step.shot;
        EXPECT_LE(distance(selection(step.focused), active), kShade) << step.shot;
        EXPECT_GT(distance(selection(step.other), active), 8 * kShade)
            << step.shot << ": the other pane's selection looks inactive";
        EXPECT_NE(heading(step.focused), heading(step.other)) << step.shot;
        EXPECT_TRUE(window.grab().save(QStringLiteral(OSTREL_APP_SCREENSHOT_DIR "/") + QLatin1String(step.shot) +
                                       QStringLiteral(".png")));
    }
    // A palette that dims nothing of its own (every group alike) still marks the heading.
    QPalette flat = QApplication::palette();
    flat.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    flat.setColor(QPalette::Button, QColor(0x30, 0x30, 0x30));
    QApplication::setPalette(flat);
    QCoreApplication::processEvents();
    EXPECT_NE(heading(left), heading(right)) << "after the palette changed";
}

}  // namespace
