// Binding a pane to its engine: the connect parameter of each protocol and
// proxy, the address corrections, the kept engine of a reconnection, the
// empty password it keeps, the WebDAV log-in's one retry, and what the engine's features decide.
#include "WindowFixture.h"

namespace {

using namespace windowtest;
using window::SCommandParam;

// The tests connect the fixture's right pane through the command layer and then read what the
// scripted engine recorded: addresses, log-in texts and the commands it ran. Failures or features
// that must be there during the connection are set through factory.prepare beforehand. Commands
// end asynchronously, so a test that connects by hand waits for the pane and the engine's command
// count, then for idleness, before it checks anything.
class Binding : public WindowFixture {};

TEST_F(Binding, TheConnectParameterCarriesTheAddressAndTheSecureText) {
    struct Case {
        std::int16_t protocol;
        std::uint16_t fire;
        const char* proxy;
        const char* address;
        const char* secure;
    } cases[] = {
        {kProtocolFTP, 0, "", "ftp.example.invalid:21", ""},
        {kProtocolFTPS, 0, "", "ftp.example.invalid:21", "SSL"},
        {7, 0, "", "ftp.example.invalid:21", ""},
        {kProtocolFTP, 1, "proxy.invalid", "proxy.invalid:21", ""},
    };
    for (const Case& c : cases) {
        CServerInfo record = Record(c.protocol);
        record.fire = c.fire;
        record.proxy = c.proxy;
        ASSERT_TRUE(ConnectAndList(record)) << c.protocol;
        EXPECT_EQ(factory.asked.back(), c.protocol);
        // The whole list is compared, so each pass must reach an engine that has connected exactly
        // once. With fire at 1 the proxy's name takes the host's place and the port stays 21.
        EXPECT_EQ(Engine().connectAddresses, (std::vector<std::string>{c.address})) << c.protocol;
        EXPECT_EQ(Engine().secureTexts, (std::vector<std::string>{c.secure})) << c.protocol;
        EXPECT_TRUE(right->Editable()) << c.protocol;
    }
    // Through a proxy the user name names the host.
    EXPECT_EQ(Engine().loginUsers.back(), "joe@ftp.example.invalid");
}

TEST_F(Binding, AWebDavAddressWithoutAPathGetsTheRemoteFolder) {
    CServerInfo record = Record(kProtocolWebDAV);
    record.addr = "dav.example.invalid";
    record.remote = CString(plat::UString::Lit("files"));
    record.setperm = true;
    layer->ConnectFtpClient(right.get(), &record, window::kConnectAddressBook);
    // The count of three covers connect, log-in and list, so a moment without a command before the
    // last of them cannot end the wait early.
    ASSERT_TRUE(WaitFor([&] { return right->AsyncCommand() == 0 && Engine().Ran().size() >= 3; }));
    ASSERT_TRUE(WaitIdle());
    // The address has no slash and the remote folder no leading one, so a single slash joins them.
    EXPECT_EQ(Engine().connectAddresses.front(), "dav.example.invalid/files");
    // The record asked for setperm, yet the pane's own connection data has it off once connected.
    EXPECT_FALSE(right->ConnectInfo().setperm);
}

// The engine's features, not the record's protocol code, say what the log-in sends as its third
// text, where the pane's home is and whether the server's names are converted.
TEST_F(Binding, TheEngineFeaturesDecideTheThirdLogInTextTheHomeAndTheNameConversion) {
    // Protocols recur with different features to separate the two influences: S3 without
    // homeFromRecord sends "acct" and lands in /home/user, while FTP with it sends the record's
    // remote folder and has its home there.
    struct Case {
        std::int16_t protocol;
        bool homeFromRecord;
        bool namesDecoded;
        const char* third;
        const char* home;
        bool converts;
    } cases[] = {
        {kProtocolFTP, false, false, "acct", "/home/user", true},
        {kProtocolS3, true, false, "/bucket/in", "/bucket/in", true},
        {kProtocolS3, false, false, "acct", "/home/user", true},
        {kProtocolFTP, true, true, "/bucket/in", "/bucket/in", false},
        {kProtocolWebDAV, false, true, "acct", "/home/user", false},
        {kProtocolWebDAV, false, false, "acct", "/home/user", true},
    };
    for (const Case& c : cases) {
        // Set before connecting, so the features are on the engine by the time the log-in needs
        // them. The lambda refers to this pass's case and has to be replaced before the next
        // connection.
        factory.prepare = [&c](ScriptedEngine& engine) {
            engine.homeFromRecord = c.homeFromRecord;
            engine.namesDecoded = c.namesDecoded;
        };
        CServerInfo record = Record(c.protocol);
        record.acc = "acct";
        record.remote = CString(plat::UString::Lit("/bucket/in"));
        // On in every case, so a missing conversion can come only from namesDecoded.
        record.percent = true;
        ASSERT_TRUE(ConnectAndList(record)) << c.protocol;
        EXPECT_EQ(Engine().loginThirds, (std::vector<std::string>{c.third})) << c.protocol << c.homeFromRecord;
        EXPECT_EQ(right->CommandState().remoteHome, c.home) << c.protocol << c.homeFromRecord;
        EXPECT_EQ(Engine().Convert(), c.converts) << c.protocol << c.namesDecoded;
    }
}

TEST_F(Binding, AReconnectionKeepsTheEngineAndAnEmptyPasswordStaysEmpty) {
    CServerInfo record = Record();
    record.pass = "";
    ASSERT_TRUE(ConnectAndList(record));
    Engine().Fail(cmdList, FtpRecvErr);
    ASSERT_TRUE(layer->BeginAsyncCommand(cmdList, SCommandParam::None(), right.get()));
    // Connect, log-in and list make three commands and the failed list a fourth; the other four
    // follow from the reconnection.
    ASSERT_TRUE(WaitFor([&] { return Engine().Ran().size() == 8 && right->AsyncCommand() == 0; }));
    ASSERT_TRUE(WaitIdle());
    // One engine made in all means the reconnection reused it, which is why its log-in lists below
    // hold two entries each.
    EXPECT_EQ(factory.made.size(), 1u);
    EXPECT_EQ(Engine().loginPasswords, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(Engine().loginUsers, (std::vector<std::string>{"joe", "joe"}));
}

TEST_F(Binding, AWebDavLogInIsRetriedOnceWithTheUserInTheAddress) {
    factory.prepare = [](ScriptedEngine& engine) {
        // Three failures are lined up though two log-ins are expected, so a third attempt would
        // fail as well and show as extra commands.
        engine.Fail(cmdLogin, FtpReplyErr);
        engine.Fail(cmdLogin, FtpReplyErr);
        engine.Fail(cmdLogin, FtpReplyErr);
    };
    CServerInfo record = Record(kProtocolWebDAV);
    // The address already has a path, the bare slash, so the first attempt uses it as it is and
    // the retry puts the user after it.
    record.addr = "dav.example.invalid/";
    layer->ConnectFtpClient(right.get(), &record, window::kConnectAddressBook);
    // A pane is local before it connects too, so the type alone proves nothing; the four commands
    // show that the retry has run.
    ASSERT_TRUE(WaitFor([&] { return right->Type() == browser::kPaneLocal && Engine().Ran().size() == 4; }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Engine().Ran(), (std::vector<int>{cmdConnect, cmdLogin, cmdConnect, cmdLogin}));
    EXPECT_EQ(Engine().connectAddresses,
              (std::vector<std::string>{"dav.example.invalid/", "dav.example.invalid/joe"}));
    // Only the second failure is shown.
    ASSERT_EQ(face.asked.size(), 1u);
    EXPECT_EQ(face.asked[0].kind, seams::SheetKind::Alert);
}

}  // namespace
