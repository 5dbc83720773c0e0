// The document window's local pane on the offscreen platform: it lists the
// home folder, Return on a folder opens it, the back button and Alt+Up come
// back out, and both panes carry the copy-to-the-other-pane gesture.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PanesShown.h"
#include "TempHome.h"
#include "support/WaitFor.h"
#include "app/DocumentWindow.h"
#include "app/NDocument.h"
#include "addressbook/ui/ABTabSlot.h"
#include "seams/ManualScheduler.h"
#include "support/ScriptedClientFactory.h"
#include "browser/NFileBrowser.h"
#include "browser/ui/BackFwdButtons.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserOutline.h"
#include "services/ui/SheetRunner.h"
#include "platform/UserDefaults.h"
#include "DocumentServices.h"

namespace {

// What the document windows of these tests get from the program.
apptest::DocumentServices documentServices;

TEST(LocalPane, ListsTheHomeFolderAndMovesInAndBackOutByKeysAndButtons) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    testsupport::TempHome home;
    std::filesystem::create_directory(home.path() + "/Inner");
    std::ofstream(home.path() + "/note.txt") << "note";
    plat::UserDefaults store(home.defaultsFile());
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory engines;
    auto document = std::make_unique<NDocument>(documentServices.Environment(store, clock, engines), false, 0);
    DocumentWindow window(std::move(document));
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    ASSERT_TRUE(apptest::PanesShown(window));

    auto* view = window.findChild<browser::BrowserPaneView*>(QStringLiteral("leftPaneView"));
    ASSERT_NE(view, nullptr);
    browser::NFileBrowser& pane = *view->Outline()->Pane();
    EXPECT_EQ(pane.Type(), browser::kPaneLocal);
    EXPECT_EQ(pane.CurrentDirSpec().path, home.path());
    ASSERT_NE(pane.GetRowNamed(QStringLiteral("note.txt")), nullptr);
    browser::NFileBrowserRow* inner = pane.GetRowNamed(QStringLiteral("Inner"));
    ASSERT_NE(inner, nullptr);

    // Both outlines carry the copy gesture; F6 is the window's, on its toolbar
    // item, so that one key press copies once.
    for (const char* name : {"leftPaneView", "rightPaneView"}) {
        auto* outline = window.findChild<browser::BrowserPaneView*>(QString::fromLatin1(name))->Outline();
        EXPECT_NE(outline->findChild<QAction*>(QStringLiteral("actionCopyToOtherPane")), nullptr) << name;
    }
    int f6Actions = 0;
    for (QAction* action : window.findChildren<QAction*>())
        if (action->shortcuts().contains(QKeySequence(Qt::Key_F6))) ++f6Actions;
    EXPECT_EQ(f6Actions, 1);

    const QString folder = QStringLiteral(OSTREL_APP_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/document-window-local-pane.png")));

    view->Outline()->setFocus();
    view->Outline()->setCurrentIndex(pane.IndexOfRow(inner));
    QTest::keyClick(view->Outline(), Qt::Key_Return);
    ASSERT_TRUE(apptest::PanesShown(window));
    EXPECT_EQ(pane.CurrentDirSpec().path, home.path() + "/Inner");

    auto* buttons = window.findChild<browser::BackFwdButtons*>(QStringLiteral("leftBackFwd"));
    ASSERT_NE(buttons, nullptr);
    ASSERT_TRUE(buttons->BackAction()->isEnabled());
    buttons->BackAction()->trigger();
    ASSERT_TRUE(apptest::PanesShown(window));
    EXPECT_EQ(pane.CurrentDirSpec().path, home.path());
    EXPECT_TRUE(buttons->ForwardAction()->isEnabled());
    buttons->ForwardAction()->trigger();
    ASSERT_TRUE(apptest::PanesShown(window));
    EXPECT_EQ(pane.CurrentDirSpec().path, home.path() + "/Inner");

    QTest::keyClick(view->Outline(), Qt::Key_Up, Qt::AltModifier);
    ASSERT_TRUE(apptest::PanesShown(window));
    EXPECT_EQ(pane.CurrentDirSpec().path, home.path());
}

// A document window shown on the offscreen platform over a home folder of its own.
struct ShownWindow {
    ShownWindow() {
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        EXPECT_TRUE(apptest::PanesShown(window));
    }
    static int& Argc() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        return argc;
    }
    static char** Argv() {
        static char arg0[] = "test";
        static char* argv[] = {arg0, nullptr};
        return argv;
    }

