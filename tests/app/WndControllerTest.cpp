// The document window's controller on the offscreen platform: the numbered
// window settings, the last closed window's tabs, the split's restore rules,
// collapsing a side, the toolbar and its saved arrangement, the status strip
// fed by engine messages, and pictures of an empty window.
#include "PanesShown.h"
#include "app/WndController.h"
#include "app/wnd/WindowTabs.h"
#include "support/PaneServices.h"
#include "window/EngineMessageSink.h"
#include "window/TransferTexts.h"
#include "DocumentServices.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include "FakePane.h"
#include "TempHome.h"
#include "app/DocumentWindow.h"
#include "app/NDocument.h"
#include "app/NMainProgress.h"
#include "app/NMainWndStatus.h"
#include "app/PathSelector.h"
#include "app/PreviewViews.h"
#include "app/QueueWatch.h"
#include "queue/QueueTotals.h"
#include "seams/FakeSettings.h"
#include "seams/FakeStrings.h"
#include "seams/ManualScheduler.h"
#include "support/ScriptedClientFactory.h"
#include "seams/UserDefaultsSettings.h"
#include "core/PortComm.h"
#include "core/ServerInfo.h"
#include "platform/UserDefaults.h"

namespace {

// The window's strip foresees no time while a queued question waits.
TEST(QueueWatchStatus, NoTimeLeftWhileAQuestionWaits) {
    SQueueStatus status;
    status.totals[kTotalUnfinished] = 2;
    status.longestTime = 4764;
    status.pending = 1;
    EXPECT_TRUE(QueueWatch::StatusOf(status, QStringLiteral("Time left:"), QString()).timeText.isEmpty());
    // Only `pending` changes between the two calls, so the missing time text above can be due to
    // nothing else: the same 4764 gives a text as soon as no question waits.
    status.pending = 0;
    EXPECT_FALSE(QueueWatch::StatusOf(status, QStringLiteral("Time left:"), QString()).timeText.isEmpty());
}

// What the document windows of these tests get from the program.
apptest::DocumentServices documentServices;

using std::chrono::milliseconds;
using wndsettings::EOpening;

// Owns the one QApplication of a test. Qt needs it before the first widget and until the last one
// is gone, so the tests declare it as their first local, which makes it the last to be destroyed.
class OffscreenApp {
public:
    OffscreenApp() {
        // Qt picks its platform plugin while the QApplication is constructed, so the variable has
        // to be set before the next line.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        fApp = std::make_unique<QApplication>(fArgc, fArgv);
    }

private:
    // QApplication keeps a reference to argc and goes on using argv, so both are members and not
    // constructor locals. They stand before `fApp` because members are destroyed in reverse order
    // and the application must go first.
    int fArgc = 1;
    // Five characters hold the four letters and the closing zero. The array is writable because
    // argv is a `char*` array, which a string literal cannot fill.
    char fArg0[5] = "test";
    char* fArgv[2] = {fArg0, nullptr};
    std::unique_ptr<QApplication> fApp;
};

// A window with its controller over a settings store of the test's own.
struct Harness {
    using ServerLookup = std::function<std::optional<WndController::ServerItem>(const QString&)>;
    // By default the window is number 3, which is why the tests look for keys that end in 3, and
    // the server lookup knows no server. `split` is passed on as the stored split value, with 0
    // meaning that nothing is fixed.
    explicit Harness(seams::SettingsStore& settings, int split = 0, WndController::Opening opening = {3},
                     ServerLookup servers = [](const QString&) { return std::optional<WndController::ServerItem>(); }) {
        window.resize(1100, 680);
        // The last entry captures `this` and reads `closing` at the time of the call, so the
        // controller sees the flag's current value and the harness must stay at one address.
        WndController::Environment environment{settings, clock, strings, split, true, QString(), std::move(servers),
                                               [this] { return closing; }};
        // The window is handed over as parent, so the harness has no delete of its own for the
        // controller and keeps a plain pointer.
        controller = new WndController(window, environment, opening, &window);
        controller->Install(new QLabel(QStringLiteral("left")), new QLabel(QStringLiteral("right")), tabs, rightTabs);
    }
    // Tests that look at the toolbar must call this first, since the controller has none until the
    // clock has advanced. The manual clock makes the wait take no real time.
    void Show() {
        window.show();
        QCoreApplication::processEvents();
        clock.advance(milliseconds(100));  // the toolbar comes 0.1 s after the window
    }

    // Stands in for a side's tabs: it notes the keys and titles it is given and keeps no tabs.
    // There is one recorder for each side, so a test can tell what reached the left one.
    struct RecordingTabs final : WindowTabs {
        void StoreTabsToPrefsAs(const std::string& key) override { stored.push_back(key); }
        // Answers true for whatever key is asked, so a controller in a harness never meets a
        // failed load.
        bool LoadTabsFromPrefs(const std::string& key) override {
            loaded.push_back(key);
            return true;
        }
        void AddLocalTab(const QString& title) override { added.push_back(title); }
        std::vector<std::string> stored, loaded;
        std::vector<QString> added;
    } tabs, rightTabs;
    bool closing = false;
    // The clock, the strings and the tab recorders are declared before the window. Destruction
    // runs the other way, so they still exist while the window and what it owns are taken down.
    seams::ManualScheduler clock;
    seams::FakeStrings strings;
    QMainWindow window;
    WndController* controller = nullptr;
};

// Renders the widget into a picture file and creates the folder when needed. The ASSERT leaves
// only this helper when it fails, so the calling test runs on with the failure recorded.
void SaveScreenshot(QWidget& widget, const char* name) {
    const QString folder = QStringLiteral(OSTREL_APP_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    // Pending layout and paint work has to be done before the grab, or the picture could show an
    // older state.
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + QLatin1String(name)));
}

