// The program's transfer queue on the offscreen platform: its window shows at
// start when it showed at the last quit, the quit keeps whether it shows, and
// every document window's Window menu reaches the queue and history windows.
#include "app/TransferQueueHost.h"
#include "DocumentServices.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "TempHome.h"
#include "app/DocumentWindow.h"
#include "app/DocumentWindows.h"
#include "app/IdleSleepInhibitor.h"
#include "app/NMain.h"
#include "seams/FakeSettings.h"
#include "seams/ManualScheduler.h"
#include "support/ScriptedClientFactory.h"
#include "seams/Strings.h"
#include "platform/UserDefaults.h"
#include "core/ServerInfo.h"
#include "core/XFileInfo.h"
#include "queue/NMTM.h"
#include "queue/NNewHistoryLog.h"
#include "queue/ui/HistoryWindow.h"
#include "queue/ui/NMTMWindow.h"

namespace {

// Reports that no hold on idle sleep was obtained, so an NMain can be built without touching the
// machine's sleep state.
class NoInhibitor final : public IdleSleepInhibitor {
public:
    bool Acquire() override { return false; }
    void Release() override {}
};

// Holds what a host is built from. Members are constructed in the order declared and destroyed in
// reverse, so `home_` sets HOME and the XDG folders before the others exist and removes the folder
// after they are gone. Each test makes its host as a local, which therefore ends before these
// members.
class TransferQueueHostTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Must come before the QApplication is made, as Qt picks its platform at that point.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Static because QApplication keeps references to argc and argv for its whole life, which
        // outlasts this function.
        static int argc = 1;
        static char arg0[] = "test";
        static char* argv[] = {arg0, nullptr};
        // A process can hold only one application object, so one that exists already is used
        // again; it is not deleted here.
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    void SetUp() override {
        history_ = std::make_unique<NNewHistoryLog>(settings_, home_.path() + "/HistoryLog",
                                                    [] { return double(std::time(nullptr)); });
    }
    // Called from the test body and not from SetUp, so that a test can first write the settings or
    // files the constructor is to find.
    std::unique_ptr<TransferQueueHost> MakeHost() {
        return std::make_unique<TransferQueueHost>(clock_, settings_, engines_, *history_, home_.path());
    }

    testsupport::TempHome home_;
    seams::ManualScheduler clock_;
    seams::FakeSettings settings_;
    seams::ScriptedClientFactory engines_;
    std::unique_ptr<NNewHistoryLog> history_;
};

TEST_F(TransferQueueHostTest, WindowShowsAtStartOnlyWhenItShowedAtTheLastQuit) {
    for (const bool wasOpen : {false, true}) {
        // Written before the host is made; each round has its own host, so the first round's
        // window cannot affect the second.
        settings_.setValue(TransferQueueHost::kOpenKey, wasOpen);
        auto host = MakeHost();
        host->ShowAtStart();
        EXPECT_EQ(host->Window().isVisible(), wasOpen);
        EXPECT_EQ(host->windowVisible(), wasOpen);
    }
}

TEST_F(TransferQueueHostTest, QuitKeepsWhetherTheWindowShowsAndTheLockedState) {
    settings_.setValue(TransferQueueHost::kLockKey, true);
    auto host = MakeHost();
    host->ShowQueueWindow();
    host->SaveState();
    // The fallback is the opposite of the expected value here and in the checks below, so a key
    // that was not stored fails the test.
    EXPECT_TRUE(settings_.boolValue(TransferQueueHost::kOpenKey, false));
    EXPECT_TRUE(settings_.boolValue(TransferQueueHost::kLockKey, false));
    host->Window().hide();
    host->SaveState();
    EXPECT_FALSE(settings_.boolValue(TransferQueueHost::kOpenKey, true));
}

TEST_F(TransferQueueHostTest, BadgeShowsInTheTitleUntilItIsCleared) {
    auto host = MakeHost();
    // The title without a badge is kept to show that clearing restores exactly this text and
    // leaves no remainder.
    const QString plain = host->Window().windowTitle();
    EXPECT_FALSE(plain.isEmpty());
    host->setBadge(QStringLiteral("2"));
    EXPECT_TRUE(host->Window().windowTitle().contains(QStringLiteral("2")));
    host->setBadge(QString());
    EXPECT_EQ(host->Window().windowTitle(), plain);
}