    testsupport::TempHome home;
    QApplication app{Argc(), Argv()};
    plat::UserDefaults store{home.defaultsFile()};
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory engines;
    DocumentWindow window{std::make_unique<NDocument>(documentServices.Environment(store, clock, engines), false, 0)};
};

// Alt+Left and Alt+Right step the history of the pane that has the focus
// only; with one pair of keys for two panes they would do nothing at all.
TEST(LocalPane, BackAndForwardKeysActOnTheFocusedPane) {
    ShownWindow s;
    std::filesystem::create_directory(s.home.path() + "/Inner");
    s.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.window));

    browser::NBrowserOutline* outlines[2] = {};
    browser::NFileBrowser* panes[2] = {};
    int side = 0;
    for (const char* name : {"leftPaneView", "rightPaneView"}) {
        auto* view = s.window.findChild<browser::BrowserPaneView*>(QString::fromLatin1(name));
        ASSERT_NE(view, nullptr) << name;
        outlines[side] = view->Outline();
        panes[side] = view->Outline()->Pane();
        ASSERT_EQ(panes[side]->Type(), browser::kPaneLocal) << name;
        // The folder made after the window showed: the watcher brings its row once its
        // gathering time has passed on the window's clock.
        ASSERT_TRUE(testsupport::WaitFor([&] {
            QCoreApplication::processEvents();
            s.clock.advance(std::chrono::seconds(1));
            return panes[side]->GetRowNamed(QStringLiteral("Inner")) != nullptr;
        })) << name;
        outlines[side]->setFocus();
        outlines[side]->setCurrentIndex(panes[side]->IndexOfRow(panes[side]->GetRowNamed(QStringLiteral("Inner"))));
        QTest::keyClick(outlines[side], Qt::Key_Return);
        ASSERT_TRUE(apptest::PanesShown(s.window));
        ASSERT_EQ(panes[side]->CurrentDirSpec().path, s.home.path() + "/Inner") << name;
        ++side;
    }
    struct Step {
        int focused;
        Qt::Key key;
        const char* left;
        const char* right;
    } steps[] = {
        {1, Qt::Key_Left, "/Inner", ""},
        {0, Qt::Key_Left, "", ""},
        {1, Qt::Key_Right, "", "/Inner"},
    };
    for (const Step& step : steps) {
        outlines[step.focused]->setFocus();
        QTest::keyClick(outlines[step.focused], step.key, Qt::AltModifier);
        ASSERT_TRUE(apptest::PanesShown(s.window));
        EXPECT_EQ(panes[0]->CurrentDirSpec().path, s.home.path() + step.left) << step.focused << " " << step.key;
        EXPECT_EQ(panes[1]->CurrentDirSpec().path, s.home.path() + step.right) << step.focused << " " << step.key;
    }
}

// A timed question shown on a document window stops with the window: no
// timer of it is left to fire on a window that is gone.
TEST(LocalPane, ClosingTheWindowStopsItsTimedSheets) {
    ShownWindow s;
    SheetRunner runner(s.clock);
    SheetRunner::SetSharedForTesting(&runner);
    std::vector<int> answers;
    runner.beginTimedSheet(new QDialog, &s.window, [&](int code) { answers.push_back(code); });
    ASSERT_EQ(runner.pendingCount(), 1u);
    EXPECT_TRUE(s.window.close());
    EXPECT_EQ(runner.pendingCount(), 0u);
    s.clock.advance(std::chrono::seconds(120));
    EXPECT_TRUE(answers.empty());
    SheetRunner::SetSharedForTesting(nullptr);
}

// The address book shown on the left side keeps that side from collapsing
// while it shows; closed, the side may collapse again.
TEST(LocalPane, TheAddressBookSideNeverCollapsesWhileItShows) {
    ShownWindow s;
    auto* split = s.window.findChild<QSplitter*>();
    ASSERT_NE(split, nullptr);
    ASSERT_NE(s.window.AddressBookSlot(), nullptr);
    EXPECT_TRUE(split->isCollapsible(0));
    QWidget book;
    s.window.AddressBookSlot()->ShowAddressBook(&book, {});
    EXPECT_FALSE(split->isCollapsible(0));
    EXPECT_TRUE(split->isCollapsible(1));
    s.window.AddressBookSlot()->CloseAddressBook();
    EXPECT_TRUE(split->isCollapsible(0));
}

}  // namespace
