// The document window's menu bar on the offscreen platform: its seven menus
// in order, and items enabled by the current pane and its selection (a
// local file, two entries, nothing), with a picture of the Go menu.
#include "PanesShown.h"
#include "app/DocumentWindow.h"
#include "DocumentServices.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <fstream>

#include "TempHome.h"
#include "app/DocumentMenus.h"
#include "app/DocumentPanes.h"
#include "app/NDocument.h"
#include "browser/NFileBrowser.h"
#include "platform/UserDefaults.h"
#include "seams/ManualScheduler.h"
#include "support/ScriptedClientFactory.h"
#include "support/WaitFor.h"

namespace {

apptest::DocumentServices documentServices;

// The menu's item of that name (some are the toolbar's own actions).
QAction* Item(QMenu* menu, const char* name) {
    for (QAction* action : menu->actions())
        if (action->objectName() == QLatin1String(name)) return action;
    return nullptr;
}

bool Enabled(QMenu* menu, const char* name) {
    emit menu->aboutToShow();
    QAction* action = Item(menu, name);
    if (!action) {
        ADD_FAILURE() << "no item " << name;
        return false;
    }
    return action->isEnabled();
}

TEST(DocumentMenus, TheMenuBarHoldsEveryMenuAndItsItemsFollowTheSelection) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    testsupport::TempHome home;
    std::ofstream(home.path() + "/file.txt") << "x";
    std::ofstream(home.path() + "/other.txt") << "y";
    plat::UserDefaults store(home.defaultsFile());
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory engines;
    auto document = std::make_unique<NDocument>(documentServices.Environment(store, clock, engines), false, 0);
    DocumentWindow window(std::move(document));
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(apptest::PanesShown(window));
    QCoreApplication::processEvents();

    QStringList names;
    for (QAction* action : window.menuBar()->actions())
        if (action->menu()) names << action->menu()->objectName();
    EXPECT_EQ(names, QStringList({"fileMenu", "editMenu", "viewMenu", "goMenu", "serverMenu", "windowMenu", "helpMenu"}));
    auto menu = [&](const char* name) { return window.menuBar()->findChild<QMenu*>(QLatin1String(name)); };

    browser::NFileBrowser& pane = window.Panes().Left();
    ASSERT_EQ(pane.Type(), browser::kPaneLocal);
    pane.SelectItem("file.txt");
    EXPECT_TRUE(Enabled(menu("fileMenu"), "renameAction"));
    EXPECT_TRUE(Enabled(menu("fileMenu"), "compareAction"));
    // Any local item can go into a new archive; only an archive file is unpacked.
    EXPECT_TRUE(Enabled(menu("fileMenu"), "packAction"));
    EXPECT_FALSE(Enabled(menu("fileMenu"), "unpackAction"));
    for (const char* archive : {"a.zip", "a.tar.gz", "a.tbz"}) {
        SCOPED_TRACE(archive);
        std::ofstream(home.path() + "/" + archive) << "not read";
        pane.ShowLocalFolder(plat::FSSpec{1, home.path()}, QString::fromLatin1(archive));
        EXPECT_TRUE(Enabled(menu("fileMenu"), "unpackAction"));
    }
    pane.SelectItem("file.txt");
    EXPECT_TRUE(Enabled(menu("editMenu"), "copyPathAction"));
    EXPECT_TRUE(Enabled(menu("goMenu"), "goHomeAction"));
    EXPECT_TRUE(Enabled(menu("goMenu"), "goUpAction"));
    EXPECT_FALSE(Enabled(menu("goMenu"), "goForwardAction"));
    // Two local panes: nothing to stop or disconnect.
    EXPECT_FALSE(Enabled(menu("serverMenu"), "stopAction"));
    EXPECT_FALSE(Enabled(menu("serverMenu"), "toolDisconnect"));

    pane.selectionModel()->clearSelection();
    EXPECT_FALSE(Enabled(menu("fileMenu"), "renameAction"));
    EXPECT_FALSE(Enabled(menu("editMenu"), "copyPathAction"));
    // A closed menu leaves the keys to the actions, which refuse on their own.
    emit menu("fileMenu")->aboutToHide();
    EXPECT_TRUE(Item(menu("fileMenu"), "renameAction")->isEnabled());
    EXPECT_TRUE(Item(menu("fileMenu"), "burnAction")->isEnabled());
    EXPECT_TRUE(Item(menu("fileMenu"), "makeDropletAction")->isEnabled());

    // Go > Home shows the home folder in the current pane.
    QAction* documents = Item(menu("goMenu"), "goHomeAction");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home.path() + "/inner")));
    pane.ShowLocalFolder(plat::FSSpec{1, home.path() + "/inner"});
    documents->trigger();
    // The home folder is looked for on the pane's worker, then read there.
    ASSERT_TRUE(testsupport::WaitFor([&] {
        QApplication::processEvents();
        return pane.CurrentDirSpec().path == QDir::homePath().toStdString() && !pane.LocalReadsPending();
    }));
    ASSERT_TRUE(apptest::PanesShown(window));
    EXPECT_EQ(pane.CurrentDirSpec().path, QDir::homePath().toStdString());

    const QString folder = QStringLiteral(OSTREL_APP_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    QMenu* go = menu("goMenu");
    go->popup(window.mapToGlobal(QPoint(120, 20)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(go->grab().save(folder + QStringLiteral("/document-go-menu.png")));
    go->hide();
}

}  // namespace