TEST_F(TransferQueueHostTest, TheTraceFilesOfAKilledRunGoAtStart) {
    std::ofstream(home_.path() + "/trace.Ab12Cd") << "0100021a";
    std::ofstream(home_.path() + "/keep.txt") << "kept";
    // Making the host is enough: no window is shown and no transfer is added before the trace file
    // is gone. The other file shows that the folder is not simply emptied.
    auto host = MakeHost();
    EXPECT_FALSE(std::filesystem::exists(home_.path() + "/trace.Ab12Cd"));
    EXPECT_TRUE(std::filesystem::exists(home_.path() + "/keep.txt"));
}

// Transfers that start show the window but leave the focus where it is; once
// the user closed it while they ran it stays closed until the user asks.
TEST_F(TransferQueueHostTest, StartingTransfersShowTheWindowUnfocusedUntilTheUserClosesIt) {
    auto host = MakeHost();
    host->showPanel(false);
    EXPECT_TRUE(host->Window().isVisible());
    EXPECT_TRUE(host->Window().testAttribute(Qt::WA_ShowWithoutActivating));
    // A row that runs (its engine's end is never delivered here).
    CFileInfoList list;
    list.Add(new FileInfoClass());
    list.Add(new FileInfoClass("a.bin", 10, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, nullptr,
                               "-rw-r--r--"));
    CServerInfo server;
    server.addr = "127.0.0.1:1";
    // Asserted, because the checks below mean nothing unless a row is running.
    ASSERT_TRUE(host->Queue().AddTasks(0, &list, &server, "/", home_.path().c_str()));
    ASSERT_TRUE(host->Queue().TransferInProgress());
    // Closing by the user is the signal and the hiding together. `hide()` alone does not count as
    // the user's choice, so the signal is emitted by hand.
    emit host->Window().closedByUser();
    host->Window().hide();
    EXPECT_TRUE(host->ClosedByUser());
    host->showPanel(false);
    EXPECT_FALSE(host->Window().isVisible()) << "closed by the user while transfers run";
    // An explicit request clears both leftovers: the closed-by-user mark, and the attribute that
    // kept the window from taking the focus.
    host->ShowQueueWindow();
    EXPECT_TRUE(host->Window().isVisible());
    EXPECT_FALSE(host->ClosedByUser());
    EXPECT_FALSE(host->Window().testAttribute(Qt::WA_ShowWithoutActivating));
}

// A close while nothing runs is kept too: the next transfers that start do not
// bring the window back; the quit stores it closed.
TEST_F(TransferQueueHostTest, AWindowClosedWhileIdleStaysClosedWhenTransfersStart) {
    auto host = MakeHost();
    host->ShowQueueWindow();
    // Guards the difference from the test above: here the queue is idle at the moment of closing.
    ASSERT_FALSE(host->Queue().TransferInProgress());
    emit host->Window().closedByUser();
    host->Window().hide();
    EXPECT_TRUE(host->ClosedByUser());
    host->showPanel(false);
    EXPECT_FALSE(host->Window().isVisible()) << "the user closed it";
    // A question still brings it up.
    host->showPanel(true);
    EXPECT_TRUE(host->Window().isVisible());
}

