// The command layer on the real engine against the test servers: a pane
// connects, logs in and lists the home folder; a refused password asks the
// failed-login sheet with the user filled in and the retyped log-in works; a
// missing user name is asked of the window and answered "user\npassword";
// an untrusted certificate is asked about once.
#include "WindowFixture.h"

#include "support/ScriptedClientFactory.h"
#include "engine/Questions.h"
#include "engine/TlsLayer.h"
#include "platform/UserDefaults.h"
#include "support/ScriptedFtpPeer.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"

namespace {

using namespace windowtest;

class PaneServers : public testing::Test {
protected:
    PaneServers() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-window-XXXXXX").string();
        if (mkdtemp(pattern.data())) localFolder = pattern;
        store = std::make_unique<plat::UserDefaults>(localFolder + "/Defaults.plist");
        TlsSetAcceptanceStore(store.get());
        const std::string ca = testsupport::TestCaFile();
        if (!ca.empty()) { EXPECT_TRUE(TlsAddTrustedCAFile(ca)); }
        panes = std::make_unique<WindowPanes>(
            services.For(face, clock, factory, strings, settings), localFolder);
        layer = panes->layer.get();
        right = panes->right.get();
    }
    ~PaneServers() override {
        panes.reset();
        TlsSetAcceptanceStore(nullptr);
        std::error_code ignored;  // a leftover folder in /tmp harms no later test
        std::filesystem::remove_all(localFolder, ignored);
    }

    static CServerInfo Record(const testsupport::TestServer& server, std::int16_t protocol = kProtocolFTP) {
        return ServerRecord(server, protocol);
    }
    // The pane lists its home folder: connected, idle, remote, and our folder among its rows.
    bool ListsHome(const testsupport::ServerFolder& folder) {
        return ServeUntil([&] {
            return right->AsyncCommand() == 0 && right->Type() == browser::kPaneRemote && right->ClientConnected() &&
                   right->GetRowNamed(QString::fromStdString(folder.name())) != nullptr;
        });
    }
    std::string Transcript() const { return "pane status: " + right->Status().key.toStdString(); }

    std::string localFolder;
    std::unique_ptr<plat::UserDefaults> store;
    seams::FakeWindowFace face;
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory factory;
    seams::FakeStrings strings;
    seams::FakeSettings settings;
    windowtest::LayerServices services;
    std::unique_ptr<WindowPanes> panes;
    window::MainWndFtp* layer = nullptr;
    browser::NFileBrowser* right = nullptr;
};

TEST_F(PaneServers, ConnectsLogsInAndListsTheHomeFolder) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "window");
    ASSERT_TRUE(folder.ok()) << folder.error();
    const CServerInfo record = Record(server);
    layer->ConnectFtpClient(right, &record, window::kConnectAddressBook);
    ASSERT_TRUE(ListsHome(folder)) << Transcript();
    EXPECT_TRUE(face.asked.empty());
    EXPECT_FALSE(right->Locked());
    EXPECT_FALSE(right->RemotePath().isEmpty());
}

TEST_F(PaneServers, ARefusedPasswordAsksAgainWithTheUserAndTheRetypedOneLogsIn) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "window");
    ASSERT_TRUE(folder.ok()) << folder.error();
    CServerInfo record = Record(server);
    record.pass = "not-the-password";
    layer->ConnectFtpClient(right, &record, window::kConnectAddressBook);
    ASSERT_TRUE(ServeUntil([&] { return !face.asked.empty(); })) << Transcript();
    ASSERT_EQ(face.asked[0].kind, seams::SheetKind::LoginFailed);
    EXPECT_EQ(face.asked[0].user, QString::fromStdString(server.user));
    EXPECT_TRUE(services.recent.empty()) << "a refused log-in files nothing in Recent";
    const seams::SheetAnswer retyped{seams::kSheetOK, QString::fromStdString(server.user),
                                     QString::fromStdString(server.password), false, {}};
    ASSERT_TRUE(face.answerNext(retyped));
    ASSERT_TRUE(ListsHome(folder)) << Transcript();
    EXPECT_EQ(face.asked.size(), 1u);
    ASSERT_EQ(services.recent.size(), 1u) << "the log-in files the server once";
    EXPECT_EQ(services.recent[0], record.addr.str());
}

TEST_F(PaneServers, AConnectionThatNeverLogsInFilesNothingInRecent) {
    // Nothing listens on port 1 of this host: the connection is refused.
    CServerInfo record;
    record.addr = "127.0.0.1:1";
    record.user = "nobody";
    record.pass = "none";
    layer->ConnectFtpClient(right, &record, window::kConnectAddressBook);
    ASSERT_TRUE(ServeUntil([&] { return right->AsyncCommand() == 0 && !right->ClientConnected(); })) << Transcript();
    EXPECT_TRUE(services.recent.empty());
}

