// The group of locked windows on the offscreen platform: moving one moves the
// other locked ones by as much, minimising one minimises them and restoring
// it brings them back, an unlocked window stays out of it, and with
// "closeAllLocked" closing a locked window quits the program 0.1 s later.
#include "app/LockedWindowGroup.h"
#include "app/NLockedWindow.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "seams/ManualScheduler.h"

namespace {

class LockedWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char arg0[] = "test";
        static char* argv[] = {arg0, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    void TearDown() override {
        windows_.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A main window (its lock in the menu bar's corner) or a plain one, shown and painted at `origin`.
    NLockedWindow& Open(const QPoint& origin, bool mainWindow = true, int number = 0) {
        std::unique_ptr<QWidget> window;
        if (mainWindow) {
            auto main = std::make_unique<QMainWindow>();
            main->menuBar()->addMenu(QStringLiteral("File"));
            window = std::move(main);
        } else {
            window = std::make_unique<QWidget>();
        }
        window->resize(300, 200);
        window->move(origin);
        auto* lock = new NLockedWindow(*window, group_, number);
        window->show();
        Settle();
        windows_.push_back(std::move(window));
        return *lock;
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    static void MoveByUser(NLockedWindow& window, const QPoint& to) {
        window.Window().move(to);
        Settle();
    }

    seams::ManualScheduler clock_;
    bool closeTogether_ = false;
    int terminated_ = 0;
    LockedWindowGroup group_{clock_, [this] { return closeTogether_; }, [this] { ++terminated_; }};
    std::vector<std::unique_ptr<QWidget>> windows_;
};

TEST_F(LockedWindowTest, MovingALockedWindowMovesTheOtherLockedOnesByAsMuch) {
    NLockedWindow& first = Open({100, 100});
    NLockedWindow& second = Open({500, 120});
    NLockedWindow& queue = Open({100, 400}, false);
    NLockedWindow& loose = Open({600, 500});
    for (NLockedWindow* each : {&first, &second, &queue}) each->SetLocked(true);

    MoveByUser(first, {130, 80});
    EXPECT_EQ(first.Window().pos(), QPoint(130, 80));
    EXPECT_EQ(second.Window().pos(), QPoint(530, 100));
    EXPECT_EQ(queue.Window().pos(), QPoint(130, 380));
    EXPECT_EQ(loose.Window().pos(), QPoint(600, 500)) << "an unlocked window stays";

    // Any one of the group leads; moving the unlocked one moves nothing else.
    MoveByUser(queue, {100, 400});
    EXPECT_EQ(first.Window().pos(), QPoint(100, 100));
    EXPECT_EQ(second.Window().pos(), QPoint(500, 120));
    MoveByUser(loose, {650, 450});
    EXPECT_EQ(first.Window().pos(), QPoint(100, 100));
    EXPECT_EQ(queue.Window().pos(), QPoint(100, 400));

    // Unlocked, a window leaves the group.
    second.SetLocked(false);
    MoveByUser(first, {110, 110});
    EXPECT_EQ(second.Window().pos(), QPoint(500, 120));
    EXPECT_EQ(queue.Window().pos(), QPoint(110, 410));
}

TEST_F(LockedWindowTest, MinimisingALockedWindowMinimisesTheGroupAndRestoringBringsItBack) {
    NLockedWindow& first = Open({100, 100});
    NLockedWindow& second = Open({500, 100});
    NLockedWindow& third = Open({100, 400}, false);
    NLockedWindow& loose = Open({600, 500});
    for (NLockedWindow* each : {&first, &second, &third}) each->SetLocked(true);

    first.Window().showMinimized();
    Settle();
    for (NLockedWindow* each : {&first, &second, &third}) {
        EXPECT_TRUE(each->Window().isMinimized());
        EXPECT_TRUE(each->iIsHidden());
        // Its lock stays on, yet a hidden window is no member of a group.
        EXPECT_TRUE(each->iLockBtn()->isChecked());
        EXPECT_FALSE(each->IsLocked());
    }
    EXPECT_FALSE(loose.Window().isMinimized());

    first.Window().showNormal();
    Settle();
    for (NLockedWindow* each : {&first, &second, &third}) {
        EXPECT_FALSE(each->Window().isMinimized());
        EXPECT_FALSE(each->iIsHidden());
        EXPECT_TRUE(each->IsLocked());
    }
}

TEST_F(LockedWindowTest, AnUnlockedWindowMinimisesAlone) {
    NLockedWindow& first = Open({100, 100});
    NLockedWindow& second = Open({500, 100});
    second.SetLocked(true);
    first.Window().showMinimized();
    Settle();
    EXPECT_TRUE(first.iIsHidden());
    EXPECT_FALSE(second.Window().isMinimized());
}

TEST_F(LockedWindowTest, WithCloseAllLockedClosingALockedWindowQuitsATenthOfASecondLater) {
    NLockedWindow& locked = Open({100, 100});
    NLockedWindow& loose = Open({500, 100});
    locked.SetLocked(true);
    closeTogether_ = true;

    EXPECT_FALSE(locked.Window().close()) << "the window waits for the quit";
    EXPECT_FALSE(locked.Window().close());
    EXPECT_TRUE(locked.Window().isVisible());
    clock_.advance(LockedWindowGroup::kTerminateDelay - std::chrono::milliseconds(1));
    EXPECT_EQ(terminated_, 0);
    clock_.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(terminated_, 1) << "one quit for both closes";

    EXPECT_TRUE(loose.Window().close()) << "an unlocked window just closes";
    // Once the program ends, its windows close one by one.
    group_.SetEnding(true);
    EXPECT_TRUE(locked.Window().close());
    EXPECT_EQ(terminated_, 1);
}

TEST_F(LockedWindowTest, WithoutCloseAllLockedALockedWindowJustCloses) {
    NLockedWindow& locked = Open({100, 100});
    locked.SetLocked(true);
    EXPECT_TRUE(locked.Window().close());
    clock_.advance(LockedWindowGroup::kTerminateDelay);
    EXPECT_EQ(terminated_, 0);
}

TEST_F(LockedWindowTest, TheFirstLaunchLinesTheWindowsUpSideBySideAndLocksThem) {
    NLockedWindow& first = Open({40, 60}, true, 1);
    NLockedWindow& second = Open({300, 300}, true, 2);
    first.CheckForFirstLaunch(false);
    second.CheckForFirstLaunch(false);
    Settle();
    const QRect frame = first.Window().frameGeometry();
    EXPECT_EQ(first.Window().pos(), QPoint(40, 60)) << "window 1 keeps its frame";
    EXPECT_EQ(second.Window().pos(), QPoint(frame.right() + 1 + 5, frame.top()));
    EXPECT_EQ(second.Window().frameGeometry().size(), frame.size());
    EXPECT_TRUE(first.IsLocked());
    EXPECT_TRUE(second.IsLocked());

    // Launched before: nothing moves or locks.
    NLockedWindow& later = Open({200, 500}, true, 3);
    later.CheckForFirstLaunch(true);
    EXPECT_EQ(later.Window().pos(), QPoint(200, 500));
    EXPECT_FALSE(later.IsLocked());
}

TEST_F(LockedWindowTest, TheLockButtonSitsInTheMenuBarsCornerOrAtTheTopRight) {
    NLockedWindow& main = Open({100, 100});
    auto* window = static_cast<QMainWindow*>(&main.Window());
    EXPECT_EQ(window->menuBar()->cornerWidget(Qt::TopRightCorner), main.iLockBtn());
    NLockedWindow& plain = Open({100, 400}, false);
    plain.Window().resize(400, 200);
    Settle();
    EXPECT_EQ(plain.iLockBtn()->parentWidget(), &plain.Window());
    EXPECT_EQ(plain.iLockBtn()->geometry().right(), 400 - 20 - 1);
    EXPECT_EQ(plain.iLockBtn()->y(), 4);
}

}  // namespace
