// The panes' rows as the user works them with the mouse's right button:
// the rows' and the folder's own menus, and Cut, Copy and Paste between the
// panes through the items the menu bar has.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "RunningProgram.h"
#include "app/PaneCommands.h"
#include "browser/NFileBrowserRow.h"
#include "window/PaneNavigation.h"

namespace programtest {
namespace {

namespace fs = std::filesystem;

// A right click at `at` in the outline's rows, as the window system delivers it.
void RightClick(browser::NBrowserOutline& outline, const QPoint& at) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, outline.viewport()->mapToGlobal(at));
    QApplication::sendEvent(outline.viewport(), &event);
}

QPoint RowPoint(browser::NFileBrowser& pane, browser::NBrowserOutline& outline, const QString& name) {
    browser::NFileBrowserRow* row = pane.GetRowNamed(name);
    return row ? outline.visualRect(pane.IndexOfRow(row)).center() : QPoint(-1, -1);
}

QAction* Item(QMenu& menu, const char* name) {
    for (QAction* action : menu.actions())
        if (action->objectName() == QLatin1String(name)) return action;
    return nullptr;
}

// The menu a right click opened; it closes before its item acts, as a click on the item closes it.
QMenu* Shown(DocumentWindow& window, const char* name) {
    auto* menu = window.findChild<QMenu*>(QLatin1String(name));
    return menu && menu->isVisible() ? menu : nullptr;
}

void Choose(QMenu& menu, QAction& item) {
    menu.hide();
    item.trigger();
}

TEST(RowMenus, ARightClickOffersTheRowsOrTheFoldersItemsAndCopyOrCutThenPasteCarryTheFilesToTheOtherPane) {
    OffscreenApp app;
    testsupport::TempHome home;
    const fs::path from = fs::path(home.path()) / "from";
    const fs::path to = fs::path(home.path()) / "to";
    fs::create_directories(from);
    fs::create_directories(to);
    std::ofstream(from / "a.txt") << "a\n";
    std::ofstream(from / "b.txt") << "b\n";
    // Another program's text: nothing a paste into a folder could carry.
    QGuiApplication::clipboard()->setText(QStringLiteral("some words"));
    RunningProgram program(home);
    ASSERT_TRUE(program.PanesShown());
    program.Window().resize(1280, 800);
    program.Window().show();
    QApplication::setActiveWindow(&program.Window());
    PaneNavigation& navigation = program.Window().Panes().Commands().Navigation();
    ASSERT_TRUE(navigation.OpenFolder(&program.Left(), QString::fromStdString(from.string())));
    ASSERT_TRUE(navigation.OpenFolder(&program.Right(), QString::fromStdString(to.string())));
    ASSERT_TRUE(program.Serve([&] {
        return !program.Left().LocalReadsPending() && !program.Right().LocalReadsPending() &&
               program.Left().GetRowNamed(QStringLiteral("b.txt")) && program.Right().CurrentLocalFolder() == to.string();
    }));

    // A right click on a row outside the selection acts on that row alone.
    ASSERT_TRUE(program.Select(true, QStringLiteral("a.txt")));
    RightClick(program.LeftOutline(), RowPoint(program.Left(), program.LeftOutline(), QStringLiteral("b.txt")));
    QMenu* rowMenu = Shown(program.Window(), "paneRowMenu");
    ASSERT_TRUE(rowMenu) << "no menu on a row";
    ASSERT_EQ(program.Left().SelectedRows().size(), 1u);
    EXPECT_EQ(program.Left().SelectedRows().front()->iName, QStringLiteral("b.txt"));
    EXPECT_EQ(&program.Window().Panes().Commands().Current(), &program.Left());
    // The menu bar's own items, decided by the same rules: no rows were copied yet.
    for (const char* name : {"openAction", "getInfoAction", "renameAction", "toolDelete", "cutAction", "copyAction"}) {
        QAction* item = Item(*rowMenu, name);
        ASSERT_TRUE(item) << name;
        EXPECT_TRUE(item->isEnabled()) << name;
    }
    QAction* paste = Item(*rowMenu, "pasteAction");
    ASSERT_TRUE(paste);
    EXPECT_FALSE(paste->isEnabled()) << "a text on the pasteboard";
    EXPECT_FALSE(Item(*rowMenu, "toolCalcSize")->isEnabled()) << "folder sizes are the volume list's";

    // Select a.txt again and copy it from its menu.
    ASSERT_TRUE(program.Select(true, QStringLiteral("a.txt")));
    RightClick(program.LeftOutline(), RowPoint(program.Left(), program.LeftOutline(), QStringLiteral("a.txt")));
    rowMenu = Shown(program.Window(), "paneRowMenu");
    ASSERT_TRUE(rowMenu);
    Choose(*rowMenu, *Item(*rowMenu, "copyAction"));

    // A right click below the rows is the folder's menu; Paste copies the file into that folder.
    browser::NBrowserOutline& right = program.RightOutline();
    RightClick(right, QPoint(10, right.viewport()->height() - 10));
    QMenu* folderMenu = Shown(program.Window(), "paneFolderMenu");
    ASSERT_TRUE(folderMenu) << "no menu below the rows";
    EXPECT_EQ(&program.Window().Panes().Commands().Current(), &program.Right());
    EXPECT_TRUE(program.Right().SelectedRows().empty());
    paste = Item(*folderMenu, "pasteAction");
    ASSERT_TRUE(paste);
    EXPECT_TRUE(paste->isEnabled());
    EXPECT_FALSE(Item(*folderMenu, "copyAction")) << "the folder's menu has no row items";
    Choose(*folderMenu, *paste);
    ASSERT_TRUE(program.Serve([&] {
        return fs::exists(to / "a.txt") && !program.Right().LocalCopyInProgress() && !program.Right().LocalReadsPending();
    }));
    EXPECT_TRUE(fs::exists(from / "a.txt")) << "a copy leaves the original";

    // Edit > Cut and Edit > Paste are the same items: the cut file moves.
    ASSERT_TRUE(program.Select(true, QStringLiteral("b.txt")));
    program.Window().Panes().Commands().MakeCurrent(program.Left());
    QMenu* edit = program.Window().findChild<QMenu*>(QStringLiteral("editMenu"));
    ASSERT_TRUE(edit);
    emit edit->aboutToShow();
    QAction* cut = Item(*edit, "cutAction");
    ASSERT_TRUE(cut);
    ASSERT_TRUE(cut->isEnabled());
    Choose(*edit, *cut);
    program.Window().Panes().Commands().MakeCurrent(program.Right());
    emit edit->aboutToShow();
    paste = Item(*edit, "pasteAction");
    ASSERT_TRUE(paste->isEnabled());
    Choose(*edit, *paste);
    ASSERT_TRUE(program.Serve([&] { return fs::exists(to / "b.txt") && !fs::exists(from / "b.txt"); }));

    EXPECT_TRUE(program.Quit());
}

}  // namespace
}  // namespace programtest
