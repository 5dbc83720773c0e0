// Connect and log in against the real test servers: plain FTP and explicit
// TLS, the system type, the current folder, and an anonymous log-in (which
// both test servers refuse, so the refusal and its error are checked).
#include <gtest/gtest.h>

#include <string>

#include "engine/LoginHarness.h"
#include "engine/TlsLayer.h"
#include "engine/TlsTestPki.h"
#include "platform/UserDefaults.h"
#include "support/TestServers.h"
#include "support/CommandParams.h"

using logintest::ClientHarness;

namespace {

// Runs once for each server name in the suite's list. The fixture gives TLS its own store for
// accepted certificates, kept in a temporary folder, so a run neither reads nor changes the user's
// real defaults.
class LoginServerTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        TlsSetAcceptanceStore(&store_);
        const std::string ca = testsupport::TestCaFile();
        // With no CA file configured the step is passed over. A file that is named but can't be
        // loaded is a fatal failure, and gtest then leaves out the test body.
        if (!ca.empty()) {
            ASSERT_TRUE(TlsAddTrustedCAFile(ca));
        }
    }
    // Clears the global pointer while store_ still exists: gtest destroys the fixture, and store_
    // with it, after TearDown.
    void TearDown() override { TlsSetAcceptanceStore(nullptr); }

    static std::string Address(const testsupport::TestServer& server) {
        return server.host + ":" + std::to_string(server.port);
    }

    // Whole body of the two log-in tests. An ASSERT in here leaves just this method, so a caller
    // that adds steps after the call must check for a fatal failure first.
    void LogsInAndReadsTheSystem(bool tls) {
        OSTREL_REQUIRE_SERVER(GetParam());
        // The dereference needs a server that was found, so the requirement above has to come
        // first.
        const testsupport::TestServer server = *testsupport::FindTestServer(GetParam());
        ClientHarness h;
        ASSERT_TRUE(h.Connect(Address(server), tls ? "SSL" : "")) << h.client->fError << "\n" << h.TranscriptText();
        EXPECT_EQ(h.client->fCtrlSslOn, tls);
        ASSERT_TRUE(h.Login(server.user, server.password)) << h.client->fError << "\n" << h.TranscriptText();
        EXPECT_NE(h.client->SystemText().Find("UNIX"), -1) << h.client->SystemText().str();
        EXPECT_TRUE(h.client->UnixServer());
        EXPECT_FALSE(h.client->CurrentFolder().IsEmpty());
        EXPECT_TRUE(h.questions.empty()) << "a trusted server asks nothing";
        if (tls) {
            EXPECT_NE(h.TranscriptText().find("PROT P"), std::string::npos);
        }
        h.Run([&] { EXPECT_TRUE(h.client->Disconnect()); });
    }

private:
    // Must stay above store_: members are built in the order of declaration, and store_ takes its
    // path from dir_. Destruction runs the other way, so the store goes before its folder.
    tlstest::TempDir dir_;
    plat::UserDefaults store_{dir_.Path() + "/Defaults.plist"};
};

TEST_P(LoginServerTest, LogsInOverPlainFtpAndReadsTheSystemType) { LogsInAndReadsTheSystem(false); }

TEST_P(LoginServerTest, LogsInOverExplicitTlsAndReadsTheSystemType) { LogsInAndReadsTheSystem(true); }

TEST_P(LoginServerTest, AnonymousLogInIsRefusedAsTheServersAllowNone) {
    OSTREL_REQUIRE_SERVER(GetParam());
    const testsupport::TestServer server = *testsupport::FindTestServer(GetParam());
    ClientHarness h;
    ASSERT_TRUE(h.Connect(Address(server)));
    EXPECT_FALSE(h.Login("anonymous", "guest@example.org"));
    EXPECT_EQ(h.client->fError, FtpLogin5Err) << h.TranscriptText();
}

TEST_P(LoginServerTest, CwdToTheCurrentFolderSendsNothing) {
    OSTREL_REQUIRE_SERVER(GetParam());
    const testsupport::TestServer server = *testsupport::FindTestServer(GetParam());
    ClientHarness h;
    ASSERT_TRUE(h.Connect(Address(server)));
    ASSERT_TRUE(h.Login(server.user, server.password));
    const std::string folder = h.client->CurrentFolder().str();
    // Marks the end of the log-in's part of the transcript, so that the search below sees just
    // what Cwd added.
    const std::size_t before = h.TranscriptText().size();
    h.Run([&] { EXPECT_TRUE(h.client->Cwd(folder.c_str())); });
    EXPECT_EQ(h.TranscriptText().substr(before).find("CWD"), std::string::npos);
}

TEST_P(LoginServerTest, CheckServerFindsExplicitTls) {
    OSTREL_REQUIRE_SERVER(GetParam());
    const testsupport::TestServer server = *testsupport::FindTestServer(GetParam());
    ClientHarness h;
    bool ok = false;
    h.Run([&] {
        testsupport::LoadTexts(*h.client, cmdCheckServer, Address(server), "SSL");
        ok = h.client->CheckSrv();
    });
    EXPECT_TRUE(ok) << h.client->fError;
    EXPECT_TRUE(h.client->TlsOn());
}

INSTANTIATE_TEST_SUITE_P(Servers, LoginServerTest, ::testing::ValuesIn(testsupport::kFtpServerNames));

}  // namespace
