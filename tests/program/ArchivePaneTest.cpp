// An archive opened in the program's pane, as the user goes through it: the
// side's path selector lists the archive's levels and then the folders that
// hold it, choosing one goes there, and F5 lists the archive again after it
// changed on disk.
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "RunningProgram.h"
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

}  // namespace
}  // namespace programtest