// A window that goes before its toolbar's 0.1 s leaves no task behind to run
// on the freed controller.
TEST(WndController, AWindowDestroyedRightAfterItsSetUpLeavesNoTaskBehind) {
    OffscreenApp app;
    seams::FakeSettings settings;
    Harness h(settings);
    // Setting up alone already queues a task, without `Show()`. Were nothing pending here, the
    // zero after the delete would prove nothing.
    ASSERT_GT(h.clock.pendingCount(), 0u);
    delete h.controller;
    // The pointer is cleared at once because the harness lives on to the end of the test with its
    // window.
    h.controller = nullptr;
    EXPECT_EQ(h.clock.pendingCount(), 0u);
    // 200 ms goes well past the toolbar's 100 ms, so a task left behind would run here and touch
    // the freed controller.
    h.clock.advance(milliseconds(200));
}

TEST(WndController, WindowThreeReadsAndWritesItsNumberedKeys) {
    OffscreenApp app;
    seams::FakeSettings settings;
    // The store is filled before the harness is made, because the controller takes its settings
    // while it is being set up.
    settings.setValue("PVDrawer3", true);
    settings.setValue("PVDrawerWidth3", 240);
    settings.setValue("MTMDrawer3", true);
    settings.setValue("ABDrawer2", true);  // another window's
    Harness h(settings);
    h.Show();
    // `isHidden()` tells whether the drawer itself was hidden, whatever its parents do, while
    // `isVisible()` would also depend on the window being shown.
    EXPECT_FALSE(h.controller->PreviewDrawer()->isHidden());
    EXPECT_TRUE(h.controller->Status()->iToggle()->isChecked());
    EXPECT_FALSE(h.controller->QueueDrawer()->isHidden());
    EXPECT_TRUE(h.controller->AddressBookDrawer()->isHidden());
    EXPECT_FALSE(h.controller->Status()->iToggle2()->isChecked());
    EXPECT_EQ(h.tabs.loaded, std::vector<std::string>{"TabL3"});

    // A frame that fits the screen comes back as it was saved.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Insets of 20 and 30 at the left and top leave 40 free at the right (60 - 20) and at the
    // bottom (70 - 30), so the frame asked for lies inside the screen and needs no correction when
    // it is read back.
    h.window.setGeometry(screen.x() + 20, screen.y() + 30, screen.width() - 60, screen.height() - 70);
    // With the store emptied, a key found afterwards can only have been written by the save that
    // follows.
    settings.values.clear();
    h.controller->SaveWindowSettings(3);
    for (const char* key : {"PVDrawer3", "PVDrawerWidth3", "ABDrawer3", "ABDrawerWidth3", "MTMDrawer3",
                            "MTMDrawerHeight3", "ZVEKWindow3", "ZVEKWindow3Lock", "ZVEKWindow3Key"})
        EXPECT_TRUE(settings.values.count(key)) << key;
    // Each default is the opposite of the value expected, so a key that was not written fails the
    // check instead of passing by its default.
    EXPECT_TRUE(settings.boolValue("PVDrawer3", false));
    EXPECT_FALSE(settings.boolValue("ABDrawer3", true));
    EXPECT_EQ(h.tabs.stored, std::vector<std::string>{"TabL3"});

    // Restarted, window 3 comes back with its frame.
    const QString frame = settings.stringValue("ZVEKWindow3");
    // A second window over the same store plays the restart. It is not shown, so the frame must
    // already be in place once the controller is installed.
    Harness again(settings);
    EXPECT_EQ(wndsettings::ReadFrame(settings, 3), frame);
    EXPECT_EQ(QStringLiteral("%1 %2 %3 %4")
                  .arg(again.window.x())
                  .arg(again.window.y())
                  .arg(again.window.width())
                  .arg(again.window.height()),
              frame);
}

// A frame saved on a screen that is gone, or larger than this one, comes
// back whole on the screen there is.
TEST(WndController, TheSavedFrameComesBackWithinTheScreen) {
    OffscreenApp app;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    seams::FakeSettings settings;
    // The first frame has an ordinary size but starts beyond the lower right corner, so moving it
    // is enough. The second starts above and to the left and is twice the screen in both
    // directions, so it has to be shrunk as well.
    for (const QString& saved : {QStringLiteral("%1 %2 600 400").arg(screen.right() + 3000).arg(screen.bottom() + 2000),
                                 QStringLiteral("-900 -700 %1 %2").arg(screen.width() * 2).arg(screen.height() * 2)}) {
        settings.setValue("ZVEKWindow3", plat::Value(*plat::UString::FromUTF8(saved.toStdString())));
        Harness h(settings);
        // `QRect::contains` with a rectangle asks for the whole of it, so a window that sticks out
        // by one pixel fails.
        EXPECT_TRUE(screen.contains(h.window.geometry())) << saved.toStdString() << " came back at "
                                                          << h.window.geometry().x() << "," << h.window.geometry().y();
    }
}

