// The program's transfer queue on the offscreen platform: its window shows at
// start when it showed at the last quit, the quit keeps whether it shows, and
// every document window's Window menu reaches the queue and history windows.
#include "app/TransferQueueHost.h"

#include <QAction>
#include <QApplication>
#include <QDir>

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
#include "seams/ScriptedClientFactory.h"
#include "platform/UserDefaults.h"
#include "core/ServerInfo.h"
#include "core/XFileInfo.h"
#include "queue/NMTM.h"
#include "queue/NNewHistoryLog.h"
#include "queue/ui/HistoryWindow.h"
#include "queue/ui/NMTMWindow.h"

namespace {

class NoInhibitor final : public IdleSleepInhibitor {
public:
    bool Acquire() override { return false; }
    void Release() override {}
};

class TransferQueueHostTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char arg0[] = "test";
        static char* argv[] = {arg0, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    void SetUp() override {
        history_ = std::make_unique<NNewHistoryLog>(settings_, home_.path() + "/HistoryLog",
                                                    [] { return double(std::time(nullptr)); });
    }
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
    EXPECT_TRUE(settings_.boolValue(TransferQueueHost::kOpenKey, false));
    EXPECT_TRUE(settings_.boolValue(TransferQueueHost::kLockKey, false));
    host->Window().hide();
    host->SaveState();
    EXPECT_FALSE(settings_.boolValue(TransferQueueHost::kOpenKey, true));
}

TEST_F(TransferQueueHostTest, BadgeShowsInTheTitleUntilItIsCleared) {
    auto host = MakeHost();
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
    ASSERT_TRUE(host->Queue().AddTasks(0, &list, &server, "/", home_.path().c_str()));
    ASSERT_TRUE(host->Queue().TransferInProgress());
    emit host->Window().closedByUser();
    host->Window().hide();
    EXPECT_TRUE(host->ClosedByUser());
    host->showPanel(false);
    EXPECT_FALSE(host->Window().isVisible()) << "closed by the user while transfers run";
    host->ShowQueueWindow();
    EXPECT_TRUE(host->Window().isVisible());
    EXPECT_FALSE(host->ClosedByUser());
    EXPECT_FALSE(host->Window().testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST_F(TransferQueueHostTest, WindowMenuOfADocumentWindowShowsTheQueueAndTheHistory) {
    plat::UserDefaults store(home_.defaultsFile());
    auto host = MakeHost();
    NoInhibitor inhibitor;
    NMain delegate({store, clock_, inhibitor}, kLaunchNormal);
    DocumentWindows windows({store, clock_, engines_, &host->HandOver()}, delegate);
    delegate.SetDocumentHost(&windows);
    QObject::connect(&windows, &DocumentWindows::transfersRequested, [&] { host->ShowQueueWindow(); });
    QObject::connect(&windows, &DocumentWindows::historyRequested, [&] { host->ShowHistoryWindow(); });
    delegate.ApplicationDidStarted();
    ASSERT_FALSE(windows.Windows().empty());
    DocumentWindow* window = windows.Windows().front();

    auto* transfers = window->findChild<QAction*>(QStringLiteral("transfersAction"));
    auto* historyItem = window->findChild<QAction*>(QStringLiteral("historyAction"));
    ASSERT_NE(transfers, nullptr);
    ASSERT_NE(historyItem, nullptr);
    EXPECT_EQ(transfers->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+T")));
    EXPECT_EQ(historyItem->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+H")));
    EXPECT_FALSE(host->Window().isVisible());
    transfers->trigger();
    EXPECT_TRUE(host->Window().isVisible());
    historyItem->trigger();
    EXPECT_TRUE(host->History().isVisible());

    const QString folder = QStringLiteral(OSTREL_APP_SCREENSHOT_DIR);
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(host->Window().grab().save(folder + QStringLiteral("/transfer-queue-from-menu.png")));
    }
    windows.CloseAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
