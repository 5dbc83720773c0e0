// The connection against the real FTP servers the test command starts:
// explicit TLS with the certificate check, and listings over PASV and PORT
// with a protected data channel. A small driver here does the log-in with
// SendCmd; the engine's own log-in builds on these calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/CString.h"
#include "engine/FtpConnection.h"
#include "engine/FtpTestHarness.h"
#include "engine/TlsLayer.h"
#include "engine/TlsTestPki.h"
#include "platform/UserDefaults.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"

using ftptest::Harness;

namespace {

// One command and its final reply; true when the reply has the class.
bool Command(Harness& h, const char* command, const char* argument, int wantedClass) {
    if (h.conn->SendCmd(command, argument) < 1) return false;
    if (h.conn->GetCommandReply(0) < 1) return false;
    return h.conn->fReply.Class() == wantedClass;
}

// Connects, upgrades with AUTH TLS (the certificate check included) and
// logs in with PBSZ 0 and PROT P, as the engine's log-in does.
::testing::AssertionResult LogInWithTls(Harness& h, const testsupport::TestServer& server) {
    auto* c = h.conn.get();
    if (c->OpenPipe() != 0) return ::testing::AssertionFailure() << "no answer pipe";
    if (!c->Connect(server.host.c_str(), nullptr, static_cast<unsigned short>(server.port), -1, nullptr))
        return ::testing::AssertionFailure() << "connect failed, error " << c->fError;
    if (!c->FinishControlCommand()) return ::testing::AssertionFailure() << "greeting: " << c->fReply.Message();
    if (!Command(h, "AUTH", "TLS", 2)) return ::testing::AssertionFailure() << "AUTH: " << c->fReply.Message();
    if (!c->StartControlTls()) return ::testing::AssertionFailure() << "TLS refused, error " << c->fError;
    if (!Command(h, "USER", server.user.c_str(), 3)) return ::testing::AssertionFailure() << "USER: " << c->fReply.Message();
    if (!Command(h, "PASS", server.password.c_str(), 2)) return ::testing::AssertionFailure() << "PASS: " << c->fReply.Message();
    if (!Command(h, "PBSZ", "0", 2)) return ::testing::AssertionFailure() << "PBSZ: " << c->fReply.Message();
    if (!Command(h, "PROT", "P", 2)) return ::testing::AssertionFailure() << "PROT: " << c->fReply.Message();
    return ::testing::AssertionSuccess();
}

// The names in the test's own folder, as the server should list them.
std::set<std::string> KnownNames(const testsupport::ServerFolder& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.local(), error))
        names.insert(entry.path().filename().string());
    return names;
}

// A fresh acceptance store per test, so acceptances never leak between tests.
class FtpServerTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        TlsSetAcceptanceStore(&store_);
        const std::string ca = testsupport::TestCaFile();
        if (!ca.empty()) {
            ASSERT_TRUE(TlsAddTrustedCAFile(ca));
        }
    }
    void TearDown() override { TlsSetAcceptanceStore(nullptr); }

    void ListsTheKnownFiles(bool passive) {
        OSTREL_REQUIRE_SERVER(GetParam());
        const testsupport::TestServer server = *testsupport::FindTestServer(GetParam());
        // A copy of the prepared tree of this test's own: other tests add items to the home
        // folder while this one compares its listing with the disk.
        testsupport::ServerFolder folder(server, "list-prot-p");
        ASSERT_TRUE(folder.ok()) << folder.error();
        ASSERT_TRUE(folder.copyPreparedTree()) << folder.error();
        Harness h;
        ASSERT_TRUE(LogInWithTls(h, server));
        ASSERT_TRUE(Command(h, "CWD", folder.remote().c_str(), 2)) << h.conn->fReply.Message();
        h.conn->SetPassive(passive);
        ASSERT_TRUE(h.conn->PrepareDataConnection("LIST", "-la", false, 0)) << h.conn->fError;
        EXPECT_TRUE(h.conn->fDataSslOn);
        std::string listing;
        for (int read; (read = h.conn->GetData(false)) > 0;) listing.append(h.conn->fDataBuffer, read);
        EXPECT_TRUE(h.conn->FinishDataTransferCommand(false, 0, false)) << h.conn->fReply.Message();
        const std::set<std::string> names = KnownNames(folder);
        ASSERT_FALSE(names.empty()) << folder.local();
        for (const std::string& name : names) EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
        EXPECT_TRUE(h.questions.empty());
        h.conn->Disconnect();
    }

    tlstest::TempDir dir_;
    plat::UserDefaults store_{dir_.Path() + "/Defaults.plist"};
};

