// A window's panes on the real engine and the real queue against the test
// vsftpd: a double click opens a remote folder and Back returns; the copy to
// the other pane uploads and downloads a large file and a folder tree with
// non-ASCII names byte for byte, each through a queue row that finishes.
#include "WindowFixture.h"
#include "support/LocalFolders.h"

#include <fstream>
#include <random>
#include <sstream>

#include "engine/FtpClient.h"
#include "platform/TextConverter.h"
#include "queue/NMTM.h"
#include "queue/QueueFakes.h"
#include "queue/RowStates.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "tools/ChildProcess.h"
#include "tools/ToolEnvironment.h"
#include "seams/FakeWorkspace.h"
#include "support/ListingPrograms.h"
#include "window/PaneArchives.h"
#include "window/PaneFileActions.h"
#include "window/PaneNavigation.h"
#include "window/PaneTransfers.h"
#include "window/RemoveList.h"

namespace {

using namespace windowtest;
namespace fs = std::filesystem;

constexpr std::size_t kLargeFile = 20 * 1024 * 1024;

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes) b = char(random() & 0xFF);
    return bytes;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The files of the tree, relative to its top, with their contents.
const std::vector<std::pair<std::string, std::string>> kTree = {
    {"Ordner-äöü/Größe.txt", "ß and ü inside"},
    {"Ordner-äöü/sub-ñ/日本.bin", std::string("\0\1\2 binary", 10)},
    {"Ordner-äöü/sub-ñ/plain.txt", "plain"},
};