TEST(WndController, NewWindowStartsWithOneLocalTabAndReadsNoSettings) {
    OffscreenApp app;
    seams::FakeSettings settings;
    // A trap: a new window has number 0, and this is the key that number would give. The drawer
    // has to stay hidden all the same.
    settings.setValue("PVDrawer0", true);
    Harness h(settings, 0, WndController::Opening{0, EOpening::kUserNew});
    h.Show();
    EXPECT_EQ(h.tabs.added, std::vector<QString>{"MyMac"});
    EXPECT_TRUE(h.tabs.loaded.empty());
    EXPECT_TRUE(h.controller->PreviewDrawer()->isHidden());
}

TEST(WndController, LastClosedWindowsTabsReachTheNextUntitledWindow) {
    OffscreenApp app;
    testsupport::TempHome home;
    plat::UserDefaults store(home.defaultsFile());
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory engines;
    const std::string folder = home.path() + "/site";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    {
        auto document = std::make_unique<NDocument>(documentServices.Environment(store, clock, engines), false, 0);
        DocumentWindow first(std::move(document));
        // The window is a local variable, so Qt must not delete it when it closes. Each window on
        // the stack in these tests turns the attribute off for this reason.
        first.setAttribute(Qt::WA_DeleteOnClose, false);
        first.show();
        first.Document().LeftBrowser()->OpenLocalFolder(folder, std::string());
        // The pane has to show the folder before the window closes, as that is the state the next
        // window is expected to take up.
        ASSERT_TRUE(apptest::PanesShown(first));
        first.close();
    }
    // The first window is destroyed by now, and the new document gets the same store, which lives
    // through the whole test.
    auto document = std::make_unique<NDocument>(documentServices.Environment(store, clock, engines), false, 0);
    DocumentWindow next(std::move(document), EOpening::kUntitled);
    next.setAttribute(Qt::WA_DeleteOnClose, false);
    // An ASSERT, since the pointer is used just below.
    ASSERT_TRUE(next.Document().LeftBrowser());
    ASSERT_TRUE(apptest::PanesShown(next));
    EXPECT_EQ(next.Document().LeftBrowser()->CurrentLocalFolder(), folder);

    // A numbered window takes its own list instead.
    auto numbered = std::make_unique<NDocument>(documentServices.Environment(store, clock, engines), false, 4);
    DocumentWindow fourth(std::move(numbered), EOpening::kRestored);
    fourth.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(apptest::PanesShown(fourth));
    // No window 4 has saved anything in this store, so the pane starts in the home folder. The
    // folder of the last closed window must not leak into a numbered one.
    EXPECT_EQ(fourth.Document().LeftBrowser()->CurrentLocalFolder(), home.path());
}

TEST(WndController, SplitRestoresByTheStoredValue) {
    OffscreenApp app;
    // One row of the table: the stored split value and what a window opened with it must show. The
    // unset optional means that neither side is collapsed.
    struct Case {
        int stored;
        std::optional<WndController::ESide> collapsed;
        int leftWidth;  // -1: left to the split
        QSize minimum;
    };
    // -1 collapses the left side, -2 the right one, 0 leaves the widths to the splitter, and a
    // positive value sets the left width: 300 comes out as 303. The collapsed rows also expect the
    // smaller minimum size.
    const Case cases[] = {
        {-1, WndController::kLeftSide, 0, wndsettings::kCollapsedMinimumSize},
        {-2, WndController::kRightSide, -1, wndsettings::kCollapsedMinimumSize},
        {0, std::nullopt, -1, wndsettings::kMinimumContentSize},
        {300, std::nullopt, 303, wndsettings::kMinimumContentSize},
    };
    for (const Case& c : cases) {
        seams::FakeSettings settings;
        Harness h(settings, c.stored);
        // The widths for 0 are not written down as numbers but measured on a second window opened
        // with 0. The lambda runs at once, and that window is gone before `h` is shown.
        const QList<int> automatic = [&] {
            Harness plain(settings, 0);
            plain.Show();
            return plain.controller->Split()->sizes();
        }();
        h.Show();
        const QList<int> sizes = h.controller->Split()->sizes();
        EXPECT_EQ(h.controller->CollapsedSide(), c.collapsed) << c.stored;
        if (c.leftWidth >= 0) { EXPECT_EQ(sizes[0], c.leftWidth) << c.stored; }
        // An empty optional never equals a side, so this check runs for the -2 row alone.
        if (c.collapsed == WndController::kRightSide) { EXPECT_EQ(sizes[1], 0); }
        if (c.stored == 0) { EXPECT_EQ(sizes, automatic); }
        EXPECT_EQ(h.window.minimumSize(), c.minimum) << c.stored;
    }
}

