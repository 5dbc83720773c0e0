// The window's own looks at a local folder (is the typed one there, is the
// home folder there, the download folder of a double click, the files an
// upload sends) on a disk that may hang: every main-thread stat under the
// test's folder is noted, and none may be.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "QuietTransfers.h"
#include "WindowFixture.h"
#include "seams/FakeWorkspace.h"
#define OSTREL_MAIN_THREAD_STAT_HOOKS
#include "support/MainThreadStats.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "window/AddedItemNotice.h"
#include "window/PaneNavigation.h"
#include "window/PaneTransfers.h"
#include "window/GoToFolderCommand.h"
#include "window/PaneArchives.h"
#include "window/PaneFileActions.h"

namespace {

using namespace windowtest;
namespace fs = std::filesystem;

std::vector<std::string> Noted() { return testsupport::MainThreadStatsNoted(); }

class HungMountWindow : public WindowFixture {
protected:
    HungMountWindow() {
        fs::create_directories(fs::path(localFolder) / "inner" / "deeper");
        std::ofstream(fs::path(localFolder) / "file.txt") << "x";
        left->ShowLocalFolder(plat::FSSpec{1, localFolder});
        strings.texts.insert("MsgFoldNotFnd", "no such folder");
    }
    ~HungMountWindow() override { testsupport::WatchMainThreadStats(std::string()); }
    void WatchFromNow() {
        ASSERT_TRUE(testsupport::MainThreadKnown());
        testsupport::WatchMainThreadStats(localFolder);
    }
};

// The sheet's check and the folder it then opens are looked at on the pane's worker.
TEST_F(HungMountWindow, GoToFolderLooksForTheTypedFolderOnTheWorker) {
    std::vector<QString> opened;
    window::GoToFolderCommand command{*layer, [&](browser::NFileBrowser& pane, const QString& folder) {
                                          opened.push_back(folder);
                                          return pane.OpenLocalFolder(folder.toStdString(), "..");
                                      }};
    WatchFromNow();
    face.script(seams::SheetAnswer{seams::kSheetOK, "inner/deeper", {}, false, {}});
    command.Ask(*left);
    ASSERT_EQ(face.asked.size(), 1u);
    const struct {
        const char* typed;
        const char* refused;
    } checks[] = {{"inner", ""}, {"nowhere", "no such folder"}, {"file.txt", "no such folder"}};
    for (const auto& c : checks) EXPECT_EQ(CheckAnswer(face.asked[0], c.typed), QString(c.refused)) << c.typed;
    ASSERT_TRUE(WaitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<QString>{QString::fromStdString(localFolder + "/inner/deeper")});
    EXPECT_EQ(Noted(), std::vector<std::string>{});
}

// Go > Home and Go > Documents: whether the folder is there is asked on the worker.
TEST_F(HungMountWindow, GoingToAStandardFolderLooksForItOnTheWorker) {
    seams::FakeWorkspace workspace;
    PaneArchives archives(*layer, settings);
    window::PaneFileActions files(*layer, workspace);
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(localFolder));
    WatchFromNow();
    using Files = window::PaneFileActions;
    const auto goTo = [&](int code) {
        std::optional<std::optional<Files::SGoTo>> answer;
        files.GoToFolder(left.get(), code, [&](std::optional<Files::SGoTo> target) { answer = target; });
        EXPECT_TRUE(WaitFor([&] { return answer.has_value(); }));
        return answer.value_or(std::nullopt);
    };
    const auto home = goTo(Files::kGoHome);
    const auto documents = goTo(Files::kGoDocuments);
    qputenv("HOME", oldHome);
    ASSERT_TRUE(home);
    EXPECT_EQ(home->folder.toStdString(), localFolder);
    EXPECT_FALSE(documents) << "no Documents folder here";
    EXPECT_EQ(Noted(), std::vector<std::string>{});
}

