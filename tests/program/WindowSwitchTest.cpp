// The keys and menus that lead out of one window: Tab and Shift+Tab walk the
// panes left to right and on to the document window beside on the screen,
// round to the other end; Help > Ostrel Help opens the one manual window at
// its part; Go > Go to Application lists nothing where the desktop has no
// window list.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunningProgram.h"
#include "app/DocumentMenus.h"
#include "app/HelpViewer.h"
#include "app/NMain.h"
#include "app/WndController.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserOutline.h"

namespace programtest {
namespace {

struct SFocus {
    DocumentWindow* window = nullptr;
    bool left = true;
};

class WindowSwitch : public testing::Test {
protected:
    // The window and side whose outline has the keys, once the window is the active one.
    static bool Has(DocumentWindow& window, bool left) {
        QWidget* outline = left ? window.Panes().LeftView().Outline() : window.Panes().RightView().Outline();
        return QApplication::activeWindow() == &window && QApplication::focusWidget() == outline;
    }
    static void Press(bool shift) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (shift) QTest::keyClick(focus, Qt::Key_Backtab, Qt::ShiftModifier);
        else QTest::keyClick(focus, Qt::Key_Tab);
    }
    static std::string Name(const SFocus& focus, const std::vector<DocumentWindow*>& order) {
        const char* names[] = {"left window", "middle window", "right window"};
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i] == focus.window) return std::string(names[i]) + (focus.left ? ", left pane" : ", right pane");
        return "?";
    }
    static void Focus(RunningProgram& program, DocumentWindow& window, bool left) {
        window.activateWindow();
        (left ? window.Panes().LeftView() : window.Panes().RightView()).Outline()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(program.Serve([&] { return Has(window, left); }));
    }

    OffscreenApp app;
};

TEST_F(WindowSwitch, TabWalksThePanesOnToTheWindowBesideAndRoundTheScreen) {
    testsupport::TempHome home;
    RunningProgram program(home, {}, [](plat::UserDefaults& store) { store.Set("OpenedWindows", plat::Value(3)); });
    ASSERT_TRUE(program.Serve([&] { return program.Get().Windows().Windows().size() == 3; }));
    const std::vector<DocumentWindow*> opened = program.Get().Windows().Windows();
    // Left to right on the screen, not in the order they opened or stand in front.
    const std::vector<DocumentWindow*> order{opened[1], opened[2], opened[0]};
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i]->resize(400, 500);
        order[i]->move(int(i) * 420, 0);
        order[i]->show();
    }
    DocumentWindow* const left = order[0];
    DocumentWindow* const middle = order[1];
    DocumentWindow* const right = order[2];
    Focus(program, *left, true);

    struct SStep {
        bool shift;
        SFocus then;
    } const steps[] = {
        {false, {left, false}},   // Tab: the window's right pane
        {false, {middle, true}},  // then the window to the right
        {false, {middle, false}},
        {false, {right, true}},
        {false, {right, false}},
        {false, {left, true}},    // past the rightmost: the leftmost
        {true, {right, true}},    // Shift+Tab from a left pane: the window to the left, round
        {true, {middle, true}},
        {false, {middle, false}},
        {true, {middle, true}},   // Shift+Tab from a right pane: the window's left pane
    };
    for (const SStep& step : steps) {
        SCOPED_TRACE(Name(step.then, order) + (step.shift ? " after Shift+Tab" : " after Tab"));
        Press(step.shift);
        EXPECT_TRUE(program.Serve([&] { return Has(*step.then.window, step.then.left); }));
    }

    // A minimised window is passed over; a window showing its left side alone goes on at once.
    middle->showMinimized();
    ASSERT_TRUE(program.Serve([&] { return middle->isMinimized(); }));
    left->Controller().SetRightSideShown(false);
    Focus(program, *left, true);
    Press(false);
    EXPECT_TRUE(program.Serve([&] { return Has(*right, true); })) << "past the minimised middle window";
    Press(true);
    EXPECT_TRUE(program.Serve([&] { return Has(*left, true); }));
}

TEST_F(WindowSwitch, AWindowAloneGoesRoundItsOwnPanes) {
    testsupport::TempHome home;
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    DocumentWindow& window = program.Window();
    window.show();
    Focus(program, window, false);
    for (const SFocus expected : {SFocus{&window, true}, SFocus{&window, false}}) {
        Press(false);
        EXPECT_TRUE(program.Serve([&] { return Has(window, expected.left); }));
    }
    Focus(program, window, true);
    Press(true);
    EXPECT_TRUE(program.Serve([&] { return Has(window, false); })) << "Shift+Tab from the left pane, round";
}

TEST_F(WindowSwitch, HelpOpensTheOneManualAtItsPart) {
    testsupport::TempHome home;
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    auto* manualItem = program.Window().findChild<QAction*>(QStringLiteral("manualAction"));
    auto* connectingItem = program.Window().findChild<QAction*>(QStringLiteral("connectingHelpAction"));
    ASSERT_NE(manualItem, nullptr);
    ASSERT_NE(connectingItem, nullptr);
    EXPECT_EQ(manualItem->shortcut(), QKeySequence(Qt::Key_F1));

    manualItem->trigger();
    HelpViewer* manual = program.Get().Delegate().Manual();
    ASSERT_NE(manual, nullptr);
    EXPECT_TRUE(manual->isVisible());
    EXPECT_EQ(manual->verticalScrollBar()->value(), 0) << "the manual opens at its top";
    manual->resize(600, 300);
    connectingItem->trigger();
    EXPECT_EQ(program.Get().Delegate().Manual(), manual) << "one manual window";
    const QTextBlock top = manual->cursorForPosition(QPoint(4, 4)).block();
    EXPECT_EQ(top.text(), QStringLiteral("Connecting"));

    manual->close();
    ASSERT_TRUE(program.Serve([&] { return program.Get().Delegate().Manual() == nullptr; }));
    EXPECT_TRUE(program.Get().Delegate().OpenHelpAnchor(QStringLiteral("the-transfer-queue")));
    EXPECT_NE(program.Get().Delegate().Manual(), nullptr) << "made again once closed";
}

TEST_F(WindowSwitch, GoToApplicationListsNothingWithoutTheDesktopsWindowList) {
    // No display: no window manager lists other programs.
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    testsupport::TempHome home;
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    auto* apps = program.Window().findChild<QMenu*>(QStringLiteral("goToAppMenu"));
    ASSERT_NE(apps, nullptr);
    auto* go = program.Window().findChild<QMenu*>(QStringLiteral("goMenu"));
    ASSERT_NE(go, nullptr);
    EXPECT_TRUE(go->actions().contains(apps->menuAction()));
    apps->addAction(QStringLiteral("left from before"));
    emit apps->aboutToShow();
    EXPECT_TRUE(apps->actions().isEmpty());
    if (!display.isEmpty()) qputenv("DISPLAY", display);
}

}  // namespace
}  // namespace programtest