// A record that sets permissions tells the server its mask after the log-in:
// "SITE UMASK 022" for 755, which the engine then remembers.
TEST_F(PaneServers, ARecordThatSetsPermissionsSendsItsMaskAfterTheLogIn) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "window");
    ASSERT_TRUE(folder.ok()) << folder.error();
    CServerInfo record = Record(server);
    record.setperm = true;
    record.permval = 022;
    layer->ConnectFtpClient(right, &record, window::kConnectAddressBook);
    ASSERT_TRUE(ListsHome(folder)) << Transcript();
    ASSERT_TRUE(ServeUntil([&] { return right->AsyncCommand() == 0 && right->Ftp()->Umask() != -1; })) << Transcript();
    EXPECT_EQ(right->Ftp()->Umask(), 022);
    const std::shared_ptr<const CommandResult> result = right->Ftp()->LastResult();
    EXPECT_EQ(result->command, cmdDefPerm);
    EXPECT_EQ(result->error, FtpNoErr) << "vsftpd takes SITE UMASK";
}

TEST_F(PaneServers, AMissingUserIsAskedAndTheAnswerWithItsPasswordLogsIn) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "window");
    ASSERT_TRUE(folder.ok()) << folder.error();
    CServerInfo record = Record(server);
    record.user = "";
    record.pass = "";
    face.script(seams::SheetAnswer{seams::kSheetOK, QString::fromStdString(server.user),
                                   QString::fromStdString(server.password), false, {}});
    layer->ConnectFtpClient(right, &record, window::kConnectAddressBook);
    ASSERT_TRUE(ListsHome(folder)) << Transcript();
    ASSERT_EQ(face.asked.size(), 1u);
    EXPECT_EQ(face.asked[0].kind, seams::SheetKind::LoginFailed);
    EXPECT_EQ(right->Ftp()->UserName().str(), server.user);
}

TEST_F(PaneServers, AnUntrustedCertificateIsAskedAboutOnce) {
    OSTREL_REQUIRE_SERVER("untrusted");
    const testsupport::TestServer server = *testsupport::FindTestServer("untrusted");
    testsupport::ServerFolder folder(server, "window");
    ASSERT_TRUE(folder.ok()) << folder.error();
    const CServerInfo record = Record(server, kProtocolFTPS);
    face.script(seams::kSheetOK);
    layer->ConnectFtpClient(right, &record, window::kConnectAddressBook);
    ASSERT_TRUE(ListsHome(folder)) << Transcript();
    ASSERT_EQ(face.asked.size(), 1u);
    EXPECT_EQ(face.asked[0].kind, seams::SheetKind::Question);
    EXPECT_FALSE(face.asked[0].message.isEmpty());
    // Accept or refuse: no "Yes to all" or "No" left over from the connect's default buttons.
    EXPECT_EQ(face.asked[0].buttons, question::kMaskOkCancel);
}

// The proxy takes "USER user@host" only (method 1): a log-in that tries
// every method finds it; the pane's record and its address-book entry keep
// it. Behind the scripted peer no real proxy is needed.
TEST_F(PaneServers, TheProxyMethodALogInFoundIsKeptInTheRecordAndTheAddressBook) {
    ScriptedFtpPeer peer;
    peer.Send("220 proxy ready")
        .Expect("USER alice@ftp.example.org").Send("331 password please")
        .Expect("PASS secret").Send("230 logged in")
        .Expect("SYST").Send("215 UNIX Type: L8")
        .Expect("PWD").Send("257 \"/home/alice\" is current");
    peer.Start();
    CServerInfo record;
    record.addr = "ftp.example.org";
    record.user = "alice";
    record.pass = "secret";
    record.protocol = kProtocolFTP;
    const std::string proxy = "127.0.0.1:" + std::to_string(peer.Port());
    ASSERT_TRUE(record.SetProxyInfo(proxy.c_str(), "pxuser", "pxpass"));
    record.SetPxMethod(kProxyTryAll, 0);
    record.SetABObject(std::make_shared<int>(1));  // the record belongs to an address-book entry
    layer->ConnectFtpClient(right, &record, window::kConnectAddressBook);
    const std::uint16_t found = CServerInfo::ConvertPxMethod(kProxyTryAll, 1);
    ASSERT_TRUE(ServeUntil([&] { return !services.proxyMethods.empty(); })) << Transcript();
    EXPECT_EQ(services.proxyMethods, std::vector<std::uint16_t>{found});
    EXPECT_EQ(right->ConnectInfo().fire, found);
    // Nothing was shown for it: the method is a notice, not a question.
    for (const seams::SheetRequest& asked : face.asked) EXPECT_NE(asked.kind, seams::SheetKind::Question);
}

}  // namespace
