// What the shell hands the transfer queue, against the test vsftpd: a file
// URL ("ostrel ftp://user:password@host:port/folder/file") is downloaded into
// the folder the front window's local pane shows, and the upload widget's
// files arrive in its folder on the server.
#include <QApplication>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DocumentServices.h"
#include "FakeShell.h"
#include "ServedWindow.h"
#include "TempHome.h"
#include "app/IdleSleepInhibitor.h"
#include "app/NMain.h"
#include "app/TransferQueueHost.h"
#include "core/MacFS.h"
#include "engine/EngineServices.h"
#include "platform/UserDefaults.h"
#include "queue/NMTM.h"
#include "queue/NNewHistoryLog.h"
#include "queue/RowStates.h"
#include "seams/FakeSettings.h"
#include "seams/ManualScheduler.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"

namespace {

constexpr double kServerSeconds = 60.0;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class NoInhibitor final : public IdleSleepInhibitor {
public:
    bool Acquire() override { return false; }
    void Release() override {}
};

class ShellTransfersServers : public ::testing::Test {
protected:
    void SetUp() override {
        MakeSharedTextConverters();
        SetHistoryLogService(history.EngineService());
        delegate.SetDocumentHost(&host);
        delegate.SetQueue(&queue);
        delegate.ApplicationDidStarted();
        std::filesystem::create_directories(downloads);
        host.PaneOf(0).localFolder = downloads;
    }
    void TearDown() override {
        host.CloseAll();
        SetHistoryLogService(nullptr);
    }
    bool FinishedRows(std::size_t count) {
        return apptest::ServeUntil(clock, [&] {
            const auto& rows = queue.Queue().Rows();
            if (rows.size() != count) return false;
            for (const auto& row : rows)
                if (row->State() != kRowFinished) return false;
            return true;
        }, kServerSeconds);
    }

    testsupport::TempHome home;
    bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char arg0[5] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app{argc, argv};
    std::string downloads = home.path() + "/Downloads";
    plat::UserDefaults store{home.defaultsFile()};
    seams::ManualScheduler clock;
    apptest::PlainFtpFactory engines;
    seams::FakeSettings settings;
    NNewHistoryLog history{settings, home.path() + "/HistoryLog", [] { return double(std::time(nullptr)); }};
    TransferQueueHost queue{clock, settings, engines, history, std::string()};
    NoInhibitor inhibitor;
    NMain delegate{{store, clock, inhibitor}, kLaunchNormal};
    apptest::DocumentServices services;
    FakeHost host{services.Environment(store, clock, engines)};
};

TEST_F(ShellTransfersServers, AFileURLIsDownloadedIntoTheLocalPanesFolder) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "urldownload");
    ASSERT_TRUE(folder.ok()) << folder.error();
    const std::string bytes = "named by a URL\n";
    ASSERT_TRUE(folder.writeFile("sub/the file.txt", bytes));

    const std::string url = "ftp://" + server.user + ":" + server.password + "@" + server.host + ":" +
                            std::to_string(server.port) + folder.remote("sub/the%20file.txt");
    delegate.GURLEvent(url);
    // Queued once a worker found the folder there.
    ASSERT_TRUE(apptest::ServeUntil(clock, [&] { return !queue.Queue().Rows().empty(); }, kServerSeconds));
    ASSERT_EQ(queue.Queue().Rows().size(), 1u) << "the URL's file became a queue row";
    ASSERT_TRUE(FinishedRows(1)) << "row state " << queue.Queue().Rows().front()->State();
    EXPECT_EQ(ReadAll(downloads + "/the file.txt"), bytes);
}

TEST_F(ShellTransfersServers, TheWidgetsFilesAreUploadedIntoItsFolder) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "widgetupload");
    ASSERT_TRUE(folder.ok()) << folder.error();
    const std::string first = home.path() + "/one.txt", second = home.path() + "/two.txt";
    std::ofstream(first) << "first file\n";
    std::ofstream(second) << "second file\n";

    appevent::Event widget;
    widget.eventClass = FourCC("wdgt");
    widget.eventId = FourCC("upld");
    widget.params[FourCC("wPID")] = appevent::Desc::Long(4242);
    widget.params[FourCC("prot")] = appevent::Desc::Text("FTP");
    widget.params[FourCC("pasi")] = appevent::Desc::Text("Y");
    widget.params[FourCC("addr")] = appevent::Desc::Text(server.host + ":" + std::to_string(server.port));
    widget.params[FourCC("user")] = appevent::Desc::Text(server.user);
    widget.params[FourCC("pass")] = appevent::Desc::Text(server.password);
    widget.params[FourCC("path")] = appevent::Desc::Text(folder.remote());
    widget.params[appevent::kDirectParameter] =
        appevent::Desc::List({appevent::Desc::Text(first), appevent::Desc::Text(second)});
    delegate.HandleEvent(widget);
    ASSERT_TRUE(FinishedRows(2));
    EXPECT_EQ(ReadAll(folder.local("one.txt")), "first file\n");
    EXPECT_EQ(ReadAll(folder.local("two.txt")), "second file\n");
    gDropletNow = false;
}

}  // namespace