// A double click on a server's file downloads into the folder the local pane
// beside it shows: whether that folder is there is asked on the worker.
class HungMountDownload : public testing::Test {
protected:
    void SetUp() override {
        OSTREL_REQUIRE_SERVER("vsftpd");
        server = *testsupport::FindTestServer("vsftpd");
        folder.emplace(server, "hungdownload");
        ASSERT_TRUE(folder->ok()) << folder->error();
        ASSERT_TRUE(folder->writeFile("fetch.txt", "fetched"));
        std::string pattern = (fs::temp_directory_path() / "ostrel-hungdownload-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        localFolder = pattern;
        panes = std::make_unique<WindowPanes>(services.For(face, clock, factory, strings, settings), localFolder);
        right = panes->right.get();
        navigation = std::make_unique<PaneNavigation>(*panes->layer, transfers);
        navigation->Attach(*right);
    }
    void TearDown() override {
        testsupport::WatchMainThreadStats(std::string());
        if (!panes) return;
        navigation.reset();
        panes.reset();
        std::error_code ignored;
        fs::remove_all(localFolder, ignored);
    }
    // The right pane connected to the server and in the test's folder, its file listed.
    void OpenServerFolder() {
        record = ServerRecord(server);
        panes->layer->ConnectFtpClient(right, &record, window::kConnectAddressBook);
        const QString ours = QString::fromStdString(folder->name());
        ASSERT_TRUE(Settled([&] { return right->GetRowNamed(ours) != nullptr; }));
        ASSERT_TRUE(navigation->OpenRow(right, right->GetRowNamed(ours)));
        ASSERT_TRUE(Settled([&] { return right->GetRowNamed("fetch.txt") != nullptr; }));
    }
    bool Settled(const std::function<bool()>& done) {
        return ServeUntil([&] {
            return right->AsyncCommand() == 0 && right->Type() == browser::kPaneRemote && right->ClientConnected() &&
                   done();
        });
    }

    testsupport::TestServer server;
    std::optional<testsupport::ServerFolder> folder;
    CServerInfo record;
    std::string localFolder;
    seams::FakeWindowFace face;
    seams::ManualScheduler clock;
    RealEngineFactory factory;
    seams::FakeStrings strings;
    seams::FakeSettings settings;
    seams::FakeSound sound;
    AddedItemNotice notice{{clock, settings, strings, sound, {}}};
    CountingQueue queue{false};
    PaneTransfers transfers{QuietTransfers(queue, notice)};
    LayerServices services;
    std::unique_ptr<WindowPanes> panes;
    browser::NFileBrowser* right = nullptr;
    std::unique_ptr<PaneNavigation> navigation;
};

TEST_F(HungMountDownload, ADoubleClickDownloadLooksForTheLocalFolderOnTheWorker) {
    ASSERT_NO_FATAL_FAILURE(OpenServerFolder());
    ASSERT_TRUE(testsupport::MainThreadKnown());
    testsupport::WatchMainThreadStats(localFolder);
    // The double click's own action on a server's file, by default, downloads it.
    ASSERT_TRUE(navigation->OpenRow(right, right->GetRowNamed("fetch.txt")));
    ASSERT_TRUE(ServeUntil([&] { return queue.handed > 0; }));
    EXPECT_EQ(Noted(), std::vector<std::string>{});
}

// The server pane's selection copied to the local pane beside it (F6, a drop):
// whether the folder it shows is there is asked on the worker; one gone is heard.
TEST_F(HungMountDownload, ACopyToTheLocalPaneLooksForItsFolderOnTheWorker) {
    browser::NFileBrowser& left = *panes->left;
    ASSERT_NO_FATAL_FAILURE(OpenServerFolder());
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "folder gone" : "folder there");
        const std::string into = localFolder + (gone ? "/gone" : "/into");
        fs::create_directory(into);
        ASSERT_TRUE(left.ShowLocalFolder(plat::FSSpec{1, into}));
        if (gone) fs::remove(into);
        right->SelectItem("fetch.txt");
        const int handed = queue.handed;
        const int beeps = sound.beeps;
        ASSERT_TRUE(testsupport::MainThreadKnown());
        testsupport::WatchMainThreadStats(localFolder);
        EXPECT_TRUE(transfers.UpDownCopy(*right, left));
        ASSERT_TRUE(ServeUntil([&] { return queue.handed > handed || sound.beeps > beeps; }));
        EXPECT_EQ(queue.handed, handed + (gone ? 0 : 1));
        // Gone, nothing is queued: heard, as is the test queue's refusal of what it is handed.
        EXPECT_EQ(sound.beeps, beeps + 1);
        EXPECT_EQ(Noted(), std::vector<std::string>{});
        testsupport::WatchMainThreadStats(std::string());
    }
}