TEST(WndController, CollapsingAndUncollapsingHoldTheirMinimumSizes) {
    OffscreenApp app;
    seams::FakeSettings settings;
    Harness h(settings, 0);
    h.Show();
    EXPECT_TRUE(h.controller->BrowserHasCollapsed(WndController::kLeftSide));
    // The second call for the same side changes nothing and says so by returning false.
    // `BrowserHasUncollapsed()` answers in the same way below.
    EXPECT_FALSE(h.controller->BrowserHasCollapsed(WndController::kLeftSide));
    EXPECT_EQ(h.window.minimumSize(), QSize(512, 270));
    // A width of 600 is possible only under the collapsed minimum of 512. Uncollapsing raises the
    // minimum to 750, and the window has to grow from 600 to 750 with it.
    h.window.resize(600, 500);
    EXPECT_EQ(h.window.width(), 600);
    EXPECT_TRUE(h.controller->BrowserHasUncollapsed());
    EXPECT_EQ(h.window.minimumSize(), QSize(750, 270));
    EXPECT_EQ(h.window.width(), 750);
    EXPECT_FALSE(h.controller->BrowserHasUncollapsed());
    // Collapsing the other side first undoes the earlier collapse.
    EXPECT_TRUE(h.controller->BrowserHasCollapsed(WndController::kRightSide));
    EXPECT_TRUE(h.controller->BrowserHasCollapsed(WndController::kLeftSide));
    EXPECT_EQ(h.controller->CollapsedSide(), WndController::kLeftSide);

    // The side that shows the address book cannot collapse.
    h.window.resize(1100, 680);
    QCoreApplication::processEvents();
    // Index 1 of the splitter is the right side and index 0 the left one, so only the right side
    // loses its collapsing here.
    h.controller->SetABConstraintForTab(WndController::kRightSide);
    EXPECT_FALSE(h.controller->Split()->isCollapsible(1));
    EXPECT_TRUE(h.controller->Split()->isCollapsible(0));
    QSplitter* split = h.controller->Split();
    // The width the two sides share, without the handle. Giving both sizes from this sum keeps the
    // splitter from scaling them.
    const int total = split->sizes()[0] + split->sizes()[1];
    split->setSizes({total - 100, 100});
    // `setSizes()` does not emit the splitter's moved signal, so the test calls the handler
    // itself, as the end of a drag would.
    h.controller->SplitDragged();
    EXPECT_EQ(split->sizes()[1], wndsettings::kAddressBookSideMinimum);
    // A plain side dragged below half its minimum collapses; a little below, it snaps back.
    h.controller->SetABConstraintForTab(std::nullopt);
    split->setSizes({100, total - 100});
    h.controller->SplitDragged();
    EXPECT_EQ(split->sizes()[0], 0);
    EXPECT_EQ(h.controller->CollapsedSide(), WndController::kLeftSide);
    // 100 was under half of `kSideMinimum`, while 300 lies between that half and the full minimum.
    // The side is therefore widened to the minimum, and the earlier collapse is lifted.
    split->setSizes({300, total - 300});
    h.controller->SplitDragged();
    EXPECT_EQ(split->sizes()[0], wndsettings::kSideMinimum);
    EXPECT_FALSE(h.controller->CollapsedSide());
}

TEST(WndController, ToolbarFollowsTheTableAndItsSavedArrangementComesBack) {
    OffscreenApp app;
    seams::FakeSettings settings;
    {
        Harness h(settings);
        EXPECT_FALSE(h.controller->Toolbar());
        h.Show();
        QToolBar* bar = h.controller->Toolbar();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->objectName(), "zvektoolbar4");
        EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        ASSERT_EQ(bar->actions().size(), 2);
        EXPECT_EQ(bar->actions()[0]->objectName(), "toolAddressBook");
        EXPECT_EQ(bar->actions()[0]->text(), "ABook");
        EXPECT_EQ(bar->actions()[1]->objectName(), "toolFind");

        // Every table item is an action of the window, with its tag and shortcut.
        for (const ToolbarItemSpec& item : toolbar::Items()) {
            // Looked up in the window and not in the bar: the bar holds two actions at this point,
            // but each item of the table must exist.
            auto* action = h.window.findChild<QAction*>(QString::fromLatin1(item.objectName));
            ASSERT_TRUE(action) << item.objectName;
            EXPECT_EQ(action->data().toInt(), item.tag);
            EXPECT_EQ(action->text(), QString::fromLatin1(item.labelKey));
            EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(item.shortcut)));
            // A shortcut works only for an action that belongs to a widget, so the window has to
            // hold the actions that are not on the bar too.
            EXPECT_TRUE(h.window.actions().contains(action));
        }
        std::vector<std::pair<EToolAction, int>> clicks;
        QObject::connect(h.controller, &WndController::toolAction, [&](EToolAction what, int tag, const QString&) {
            clicks.push_back({what, tag});
        });
        // Tag 2 is not on the bar shown here. Its action still fires, and the signal carries both
        // the action's kind and its tag.
        h.controller->ActionForTag(2)->trigger();
        ASSERT_EQ(clicks.size(), 1u);
        EXPECT_EQ(clicks[0], (std::pair<EToolAction, int>(EToolAction::kRefresh, 2)));

        // Four identifiers go in, one of them for a server the default lookup cannot find. The
        // arrangement must be in the store before this block ends and takes the window with it.
        h.controller->SetToolbarIdentifiers({"-*MFDele^", "NSToolbarSeparatorItem", "-*MFInfo^", "srv-gone"});
    }
    Harness restarted(settings);
    restarted.Show();
    const QList<QAction*> actions = restarted.controller->Toolbar()->actions();
    ASSERT_EQ(actions.size(), 3);  // the unknown server gives no item
    EXPECT_EQ(actions[0]->objectName(), "toolDelete");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->objectName(), "toolInfo");
}

