// The whole window against the test vsftpd on the offscreen platform: the
// right pane connects and opens a folder by Return, F6 on a remote file
// queues its download, and the file arrives in the folder the local pane
// shows and appears in its listing.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DocumentServices.h"
#include "ServedWindow.h"
#include "TempHome.h"
#include "app/DocumentWindow.h"
#include "app/NDocument.h"
#include "app/TransferQueueHost.h"
#include "seams/ClientFactory.h"
#include "seams/FakeSettings.h"
#include "seams/ManualScheduler.h"
#include "browser/NFileBrowser.h"
#include "browser/ui/BackFwdButtons.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserOutline.h"
#include "core/MacFS.h"
#include "engine/EngineServices.h"
#include "engine/FtpClient.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "queue/NMTM.h"
#include "queue/NNewHistoryLog.h"
#include "queue/RowStates.h"
#include "queue/ui/NMTMWindow.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "support/WaitFor.h"
#include "window/MainWndFtp.h"

namespace {

// Drives a real window through a download from the test server. The right pane connects and opens
// a folder, F6 hands the selected file to the transfer queue, and the test waits until the row is
// finished and the local pane lists the file. Key presses only start work, so each step is
// followed by a wait through ServeUntil, which is given the manual clock and this limit in
// seconds. The next step relies on the state that wait confirmed.
constexpr double kServerSeconds = 60.0;

// Reads in binary so that the bytes compare unchanged. A file that cannot be opened gives an empty
// string, which fails the comparison with the content sent.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(CopyToLocalServers, F6OnARemoteFileDownloadsItIntoTheLocalPanesFolder) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    // Qt reads the platform name when the application object is built, so this has to come before
    // it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so both are locals that outlive it.
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    MakeSharedTextConverters();
    testsupport::TempHome home;
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "copytolocal");
    ASSERT_TRUE(folder.ok()) << folder.error();
    const std::string bytes = "arrives whole\n";
    ASSERT_TRUE(folder.writeFile("fetch me.txt", bytes));

    plat::UserDefaults store(home.defaultsFile());
    seams::ManualScheduler clock;
    apptest::PlainFtpFactory engines;
    seams::FakeSettings settings;
    NNewHistoryLog history(settings, home.path() + "/HistoryLog", [] { return double(std::time(nullptr)); });
    // The service is set globally but comes from a local object, so the end of the test clears it
    // before the history is destroyed.
    SetHistoryLogService(history.EngineService());
    TransferQueueHost queue(clock, settings, engines, history, std::string());
    apptest::DocumentServices services;
    auto* window = new DocumentWindow(
        std::make_unique<NDocument>(services.Environment(store, clock, engines, &queue.HandOver()), false, 0));
    window->show();
    QApplication::setActiveWindow(window);

    auto* left = window->findChild<browser::BrowserPaneView*>(QStringLiteral("leftPaneView"));
    auto* right = window->findChild<browser::BrowserPaneView*>(QStringLiteral("rightPaneView"));
    ASSERT_TRUE(left && right);
    // References into the window's panes: they must not be used once the window is closed below.
    browser::NFileBrowser& local = *left->Outline()->Pane();
    browser::NFileBrowser& remote = *right->Outline()->Pane();
    auto served = [&](const std::function<bool()>& done) { return apptest::ServeUntil(clock, done, kServerSeconds); };
    auto idle = [&] { return apptest::RemoteIdle(remote); };

    const CServerInfo record = apptest::RecordOf(server);
    window->Document().ConnectFtpClient(window->Document().GetBrowserForConnectFromAB(), record,
                                        window::kConnectAddressBook);
    const QString ours = QString::fromStdString(folder.name());
    // Waits for both conditions: an idle pane alone could still lack the folder's row, and a
    // listed row alone could belong to a pane still at work.
    ASSERT_TRUE(served([&] { return idle() && remote.GetRowNamed(ours); }));

    right->Outline()->setFocus();
    // Return acts on the current row, so the folder is made current before the key is sent.
    right->Outline()->setCurrentIndex(remote.IndexOfRow(remote.GetRowNamed(ours)));
    QTest::keyClick(right->Outline(), Qt::Key_Return);
    ASSERT_TRUE(served([&] { return idle() && remote.GetRowNamed(QStringLiteral("fetch me.txt")); }));

    auto* back = window->findChild<browser::BackFwdButtons*>(QStringLiteral("rightBackFwd"));
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(served([&] { return back->BackAction()->isEnabled(); })) << "the opened folder joined the history";

    right->Outline()->setCurrentIndex(remote.IndexOfRow(remote.GetRowNamed(QStringLiteral("fetch me.txt"))));
    QTest::keyClick(right->Outline(), Qt::Key_F6);
    // Queued once the local folder was found there, looked for on the pane's worker.
    ASSERT_TRUE(served([&] { return !queue.Queue().Rows().empty(); }));
    // Stops the test unless there is exactly one row, which the calls of front() below depend on.
    ASSERT_EQ(queue.Queue().Rows().size(), 1u) << "F6 queued one download";
    const std::string arrived = home.path() + "/fetch me.txt";
    // The finished row and the refreshed listing are separate results, so the wait covers both
    // before the file is read.
    ASSERT_TRUE(served([&] {
        return queue.Queue().Rows().front()->State() == kRowFinished && local.GetRowNamed(QStringLiteral("fetch me.txt"));
    })) << "row state " << queue.Queue().Rows().front()->State();
    EXPECT_EQ(ReadAll(arrived), bytes);
    EXPECT_TRUE(queue.Window().isVisible()) << "the queue shows what was added";

    const QString shots = QStringLiteral(OSTREL_APP_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(shots));
    EXPECT_TRUE(window->grab().save(shots + QStringLiteral("/copy-to-local-after-f6.png")));

    // The document is told of the closing before the window closes.
    window->Document().SetWindowIsClosing();
    window->close();
    // Deletions requested with deleteLater wait for an event loop, and none runs after this.
    // Sending them here carries them out while the queue, clock and services the document was
    // given still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetHistoryLogService(nullptr);
}

}  // namespace