// The pane's own fetch of rows into a folder it is given (a drag out to a
// file manager, Find's hits): the engine's thread writes into the folder,
// the window never looks at it, and a folder gone fails the command.
TEST_F(HungMountDownload, APanesOwnFetchLeavesTheFolderToTheEngine) {
    seams::FakeWorkspace workspace;
    window::PaneFileActions files(*panes->layer, workspace);
    std::vector<int> errors;
    QObject::connect(panes->layer.get(), &window::MainWndFtp::commandFinished,
                     [&](browser::NFileBrowser*, int command, int error) {
                         if (command == cmdGetFiles) errors.push_back(error);
                     });
    ASSERT_NO_FATAL_FAILURE(OpenServerFolder());
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "folder gone" : "folder there");
        const std::string into = localFolder + (gone ? "/gone" : "/into");
        if (!gone) fs::create_directory(into);
        ASSERT_TRUE(testsupport::MainThreadKnown());
        testsupport::WatchMainThreadStats(localFolder);
        errors.clear();
        ASSERT_TRUE(files.DownloadFilesFromArray({QStringLiteral("fetch.txt")}, QString::fromStdString(into), right));
        ASSERT_TRUE(Settled([&] { return !errors.empty(); }));
        EXPECT_EQ(Noted(), std::vector<std::string>{});
        testsupport::WatchMainThreadStats(std::string());
        EXPECT_EQ(errors.front() != 0, gone) << errors.front();
        EXPECT_EQ(fs::exists(into + "/fetch.txt"), !gone);
    }
}

// Files of a local pane whose folder lies on the hung disk, sent to the
// server pane: they are looked at (and a folder's size summed) on the
// worker, and queued from what it found; a file gone since is heard, not sent.
using HungMountUpload = HungMountDownload;

TEST_F(HungMountUpload, AnUploadLooksAtItsItemsOnTheWorker) {
    fs::create_directories(fs::path(localFolder) / "sent" / "inner");
    std::ofstream(fs::path(localFolder) / "sent" / "inner" / "deep.txt") << "deep";
    std::ofstream(fs::path(localFolder) / "send.txt") << "sent";
    browser::NFileBrowser& left = *panes->left;
    ASSERT_TRUE(left.ShowLocalFolder(plat::FSSpec{1, localFolder}));
    ASSERT_NO_FATAL_FAILURE(OpenServerFolder());
    const struct {
        const char* name;
        bool vanishes;
    } cases[] = {{"send.txt", false}, {"sent", false}, {"send.txt", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.vanishes ? " (vanished)" : ""));
        left.UnselectAll();
        left.SelectItem(c.name);
        ASSERT_EQ(left.SelectedRows().size(), 1u);
        if (c.vanishes) fs::remove(fs::path(localFolder) / c.name);
        const int handed = queue.handed;
        const int beeps = sound.beeps;
        ASSERT_TRUE(testsupport::MainThreadKnown());
        testsupport::WatchMainThreadStats(localFolder);
        EXPECT_TRUE(transfers.UpDownCopy(left, *right));
        ASSERT_TRUE(ServeUntil([&] { return queue.handed > handed || sound.beeps > beeps; }));
        EXPECT_EQ(queue.handed, handed + (c.vanishes ? 0 : 1));
        // Gone, nothing is queued: heard, as is the test queue's refusal of what it is handed.
        EXPECT_EQ(sound.beeps, beeps + 1);
        EXPECT_EQ(Noted(), std::vector<std::string>{});
        testsupport::WatchMainThreadStats(std::string());
    }
}

}  // namespace