TEST(WndController, ServerItemsComeFromTheAddressBookAndFollowItsChanges) {
    OffscreenApp app;
    seams::FakeSettings settings;
    // Saved before the controller exists, so the bar is built from this arrangement and not from
    // the defaults.
    toolbar::SaveConfiguration(settings, {"-*MWSMg^", "x-ab://server/1"});
    Harness h(settings, 0, {3}, [](const QString& id) -> std::optional<WndController::ServerItem> {
        // Every identifier with this prefix gets the same server, so the item still resolves after
        // its number has changed from 1 to 9.
        if (id.startsWith(QLatin1String("x-ab://server/")))
            return WndController::ServerItem{QStringLiteral("Home"), QStringLiteral("ftp.example.org"), "ftp"};
        return std::nullopt;
    });
    h.Show();
    QList<QAction*> actions = h.controller->Toolbar()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[1]->text(), "Home");
    EXPECT_EQ(actions[1]->toolTip(), "ftp.example.org");
    // The server item carries -2 as its tag instead of a number of its own, so it has to be told
    // apart by its identifier.
    EXPECT_EQ(actions[1]->data().toInt(), -2);
    h.controller->ABServerMoved("x-ab://server/1", "x-ab://server/9");
    // The new identifier takes the old one's place in the order, and the items around it stay.
    EXPECT_EQ(h.controller->ToolbarIdentifiers(), QStringList({"-*MWSMg^", "x-ab://server/9"}));
    h.controller->ABServerRemoving("x-ab://server/9");
    // Read from the store and not from the controller, which shows that the removal was saved at
    // once. The empty default would fail the check if no arrangement were stored.
    EXPECT_EQ(toolbar::LoadConfiguration(settings, {}), QStringList({"-*MWSMg^"}));
}

// The command layer's side of the sink, with nothing going on.
struct QuietCommands final : SinkCommands {
    void ShowFtpClientMessage(DocumentPane*, int, const void*, seams::AnswerTokenPtr) override {}
    void FinishAsyncCommand(DocumentPane*) override {}
    void StopLocalCopier(DocumentPane*) override {}
    void ZipProcessFinished(DocumentPane*) override {}
    // False tells the sink that no command was started. The other members do nothing, so these
    // tests see only what the sink does to the pane and the window.
    bool BeginAsyncCommand(int, DocumentPane*) override { return false; }
};

TEST(WndController, EngineMessagesReachTheStatusStripThroughThePane) {
    OffscreenApp app;
    seams::FakeSettings settings;
    Harness h(settings);
    h.Show();
    testsupport::QuietPaneOwner owner;
    browser::NFileBrowser pane(testsupport::PaneServices(owner, h.clock));
    pane.SetType(browser::kPaneRemote);
    pane.SetAsyncCommand(10);
    // This name is what the short title shows further down, in front of the percentage.
    pane.ConnectInfo().name = CString("Home");
    QuietCommands commands;
    EngineMessageSink::Config config;
    config.leftLabel = QStringLiteral("TimeLeft");
    config.mainTitle = QStringLiteral("MainTitle");
    EngineMessageSink sink(*h.controller, commands, h.clock, config);
    // As the document window does: the strip shows the current pane's status.
    QObject::connect(&pane, &browser::NFileBrowser::statusChanged, [&] { h.controller->ShowStatus(pane.Status()); });
    const std::string name = "backup.tar";
    // The payload is the bare bytes of the name, without a closing zero.
    const plat::Data named(name.begin(), name.end());
    sink.MainThreadResponseHandler(kMsgItemName, &named, &pane);
    // The first word carries the seconds in its upper half: 125 is 2 * 60 + 5 and shows as "2:05
    // min". The second word is the rate in bytes: 4096 / 1024 shows as "4.0 kB/s". The shift binds
    // tighter than the `|`.
    const plat::Data rate = PortPayload::Words(125u << 16 | 0xFFFF, 4096);
    sink.MainThreadResponseHandler(kMsgRateAndTimeLeft, &rate, &pane);
    NMainWndStatus* status = h.controller->Status();
    EXPECT_EQ(h.window.findChild<QLabel*>(QStringLiteral("statusText"))->text(), "backup.tar");
    EXPECT_EQ(status->LeftText(), "TimeLeft");
    EXPECT_EQ(status->TimeText(), "2:05 min");
    EXPECT_EQ(status->RateText(), "4.0 kB/s");
    // The icon is checked on the pane and then on the strip, the two ends of the way that
    // `statusChanged` connects.
    EXPECT_EQ(pane.Status().icon, "Aklepsydra");
    EXPECT_EQ(status->TransferIconName(), "Aklepsydra");
    // The drawer toggles stay where they were.
    EXPECT_TRUE(status->iToggle()->isVisible());
    EXPECT_TRUE(status->iToggle2()->isVisible());

    sink.SetUpdateMiniTitle(true);
    // The percentage sits in the lower half, so 33 gives "(33%)". The `u` matters: 0xFFFF shifted
    // by 16 does not fit a signed int.
    const plat::Data progress = PortPayload::Words(0xFFFFu << 16 | 33);
    sink.MainThreadResponseHandler(kMsgProgress, &progress, &pane);
    EXPECT_EQ(h.window.windowIconText(), "Home (33%)");
    // `windowTitle()` returns the text with Qt's "[*]" still in it, the place where the edited
    // mark goes.
    EXPECT_EQ(h.window.windowTitle(), "MainTitle (1)[*]");
}

