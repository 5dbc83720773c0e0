// Two remote panes of one window on the real engine, on two FTP servers, on
// FTP and WebDAV, and on two WebDAV servers: the copy to the other pane passes
// a file and a folder tree directly between the servers, byte for byte, both
// ways; with the move the source items go; both panes list their folders
// again afterwards.
#include "WindowFixture.h"

#include <QMimeData>

#include <fstream>
#include <random>
#include <sstream>

#include "engine/FtpClient.h"
#include "engine/FtpSession.h"
#include "protocols/webdav/WebDav.h"
#include "queue/NMTM.h"
#include "queue/QueueFakes.h"
#include "queue/RowStates.h"
#include "support/PassiveRelay.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "window/PaneDrops.h"
#include "window/PaneNavigation.h"
#include "window/PaneTransfers.h"

namespace {

using namespace windowtest;
namespace fs = std::filesystem;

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

// Three files, one of them empty, two levels deep.
constexpr char kBinaryBytes[] = "\0\1\2\3 binary \r\n";
const std::vector<std::pair<std::string, std::string>> kTree = {
    {"tree/a.txt", "first file\n"},
    {"tree/empty.dat", ""},
    {"tree/sub/b.bin", std::string(kBinaryBytes, sizeof kBinaryBytes - 1)},
};

struct SRoute {
    const char* source;
    const char* destination;
};

// The panes' engines: WebDAV clients for WebDAV records, FTP clients for the rest.
class PaneEngineFactory final : public seams::ClientFactory {
public:
    std::shared_ptr<ZIziClient> makeClient(std::int16_t protocol) override {
        if (protocol == kProtocolWebDAV) return std::make_shared<WebDav>();
        return std::make_shared<CFtpSession>();
    }
};

// The pane's record of a test server: WebDAV for the WebDAV servers, at their URL folder.
CServerInfo PaneRecord(const testsupport::TestServer& server) {
    if (server.name.rfind("dav", 0) != 0) return ServerRecord(server);
    CServerInfo record = ServerRecord(server, kProtocolWebDAV);
    record.addr = ("http://" + server.host + ":" + std::to_string(server.port) + server.path).c_str();
    return record;
}

class SiteToSitePanes : public testing::TestWithParam<SRoute> {
protected:
    void SetUp() override {
        OSTREL_REQUIRE_SERVER(GetParam().source);
        OSTREL_REQUIRE_SERVER(GetParam().destination);
        sourceServer = *testsupport::FindTestServer(GetParam().source);
        destinationServer = *testsupport::FindTestServer(GetParam().destination);
        sourceFolder.emplace(sourceServer, "panes-from");
        destinationFolder.emplace(destinationServer, "panes-to");
        ASSERT_TRUE(sourceFolder->ok()) << sourceFolder->error();
        ASSERT_TRUE(destinationFolder->ok()) << destinationFolder->error();
        std::string pattern = (fs::temp_directory_path() / "ostrel-panes-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        localFolder = pattern;
        panes = std::make_unique<WindowPanes>(services.For(face, clock, factory, strings, settings), localFolder);
        layer = panes->layer.get();
        source = panes->left.get();
        destination = panes->right.get();
        queue = std::make_unique<NMTM>(NMTM::Services{queueClock, settings, strings, notifications, enginePool, queueFace});
        transfers = std::make_unique<PaneTransfers>(PaneTransfers::Services{
            *queue, notice, [](browser::NFileBrowser&) -> PaneStatusLine* { return nullptr; }, [] { return 1; },
            [this](int command, const browser::SCommandParam& param, browser::NFileBrowser& pane) {
                return browser::WillRun(layer->Issue(command, param, &pane));
            }});
        navigation = std::make_unique<PaneNavigation>(*layer, *transfers);
        navigation->Attach(*source);
        navigation->Attach(*destination);
        // A relay in front of the source, when a test wants it slow, before the pane connects.
        if (sourceRate > 0) relay = std::make_unique<testsupport::PassiveRelay>(sourceServer.port, sourceRate);
        ASSERT_TRUE(ConnectInto(source, sourceServer, *sourceFolder, relay ? relay->Port() : 0));
        ASSERT_TRUE(ConnectInto(destination, destinationServer, sameFolder ? *sourceFolder : *destinationFolder));
    }
    void TearDown() override {
        if (!panes) return;
        queue.reset();
        navigation.reset();
        panes.reset();
        std::error_code ignored;  // a leftover folder in /tmp harms no later test
        fs::remove_all(localFolder, ignored);
    }

    // Connects the pane and opens the test's own folder on its server.
    // (Through the window of `through` and `opener`, when the pane is another window's.)
    bool ConnectInto(browser::NFileBrowser* pane, const testsupport::TestServer& server,
                     const testsupport::ServerFolder& folder, int port = 0, window::MainWndFtp* through = nullptr,
                     PaneNavigation* opener = nullptr) {
        CServerInfo record = PaneRecord(server);
        if (port) record.addr = (server.host + ":" + std::to_string(port)).c_str();
        (through ? through : layer)->ConnectFtpClient(pane, &record, window::kConnectAddressBook);
        const QString name = QString::fromStdString(folder.name());
        if (!Settled(pane, [&] { return pane->GetRowNamed(name) != nullptr; })) return false;
        if (!(opener ? opener : navigation.get())->OpenRow(pane, pane->GetRowNamed(name))) return false;
        return Settled(pane, [&] { return pane->RemotePath().endsWith(name); });
    }
    // The pane idle, connected and `done`.
    bool Settled(browser::NFileBrowser* pane, const std::function<bool()>& done) {
        return ServeUntil([&] {
            return pane->AsyncCommand() == 0 && !pane->Locked() && pane->Type() == browser::kPaneRemote &&
                   pane->ClientConnected() && done();
        }, 120);
    }
    bool BothSettled(const std::function<bool()>& done) {
        return Settled(source, [&] { return destination->AsyncCommand() == 0 && !destination->Locked() && done(); });
    }
    bool Relist(browser::NFileBrowser* pane, const QString& row) {
        return layer->BeginAsyncCommand(cmdList, window::SCommandParam::None(), pane) &&
               Settled(pane, [&] { return pane->GetRowNamed(row) != nullptr; });
    }
    void Select(browser::NFileBrowser* pane, const std::vector<QString>& names) {
        pane->selectionModel()->clearSelection();
        for (const QString& name : names)
            pane->selectionModel()->select(pane->IndexOfRow(pane->GetRowNamed(name)),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Bytes per 10 ms the source's data may pass; 0: no relay.
    std::size_t sourceRate = 0;
    // The destination opens the source's folder (the route names one server twice).
    bool sameFolder = false;
    std::unique_ptr<testsupport::PassiveRelay> relay;
    testsupport::TestServer sourceServer;
    testsupport::TestServer destinationServer;
    std::optional<testsupport::ServerFolder> sourceFolder;
    std::optional<testsupport::ServerFolder> destinationFolder;
    std::string localFolder;
    seams::FakeWindowFace face;
    seams::ManualScheduler clock;
    seams::ManualScheduler queueClock;
    PaneEngineFactory factory;
    PaneEngineFactory engines;  // the queue's, by the same rule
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
    browser::NFileBrowser* source = nullptr;
    browser::NFileBrowser* destination = nullptr;
    std::unique_ptr<NMTM> queue;
    std::unique_ptr<PaneTransfers> transfers;
    std::unique_ptr<PaneNavigation> navigation;
};

TEST_P(SiteToSitePanes, AFileAndAFolderArriveIdenticalOnTheOtherServer) {
    const std::string data = RandomBytes(3 * 1024 * 1024 + 123, 43);
    ASSERT_TRUE(sourceFolder->writeFile("data.bin", data));
    for (const auto& [path, bytes] : kTree) ASSERT_TRUE(sourceFolder->writeFile(path, bytes));
    ASSERT_TRUE(Relist(source, "tree"));
    Select(source, {"data.bin", "tree"});
    ASSERT_EQ(source->SelectedRows().size(), 2u);

    ASSERT_TRUE(transfers->UpDownCopy(*source, *destination));
    EXPECT_EQ(destination->AsyncCommand(), cmdSiteToSite);
    // The destination lists its folder again after its end: the copies show there.
    ASSERT_TRUE(BothSettled([&] { return destination->GetRowNamed("data.bin") && destination->GetRowNamed("tree"); }));
    EXPECT_TRUE(queue->Rows().empty());  // server to server, not through the queue
    EXPECT_TRUE(face.asked.empty());
    EXPECT_TRUE(ReadAll(destinationFolder->local("data.bin")) == data);
    for (const auto& [path, bytes] : kTree) {
        EXPECT_TRUE(fs::is_regular_file(destinationFolder->local(path))) << path;
        EXPECT_EQ(ReadAll(destinationFolder->local(path)), bytes) << path;
    }
    // A copy leaves the sources as they were.
    EXPECT_TRUE(ReadAll(sourceFolder->local("data.bin")) == data);
    EXPECT_NE(source->GetRowNamed("data.bin"), nullptr);
}

TEST_P(SiteToSitePanes, AMoveRemovesTheSourceOnceItArrived) {
    const std::string data = RandomBytes(200 * 1024, 44);
    ASSERT_TRUE(sourceFolder->writeFile("moved.bin", data));
    ASSERT_TRUE(sourceFolder->writeFile("stays.txt", "stays"));
    ASSERT_TRUE(Relist(source, "moved.bin"));
    Select(source, {"moved.bin"});

    ASSERT_TRUE(transfers->UpDownCopy(*source, *destination, true));
    // Both panes list again: the file shows only on the other side.
    ASSERT_TRUE(BothSettled([&] {
        return destination->GetRowNamed("moved.bin") && !source->GetRowNamed("moved.bin") &&
               source->GetRowNamed("stays.txt");
    }));
    EXPECT_TRUE(ReadAll(destinationFolder->local("moved.bin")) == data);
    EXPECT_FALSE(fs::exists(sourceFolder->local("moved.bin")));
    EXPECT_TRUE(fs::exists(sourceFolder->local("stays.txt")));
    EXPECT_FALSE(fs::exists(destinationFolder->local("stays.txt")));
}

// Rows dragged onto the other pane arrive there, whatever the two servers'
// protocols; dropped on one of its folder rows they go into that folder.
TEST_P(SiteToSitePanes, ADropOntoTheOtherPaneOrOntoOneOfItsFoldersCopiesThere) {
    ASSERT_TRUE(sourceFolder->writeFile("dragged.txt", "dragged\n"));
    ASSERT_TRUE(sourceFolder->writeFile("into.txt", "into a folder\n"));
    ASSERT_TRUE(destinationFolder->writeFile("inbox/old.txt", "old"));
    ASSERT_TRUE(Relist(source, "into.txt"));
    ASSERT_TRUE(Relist(destination, "inbox"));
    window::PaneDrops drops(*layer, *transfers);
    struct SCase {
        const char* name;
        const char* row;  // the destination's folder row dropped on; null: its list
        const char* arrives;
    };
    for (const SCase& c : {SCase{"dragged.txt", nullptr, "dragged.txt"}, SCase{"into.txt", "inbox", "inbox/into.txt"}}) {
        auto data = drops.WriteRows(*source, {source->GetRowNamed(c.name)}, browser::EPasteboardUse::kDrag);
        ASSERT_NE(data, nullptr) << c.name;
        browser::NFileBrowserRow* row = c.row ? destination->GetRowNamed(c.row) : nullptr;
        const browser::SDropDecision decision = drops.ValidateDrop(*destination, *data, source, row, false);
        EXPECT_EQ(decision.operation, browser::kDropCopy) << c.name;
        EXPECT_EQ(decision.ontoRow, row != nullptr) << c.name;
        ASSERT_TRUE(drops.AcceptDrop(*destination, *data, source, row, false)) << c.name;
        drops.DragEnded(*source);
        ASSERT_TRUE(BothSettled([&] { return fs::exists(destinationFolder->local(c.arrives)); })) << c.name;
        EXPECT_EQ(ReadAll(destinationFolder->local(c.arrives)), ReadAll(sourceFolder->local(c.name))) << c.name;
        EXPECT_TRUE(fs::exists(sourceFolder->local(c.name))) << "a drag copies: " << c.name;
    }
    EXPECT_NE(destination->GetRowNamed("dragged.txt"), nullptr);
    EXPECT_FALSE(fs::exists(destinationFolder->local("into.txt"))) << "onto the row, not beside it";
    EXPECT_TRUE(face.asked.empty());
}

// Copy or cut in one remote pane, paste in the other: the items arrive; a
// cut takes them from the source once they did, a copy leaves them.
TEST_P(SiteToSitePanes, APasteOfACopyCopiesAndAPasteOfACutMoves) {
    struct SCase {
        browser::EPasteboardUse use;
        const char* name;
        bool stays;
    };
    const SCase cases[] = {{browser::EPasteboardUse::kCopy, "copied.txt", true},
                           {browser::EPasteboardUse::kCut, "cut.txt", false}};
    for (const SCase& c : cases) ASSERT_TRUE(sourceFolder->writeFile(c.name, std::string(c.name) + " bytes\n"));
    ASSERT_TRUE(Relist(source, "cut.txt"));
    window::PaneDrops drops(*layer, *transfers);
    for (const SCase& c : cases) {
        const std::string bytes = ReadAll(sourceFolder->local(c.name));
        auto data = drops.WriteRows(*source, {source->GetRowNamed(c.name)}, c.use);
        ASSERT_NE(data, nullptr) << c.name;
        ASSERT_TRUE(drops.Paste(*destination, *data)) << c.name;
        ASSERT_TRUE(BothSettled([&] {
            return destination->GetRowNamed(c.name) && (source->GetRowNamed(c.name) != nullptr) == c.stays;
        })) << c.name;
        EXPECT_EQ(ReadAll(destinationFolder->local(c.name)), bytes) << c.name;
        EXPECT_EQ(fs::exists(sourceFolder->local(c.name)), c.stays) << c.name;
    }
    EXPECT_TRUE(face.asked.empty());
}

// A move out of a remote pane into a local folder through the queue: once the
// last of its items went, the pane lists its folder again, no refresh asked.
TEST_P(SiteToSitePanes, AMoveIntoALocalFolderThroughTheQueueListsTheSourceAgain) {
    for (const char* name : {"gone-a.txt", "gone-b.txt", "stays.txt"})
        ASSERT_TRUE(sourceFolder->writeFile(name, std::string(name) + " bytes"));
    ASSERT_TRUE(Relist(source, "stays.txt"));
    // What the document window does with what the queue tells.
    const auto id = queue->observeFolderChanges([&](const seams::FolderChange& change) {
        if (change.server) layer->RefreshRemoteBrowsersForServer(*change.server, change.remoteFolder.toStdString());
    });
    ASSERT_TRUE(transfers->CopyRemoteFilesToLocal({source->GetRowNamed("gone-a.txt"), source->GetRowNamed("gone-b.txt")},
                                                  *source, QString::fromStdString(localFolder), std::nullopt, true));
    ASSERT_TRUE(Settled(source, [&] {
        queueClock.advance(std::chrono::milliseconds(5));
        for (const auto& row : queue->Rows())
            if (IsUnfinished(row->State())) return false;
        return !source->GetRowNamed("gone-a.txt") && !source->GetRowNamed("gone-b.txt") && source->GetRowNamed("stays.txt");
    }));
    queue->stopObserving(id);
    for (const char* name : {"gone-a.txt", "gone-b.txt"}) {
        EXPECT_EQ(ReadAll(fs::path(localFolder) / name), std::string(name) + " bytes") << name;
        EXPECT_FALSE(fs::exists(sourceFolder->local(name))) << name;
    }
    EXPECT_TRUE(face.asked.empty());
}

// A cut or copy names the items for other programs too: their URLs, as a
// URL list and as text, with the user but never the password.
TEST_P(SiteToSitePanes, ACutOrCopyPutsTheItemsURLsWithoutThePasswordBesideItsOwnFormats) {
    ASSERT_TRUE(sourceFolder->writeFile("named file.txt", "named"));
    ASSERT_TRUE(sourceFolder->writeFile("named dir/inner.txt", "inner"));
    ASSERT_TRUE(Relist(source, "named dir"));
    window::PaneDrops drops(*layer, *transfers);
    const bool dav = PaneRecord(sourceServer).protocol == kProtocolWebDAV;
    QString folder = source->RemotePath();
    if (!folder.endsWith('/')) folder += '/';
    for (const browser::EPasteboardUse use : {browser::EPasteboardUse::kCopy, browser::EPasteboardUse::kCut}) {
        auto data = drops.WriteRows(*source, {source->GetRowNamed("named file.txt"), source->GetRowNamed("named dir")}, use);
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->hasFormat(browser::pasteboard::kPromiseDraggingType));
        EXPECT_TRUE(data->hasFormat(browser::pasteboard::kPromiseDrag));
        const QList<QUrl> urls = data->urls();
        ASSERT_EQ(urls.size(), 2);
        for (const QUrl& url : urls) {
            EXPECT_EQ(url.scheme(), QString(dav ? "dav" : "ftp")) << url.toString().toStdString();
            EXPECT_EQ(url.host(), QString::fromStdString(sourceServer.host));
            EXPECT_EQ(url.port(), sourceServer.port);
            EXPECT_EQ(url.userName(), QString::fromStdString(sourceServer.user));
            EXPECT_TRUE(url.password().isEmpty());
        }
        EXPECT_EQ(urls[0].path(), folder + "named file.txt");
        EXPECT_EQ(urls[1].path(), folder + "named dir/");
        EXPECT_EQ(data->text(), urls[0].toString(QUrl::FullyEncoded) + '\n' + urls[1].toString(QUrl::FullyEncoded));
        EXPECT_TRUE(data->text().contains("named%20file.txt")) << data->text().toStdString();
        EXPECT_FALSE(data->text().contains(QString::fromStdString(sourceServer.password)));
    }
    // A drag offers files instead: no addresses.
    auto dragged = drops.WriteRows(*source, {source->GetRowNamed("named file.txt")}, browser::EPasteboardUse::kDrag);
    ASSERT_NE(dragged, nullptr);
    for (const QUrl& url : dragged->urls()) EXPECT_TRUE(url.isLocalFile()) << url.toString().toStdString();
    drops.DragEnded(*source);
}

// A second document window whose right pane shows the destination's folder
// too: rows dragged or pasted from the first window's pane arrive through it.
class SiteToSitePanesTwoWindows : public SiteToSitePanes {
protected:
    void SetUp() override {
        SiteToSitePanes::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        other = std::make_unique<WindowPanes>(otherServices.For(face, clock, factory, strings, settings), localFolder);
        otherTransfers = std::make_unique<PaneTransfers>(PaneTransfers::Services{
            *queue, notice, [](browser::NFileBrowser&) -> PaneStatusLine* { return nullptr; }, [] { return 1; },
            [this](int command, const browser::SCommandParam& param, browser::NFileBrowser& pane) {
                return browser::WillRun(other->layer->Issue(command, param, &pane));
            }});
        otherNavigation = std::make_unique<PaneNavigation>(*other->layer, *otherTransfers);
        otherNavigation->Attach(*other->right);
        ASSERT_TRUE(ConnectInto(other->right.get(), destinationServer, *destinationFolder, 0, other->layer.get(),
                                otherNavigation.get()));
    }
    void TearDown() override {
        otherNavigation.reset();
        other.reset();
        SiteToSitePanes::TearDown();
    }

    windowtest::LayerServices otherServices;
    std::unique_ptr<WindowPanes> other;
    std::unique_ptr<PaneTransfers> otherTransfers;
    std::unique_ptr<PaneNavigation> otherNavigation;
};

TEST_P(SiteToSitePanesTwoWindows, ADragAndAPasteOfACutReachThePaneOfAnotherWindow) {
    ASSERT_TRUE(sourceFolder->writeFile("dragged.txt", "dragged across\n"));
    ASSERT_TRUE(sourceFolder->writeFile("cut.txt", "cut across\n"));
    ASSERT_TRUE(Relist(source, "cut.txt"));
    browser::NFileBrowser* target = other->right.get();
    window::PaneDrops drops(*layer, *transfers);
    window::PaneDrops otherDrops(*other->layer, *otherTransfers);

    auto data = drops.WriteRows(*source, {source->GetRowNamed("dragged.txt")}, browser::EPasteboardUse::kDrag);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(otherDrops.ValidateDrop(*target, *data, nullptr, nullptr, false).operation, browser::kDropCopy);
    ASSERT_TRUE(otherDrops.AcceptDrop(*target, *data, nullptr, nullptr, false));
    EXPECT_EQ(target->AsyncCommand(), cmdSiteToSite);
    drops.DragEnded(*source);
    ASSERT_TRUE(Settled(target, [&] { return source->AsyncCommand() == 0 && target->GetRowNamed("dragged.txt"); }));
    EXPECT_EQ(ReadAll(destinationFolder->local("dragged.txt")), "dragged across\n");
    EXPECT_TRUE(fs::exists(sourceFolder->local("dragged.txt")));

    data = drops.WriteRows(*source, {source->GetRowNamed("cut.txt")}, browser::EPasteboardUse::kCut);
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(otherDrops.Paste(*target, *data));
    ASSERT_TRUE(Settled(target, [&] {
        return source->AsyncCommand() == 0 && target->GetRowNamed("cut.txt") && !source->GetRowNamed("cut.txt");
    }));
    EXPECT_EQ(ReadAll(destinationFolder->local("cut.txt")), "cut across\n");
    EXPECT_FALSE(fs::exists(sourceFolder->local("cut.txt")));
    // The first window's own other pane had no part in it.
    EXPECT_EQ(destination->AsyncCommand(), 0);
    EXPECT_TRUE(face.asked.empty());
}

// A stop pressed on either pane while the file crosses (the source slowed by
// its relay) ends both panes' commands; the destination keeps no part of it.
class SiteToSitePanesStop : public SiteToSitePanes {
protected:
    void SetUp() override {
        sourceRate = 64 * 1024;  // about 6 MB/s
        SiteToSitePanes::SetUp();
    }
};

TEST_P(SiteToSitePanesStop, AStopOnEitherPaneEndsBothAndLeavesNoPartOfTheFile) {
    const std::string data = RandomBytes(24 * 1024 * 1024, 45);
    ASSERT_TRUE(sourceFolder->writeFile("big.bin", data));
    ASSERT_TRUE(Relist(source, "big.bin"));
    for (browser::NFileBrowser* stopped : {source, destination}) {
        Select(source, {"big.bin"});
        const std::size_t before = relay->DataPassed();
        ASSERT_TRUE(transfers->UpDownCopy(*source, *destination));
        // Part of the file is on its way through the program.
        ASSERT_TRUE(ServeUntil([&] { return relay->DataPassed() > before + 1024 * 1024; }));
        ASSERT_EQ(destination->AsyncCommand(), cmdSiteToSite);
        ASSERT_EQ(source->AsyncCommand(), cmdSiteToSiteGet);
        ASSERT_TRUE(layer->Stop(stopped, false));
        ASSERT_TRUE(BothSettled([] { return true; })) << (stopped == source ? "stopped the source" : "stopped the destination");
        EXPECT_FALSE(fs::exists(destinationFolder->local("big.bin"))) << (stopped == source ? "source" : "destination");
        EXPECT_TRUE(ReadAll(sourceFolder->local("big.bin")) == data);
    }
    EXPECT_TRUE(face.asked.empty());
}

// Both panes on one account showing one folder: a copy would read and write
// the same files, and a stop would delete the only copy. It is refused and the
// file stays whole; the same account in another folder still copies.
class SiteToSitePanesOneFolder : public SiteToSitePanes {
protected:
    void SetUp() override {
        sameFolder = true;
        SiteToSitePanes::SetUp();
    }
};

TEST_P(SiteToSitePanesOneFolder, ACopyOntoItselfIsRefusedAndACopyIntoAnotherFolderIsNot) {
    const std::string data = RandomBytes(2 * 1024 * 1024 + 7, 46);
    ASSERT_TRUE(sourceFolder->writeFile("self.bin", data));
    ASSERT_TRUE(sourceFolder->writeFile("sub/keep.txt", "keep"));
    ASSERT_TRUE(Relist(source, "self.bin"));
    ASSERT_TRUE(Relist(destination, "sub"));
    ASSERT_EQ(source->RemotePath(), destination->RemotePath());
    Select(source, {"self.bin"});
    EXPECT_FALSE(transfers->UpDownCopy(*source, *destination));
    EXPECT_EQ(destination->AsyncCommand(), 0);
    EXPECT_EQ(source->AsyncCommand(), 0);
    EXPECT_TRUE(face.asked.empty());
    EXPECT_TRUE(ReadAll(sourceFolder->local("self.bin")) == data);

    ASSERT_TRUE(navigation->OpenRow(destination, destination->GetRowNamed("sub")));
    ASSERT_TRUE(Settled(destination, [&] { return destination->GetRowNamed("keep.txt") != nullptr; }));
    Select(source, {"self.bin"});
    ASSERT_TRUE(transfers->UpDownCopy(*source, *destination));
    ASSERT_TRUE(BothSettled([&] { return destination->GetRowNamed("self.bin") != nullptr; }));
    EXPECT_TRUE(ReadAll(sourceFolder->local("sub/self.bin")) == data);
    EXPECT_TRUE(ReadAll(sourceFolder->local("self.bin")) == data);
}

const SRoute kOneFolderRoutes[] = {{"vsftpd", "vsftpd"}, {"davnode", "davnode"}};

INSTANTIATE_TEST_SUITE_P(Servers, SiteToSitePanesOneFolder, testing::ValuesIn(kOneFolderRoutes),
                         [](const testing::TestParamInfo<SRoute>& info) { return std::string(info.param.source); });

const SRoute kTwoWindowRoutes[] = {{"vsftpd", "pureftpd"}, {"davnode", "vsftpd"}};

INSTANTIATE_TEST_SUITE_P(Servers, SiteToSitePanesTwoWindows, testing::ValuesIn(kTwoWindowRoutes),
                         [](const testing::TestParamInfo<SRoute>& info) {
                             return std::string(info.param.source) + "To" + info.param.destination;
                         });

const SRoute kStopRoutes[] = {{"pureftpd", "davnode"}, {"vsftpd", "davbasic"}};

INSTANTIATE_TEST_SUITE_P(Servers, SiteToSitePanesStop, testing::ValuesIn(kStopRoutes),
                         [](const testing::TestParamInfo<SRoute>& info) {
                             return std::string(info.param.source) + "To" + info.param.destination;
                         });

const SRoute kRoutes[] = {{"vsftpd", "pureftpd"}, {"pureftpd", "vsftpd"}, {"davbasic", "vsftpd"},
                          {"pureftpd", "davnode"}, {"davnode", "davbasic"}};

INSTANTIATE_TEST_SUITE_P(Servers, SiteToSitePanes, testing::ValuesIn(kRoutes),
                         [](const testing::TestParamInfo<SRoute>& info) {
                             return std::string(info.param.source) + "To" + info.param.destination;
                         });

}  // namespace
