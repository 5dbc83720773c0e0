// The program's window group and its Help menu: the first start locks its
// window, a window's lock is kept for the next start, the transfer queue's
// window joins the group, and About shows the one About window with the
// build's version.
#include <QAction>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

#include "RunningProgram.h"
#include "app/LockedWindowGroup.h"
#include "app/NLockedWindow.h"
#include "app/NMain.h"
#include "app/TransferQueueHost.h"
#include "queue/ui/NMTMWindow.h"
#include "seams/Strings.h"
#include "services/AppVersion.h"
#include "services/ui/NAbout.h"

namespace programtest {
namespace {

NLockedWindow* LockOf(QWidget& window) {
    return window.findChild<NLockedWindow*>(QString(), Qt::FindDirectChildrenOnly);
}

TEST(WindowGroup, TheFirstStartLocksItsWindowAndAWindowsLockIsKeptForTheNextStart) {
    testsupport::TempHome home;
    OffscreenApp app;
    {
        RunningProgram program(home, {}, [](plat::UserDefaults& store) {
            store.Set("ostrelLaunchedAlready", plat::Value(false));
        });
        ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
        NLockedWindow* lock = LockOf(program.Window());
        ASSERT_NE(lock, nullptr);
        EXPECT_TRUE(lock->IsLocked()) << "the first start's windows are locked";
        // The queue's window has its own lock, off until the user turns it on.
        NLockedWindow* queueLock = LockOf(program.Get().Queue().Window());
        ASSERT_NE(queueLock, nullptr);
        EXPECT_FALSE(queueLock->IsLocked());
        ASSERT_TRUE(program.Quit());
    }
    {
        RunningProgram program(home);
        ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
        EXPECT_EQ(program.Store().GetBool("ostrelLaunchedAlready"), true);
        NLockedWindow* lock = LockOf(program.Window());
        ASSERT_NE(lock, nullptr);
        EXPECT_TRUE(lock->IsLocked()) << "the lock was saved with the window";
        lock->iLockBtn()->click();
        EXPECT_FALSE(lock->IsLocked());
        ASSERT_TRUE(program.Quit());
    }
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    NLockedWindow* lock = LockOf(program.Window());
    ASSERT_NE(lock, nullptr);
    EXPECT_FALSE(lock->IsLocked());
}

TEST(WindowGroup, HelpAboutShowsTheOneAboutWindowWithTheBuildsVersion) {
    testsupport::TempHome home;
    OffscreenApp app;
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    auto* about = program.Window().findChild<QAction*>(QStringLiteral("aboutAction"));
    ASSERT_NE(about, nullptr);
    about->trigger();
    NAbout* shown = program.Get().Delegate().iAbout();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->iWindow()->isVisible());
    EXPECT_TRUE(shown->iVersion()->text().endsWith(QLatin1String(AppVersion())));
    about->trigger();
    EXPECT_EQ(program.Get().Delegate().iAbout(), shown) << "one About window at a time";
    shown->iWindow()->close();
    ASSERT_TRUE(program.Serve([&] { return program.Get().Delegate().iAbout() == nullptr; }));
    about->trigger();
    EXPECT_NE(program.Get().Delegate().iAbout(), nullptr);
}

}  // namespace
}  // namespace programtest