TEST(WndController, PictureOfAnEmptyDocumentWindow) {
    OffscreenApp app;
    testsupport::TempHome home;
    plat::UserDefaults store(home.defaultsFile());
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory engines;
    auto document = std::make_unique<NDocument>(documentServices.Environment(store, clock, engines), false, 0);
    DocumentWindow window(std::move(document), EOpening::kUserNew);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.resize(1280, 800);
    window.show();
    QCoreApplication::processEvents();
    // The same steps as `Harness::Show()`, written out because this test uses a whole
    // DocumentWindow: show, deliver the events, then let the toolbar's 100 ms pass.
    clock.advance(milliseconds(100));
    ASSERT_TRUE(window.Controller().Toolbar());
    EXPECT_TRUE(window.findChild<QWidget*>(QStringLiteral("leftPane")));
    EXPECT_TRUE(window.findChild<QWidget*>(QStringLiteral("rightPane")));
    // As the program opens it: the split as the preference gives it.
    SaveScreenshot(window, "document-window-1280x800.png");

    // The user drags the collapsed side open: both sides show.
    QSplitter* split = window.Controller().Split();
    // The handle takes part of the width and is subtracted first: a split of 1005 with a handle of
    // 5 gives 500 for each side.
    const int half = (split->width() - split->handleWidth()) / 2;
    split->setSizes({half, half});
    QCoreApplication::processEvents();
    EXPECT_GT(split->sizes()[0], 0);
    EXPECT_GT(split->sizes()[1], 0);
    SaveScreenshot(window, "document-window-both-sides-1280x800.png");
}

}  // namespace

namespace {

TEST(WindowViews, PicturesOfABusyStatusStripAndARemotePathSelector) {
    OffscreenApp app;
    seams::ManualScheduler clock;
    NMainWndStatus strip(clock);
    strip.resize(900, 26);
    strip.SetTransferIcon(QStringLiteral("Aklepsydra"));
    strip.SetStatusText(QStringLiteral("report-2026.pdf"));
    strip.SetLeftText(QStringLiteral("Time left:"));
    strip.SetTimeText(window::ConvertTimeLeft(125));
    strip.SetRateText(window::ConvertTransRate(3 * 1024 * 1024, QStringLiteral("link")));
    strip.iToggle()->setChecked(true);
    strip.Progress()->setDoubleValue(1.0);  // a finished value shows at once
    strip.show();
    // 1.0 stands for the whole and reads as 100. The clock has not been advanced, so the value
    // cannot have come from an animation step.
    EXPECT_EQ(strip.Progress()->value(), 100);
    EXPECT_EQ(strip.TransferIconName(), "Aklepsydra");
    SaveScreenshot(strip, "window-status-strip.png");

    PathSelector selector;
    selector.resize(320, 28);
    // In a VMS path the folders stand in the brackets, parted by dots. The list runs from the
    // innermost outwards, so WEB is entry 0 and JOE entry 1, and the device in front gets no
    // entry.
    ASSERT_TRUE(selector.Model().SetRemotePath("DISK$USER:[JOE.WEB]", kSrvTypeVMS));
    // The entries are made from the model here, so this has to follow the change of path.
    selector.Refill();
    ASSERT_EQ(selector.count(), 2);
    EXPECT_EQ(selector.itemText(0), "WEB");
    EXPECT_EQ(selector.itemText(1), "JOE");
    EXPECT_EQ(selector.currentIndex(), 0);
    std::vector<int> chosen;
    QObject::connect(&selector, &PathSelector::folderChosen, [&](int index) { chosen.push_back(index); });
    selector.show();
    SaveScreenshot(selector, "path-selector-vms.png");
    // Choosing from the keyboard reaches the model as from the mouse.
    selector.setFocus();
    // The key moves the choice from entry 0 to entry 1, that is from WEB to its parent JOE. The
    // signal must come exactly once, with the new index.
    QTest::keyClick(&selector, Qt::Key_Down);
    EXPECT_EQ(selector.Model().Selected(), 1);
    EXPECT_EQ(chosen, std::vector<int>{1});
}

}  // namespace

