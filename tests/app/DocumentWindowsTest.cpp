// The program's own window host under the delegate, on the offscreen
// platform: the stored window count opens that many real windows, numbered,
// and quitting stores how many were open.
#include "app/DocumentWindows.h"
#include "DocumentServices.h"

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

#include "TempHome.h"
#include "app/DocumentWindow.h"
#include "app/IdleSleepInhibitor.h"
#include "app/NMain.h"
#include "seams/ManualScheduler.h"
#include "support/ScriptedClientFactory.h"
#include "platform/UserDefaults.h"

namespace {

// Refuses every request to hold off sleep, so a delegate under test runs without keeping the
// machine awake. Release has nothing to undo because Acquire never succeeds.
class NoInhibitor final : public IdleSleepInhibitor {
public:
    bool Acquire() override { return false; }
    void Release() override {}
};

TEST(DocumentWindows, TwoStoredWindowsOpenAsTwoNumberedWindowsAndQuittingStoresTwo) {
    // Must come before the QApplication is built, since Qt picks its platform plugin in that
    // constructor.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    testsupport::TempHome home;
    plat::UserDefaults store(home.defaultsFile());
    // Stored before the delegate starts, so that the start finds a count of 2 and opens two
    // windows.
    store.Set("OpenedWindows", plat::Value(2));
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory engines;
    NoInhibitor inhibitor;
    NMain delegate({store, clock, inhibitor}, kLaunchNormal);
    // Declared before the windows because the environment's callbacks point into this object;
    // locals are destroyed in reverse order, so it outlives them.
    apptest::DocumentServices services;
    DocumentWindows windows(services.Environment(store, clock, engines), delegate);
    // The host takes the delegate in its constructor, so the delegate can only learn of its host
    // afterwards. This has to happen before the start, which opens windows through the host.
    delegate.SetDocumentHost(&windows);
    delegate.ApplicationDidStarted();

    const auto documents = windows.Documents();
    ASSERT_EQ(documents.size(), 2u);
    // The list runs from front to back: index 0 holds window 2, index 1 holds window 1.
    EXPECT_EQ(documents[0]->WindowNumber(), 2) << "the last opened is in front";
    EXPECT_EQ(documents[1]->WindowNumber(), 1);
    EXPECT_NE(windows.Windows()[0]->pos(), windows.Windows()[1]->pos()) << "cascaded";

    // Either window's address-book item asks the host for the address book.
    int addressBookAsked = 0;
    QObject::connect(&windows, &DocumentWindows::addressBookRequested, [&] { ++addressBookAsked; });
    for (DocumentWindow* window : windows.Windows()) {
        auto* item = window->findChild<QAction*>(QStringLiteral("toolAddressBook"));
        ASSERT_NE(item, nullptr);
        item->trigger();
    }
    // Each of the two windows was triggered once, and both requests arrive at the one host.
    EXPECT_EQ(addressBookAsked, 2);

    // Asked while both windows are still open, because the count is stored here; CloseAll comes
    // after.
    ASSERT_TRUE(delegate.applicationShouldTerminate());
    EXPECT_EQ(store.GetInteger("OpenedWindows"), 2);
    windows.CloseAll();
    // No event loop is running, so deferred deletions have to be delivered by hand before the list
    // is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(windows.Documents().empty());
}

// A droplet's mark that opened no window of its own does not make the
// user's next window a droplet window: neither Ctrl+N nor a second start of
// the program (the reopen event) opens one.
TEST(DocumentWindows, TheUsersNewWindowIsNeverADropletWindow) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    testsupport::TempHome home;
    plat::UserDefaults store(home.defaultsFile());
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory engines;
    NoInhibitor inhibitor;
    NMain delegate({store, clock, inhibitor}, kLaunchNormal);
    apptest::DocumentServices services;
    DocumentWindows windows(services.Environment(store, clock, engines), delegate);
    delegate.SetDocumentHost(&windows);
    delegate.ApplicationDidStarted();
    // Nothing was stored under the fresh home, and the start still opens one window.
    ASSERT_EQ(windows.Documents().size(), 1u);

    appevent::Event droplet;
    droplet.eventClass = FourCC("ascr");
    droplet.eventId = FourCC("noop");
    delegate.HandleEvent(droplet);
    // The mark is a global that the event sets without opening a window; it stays set through both
    // openings below.
    ASSERT_TRUE(gDropletNow);
    auto* newWindow = windows.Windows().front()->findChild<QAction*>(QStringLiteral("newWindowAction"));
    ASSERT_NE(newWindow, nullptr);
    newWindow->trigger();
    ASSERT_EQ(windows.Documents().size(), 2u);
    // The newest window is at the front, so this looks at the one just opened.
    EXPECT_FALSE(windows.Documents().front()->IsDroplet()) << "Ctrl+N";

    appevent::Event reopen;
    reopen.eventClass = NMain::kReopenClass;
    reopen.eventId = NMain::kReopenId;
    delegate.HandleEvent(reopen);
    ASSERT_EQ(windows.Documents().size(), 3u) << "a second start opens a window";
    EXPECT_FALSE(windows.Documents().front()->IsDroplet()) << "a second start";
    EXPECT_TRUE(gDropletNow) << "the mark stays for the droplet's own window";
    // The global outlives this test, so it is cleared for whatever runs next in the same process.
    gDropletNow = false;
    windows.CloseAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
