// A video account in the running program against the tests' own video service
// (feed_server.py, started in the test's own folder): F6 of a selected video
// fetches it through the queue into the local pane beside as "TITLE.mp4" with
// the stream's every byte, so does the pane's own fetch of rows; the window's title
// names the video account, and the menus enable the items that act.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "RunningProgram.h"
#include "app/NDocument.h"
#include "app/PaneCommands.h"
#include "app/TransferQueueHost.h"
#include "core/ServerInfo.h"
#include "queue/NMTM.h"
#include "queue/NMTMRow.h"
#include "queue/RowStates.h"
#include "tools/ChildProcess.h"
#include "tools/ToolEnvironment.h"
#include "window/MainWndFtp.h"
#include "window/PaneFileActions.h"
#include "engine/FtpErrors.h"

namespace {

namespace fs = std::filesystem;
using programtest::OffscreenApp;
using programtest::RunningProgram;

constexpr const char* kPassword = "secret";
// A bound for a server that never says it listens; it never paces the test.
constexpr int kServerStartMillis = 30000;
// The size feed_server.py gives each video of the "full" account.
constexpr std::size_t kVideoBytes = 1000;

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The service's stream of a video: its id repeated to the video's size.
std::string StreamOf(const std::string& id, std::size_t size) {
    std::string bytes;
    while (bytes.size() < size) bytes += id;
    return bytes.substr(0, size);
}

class FeedServer {
public:
    bool Start(const std::string& folder) {
        if (!process_.Start({"python3", OSTREL_FEED_SERVER, folder, kPassword}, SToolEnvironment::FromProcess(), folder,
                            CChildProcess::SPipes{false, true, false}))
            return false;
        std::string line;
        while (line.find('\n') == std::string::npos) {
            if (!childio::WaitFor(process_.OutputFd(), -1, -1, kServerStartMillis)) return false;
            char buffer[64];
            std::size_t length = 0;
            if (childio::ReadSome(process_.OutputFd(), buffer, sizeof buffer, &length) == childio::EIo::kEnd)
                return false;
            line.append(buffer, length);
        }
        port_ = line.substr(0, line.find('\n'));
        return true;
    }
    ~FeedServer() {
        process_.Kill();
        (void)process_.Wait();
    }
    std::string Address() const { return "http://127.0.0.1:" + port_; }

private:
    CChildProcess process_;
    std::string port_;
};

TEST(VideoAccountInTheWindow, F6OfAVideoFetchesItBesideAsItsTitleWithTheStreamsBytes) {
    testsupport::TempHome home;
    const std::string service = home.path() + "/service";
    fs::create_directories(service);
    FeedServer server;
    ASSERT_TRUE(server.Start(service)) << "the feed server did not start (python3)";

    OffscreenApp app;
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    ASSERT_TRUE(program.PanesShown());
    CServerInfo record;
    record.protocol = kProtocolYouTube;
    record.name = "Holidays";
    record.addr = server.Address().c_str();
    record.user = "full";
    record.pass = kPassword;
    program.Window().Document().ConnectFtpClient(&program.Right(), record, window::kConnectAddressBook);
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle() && program.Right().GetRowNamed("clip 03"); }));
    EXPECT_TRUE(program.Window().windowTitle().startsWith(QStringLiteral("YouTube: Holidays")))
        << program.Window().windowTitle().toStdString();

    // As the menus open with a video selected: the copy to the pane beside acts, so it is enabled.
    program.Window().Panes().Commands().MakeCurrent(program.Right());
    program.Right().SelectItem(QStringLiteral("clip 03"));
    ASSERT_TRUE(program.Right().SelectedRow());
    std::map<std::string, bool> shown;
    for (QAction* top : program.Window().menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (!menu) continue;
        emit menu->aboutToShow();
        for (QAction* action : menu->actions()) shown[action->objectName().toStdString()] = action->isEnabled();
        emit menu->aboutToHide();
    }
    EXPECT_TRUE(shown["toolCopy"]);
    EXPECT_FALSE(shown["downloadItemAction"]) << "a typed name is not looked up on a video account";
    EXPECT_FALSE(shown["cutAction"]) << "a video's row goes on no pasteboard";

    const browser::NFileBrowserRow* row = program.Right().GetRowNamed(QStringLiteral("clip 03"));
    ASSERT_TRUE(row && row->iItemID);
    const std::string id = row->iItemID->group.str();
    ASSERT_FALSE(id.empty());
    const std::string local = program.Left().CurrentLocalFolder();
    ASSERT_TRUE(program.Select(false, QStringLiteral("clip 03")));
    QTest::keyClick(&program.RightOutline(), Qt::Key_F6);
    NMTM& queue = program.Get().Queue().Queue();
    // Queued once the local folder was found there, looked for on the pane's worker.
    ASSERT_TRUE(program.Serve([&] { return !queue.Rows().empty(); }));
    ASSERT_EQ(queue.Rows().size(), 1u) << "F6 queued the download";
    ASSERT_TRUE(program.Serve([&] {
        const int state = queue.Rows().front()->State();
        return state == kRowFinished || state == kRowFailed;
    }));
    EXPECT_EQ(queue.Rows().front()->State(), kRowFinished);
    EXPECT_EQ(ReadWhole(local + "/clip 03.mp4"), StreamOf(id, kVideoBytes));
    EXPECT_FALSE(fs::exists(local + "/clip 03")) << "the video is saved under its title with .mp4 only";

    // The pane's own fetch of rows (Open, a drag out): the same name and bytes.
    const browser::NFileBrowserRow* other = program.Right().GetRowNamed(QStringLiteral("clip 05"));
    ASSERT_TRUE(other && other->iItemID);
    const std::string otherId = other->iItemID->group.str();
    int finishedError = -1;
    QObject::connect(&program.Window().Panes().Layer(), &window::MainWndFtp::commandFinished,
                     [&](browser::NFileBrowser*, int command, int error) {
                         if (command == cmdGetFiles) finishedError = error;
                     });
    ASSERT_TRUE(program.Window().Panes().Commands().Files().DownloadFilesFromArray(
        {QStringLiteral("clip 05")}, QString::fromStdString(local), &program.Right()));
    ASSERT_TRUE(program.Serve([&] { return finishedError != -1 && program.RemoteIdle(); }));
    EXPECT_EQ(finishedError, FtpNoErr);
    EXPECT_EQ(ReadWhole(local + "/clip 05.mp4"), StreamOf(otherId, kVideoBytes));
    EXPECT_FALSE(fs::exists(local + "/clip 05"));
    // A typed name is not looked up: Download Item is disabled and refused.
    EXPECT_FALSE(program.Window().Panes().Layer().DownloadItem(&program.Right(), QStringLiteral("clip 07"),
                                                               QString::fromStdString(local), 2));
}

}  // namespace