namespace {

TEST(WndController, DragHintShowsOnTheFirstDragOnlyAndFadesAway) {
    OffscreenApp app;
    // Whether the hint was shown is remembered for the whole program and not per window. Without
    // the reset, the result would depend on which tests ran before.
    WndController::ResetDragHintForTesting();
    seams::FakeSettings settings;
    Harness h(settings);
    h.Show();
    h.controller->ShowPopup(true);
    auto* hint = h.window.findChild<QLabel*>(QStringLiteral("dragHint"));
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->isVisible());
    SaveScreenshot(h.window, "drag-hint.png");
    h.controller->ShowPopup(false);  // the drag ended: the hint stays for its time
    EXPECT_TRUE(hint->isVisible());
    h.clock.advance(WndController::kDragHintTime + WndController::kDragHintFade);
    // The hint is removed by a deferred delete. No event loop is running that would carry it out,
    // so the test asks for these events by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(h.window.findChild<QLabel*>(QStringLiteral("dragHint")));
    // The fade must leave no further step queued once the hint is gone.
    EXPECT_EQ(h.clock.pendingCount(), 0u);

    // A new window in the same program, without a reset: its first drag shows no hint any more.
    Harness second(settings);
    second.Show();
    second.controller->ShowPopup(true);
    EXPECT_FALSE(second.window.findChild<QLabel*>(QStringLiteral("dragHint")));
}

TEST(WndController, MinimisedWindowsShortTitleFollowsTransfers) {
    OffscreenApp app;
    seams::FakeSettings settings;
    Harness h(settings);
    h.Show();
    std::vector<bool> follows;
    QObject::connect(h.controller, &WndController::minimizedChanged, [&](bool minimized) { follows.push_back(minimized); });
    h.window.setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    EXPECT_EQ(follows, std::vector<bool>{true});
    // Puts a progress text in place, as a transfer would. Bringing the window back must replace it
    // with the full title.
    h.window.setWindowIconText(QStringLiteral("Home (40%)"));
    h.window.setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    EXPECT_EQ(follows, (std::vector<bool>{true, false}));
    EXPECT_EQ(h.window.windowIconText(), h.window.windowTitle());
}

}  // namespace

namespace {

TEST(WndController, TitleNamesTheConnectedServerOfTheCurrentPane) {
    OffscreenApp app;
    seams::FakeSettings settings;
    // The 5 is the number shown in the title and is kept apart from the 3 that picks the settings
    // keys, hence "MainTitle (5)" below.
    Harness h(settings, 0, WndController::Opening{3, EOpening::kRestored, 5});
    FakePane pane = FakePane::Remote("ftp.example.org", "joe");
    pane.record.name = CString("Work");
    pane.record.protocol = kProtocolSFTP;
    h.controller->SetWindowTitleFromPanes(&pane, nullptr);
    // The title takes the protocol and the record's name, not the host. The "[*]" stays in the
    // window's own title and is left out of the document's display name checked at the end.
    EXPECT_EQ(h.window.windowTitle(), "SFTP: Work[*]");
    FakePane local;
    h.controller->SetWindowTitleFromPanes(&local, nullptr);
    EXPECT_EQ(h.window.windowTitle(), "MainTitle (5)[*]");
    EXPECT_EQ(h.controller->windowTitleForDocumentDisplayName(), "MainTitle (5)");
}

// The title the desktop shows: "*" at its end while the window is marked as
// edited, nothing then; a "[*]" in a server's name stays as it is, and the
// mark never makes Qt warn.
std::vector<std::string> gMarkWarnings;
void KeepMarkWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // Messages of other kinds are dropped while this handler is installed, as it does not pass
    // them on to the previous one.
    if (type == QtWarningMsg) gMarkWarnings.push_back(text.toStdString());
}

TEST(WndController, TheShownTitleCarriesTheEditedMarkOnlyWhileEdited) {
    OffscreenApp app;
    seams::FakeSettings settings;
    Harness h(settings, 0, WndController::Opening{3, EOpening::kRestored, 5});
    // The desktop's title is read from the native window, and `windowHandle()` is null until that
    // has been created.
    h.Show();
    gMarkWarnings.clear();
    const QtMessageHandler other = qInstallMessageHandler(KeepMarkWarnings);
    struct SCase {
        const char* server;  // null: a local pane
        bool edited;
        const char* shown;
    };
    // Qt takes a single "[*]" as the place of the mark and a doubled one as literal text. "a[*]b"
    // tests a literal in the middle of the name, and "end[*]" one that directly touches the real
    // mark.
    const SCase cases[] = {
        {"Work", true, "SFTP: Work*"},
        {"Work", false, "SFTP: Work"},
        {nullptr, false, "MainTitle (5)"},
        {"a[*]b", true, "SFTP: a[*]b*"},
        {"a[*]b", false, "SFTP: a[*]b"},
        {"end[*]", true, "SFTP: end[*]*"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.server ? c.server : "local") + (c.edited ? " edited" : ""));
        FakePane pane = c.server ? FakePane::Remote("ftp.example.org", "joe") : FakePane();
        if (c.server) {
            pane.record.name = CString(c.server);
            pane.record.protocol = kProtocolSFTP;
        }
        // The mark is set before the title here and toggled after it further down, so both orders
        // are covered.
        h.window.setWindowModified(c.edited);
        h.controller->SetWindowTitleFromPanes(&pane, nullptr);
        ASSERT_NE(h.window.windowHandle(), nullptr);
        // The native title has the "[*]" already resolved to "*" or to nothing, so it is what the
        // user sees, unlike `windowTitle()`.
        EXPECT_EQ(h.window.windowHandle()->title().toStdString(), c.shown);
        // The mark set after the title shows the same.
        h.window.setWindowModified(!c.edited);
        h.window.setWindowModified(c.edited);
        EXPECT_EQ(h.window.windowHandle()->title().toStdString(), c.shown);
    }
    qInstallMessageHandler(other);
    // Qt warns when a window is marked as edited while its title has no "[*]". The text after `<<`
    // is evaluated only on failure, when the list has at least one entry, so `front()` is valid
    // there.
    EXPECT_TRUE(gMarkWarnings.empty()) << gMarkWarnings.front();
}

}  // namespace