// Quitting while a transfer runs asks over the queue's window, "No" (the
// default) keeping it running; "Yes" ends the program a moment later.
TEST_F(TransferQueueHostTest, QuittingWhileATransferRunsAsksOverTheQueueWindow) {
    // The delegate and the document windows use this store in the temporary home, while the host
    // reads the fixture's fake settings.
    plat::UserDefaults store(home_.defaultsFile());
    auto host = MakeHost();
    NoInhibitor inhibitor;
    NMain delegate({store, clock_, inhibitor}, kLaunchNormal);
    apptest::DocumentServices services;
    DocumentWindows windows(services.Environment(store, clock_, engines_, &host->HandOver()), delegate);
    // The document host and the queue are handed over before the start is announced. The quit
    // question further down depends on the delegate knowing the queue.
    delegate.SetDocumentHost(&windows);
    delegate.SetQueue(host.get());
    delegate.ApplicationDidStarted();
    int ended = 0;
    // Counts requests to end, so the check after the click shows both that one came and that it
    // came once.
    QObject::connect(&delegate, &NMain::terminateRequested, [&] { ++ended; });
    EXPECT_EQ(host->MainState(), 1) << "idle";

    // A row that runs (its engine's end is never delivered here).
    CFileInfoList list;
    list.Add(new FileInfoClass());
    list.Add(new FileInfoClass("big.bin", 1 << 30, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr,
                               nullptr, "-rw-r--r--"));
    CServerInfo server;
    server.addr = "127.0.0.1:1";
    ASSERT_TRUE(host->Queue().AddTasks(0, &list, &server, "/", home_.path().c_str()));
    EXPECT_EQ(host->MainState(), 2) << "busy";
    // Hidden without the closed-by-user signal, so that the question has to bring the window back
    // by itself.
    host->Window().hide();
    // Returns false at once and does not wait for an answer: the dialog stays open, and a "Yes"
    // ends the program later through `terminateRequested`.
    EXPECT_FALSE(delegate.applicationShouldTerminate());
    EXPECT_TRUE(host->Window().isVisible()) << "the question comes with the queue's window";
    // Looked up as a child of the queue's window, which also proves that the question belongs to
    // that window.
    auto* question = host->Window().findChild<QDialog*>(QStringLiteral("Question"));
    ASSERT_NE(question, nullptr);
    auto* message = question->findChild<QLabel*>(QStringLiteral("iMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().contains(seams::DefaultStrings().Localized("TMRealyQuit")));
    QPushButton* no = nullptr;
    QPushButton* yes = nullptr;
    // Told apart by object name, so the check does not depend on the wording or order of the
    // buttons.
    for (QPushButton* button : question->findChildren<QPushButton*>()) {
        if (button->objectName() == QLatin1String("BtnNo")) no = button;
        if (button->objectName() == QLatin1String("BtnYes")) yes = button;
    }
    ASSERT_TRUE(no && yes);
    EXPECT_TRUE(no->isDefault()) << "Return keeps the transfers running";
    EXPECT_FALSE(yes->isDefault());
    const QString folder = QStringLiteral(OSTREL_APP_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    // Lets pending layout and paint events run before the picture is taken.
    QCoreApplication::processEvents();
    EXPECT_TRUE(question->grab().save(folder + QStringLiteral("/quit-while-transfers-run.png")));

    yes->click();
    // The click only schedules the end. The manual clock must be moved by the delay before the
    // request arrives, so no real time is spent waiting.
    clock_.advance(NMain::kConfirmedQuitDelay);
    EXPECT_EQ(ended, 1);
    // Ends the row that would otherwise still be running when the host is destroyed.
    host->Queue().StopAll();
    windows.CloseAll();
    // No event loop runs in the test, so objects marked for later deletion are deleted here, while
    // the delegate, host and store they may use still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(TransferQueueHostTest, WindowMenuOfADocumentWindowShowsTheQueueAndTheHistory) {
    plat::UserDefaults store(home_.defaultsFile());
    auto host = MakeHost();
    NoInhibitor inhibitor;
    NMain delegate({store, clock_, inhibitor}, kLaunchNormal);
    apptest::DocumentServices services;
    DocumentWindows windows(services.Environment(store, clock_, engines_, &host->HandOver()), delegate);
    delegate.SetDocumentHost(&windows);
    // The document windows only emit requests; these connections lead them to the host. Without
    // them the menu items would trigger and nothing would show.
    QObject::connect(&windows, &DocumentWindows::transfersRequested, [&] { host->ShowQueueWindow(); });
    QObject::connect(&windows, &DocumentWindows::historyRequested, [&] { host->ShowHistoryWindow(); });
    delegate.ApplicationDidStarted();
    // The start itself must have opened a document window, since the test opens none and takes the
    // front one below.
    ASSERT_FALSE(windows.Windows().empty());
    DocumentWindow* window = windows.Windows().front();

    auto* transfers = window->findChild<QAction*>(QStringLiteral("transfersAction"));
    auto* historyItem = window->findChild<QAction*>(QStringLiteral("historyAction"));
    ASSERT_NE(transfers, nullptr);
    ASSERT_NE(historyItem, nullptr);
    EXPECT_EQ(transfers->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+T")));
    EXPECT_EQ(historyItem->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+H")));
    // Checked before the trigger, so that the visible window afterwards is the menu item's doing.
    EXPECT_FALSE(host->Window().isVisible());
    transfers->trigger();
    EXPECT_TRUE(host->Window().isVisible());
    historyItem->trigger();
    EXPECT_TRUE(host->History().isVisible());

    const QString folder = QStringLiteral(OSTREL_APP_SCREENSHOT_DIR);
    // With no folder configured the picture is skipped and the menu checks still count.
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(host->Window().grab().save(folder + QStringLiteral("/transfer-queue-from-menu.png")));
    }
    windows.CloseAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