class NavigationServers : public testing::Test {
protected:
    void SetUp() override {
        OSTREL_REQUIRE_SERVER("vsftpd");
        server = *testsupport::FindTestServer("vsftpd");
        folder.emplace(server, "navigation");
        ASSERT_TRUE(folder->ok()) << folder->error();
        std::string pattern = (fs::temp_directory_path() / "ostrel-navigation-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        localFolder = pattern;
        panes = std::make_unique<WindowPanes>(
            services.For(face, clock, factory, strings, settings), localFolder);
        layer = panes->layer.get();
        left = panes->left.get();
        right = panes->right.get();
        queue = std::make_unique<NMTM>(NMTM::Services{queueClock, settings, strings, notifications, enginePool, queueFace});
        transfers = std::make_unique<PaneTransfers>(PaneTransfers::Services{*queue, notice, [](browser::NFileBrowser&) -> PaneStatusLine* { return nullptr; }, [] { return 1; },
            [this](int command, const browser::SCommandParam& param, browser::NFileBrowser& pane) {
                return browser::WillRun(layer->Issue(command, param, &pane));
            }});
        navigation = std::make_unique<PaneNavigation>(*layer, *transfers);
        navigation->Attach(*left);
        navigation->Attach(*right);

        const CServerInfo record = ServerRecord(server);
        layer->ConnectFtpClient(right, &record, window::kConnectAddressBook);
        ASSERT_TRUE(Settled([&] { return right->GetRowNamed(QString::fromStdString(folder->name())) != nullptr; }));
        home = right->RemotePath();
    }
    void TearDown() override {
        if (!panes) return;
        queue.reset();
        // The history lookup the layer holds goes with the navigation, before the layer.
        navigation.reset();
        panes.reset();
        std::error_code ignored;  // a leftover folder in /tmp harms no later test
        fs::remove_all(localFolder, ignored);
    }
    // The remote pane idle, connected and `done`.
    bool Settled(const std::function<bool()>& done) {
        return ServeUntil([&] {
            queueClock.advance(std::chrono::milliseconds(5));
            return right->AsyncCommand() == 0 && !right->Locked() && right->Type() == browser::kPaneRemote &&
                   right->ClientConnected() && done();
        });
    }
    bool QueueEnded() {
        return ServeUntil([&] {
            queueClock.advance(std::chrono::milliseconds(5));
            for (const auto& row : queue->Rows())
                if (IsUnfinished(row->State())) return false;
            return true;
        }, 120);
    }
    bool OpenOurFolder() {
        NFileBrowserRowPtr row = right->GetRowNamed(QString::fromStdString(folder->name()));
        if (!row || !navigation->OpenRow(right, row)) return false;
        return Settled([&] { return right->RemotePath().endsWith(QString::fromStdString(folder->name())); });
    }
    // Runs zip in "src" with `arguments` (making "../a.zip"), shows the server's folder on
    // the right and the archive's top on the left, once `member` is listed there.
    bool ZipAndOpen(PaneArchives& archives, std::vector<std::string> arguments, const char* member) {
        std::vector<std::string> argv{"zip", "-q"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        CChildProcess zip;
        if (!zip.Start(argv, SToolEnvironment::FromProcess(), localFolder + "/src", {}) || zip.Wait() != 0) return false;
        if (!left->ShowLocalFolder(plat::FSSpec{1, localFolder}) || !OpenOurFolder()) return false;
        if (!archives.OpenRow(left, left->GetRowNamed("a.zip"))) return false;
        return ServeUntil([&] { return !archives.Busy(left) && left->GetRowNamed(member); });
    }
    using NFileBrowserRowPtr = browser::NFileBrowserRow*;
    std::string RemoteNames() const {
        std::string names;
        for (const auto& row : right->TopRow()->Shown()) names += row->iName.toStdString() + "|";
        return names;
    }

    testsupport::TestServer server;
    std::optional<testsupport::ServerFolder> folder;
    std::string localFolder;
    seams::FakeWindowFace face;
    seams::ManualScheduler clock;
    seams::ManualScheduler queueClock;
    RealEngineFactory factory;
    RealEngineFactory engines;
    NClientManager enginePool{queueClock, engines};
    seams::FakeStrings strings;
    seams::FakeSettings settings;
    seams::FakeNotifications notifications;
    seams::FakeSound sound;
    queuetest::FakeQueueFace queueFace;
    AddedItemNotice notice{{clock, settings, strings, sound, {}}};
    windowtest::LayerServices services;
    std::unique_ptr<WindowPanes> panes;
    window::MainWndFtp* layer = nullptr;
    browser::NFileBrowser* left = nullptr;
    browser::NFileBrowser* right = nullptr;
    std::unique_ptr<NMTM> queue;
    std::unique_ptr<PaneTransfers> transfers;
    std::unique_ptr<PaneNavigation> navigation;
    QString home;
};

TEST_F(NavigationServers, ADoubleClickOpensARemoteFolderAndBackReturns) {
    ASSERT_TRUE(folder->writeFile("inside.txt", "x"));
    ASSERT_TRUE(OpenOurFolder());
    EXPECT_NE(right->GetRowNamed("inside.txt"), nullptr);
    const auto& history = right->History();
    ASSERT_EQ(history.BackStack().size(), 2u);
    EXPECT_EQ(history.BackStack().front().pPath(), home);
    EXPECT_TRUE(history.BackEnabled());

    navigation->GoBack(right);
    ASSERT_TRUE(Settled([&] { return right->RemotePath() == home; }));
    EXPECT_NE(right->GetRowNamed(QString::fromStdString(folder->name())), nullptr);
    EXPECT_EQ(history.BackStack().size(), 1u);
    EXPECT_EQ(history.FwdStack().size(), 1u);

    // A folder that is gone by the time the history replays it leaves the history.
    navigation->GoForward(right);
    ASSERT_TRUE(Settled([&] { return right->RemotePath().endsWith(QString::fromStdString(folder->name())); }));
    ASSERT_TRUE(folder->makeFolder("gone"));
    ASSERT_TRUE(layer->BeginAsyncCommand(cmdList, window::SCommandParam::None(), right));
    ASSERT_TRUE(Settled([&] { return right->GetRowNamed("gone") != nullptr; }));
    ASSERT_TRUE(navigation->OpenRow(right, right->GetRowNamed("gone")));
    ASSERT_TRUE(Settled([&] { return right->RemotePath().endsWith("/gone"); }));
    navigation->GoBack(right);
    ASSERT_TRUE(Settled([&] { return !right->RemotePath().endsWith("/gone"); }));
    const QString ours = right->RemotePath();
    fs::remove(folder->local("gone"));
    navigation->GoForward(right);
    ASSERT_TRUE(Settled([&] { return true; }));
    EXPECT_EQ(right->RemotePath(), ours);
    ASSERT_EQ(history.BackStack().size(), 2u);
    EXPECT_EQ(history.BackStack().back().pPath(), ours);
    EXPECT_TRUE(history.FwdStack().empty());
}

// Links listed without their targets resolved: a double click on a link to a
// folder enters it, one on a link to a file or a dangling link stays put; none
// of them is fetched as a file, and a link fetched on purpose that the server
// refuses ends its queue row as failed, never finished.
TEST_F(NavigationServers, ADoubleClickOnALinkChangesFolderAndNeverFetchesTheLink) {
    ASSERT_TRUE(folder->makeFolder("real"));
    ASSERT_TRUE(folder->writeFile("real/inside.txt", "x"));
    ASSERT_TRUE(folder->writeFile("plain.txt", "plain"));
    fs::create_directory_symlink("real", folder->local("door"));
    fs::create_symlink("plain.txt", folder->local("note"));
    fs::create_symlink("nowhere", folder->local("dangling"));
    ASSERT_TRUE(left->ShowLocalFolder(plat::FSSpec{1, localFolder}));
    ASSERT_TRUE(OpenOurFolder());
    const QString ours = right->RemotePath();
    for (const char* name : {"door", "note", "dangling"}) {
        browser::NFileBrowserRow* row = right->GetRowNamed(name);
        ASSERT_NE(row, nullptr) << name << " in " << RemoteNames();
        ASSERT_NE(row->iItemID->attributes & browser::kEntryLink, 0u) << name;
    }
    for (const char* name : {"note", "dangling"}) {
        ASSERT_TRUE(navigation->OpenRow(right, right->GetRowNamed(name))) << name;
        ASSERT_TRUE(Settled([&] { return true; })) << name;
        EXPECT_EQ(right->RemotePath(), ours) << name;
        EXPECT_TRUE(queue->Rows().empty()) << name;
    }
    EXPECT_FALSE(fs::exists(fs::path(localFolder) / "note"));

    ASSERT_TRUE(navigation->OpenRow(right, right->GetRowNamed("door")));
    ASSERT_TRUE(Settled([&] { return right->GetRowNamed("inside.txt") != nullptr; })) << RemoteNames();
    EXPECT_NE(right->RemotePath(), ours);
    EXPECT_TRUE(queue->Rows().empty());

    // The dangling link copied on purpose: the server refuses it, nothing is written.
    navigation->GoBack(right);
    ASSERT_TRUE(Settled([&] { return right->GetRowNamed("dangling") != nullptr; })) << RemoteNames();
    ASSERT_TRUE(transfers->CopyRemoteFilesToLocal({right->GetRowNamed("dangling")}, *right,
                                                  QString::fromStdString(localFolder)));
    // Queued once the local folder was found there, looked for on the worker.
    ASSERT_TRUE(Settled([&] { return !queue->Rows().empty(); }));
    ASSERT_TRUE(QueueEnded());
    ASSERT_EQ(queue->Rows().size(), 1u);
    EXPECT_NE(queue->Rows().front()->State(), kRowFinished);
    EXPECT_FALSE(fs::exists(fs::path(localFolder) / "dangling"));
}

// A password refused and retyped: the queue's copies log in with what was
// typed, and "Remember" hands it to the address book.
// A connect in the pane that fails (keys the S3 service refuses, the log-in
// sheet then cancelled) leaves the pane as it was: its engine, still logged
// in, in the folder it showed, with its rows.
TEST_F(NavigationServers, AFailedConnectLeavesThePaneWithItsWorkingConnection) {
    OSTREL_REQUIRE_SERVER("s3rver");
    const testsupport::TestServer s3 = *testsupport::FindTestServer("s3rver");
    ASSERT_TRUE(folder->writeFile("kept.txt", "kept"));
    ASSERT_TRUE(OpenOurFolder());
    ASSERT_TRUE(Settled([&] { return right->GetRowNamed("kept.txt") != nullptr; }));
    const QString path = right->RemotePath();
    const ZIziClient* working = right->Ftp().get();
    CServerInfo record = ServerRecord(s3, kProtocolS3);
    record.addr = ("http://" + s3.host + ":" + std::to_string(s3.port)).c_str();
    record.pass = "not-the-secret";
    record.name = "Refused keys";
    QString title = QStringLiteral("unset");
    QObject::connect(layer, &window::MainWndFtp::tabTitleChanged,
                     [&](browser::NFileBrowser* pane, const QString& text) {
                         if (pane == right) title = text;
                     });
    const std::size_t sheets = face.asked.size();
    layer->ConnectFtpClient(right, &record, window::kConnectAddressBook);
    // Every sheet the failure brings is cancelled.
    ASSERT_TRUE(ServeUntil([&] {
        if (face.asked.size() > sheets && face.hasAttachedSheet())
            (void)face.answerNext(seams::SheetAnswer{seams::kSheetCancel, {}, {}, false, {}});
        return right->AsyncCommand() == 0 && right->Ftp().get() == working && right->GetRowNamed("kept.txt");
    }));
    EXPECT_GT(face.asked.size(), sheets) << "the failure is told";
    EXPECT_EQ(right->Type(), browser::kPaneRemote);
    EXPECT_TRUE(right->ClientConnected());
    EXPECT_EQ(right->RemotePath(), path);
    EXPECT_EQ(right->ConnectInfo().protocol, kProtocolFTP);
    // The tab is named after the working server again, not the refused one.
    EXPECT_EQ(title, QString());
    // The connection works on: a file written since is listed by it.
    ASSERT_TRUE(folder->writeFile("later.txt", "later"));
    ASSERT_TRUE(browser::WillRun(layer->Issue(cmdList, browser::SCommandParam::None(), right)));
    ASSERT_TRUE(Settled([&] { return right->GetRowNamed("later.txt") != nullptr; }));
}

TEST_F(NavigationServers, ARetypedLogInIsWhatTheQueueLogsInWith) {
    ASSERT_TRUE(folder->writeFile("retyped.txt", "retyped"));
    CServerInfo record = ServerRecord(server);
    record.pass = "not-the-password";
    record.SetABObject(std::make_shared<int>(0));
    layer->ConnectFtpClient(left, &record, window::kConnectAddressBook);
    ASSERT_TRUE(ServeUntil([&] { return !face.asked.empty(); }));
    ASSERT_EQ(face.asked.back().kind, seams::SheetKind::LoginFailed);
    ASSERT_TRUE(face.asked.back().allowAddToAddressBook);
    ASSERT_TRUE(face.answerNext(seams::SheetAnswer{seams::kSheetOK, QString::fromStdString(server.user),
                                                   QString::fromStdString(server.password), true, {}}));
    const QString name = QString::fromStdString(folder->name());
    ASSERT_TRUE(ServeUntil([&] {
        return left->AsyncCommand() == 0 && left->Type() == browser::kPaneRemote && left->GetRowNamed(name);
    }));
    EXPECT_EQ(left->ConnectInfo().pass.str(), server.password);
    EXPECT_EQ(services.remembered, std::vector<std::string>{server.user});

    ASSERT_TRUE(navigation->OpenRow(left, left->GetRowNamed(name)));
    ASSERT_TRUE(ServeUntil([&] { return left->AsyncCommand() == 0 && left->GetRowNamed("retyped.txt"); }));
    ASSERT_TRUE(transfers->CopyRemoteFilesToLocal({left->GetRowNamed("retyped.txt")}, *left,
                                                  QString::fromStdString(localFolder)));
    ASSERT_TRUE(ServeUntil([&] { return !queue->Rows().empty(); }));
    ASSERT_TRUE(QueueEnded());
    ASSERT_EQ(queue->Rows().size(), 1u);
    EXPECT_EQ(queue->Rows().front()->State(), kRowFinished);
    EXPECT_EQ(ReadAll(fs::path(localFolder) / "retyped.txt"), "retyped");
}

// A server that names its files in Latin-1: the folder it reports is read
// through the pane's converter, so "café" shows as such and its sub-folders open.
TEST_F(NavigationServers, AFolderNamedInLatin1OpensAndItsSubFoldersToo) {
    const std::string latin1Name = "caf\xe9";
    fs::create_directories(fs::path(folder->local(latin1Name)) / "inner");
    Write(fs::path(folder->local(latin1Name)) / "inner" / "deep.txt", "deep");
    CServerInfo record = ServerRecord(server);
    record.unicode = plat::kEncodingISOLatin1;
    layer->ConnectFtpClient(left, &record, window::kConnectAddressBook);
    const QString ours = QString::fromStdString(folder->name());
    const auto leftIdle = [&](const std::function<bool()>& done) {
        return ServeUntil([&] { return left->AsyncCommand() == 0 && !left->Locked() && done(); });
    };
    ASSERT_TRUE(leftIdle([&] { return left->Type() == browser::kPaneRemote && left->GetRowNamed(ours); }));
    ASSERT_TRUE(navigation->OpenRow(left, left->GetRowNamed(ours)));
    const QString cafe = QString::fromUtf8("caf\u00e9");
    ASSERT_TRUE(leftIdle([&] { return left->GetRowNamed(cafe) != nullptr; }));
    ASSERT_TRUE(navigation->OpenRow(left, left->GetRowNamed(cafe)));
    ASSERT_TRUE(leftIdle([&] { return left->GetRowNamed("inner") != nullptr; }));
    EXPECT_TRUE(left->RemotePath().endsWith(QLatin1Char('/') + cafe)) << left->RemotePath().toStdString();
    ASSERT_TRUE(navigation->OpenRow(left, left->GetRowNamed("inner")));
    ASSERT_TRUE(leftIdle([&] { return left->GetRowNamed("deep.txt") != nullptr; }))
        << left->RemotePath().toStdString();
    EXPECT_TRUE(left->RemotePath().endsWith(cafe + QStringLiteral("/inner"))) << left->RemotePath().toStdString();
}

TEST_F(NavigationServers, CopiesToTheOtherPaneArriveByteForByteInBothDirections) {
    const std::string large = RandomBytes(kLargeFile, 21);
    Write(fs::path(localFolder) / "large.bin", large);
    for (const auto& [path, bytes] : kTree) Write(fs::path(localFolder) / path, bytes);
    ASSERT_TRUE(left->ShowLocalFolder(plat::FSSpec{1, localFolder}));
    ASSERT_TRUE(OpenOurFolder());

    // Upload: the local selection into the remote folder.
    left->SelectItem("large.bin");
    left->selectionModel()->select(left->IndexOfRow(left->GetRowNamed(QString::fromUtf8("Ordner-äöü"))),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(left->SelectedRows().size(), 2u);
    ASSERT_TRUE(transfers->UpDownCopy(*left, *right));
    // Queued once the pane's worker looked at the items.
    ASSERT_TRUE(Settled([&] { return !queue->Rows().empty(); }));
    ASSERT_EQ(queue->Rows().size(), 2u);
    ASSERT_TRUE(QueueEnded());
    for (const auto& row : queue->Rows()) EXPECT_EQ(row->State(), kRowFinished) << row->pFileName().toStdString();
    EXPECT_TRUE(ReadAll(folder->local("large.bin")) == large);
    for (const auto& [path, bytes] : kTree) EXPECT_EQ(ReadAll(folder->local(path)), bytes) << path;

    // Download: the remote selection into another local folder.
    const std::string back = localFolder + "/back";
    fs::create_directory(back);
    ASSERT_TRUE(navigation->OpenFolder(left, QString::fromStdString(back)));
    ASSERT_TRUE(testsupport::WaitForLocalFolders({left}));
    ASSERT_TRUE(layer->BeginAsyncCommand(cmdList, window::SCommandParam::None(), right));
    ASSERT_TRUE(Settled([&] { return right->GetRowNamed(QString::fromUtf8("Ordner-äöü")) != nullptr; }))
        << RemoteNames();
    right->SelectItem("large.bin");
    right->selectionModel()->select(right->IndexOfRow(right->GetRowNamed(QString::fromUtf8("Ordner-äöü"))),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(transfers->UpDownCopy(*right, *left));
    ASSERT_TRUE(Settled([&] { return queue->Rows().size() > 2u; }));
    ASSERT_EQ(queue->Rows().size(), 4u);
    ASSERT_TRUE(QueueEnded());
    for (const auto& row : queue->Rows()) EXPECT_EQ(row->State(), kRowFinished) << row->pFileName().toStdString();
    EXPECT_TRUE(ReadAll(fs::path(back) / "large.bin") == large);
    for (const auto& [path, bytes] : kTree) EXPECT_EQ(ReadAll(fs::path(back) / path), bytes) << path;

    // A double click on a remote file downloads it into the local pane's folder.
    ASSERT_TRUE(folder->writeFile("clicked.txt", "clicked"));
    ASSERT_TRUE(layer->BeginAsyncCommand(cmdList, window::SCommandParam::None(), right));
    ASSERT_TRUE(Settled([&] { return right->GetRowNamed("clicked.txt") != nullptr; }));
    ASSERT_TRUE(navigation->OpenRow(right, right->GetRowNamed("clicked.txt")));
    // Queued once the local folder was found there, looked for on the worker.
    ASSERT_TRUE(Settled([&] { return queue->Rows().size() == 5u; }));
    ASSERT_TRUE(QueueEnded());
    EXPECT_EQ(ReadAll(fs::path(back) / "clicked.txt"), "clicked");
}

// Members of an archive in the local pane copied to the remote pane: streamed
// from the archive through the pane's own session, byte for byte, the queue
// left out.
TEST_F(NavigationServers, ArchiveMembersCopiedToTheServerArriveByteForByte) {
    const std::string top = RandomBytes(300 * 1024, 47);
    Write(fs::path(localFolder) / "src" / "top.bin", top);
    Write(fs::path(localFolder) / "src" / "dir" / "inner.txt", "inner");
    {
        CChildProcess zip;
        ASSERT_TRUE(zip.Start({"zip", "-q", "-r", "../a.zip", "top.bin", "dir"}, SToolEnvironment::FromProcess(),
                              localFolder + "/src", {}));
        ASSERT_EQ(zip.Wait(), 0);
    }
    ASSERT_TRUE(left->ShowLocalFolder(plat::FSSpec{1, localFolder}));
    ASSERT_TRUE(OpenOurFolder());

    PaneArchives archives(*layer, settings, transfers.get());
    ASSERT_TRUE(archives.OpenRow(left, left->GetRowNamed("a.zip")));
    ASSERT_TRUE(ServeUntil([&] { return !archives.Busy(left) && left->GetRowNamed("top.bin"); }));
    left->SelectAll();
    ASSERT_TRUE(archives.CopyOut(*left, *right));
    EXPECT_EQ(right->AsyncCommand(), cmdCopyIn);
    ASSERT_TRUE(Settled([&] { return right->GetRowNamed("top.bin") && right->GetRowNamed("dir"); }));
    EXPECT_TRUE(queue->Rows().empty());
    EXPECT_TRUE(ReadAll(folder->local("top.bin")) == top);
    EXPECT_EQ(ReadAll(folder->local("dir/inner.txt")), "inner");
    archives.ForgetPane(left);
}

TEST_F(NavigationServers, ADeleteOfAFolderAndAFileInsideItSendsOnlyTheFolder) {
    ASSERT_TRUE(folder->writeFile("doomed/inner.txt", "x"));
    ASSERT_TRUE(folder->writeFile("kept.txt", "y"));
    ASSERT_TRUE(OpenOurFolder());
    ASSERT_NE(right->GetRowNamed("doomed"), nullptr) << RemoteNames();
    // The folder opened in the pane, as its sub-folder listing shows it.
    CFileInfoList inside;
    const plat::UTCDateTime time{};
    auto* entry = new FileInfoClass("inner.txt", 1, 0, &time, "u", "g", "-rw-r--r--");
    entry->displayName = plat::UString::Lit("inner.txt");
    inside.Add(entry);
    ASSERT_TRUE(right->MergeRow(right->GetRowNamed("doomed"), &inside));
    right->Expand(right->GetRowNamed("doomed"));
    ASSERT_NE(right->GetRowNamed("doomed/inner.txt"), nullptr);
    auto list = RemoveListFor(*right, {right->GetRowNamed("doomed"), right->GetRowNamed("doomed/inner.txt")});
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 1);
    ASSERT_TRUE(layer->BeginAsyncCommand(cmdRemoveFiles, window::SCommandParam{{}, list}, right));
    ASSERT_TRUE(Settled([&] { return true; }));
    EXPECT_EQ(right->Ftp()->fError, FtpNoErr);
    EXPECT_FALSE(fs::exists(folder->local("doomed")));
    EXPECT_TRUE(fs::exists(folder->local("kept.txt")));
}

// A copy to a server takes the index the archive pane read while the archive is as it was then:
// the listing program runs once for each version of the archive, and a changed one is read again.
TEST_F(NavigationServers, ACopyToTheServerTakesTheArchivePanesIndexUntilTheArchiveChanges) {
    Write(fs::path(localFolder) / "src" / "top.txt", "top");
    testsupport::ListingPrograms programs(fs::path(localFolder) / "programs");
    PaneArchives archives(*layer, settings, transfers.get());
    ASSERT_TRUE(ZipAndOpen(archives, {"../a.zip", "top.txt"}, "top.txt"));
    ASSERT_EQ(programs.Runs(), 1);
    left->SelectItem("top.txt");
    ASSERT_TRUE(archives.CopyOut(*left, *right));
    EXPECT_EQ(right->AsyncCommand(), cmdCopyIn);
    ASSERT_TRUE(Settled([&] { return fs::exists(folder->local("top.txt")); }));
    EXPECT_EQ(ReadAll(folder->local("top.txt")), "top");
    EXPECT_EQ(programs.Runs(), 1) << "the copy took the pane's index";

    // Changed on disk behind the pane: the copy reads the archive as it is now.
    Write(fs::path(localFolder) / "src" / "later.txt", "later");
    CChildProcess zip;
    ASSERT_TRUE(zip.Start({"zip", "-q", "../a.zip", "later.txt"}, SToolEnvironment::FromProcess(), localFolder + "/src", {}));
    ASSERT_EQ(zip.Wait(), 0);
    fs::remove(folder->local("top.txt"));
    left->SelectItem("top.txt");
    ASSERT_TRUE(archives.CopyOut(*left, *right));
    ASSERT_TRUE(Settled([&] { return fs::exists(folder->local("top.txt")); }));
    EXPECT_EQ(ReadAll(folder->local("top.txt")), "top");
    EXPECT_EQ(programs.Runs(), 2);
    archives.ForgetPane(left);
}

// Remote items copied into an archive the local pane shows: the pane's own
// client fetches them into a staging folder, then they join the level shown,
// byte for byte.
TEST_F(NavigationServers, RemoteItemsCopiedIntoAnArchiveJoinItFetchedByTheEngine) {
    const std::string bytes = RandomBytes(200 * 1024, 35) + "\r\nend\n";
    ASSERT_TRUE(folder->writeFile("fetched.bin", bytes));
    ASSERT_TRUE(folder->writeFile("sub/deep.txt", "deep\r\n"));
    Write(fs::path(localFolder) / "src" / "dir" / "inner.txt", "inner");
    PaneArchives archives(*layer, settings, transfers.get());
    seams::FakeWorkspace workspace;
    window::PaneFileActions files(*layer, workspace);
    ASSERT_TRUE(ZipAndOpen(archives, {"-r", "../a.zip", "dir"}, "dir"));
    ASSERT_TRUE(archives.OpenRow(left, left->GetRowNamed("dir")));
    ASSERT_TRUE(ServeUntil([&] { return !archives.Busy(left) && left->GetRowNamed("inner.txt"); }));

    right->UnselectAll();
    for (const char* name : {"fetched.bin", "sub"})
        right->selectionModel()->select(right->index(right->GetRowIndexNamed(name), 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    auto fetch = [&](const QStringList& names, const QString& into) { return files.DownloadFilesFromArray(names, into, right); };
    std::vector<std::pair<int, int>> finished;
    QObject::connect(layer, &window::MainWndFtp::commandFinished, [&](browser::NFileBrowser* pane, int command, int error) {
        if (pane == left) finished.emplace_back(command, error);
    });
    ASSERT_TRUE(archives.CopyRemoteIn(*right, *left, fetch));
    EXPECT_TRUE(left->LocalZipInProgress()) << "the archive waits for the download";
    // The fetch and the addition are the archive pane's command: its menus wait for both.
    EXPECT_EQ(left->AsyncCommand(), cmdPutFiles);
    EXPECT_FALSE(archives.CopyRemoteIn(*right, *left, fetch)) << "one job at a time";
    ASSERT_TRUE(ServeUntil([&] { return !archives.Busy(left) && left->GetRowNamed("fetched.bin"); }));
    EXPECT_EQ(finished, (std::vector<std::pair<int, int>>{{cmdPutFiles, 0}}));
    EXPECT_EQ(left->AsyncCommand(), 0);
    EXPECT_NE(left->GetRowNamed("sub"), nullptr);
    EXPECT_NE(left->GetRowNamed("inner.txt"), nullptr);
    EXPECT_FALSE(left->LocalZipInProgress());

    const std::string out = localFolder + "/out";
    fs::create_directories(out);
    CChildProcess unzip;
    ASSERT_TRUE(unzip.Start({"unzip", "-q", localFolder + "/a.zip", "-d", out}, SToolEnvironment::FromProcess(), out, {}));
    ASSERT_EQ(unzip.Wait(), 0);
    EXPECT_TRUE(ReadAll(out + "/dir/fetched.bin") == bytes);
    EXPECT_EQ(ReadAll(out + "/dir/sub/deep.txt"), "deep\r\n");
    EXPECT_EQ(ReadAll(out + "/dir/inner.txt"), "inner");
    archives.ForgetPane(left);
}

// Stop while the items are fetched: the archive pane is free at once, and
// what arrives afterwards is thrown away, leaving the archive as it was.
TEST_F(NavigationServers, AStopDuringTheFetchLeavesTheArchiveAsItWas) {
    ASSERT_TRUE(folder->writeFile("late.bin", RandomBytes(64 * 1024, 36)));
    Write(fs::path(localFolder) / "src" / "kept.txt", "kept");
    PaneArchives archives(*layer, settings, transfers.get());
    seams::FakeWorkspace workspace;
    window::PaneFileActions files(*layer, workspace);
    ASSERT_TRUE(ZipAndOpen(archives, {"../a.zip", "kept.txt"}, "kept.txt"));
    const std::string before = ReadAll(localFolder + "/a.zip");
    right->SelectItem("late.bin");
    ASSERT_TRUE(archives.CopyRemoteIn(*right, *left, [&](const QStringList& names, const QString& into) {
        return files.DownloadFilesFromArray(names, into, right);
    }));
    EXPECT_EQ(left->AsyncCommand(), cmdPutFiles);
    face.asked.clear();
    archives.Cancel(left);
    EXPECT_FALSE(archives.Busy(left));
    EXPECT_FALSE(left->LocalZipInProgress());
    EXPECT_EQ(left->AsyncCommand(), 0) << "the pane's command ended with the stop";
    EXPECT_FALSE(left->Facts().runsCommand);
    ASSERT_TRUE(Settled([&] { return true; })) << "the download runs to its end on the remote pane";
    ServeUntil([] { return false; }, 0.5);
    EXPECT_EQ(left->GetRowNamed("late.bin"), nullptr);
    EXPECT_TRUE(ReadAll(localFolder + "/a.zip") == before);
    EXPECT_TRUE(face.asked.empty()) << "a stopped command tells nothing";
    archives.ForgetPane(left);
}

}  // namespace