namespace {

TEST(WndController, ToolbarMenuShowsAndHidesItemsAndKeepsTheChoice) {
    OffscreenApp app;
    seams::FakeSettings settings;
    Harness h(settings);
    h.Show();
    // Made without a parent, so the test owns the menu and the unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(h.controller->MakeCustomizeMenu(nullptr));
    auto* find = menu->findChild<QAction*>(QStringLiteral("customize-toolFind"));
    auto* info = menu->findChild<QAction*>(QStringLiteral("customize-toolInfo"));
    ASSERT_TRUE(find && info);
    EXPECT_TRUE(find->isChecked());
    EXPECT_FALSE(info->isChecked());
    // Only the allowed items are offered.
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("customize-toolStop")));
    // `popup()` returns at once, where `exec()` would wait for a choice and the picture could not
    // be taken.
    menu->popup(QPoint(0, 0));
    SaveScreenshot(*menu, "toolbar-menu.png");
    menu->hide();
    // Switching an item on appends it and switching one off takes it out, so the bar goes from
    // address book and find to address book and info. The store is checked as well, since each
    // choice is saved at once.
    info->trigger();
    find->trigger();
    EXPECT_EQ(h.controller->ToolbarIdentifiers(), QStringList({"-*MWSMg^", "-*MFInfo^"}));
    EXPECT_EQ(toolbar::LoadConfiguration(settings, {}), QStringList({"-*MWSMg^", "-*MFInfo^"}));
    EXPECT_EQ(h.controller->Toolbar()->actions().size(), 2);
    menu->findChild<QAction*>(QStringLiteral("customize-defaults"))->trigger();
    EXPECT_EQ(h.controller->ToolbarIdentifiers(), QStringList({"-*MWSMg^", "-*MFFind^"}));
}

}  // namespace

namespace {

TEST(WindowViews, PreviewDrawerSwitchesItsViewsAndKeepsTextsAcrossAnExchange) {
    OffscreenApp app;
    testsupport::TempHome home;
    PreviewViews views;
    views.resize(300, 420);
    EXPECT_EQ(views.CurrentMode(), preview::kNoView);
    const std::string file = home.path() + "/notes.txt";
    // The temporary QFile creates an empty file and closes it at the end of the statement. The "12
    // bytes" below is just text handed in, as the drawer shows what it is given.
    ASSERT_TRUE(QFile(QString::fromStdString(file)).open(QIODevice::WriteOnly));

    // A path without a picture: the general view with the item's own icon.
    PreviewViews::Texts texts{"notes.txt", "", "12 bytes", "19 Dec 2026", "me", "rw-r--r--"};
    // The null pixmap stands for a missing picture. `HasImage()` is still true afterwards because
    // the icon takes its place.
    views.SetPreviewImage(QPixmap(), texts, QString::fromStdString(file));
    EXPECT_EQ(views.CurrentMode(), preview::kGeneral);
    EXPECT_TRUE(views.HasImage());
    EXPECT_EQ(views.Slot(1), "notes.txt");
    EXPECT_EQ(views.Slot(5), "rw-r--r--");
    EXPECT_FALSE(views.RevealButton()->isHidden());
    views.show();
    SaveScreenshot(views, "preview-drawer-general.png");

    QPixmap picture(64, 48);
    picture.fill(Qt::darkCyan);
    // Only the view, the picture and the text of slot 6 are exchanged. Slot 1 keeps the name from
    // the earlier call, and the reveal button goes with the general view.
    views.ExchangePreview(preview::kImage, picture, QStringLiteral("64 x 48"), QString());
    EXPECT_EQ(views.CurrentMode(), preview::kImage);
    EXPECT_EQ(views.Slot(1), "notes.txt");
    EXPECT_EQ(views.Slot(6), "64 x 48");
    EXPECT_TRUE(views.RevealButton()->isHidden());
    EXPECT_FALSE(views.CheckWebPreView());
    views.SetPreView(preview::kWeb);
    EXPECT_TRUE(views.CheckWebPreView());
    // A number without a view is ignored, and the web view chosen before stays.
    views.SetPreView(99);  // no such view
    EXPECT_EQ(views.CurrentMode(), preview::kWeb);
}

}  // namespace
