// An archive opened in the program's pane, as the user goes through it: the
// side's path selector lists the archive's levels and then the folders that
// hold it, choosing one goes there, and F5 lists the archive again after it
// changed on disk.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "RunningProgram.h"
#include "app/PaneCommands.h"
#include "app/PathSelector.h"

namespace programtest {
namespace {

namespace fs = std::filesystem;

TEST(ArchivePane, ThePathSelectorListsTheLevelsAndF5ListsTheArchiveAgain) {
    testsupport::TempHome home;
    OffscreenApp app;
    const std::string source = home.path() + "/src";
    fs::create_directories(source + "/docs");
    std::ofstream(source + "/docs/first.txt") << "first\n";
    const std::string zip = "cd '" + source + "' && zip -q -r '" + home.path() + "/bundle.zip' docs";
    ASSERT_EQ(std::system(zip.c_str()), 0);

    RunningProgram program(home);
    ASSERT_TRUE(program.PanesShown());
    browser::NFileBrowser& pane = program.Left();
    ASSERT_TRUE(program.Serve([&] { return pane.GetRowNamed("bundle.zip") != nullptr; }));
    ASSERT_TRUE(program.Select(true, QStringLiteral("bundle.zip")));
    QTest::keyClick(&program.LeftOutline(), Qt::Key_Return);
    ASSERT_TRUE(program.Serve([&] { return pane.ShowsArchive() && pane.GetRowNamed("docs"); }));
    ASSERT_TRUE(program.Select(true, QStringLiteral("docs")));
    QTest::keyClick(&program.LeftOutline(), Qt::Key_Return);
    ASSERT_TRUE(program.Serve([&] { return pane.GetRowNamed("first.txt") != nullptr; }));

    PathSelector& selector = program.Selector(true);
    ASSERT_GT(selector.count(), 3);
    EXPECT_EQ(selector.itemText(0), QStringLiteral("docs"));
    EXPECT_EQ(selector.itemText(1), QStringLiteral("bundle.zip"));
    EXPECT_EQ(selector.itemText(2), QString::fromStdString(fs::path(home.path()).filename().string()));

    // The archive changes on disk: F5 lists the level shown again.
    std::ofstream(source + "/docs/second.txt") << "second\n";
    const std::string add = "cd '" + source + "' && zip -q '" + home.path() + "/bundle.zip' docs/second.txt";
    ASSERT_EQ(std::system(add.c_str()), 0);
    ASSERT_TRUE(program.Select(true, QStringLiteral("first.txt")));
    QTest::keyClick(&program.LeftOutline(), Qt::Key_F5);
    ASSERT_TRUE(program.Serve([&] { return pane.GetRowNamed("second.txt") != nullptr; })) << "F5";
    EXPECT_TRUE(pane.ShowsArchive());

    // The archive's own entry: its top, the level left selected.
    emit selector.activated(1);
    ASSERT_TRUE(program.Serve([&] { return !pane.Locked() && pane.GetRowNamed("docs") && !pane.GetRowNamed("first.txt"); }));
    ASSERT_NE(pane.SelectedRow(), nullptr);
    EXPECT_EQ(pane.SelectedRow()->iName, QStringLiteral("docs"));
    EXPECT_EQ(selector.itemText(0), QStringLiteral("bundle.zip"));

    // The folder holding it: out of the archive, the archive selected.
    emit selector.activated(1);
    ASSERT_TRUE(program.Serve([&] { return !pane.ShowsArchive() && !pane.LocalReadsPending(); }));
    EXPECT_EQ(pane.CurrentLocalFolder(), home.path());
    ASSERT_NE(pane.SelectedRow(), nullptr);
    EXPECT_EQ(pane.SelectedRow()->iName, QStringLiteral("bundle.zip"));
}

// The visible button of that name on any window; null while none shows.
QPushButton* VisibleButton(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QPushButton* button : top->findChildren<QPushButton*>(QString::fromLatin1(name)))
            if (button->isVisible()) return button;
    return nullptr;
}

// The menu item of that name as it shows when its menu opens.
QAction* ShownItem(DocumentWindow& window, const char* name) {
    for (QAction* top : window.menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (!menu) continue;
        for (QAction* action : menu->actions()) {
            if (action->objectName() != QLatin1String(name)) continue;
            emit menu->aboutToShow();
            return action;
        }
    }
    return nullptr;
}

// F6 on a member copies it out as the archive pane's command: while it runs (held by the
// question about the item already there) the menus wait for the pane and the Stop item stops it;
// the stopped copy replaces nothing and tells no failure.
TEST(ArchivePane, TheStopItemStopsACopyOutWhileTheMenusWait) {
    testsupport::TempHome home;
    OffscreenApp app;
    const std::string source = home.path() + "/src";
    fs::create_directories(source + "/docs");
    std::ofstream(source + "/docs/first.txt") << "first\n";
    const std::string zip = "cd '" + source + "' && zip -q -r '" + home.path() + "/bundle.zip' docs";
    ASSERT_EQ(std::system(zip.c_str()), 0);
    const std::string out = home.path() + "/out";
    fs::create_directories(out);
    std::ofstream(out + "/first.txt") << "old\n";

    RunningProgram program(home);
    ASSERT_TRUE(program.PanesShown());
    program.Window().show();
    browser::NFileBrowser& pane = program.Left();
    program.Right().ShowLocalFolder(plat::FSSpec{1, out});
    ASSERT_TRUE(program.Serve([&] { return program.Right().GetRowNamed("first.txt") != nullptr; }));
    ASSERT_TRUE(program.Serve([&] { return pane.GetRowNamed("bundle.zip") != nullptr; }));
    ASSERT_TRUE(program.Select(true, QStringLiteral("bundle.zip")));
    QTest::keyClick(&program.LeftOutline(), Qt::Key_Return);
    ASSERT_TRUE(program.Serve([&] { return pane.ShowsArchive() && pane.GetRowNamed("docs"); }));
    ASSERT_TRUE(program.Select(true, QStringLiteral("docs")));
    QTest::keyClick(&program.LeftOutline(), Qt::Key_Return);
    ASSERT_TRUE(program.Serve([&] { return pane.GetRowNamed("first.txt") != nullptr; }));
    ASSERT_TRUE(program.Select(true, QStringLiteral("first.txt")));
    program.Window().Panes().Commands().MakeCurrent(pane);

    QTest::keyClick(&program.LeftOutline(), Qt::Key_F6);
    QPushButton* replace = nullptr;
    ASSERT_TRUE(program.Serve([&] { return (replace = VisibleButton("BtnReplace")) != nullptr; }));
    QAction* remove = ShownItem(program.Window(), "toolDelete");
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->isEnabled()) << "Delete waits for the pane's command";
    QAction* stop = ShownItem(program.Window(), "stopAction");
    ASSERT_NE(stop, nullptr);
    ASSERT_TRUE(stop->isEnabled());
    stop->trigger();
    // Replace, after the stop: the stop holds all the same.
    replace->click();
    ASSERT_TRUE(program.Serve([&] { return pane.AsyncCommand() == 0 && !pane.LocalZipInProgress(); }));
    ASSERT_TRUE(program.Serve([&] { return !program.Right().LocalReadsPending(); }));
    EXPECT_EQ(VisibleButton("BtnOK"), nullptr) << "a stopped command tells no failure";
    std::ifstream kept(out + "/first.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old\n");
    EXPECT_TRUE(pane.ShowsArchive());
    EXPECT_TRUE(ShownItem(program.Window(), "toolDelete")->isEnabled()) << "and the pane takes commands again";
}

}  // namespace
}  // namespace programtest
