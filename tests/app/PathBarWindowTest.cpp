// The path bar under each pane of the document window, offscreen: its
// segments run from the root end to the folder shown, its pop-up lists the
// folders deepest first, and both open the folder they name in the pane.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>

#include "PanesShown.h"
#include "DocumentServices.h"
#include "TempHome.h"
#include "app/DocumentPanes.h"
#include "app/DocumentWindow.h"
#include "app/NDocument.h"
#include "app/PaneCommands.h"
#include "browser/NFileBrowser.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/ITPathbar.h"
#include "browser/ui/NBrowserOutline.h"
#include "platform/UserDefaults.h"
#include "seams/ManualScheduler.h"
#include "support/ScriptedClientFactory.h"
#include "window/PaneNavigation.h"

namespace {

// One test builds a whole document window over a temporary home and drives a single pane through
// three moves: down into a nested folder, up two levels by the pop-up, then up one level by a
// segment. Both panes are waited for after each move, because folders are read on a worker and the
// bar and the pane's path are compared afterwards. The bar is asked for its segments anew each
// time, since a move changes them.
apptest::DocumentServices documentServices;

TEST(PathBarWindow, SegmentsAndThePopUpOpenTheFoldersAbove) {
    // Qt chooses its platform plugin while QApplication is constructed, so the variable has to be
    // set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    testsupport::TempHome home;
    const std::string deep = home.path() + "/projects/site/assets";
    std::filesystem::create_directories(deep);
    plat::UserDefaults store(home.defaultsFile());
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory engines;
    DocumentWindow window(std::make_unique<NDocument>(documentServices.Environment(store, clock, engines), false, 0));
    // The window lives on the stack; deleting itself on close would free memory it does not own.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    ASSERT_TRUE(apptest::PanesShown(window));
    auto* left = window.findChild<browser::BrowserPaneView*>(QStringLiteral("leftPaneView"));
    ASSERT_NE(left, nullptr);
    browser::NFileBrowser& pane = *left->Outline()->Pane();
    ASSERT_TRUE(window.Panes().Commands().Navigation().OpenFolder(&pane, QString::fromStdString(deep)));
    ASSERT_TRUE(apptest::PanesShown(window));

    browser::ITPathbar* bar = left->PathBar();
    ASSERT_NE(bar, nullptr);
    // Three folders were made below the home and the home adds at least one more, so four is the
    // least a full path can give.
    ASSERT_GE(bar->Segments().size(), 4);
    EXPECT_EQ(bar->Segments().back()->text(), QStringLiteral("assets")) << "the folder shown ends the bar";
    EXPECT_TRUE(bar->Segments().back()->font().bold());
    const QList<QAction*> items = bar->PopUp()->menu()->actions();
    ASSERT_GE(items.size(), 4);
    EXPECT_EQ(items[0]->text(), QStringLiteral("assets"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("site"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("projects"));
    const QString shots = QStringLiteral(OSTREL_APP_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(shots));
    EXPECT_TRUE(left->grab().save(shots + QStringLiteral("/path-bar.png")));

    // The pop-up's third entry: two levels up.
    items[2]->trigger();
    ASSERT_TRUE(apptest::PanesShown(window));
    EXPECT_EQ(pane.CurrentDirSpec().path, home.path() + "/projects");
    EXPECT_EQ(bar->Segments().back()->text(), QStringLiteral("projects"));
    // The segment before the last: one level up.
    bar->Segments()[bar->Segments().size() - 2]->click();
    ASSERT_TRUE(apptest::PanesShown(window));
    // The bar ended in projects, so the segment at size minus two was the home folder itself.
    EXPECT_EQ(pane.CurrentDirSpec().path, home.path());
    window.Document().SetWindowIsClosing();
}

}  // namespace