TEST_P(FtpServerTest, ExplicitTlsWithTheLocalCaAsksNothing) {
    OSTREL_REQUIRE_SERVER(GetParam());
    const testsupport::TestServer server = *testsupport::FindTestServer(GetParam());
    Harness h;
    ASSERT_TRUE(LogInWithTls(h, server));
    EXPECT_TRUE(h.conn->fCtrlSslOn);
    EXPECT_TRUE(h.questions.empty());
    EXPECT_TRUE(Command(h, "PWD", "", 2));
    h.conn->Disconnect();
    EXPECT_TRUE(h.TranscriptHas("\x06" "Disconnected\r"));
}

TEST_P(FtpServerTest, ListsOverPasvWithProtP) { ListsTheKnownFiles(true); }
TEST_P(FtpServerTest, ListsOverPortWithProtP) { ListsTheKnownFiles(false); }

TEST_P(FtpServerTest, AnAbortUnderTlsKeepsTheControlStreamWhole) {
    OSTREL_REQUIRE_SERVER(GetParam());
    const testsupport::TestServer server = *testsupport::FindTestServer(GetParam());
    testsupport::ServerFolder folder(server, "abort-tls");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.copyPreparedTree()) << folder.error();
    Harness h;
    ASSERT_TRUE(LogInWithTls(h, server));
    ASSERT_TRUE(Command(h, "CWD", folder.remote().c_str(), 2)) << h.conn->fReply.Message();
    ASSERT_TRUE(h.conn->PrepareDataConnection("LIST", "-la", false, 0)) << h.conn->fError;
    // Whether the listing was still running or had ended, the abort's
    // replies are read and the stream stays usable: raw Telnet bytes would
    // have broken it.
    (void)h.conn->FinishDataTransferCommand(true, 10, false);
    ASSERT_GT(h.conn->SendCmd("PWD", ""), 0);
    EXPECT_TRUE(h.conn->FinishControlCommand()) << h.conn->fError << " " << h.conn->fReply.Message();
    EXPECT_EQ(h.conn->fReply.Code(), 257);
    EXPECT_EQ(h.TranscriptText().find("No data received"), std::string::npos) << h.TranscriptText();
    h.conn->Disconnect();
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpServerTest, ::testing::ValuesIn(testsupport::kFtpServerNames));

class UntrustedServerTest : public FtpServerTest {};

TEST_F(UntrustedServerTest, TheQuestionComesOnceAndAnAcceptanceIsRemembered) {
    OSTREL_REQUIRE_SERVER("untrusted");
    const testsupport::TestServer server = *testsupport::FindTestServer("untrusted");
    {
        Harness h;
        h.answer = kAnswerYes;
        h.Run([&] { EXPECT_TRUE(LogInWithTls(h, server)); });
        ASSERT_EQ(h.questions.size(), 1u);
        EXPECT_EQ(h.questionCodes[0], FtpTlsQuestion);
        EXPECT_NE(h.questions[0].find(server.fingerprint), std::string::npos) << h.questions[0];
        EXPECT_EQ(h.conn->fError, FtpNoErr);
        h.Run([&] { h.conn->Disconnect(); });
    }
    Harness again;
    again.Run([&] { EXPECT_TRUE(LogInWithTls(again, server)); });
    EXPECT_TRUE(again.questions.empty());
    again.Run([&] { again.conn->Disconnect(); });
}

TEST_F(UntrustedServerTest, ARefusalEndsTheConnectionWithTheTlsError) {
    OSTREL_REQUIRE_SERVER("untrusted");
    const testsupport::TestServer server = *testsupport::FindTestServer("untrusted");
    for (int attempt = 0; attempt < 2; ++attempt) {
        Harness h;
        h.answer = kAnswerCancel;
        h.Run([&] { EXPECT_FALSE(LogInWithTls(h, server)); });
        EXPECT_EQ(h.questions.size(), 1u) << "a refusal is not remembered, so every attempt asks";
        EXPECT_EQ(h.conn->fError, FtpTlsNotTrusted);
        // The error's own text says what was refused and why, not the server's last reply.
        CString text;
        h.conn->ErrorName(text);
        const std::string shown = text.ToUTF8();
        EXPECT_NE(shown.find("certificate"), std::string::npos) << shown;
        EXPECT_NE(shown.find("not trusted"), std::string::npos) << shown;
        EXPECT_FALSE(h.conn->TlsRefusal().empty());
        EXPECT_NE(shown.find(h.conn->TlsRefusal()), std::string::npos) << shown;
        EXPECT_EQ(shown.find("negotiation"), std::string::npos) << shown;
        EXPECT_FALSE(h.conn->fCtrlSslOn);
        EXPECT_EQ(h.conn->fCtrlSsl, nullptr);
    }
}

}  // namespace
