// The program's window group and its Help menu: the first start locks its
// window, a window's lock is kept for the next start, the transfer queue's
// window joins the group, and About shows the one About window with the
// build's version.
#include <QAction>
#include <QDesktopServices>
#include <QTextBrowser>
#include <QApplication>
#include <QPushButton>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

#include "RunningProgram.h"
#include "app/LockedWindowGroup.h"
#include "app/NLockedWindow.h"
#include "app/NMain.h"
#include "app/TransferQueueHost.h"
#include "addressbook/ui/AddressBookProgram.h"
#include "app/DocumentWindow.h"
#include "queue/ui/NMTMWindow.h"
#include "seams/Strings.h"
#include "services/AppVersion.h"
#include "services/ui/NAbout.h"
#include "services/ui/NDemo.h"
#include "services/ui/NMenu.h"
#include "app/NDocument.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"

namespace programtest {
namespace {

// Searches by type among the window's direct children only, so a lock nested deeper inside another
// widget is not picked up. The result is null when the window has none, which is why the tests
// assert on it before reading the lock.
NLockedWindow* LockOf(QWidget& window) {
    return window.findChild<NLockedWindow*>(QString(), Qt::FindDirectChildrenOnly);
}

// Three starts share one home folder, so a lock can pass from one to the next only through what
// was saved there. The first two programs live in blocks of their own, so each is gone before the
// next is built. Both values are carried over: locked into the second start, unlocked into the
// third.
TEST(WindowGroup, TheFirstStartLocksItsWindowAndAWindowsLockIsKeptForTheNextStart) {
    testsupport::TempHome home;
    OffscreenApp app;
    {
        // The flag set to false makes this run count as a first start. The later runs pass no such
        // function.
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
        // With the flag true this is no longer a first start, so the lock found on below comes
        // from the saved state and not from the first start's rule.
        EXPECT_EQ(program.Store().GetBool("ostrelLaunchedAlready"), true);
        NLockedWindow* lock = LockOf(program.Window());
        ASSERT_NE(lock, nullptr);
        EXPECT_TRUE(lock->IsLocked()) << "the lock was saved with the window";
        // The button toggles: the lock is on here, so one click turns it off. This has to happen
        // before Quit() for the third start to find it off.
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

// Follows the delegate's pointer through a whole cycle: set by the first trigger, unchanged by a
// second one while the window is open, null after the close, set again by a third.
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
    // The pointer is waited for because it need not be cleared by the time close() returns. From
    // here on `shown` may dangle and is not used again.
    ASSERT_TRUE(program.Serve([&] { return program.Get().Delegate().iAbout() == nullptr; }));
    about->trigger();
    // Only non-null is checked, since a new window could land at the old one's address and a
    // comparison would prove nothing.
    EXPECT_NE(program.Get().Delegate().iAbout(), nullptr);
}

TEST(HelpMenu, SupportReportABugAndOnlineOpenTheMakersPagesInTheBrowser) {
    testsupport::TempHome home;
    OffscreenApp app;
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    // The browser of the test: it keeps the address it was asked to show.
    QTextBrowser browser;
    // Qt hands every http address opened through QDesktopServices in this process to the browser's
    // setSource slot, so no outside browser starts and the address can be read back.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "setSource");
    const struct {
        const char* item;
        QString page;
    } cases[] = {
        {"supportAction", QStringLiteral("http://ostrel.org/ostrel/support.php")},
        {"reportBugAction", QStringLiteral("http://ostrel.org/ostrel/support.php")},
        {"onlineAction", QStringLiteral("http://ostrel.org/ostrel")},
    };
    for (const auto& each : cases) {
        // The first two items open the same page. Without this reset the second would pass on the
        // address left by the first, even if it did nothing.
        browser.setSource(QUrl());
        auto* item = program.Window().findChild<QAction*>(QLatin1String(each.item));
        ASSERT_NE(item, nullptr) << each.item;
        item->trigger();
        EXPECT_EQ(browser.source(), QUrl(each.page)) << each.item;
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

TEST(ServerMenu, TheTransferTypeMenuChecksTheTypeInForceAndAChoiceIsEveryWindowsType) {
    testsupport::TempHome home;
    OffscreenApp app;
    RunningProgram program(home, {}, [](plat::UserDefaults& store) { store.Set("transferType", plat::Value(3)); });
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    DocumentWindow& window = program.Window();
    QApplication::setActiveWindow(&window);
    auto* types = window.findChild<NMenu*>(QStringLiteral("transferTypeMenu"));
    ASSERT_NE(types, nullptr);
    // Emitting the signal by hand stands in for opening the menu, which is when the check marks
    // are brought up to date.
    emit types->aboutToShow();
    for (int tag : {1, 2, 3}) {
        QAction* item = types->findChild<QAction*>(QStringLiteral("transferType%1").arg(tag));
        ASSERT_NE(item, nullptr) << tag;
        EXPECT_EQ(item->isChecked(), tag == 3) << tag;
    }
    types->findChild<QAction*>(QStringLiteral("transferType2"))->trigger();
    // One choice has to reach two places: the stored preference and the open window's document.
    EXPECT_EQ(program.Store().GetInteger("transferType"), 2);
    EXPECT_EQ(window.Document().TransferType(), 2) << "the window's transfers go binary";
    // Changed elsewhere (the preferences), the menu shows it when it opens next.
    program.Store().Set("transferType", plat::Value(1));
    emit types->aboutToShow();
    EXPECT_TRUE(types->findChild<QAction*>(QStringLiteral("transferType1"))->isChecked());
    EXPECT_FALSE(types->findChild<QAction*>(QStringLiteral("transferType2"))->isChecked());
}

// The tutorial's tips in the running program: a pane that lists a server's folder
// points at its favourites button, the address book shown in a tab at its add button.
TEST(Tutorial, TheTipsPointAtAListedServersFavouritesAndAtTheAddressBooksAddButton) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = testsupport::FindTestServer("vsftpd").value_or(testsupport::TestServer{});
    testsupport::ServerFolder folder(server, "tutorial");
    ASSERT_TRUE(folder.ok());
    testsupport::TempHome home;
    OffscreenApp app;
    RunningProgram program(home, {URLOf("ftp", server.user, server.password, server.port, folder.name())},
                           [](plat::UserDefaults& store) {
                               store.Set("showDemo", plat::Value(true));
                               // The lock's and the toolbar's tips were seen already: they take no turn here.
                               store.Set("DemoDoneView", plat::Value(plat::Array{plat::Value(1), plat::Value(4)}));
                           });
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    // A tip counts as shown once its number is in the store's done list, which is read afresh on
    // each round. Numbers 1 and 4 were put there beforehand and would pass at once, so only
    // others, such as 2 and 3, tell anything.
    const auto tipShown = [&](int number) {
        return program.Serve([&] {
            const std::vector<int> done = NDemo::DoneViews(program.Store());
            return std::find(done.begin(), done.end(), number) != done.end();
        });
    };
    ASSERT_TRUE(tipShown(2)) << "the listed server folder's favourites";
    QWidget* favourites = program.Window().findChild<QWidget*>(QStringLiteral("favoritesButtonRight"));
    ASSERT_NE(favourites, nullptr);
    QWidget* tip = nullptr;
    // The tip is a window of its own, so it is looked for by object name among the program's
    // top-level widgets.
    for (QWidget* each : QApplication::topLevelWidgets())
        if (each->objectName() == QLatin1String("demoView2")) tip = each;
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isVisible());
    const QPoint target = favourites->mapToGlobal(QPoint(favourites->width() / 2, 0));
    // QRect::bottom() is the last row inside the rectangle, hence the 1: a tip at y 100 and 50
    // high has its bottom at 149 and touches a button starting at 150.
    EXPECT_EQ(tip->geometry().bottom() + 1, target.y()) << "its arrow ends at the button's upper edge";
    // Sideways the tip only has to span the middle of the button, not be centred on it.
    EXPECT_LE(tip->geometry().left(), target.x());
    EXPECT_GE(tip->geometry().right(), target.x());
    // `tip` is read again right after the click, so closing must hide the widget and not delete it
    // on the spot.
    tip->findChild<QPushButton*>(QStringLiteral("demoClose"))->click();
    EXPECT_FALSE(tip->isVisible());

    program.Get().AddressBook().ShowInSlot(program.Window().AddressBookSlot());
    ASSERT_TRUE(tipShown(3)) << "the address book's add button";
}

}  // namespace
}  // namespace programtest
