// Connect, log-in, proxy methods and the folder operations against the
// scripted peer: the exact command lines each step sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/LoginHarness.h"
#include "engine/LoginSupport.h"
#include "support/ScriptedFtpPeer.h"
#include "support/CommandParams.h"

using logintest::ClientHarness;

namespace {

const char* const kServerHost = "ftp.example.org";

std::string PeerAddress(const ScriptedFtpPeer& peer) { return "127.0.0.1:" + std::to_string(peer.Port()); }

// A record whose proxy is the peer.
CServerInfo ProxyRecord(const ScriptedFtpPeer& peer, unsigned method, unsigned remembered = 0) {
    CServerInfo record;
    record.addr = kServerHost;
    record.user = "alice";
    record.pass = "secret";
    // EXPECT and not ASSERT, because a fatal gtest assertion needs a function that returns void.
    EXPECT_TRUE(record.SetProxyInfo(PeerAddress(peer).c_str(), "pxuser", "pxpass"));
    record.SetPxMethod(method, remembered);
    return record;
}

// What a successful log-in sends after the credentials.
void ExpectAfterLogin(ScriptedFtpPeer& peer) {
    // Call this after scripting the last credential reply, and before Start. SYST comes before
    // PWD; the first makes the server count as Unix, the second gives /home/alice as the current
    // folder.
    peer.Expect("SYST").Send("215 UNIX Type: L8").Expect("PWD").Send("257 \"/home/alice\" is current");
}

// One proxy method with its dialogue in the order of sending. The greeting and the steps after the
// log-in are left out, since the test adds them around it.
struct SProxyCase {
    unsigned method;
    std::vector<std::pair<std::string, std::string>> dialogue;  // command, reply
};

class ProxyMethodTest : public ::testing::TestWithParam<SProxyCase> {};

TEST_P(ProxyMethodTest, SendsTheMethodsExactCommandSequence) {
    const SProxyCase& c = GetParam();
    ScriptedFtpPeer peer;
    peer.Send("220 proxy ready");
    // The script is a strict queue: a command that is missing, extra or differently spelled shows
    // up in the peer's check at the end.
    for (const auto& [command, reply] : c.dialogue) peer.Expect(command).Send(reply);
    ExpectAfterLogin(peer);
    peer.Start();

    ClientHarness h;
    const CServerInfo record = ProxyRecord(peer, c.method);
    h.client->SetServerInfo(&record);
    // Connects by the server's name. The record set just before sends the connection to the peer,
    // which is why SetServerInfo has to precede Connect.
    ASSERT_TRUE(h.Connect(kServerHost)) << h.client->fError;
    EXPECT_TRUE(h.Login("alice", "secret")) << h.client->fError;
    EXPECT_EQ(h.client->CurrentFolder(), "/home/alice");
    EXPECT_PEER_OK(peer);
}

// A proxy that drops the connection at USER gets the command again on a new
// connection: under a record of explicit TLS that one starts TLS first, and
// the user name never goes out in clear.
TEST(ProxyMethodReconnect, ANewConnectionForARecordOfExplicitTlsStartsTls) {
    ScriptedFtpPeer peer;
    peer.Send("220 proxy ready").Expect("USER alice@ftp.example.org").Close();
    // On the second connection AUTH TLS has to come before USER. Both forms are refused here, so
    // the client has no protected connection to repeat the command on, and the script allows just
    // QUIT after that.
    peer.Send("220 proxy ready").Expect("AUTH TLS").Send("534 no TLS").Expect("AUTH SSL").Send("534 no SSL");
    peer.Expect("QUIT").Send("221 bye").ExpectClosed();
    peer.Start();
    ClientHarness h;
    CServerInfo record = ProxyRecord(peer, 1);
    record.protocol = kProtocolFTPS;
    h.client->SetServerInfo(&record);
    ASSERT_TRUE(h.Connect(kServerHost)) << h.client->fError;
    EXPECT_FALSE(h.Login("alice", "secret"));
    EXPECT_PEER_OK(peer);
    // The reconnect happens in the middle of the log-in and may not leave its own values in the
    // command's parameters; later steps still read the password from there.
    EXPECT_EQ(h.client->Param2(), "secret") << "the password parameter is the log-in's again";
}

INSTANTIATE_TEST_SUITE_P(
    Methods, ProxyMethodTest,
    ::testing::Values(
        SProxyCase{1, {{"USER alice@ftp.example.org", "331 pw"}, {"PASS secret", "230 in"}}},
        SProxyCase{2,
                   {{"USER pxuser", "331 pw"}, {"PASS pxpass", "230 proxy ok"},
                    {"USER alice@ftp.example.org", "331 pw"}, {"PASS secret", "230 in"}}},
        SProxyCase{3, {{"USER alice@pxuser@ftp.example.org", "331 pw"}, {"PASS secret@pxpass", "230 in"}}},
        SProxyCase{4, {{"SITE ftp.example.org", "220 connected"}, {"USER alice", "331 pw"}, {"PASS secret", "230 in"}}},
        SProxyCase{5,
                   {{"USER pxuser", "331 pw"}, {"PASS pxpass", "230 proxy ok"}, {"SITE ftp.example.org", "220 connected"},
                    {"USER alice", "331 pw"}, {"PASS secret", "230 in"}}},
        SProxyCase{6, {{"OPEN ftp.example.org", "220 connected"}, {"USER alice", "331 pw"}, {"PASS secret", "230 in"}}},
        SProxyCase{7,
                   {{"USER pxuser", "331 pw"}, {"PASS pxpass", "230 proxy ok"}, {"OPEN ftp.example.org", "220 connected"},
                    {"USER alice", "331 pw"}, {"PASS secret", "230 in"}}},
        SProxyCase{8, {{"USER alice@ftp.example.org pxuser", "331 pw"}, {"PASS secret@pxpass", "230 in"}}}),
    [](const ::testing::TestParamInfo<SProxyCase>& info) { return "Method" + std::to_string(info.param.method); });

// The remembered method 3 goes first and is left out when its turn comes, so the order is 3, 1, 2,
// 4, 5, 6, 7, 8. A refusal at a method's first command is enough to move on, and the tries share
// one connection.
TEST(ProxyDetection, TriesTheRememberedMethodThenTheOthersInOrderAndReportsTheOneFound) {
    ScriptedFtpPeer peer;
    peer.Send("220 proxy ready")
        .Expect("USER alice@pxuser@ftp.example.org").Send("530 no")          // remembered 3
        .Expect("USER alice@ftp.example.org").Send("530 no")                 // 1
        .Expect("USER pxuser").Send("530 no")                                // 2
        .Expect("SITE ftp.example.org").Send("500 unknown")                  // 4
        .Expect("USER pxuser").Send("530 no")                                // 5
        .Expect("OPEN ftp.example.org").Send("500 unknown")                  // 6
        .Expect("USER pxuser").Send("530 no")                                // 7
        .Expect("USER alice@ftp.example.org pxuser").Send("331 pw")          // 8
        .Expect("PASS secret@pxpass").Send("230 in");
    ExpectAfterLogin(peer);
    peer.Start();

    ClientHarness h;
    // The third argument is the method remembered from before, which decides the first try and
    // nothing else.
    const CServerInfo record = ProxyRecord(peer, kProxyTryAll, 3);
    h.client->SetServerInfo(&record);
    ASSERT_TRUE(h.Connect(kServerHost));
    EXPECT_TRUE(h.Login("alice", "secret")) << h.client->fError;
    // The value to be saved holds the try-all setting together with the method found, here 8. The
    // question and the client's record must both carry this same value.
    const std::uint16_t found = CServerInfo::ConvertPxMethod(kProxyTryAll, 8);
    // Fatal on purpose: the lines below index the first question, which must exist.
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].code, FtpSavePxM);
    EXPECT_EQ(h.questions[0].proxyValue, found);
    EXPECT_EQ(h.client->GetServerInfo()->fire, found);
    // Seven refused methods came before the one that worked, and none of their errors may outlast
    // the success.
    EXPECT_EQ(h.client->fError, FtpNoErr);
    EXPECT_PEER_OK(peer);
}

// The same 230 after USER completes a plain log-in, but through a proxy method it counts as an
// unexpected reply. The script ends there, so the client may not go on to SYST either.
TEST(ProxyDetection, ProxyUserAnsweredWith230IsNotALogIn) {
    ScriptedFtpPeer peer;
    peer.Send("220 proxy ready").Expect("USER alice@ftp.example.org").Send("230 already in");
    peer.Start();
    ClientHarness h;
    const CServerInfo record = ProxyRecord(peer, 1);
    h.client->SetServerInfo(&record);
    ASSERT_TRUE(h.Connect(kServerHost));
    EXPECT_FALSE(h.Login("alice", "secret"));
    EXPECT_EQ(h.client->fError, FtpReplyErr);
    EXPECT_PEER_OK(peer);
}

// The parameter is a method number outside the eight that have a command sequence.
class UnknownProxyMethodTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(UnknownProxyMethodTest, IsRefusedWithoutSendingAnything) {
    ScriptedFtpPeer peer;
    // With QUIT as the sole command in the script, a USER or SITE sent before it would break the
    // dialogue.
    peer.Send("220 proxy ready").Expect("QUIT").Send("221 bye");
    peer.Start();
    ClientHarness h;
    const CServerInfo record = ProxyRecord(peer, GetParam());
    h.client->SetServerInfo(&record);
    ASSERT_TRUE(h.Connect(kServerHost));
    EXPECT_FALSE(h.Login("alice", "secret"));
    EXPECT_EQ(h.client->fError, FtpLogErr);
    // The qualified name calls the ZIziConnection version itself, even if a derived class
    // overrides Disconnect.
    h.client->ZIziConnection::Disconnect();  // QUIT shows that nothing came before it
    EXPECT_PEER_OK(peer);
}

// 9 is the first number past the last known method; 100 and 254 check that higher ones are not
// mapped onto a known method.
INSTANTIATE_TEST_SUITE_P(Methods, UnknownProxyMethodTest, ::testing::Values(9u, 100u, 254u));

// ---- Plain log-in

TEST(Login, SendsUserPassAndAsksForTheAccountOn332) {
    // Replies steer the steps: 331 asks for PASS, 332 asks for ACCT, and 230 ends the credentials.
    // The account is not an argument of Login, so the client has to ask for it through a question.
    ScriptedFtpPeer peer;
    peer.Send("220 ready")
        .Expect("USER bob").Send("331 pw")
        .Expect("PASS pw").Send("332 account")
        .Expect("ACCT acme").Send("230 in");
    ExpectAfterLogin(peer);
    peer.Start();
    ClientHarness h;
    // The harness hands this text back as the answer to the question, and it must then appear both
    // in the ACCT line and in AccountUsed.
    h.answerText = "acme";
    ASSERT_TRUE(h.Connect(PeerAddress(peer)));
    EXPECT_TRUE(h.Login("bob", "pw"));
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].code, FtpUserAcctErr);
    EXPECT_EQ(h.questions[0].mask, ZIziClient::kAnswerMaskOkCancel);
    EXPECT_EQ(h.client->AccountUsed(), "acme");
    // Follows from the "215 UNIX Type: L8" that the script sends for SYST.
    EXPECT_TRUE(h.client->UnixServer());
    EXPECT_PEER_OK(peer);
}

TEST(Login, UserAcceptedAloneSendsNeitherPassNorAcctAlsoComputerToComputer) {
    // The marker goes directly before the name, after "USER ".
    for (bool ctoc : {false, true}) {
        // A new peer and a new client for both passes, so that nothing learnt in the plain pass
        // can help the marked one.
        ScriptedFtpPeer peer;
        // With the setting on, "USER " is followed by the marker and then the name, giving "USER
        // m_[R}bob". The 230 completes the log-in at once, so the next command must be SYST: no
        // PASS, and no ACCT even in the computer-to-computer pass.
        peer.Send("220 ready").Expect(ctoc ? "USER m_[R}bob" : "USER bob").Send("230 no password needed");
        ExpectAfterLogin(peer);
        peer.Start();
        ClientHarness h;
        h.client->SetCtoC(ctoc);
        ASSERT_TRUE(h.Connect(PeerAddress(peer)));
        EXPECT_TRUE(h.Login("bob", "pw")) << ctoc;
        EXPECT_PEER_OK(peer);
    }
}

TEST(Login, ComputerToComputerSendsMarkedPassAndTheComputerAccount) {
    ClientHarness h;
    // The client is built before the peer because the script needs the account text that this
    // client will send.
    const std::string account = h.client->GetComputerName().str();
    ScriptedFtpPeer peer;
    // The marker precedes the name and the password but not the account. Here the 230 after PASS
    // does not end the credentials: ACCT follows it without a 332 and without a question.
    peer.Send("220 ready")
        .Expect("USER m_[R}bob").Send("331 pw")
        .Expect("PASS m_[R}pw").Send("230 in")
        .Expect("ACCT " + account).Send("230 in");
    ExpectAfterLogin(peer);
    peer.Start();
    h.client->SetCtoC(true);
    ASSERT_TRUE(h.Connect(PeerAddress(peer)));
    EXPECT_TRUE(h.Login("bob", "pw"));
    EXPECT_PEER_OK(peer);
}

TEST(Login, RefusalOfClass5IsLogin5Error) {
    ScriptedFtpPeer peer;
    // The log-in stops at the 530. SYST is not in the script, so going on would fail the peer's
    // check.
    peer.Send("220 ready").Expect("USER bob").Send("331 pw").Expect("PASS bad").Send("530 Login incorrect.");
    peer.Start();
    ClientHarness h;
    ASSERT_TRUE(h.Connect(PeerAddress(peer)));
    EXPECT_FALSE(h.Login("bob", "bad"));
    // A refusal by the server has its own code, different from FtpLogErr, which the tests below
    // expect when the client itself refuses to send.
    EXPECT_EQ(h.client->fError, FtpLogin5Err);
    EXPECT_PEER_OK(peer);
}

TEST(Login, LineBreakInUserOrPasswordIsRefusedBeforeAnythingIsSent) {
    struct SCase {
        const char* user;
        const char* password;
    };
    // FTP ends a command at the line break, so "USER bob\r\nDELE x" would reach the server as two
    // commands. The cases cover a full CR LF in the user, a bare LF in the password, and a
    // trailing LF with nothing after it.
    for (const SCase& c : {SCase{"bob\r\nDELE x", "pw"}, SCase{"bob", "pw\nDELE x"}, SCase{"bob\n", "pw"}}) {
        ScriptedFtpPeer peer;
        peer.Send("220 ready").Expect("QUIT").Send("221 bye");
        peer.Start();
        ClientHarness h;
        ASSERT_TRUE(h.Connect(PeerAddress(peer)));
        EXPECT_FALSE(h.Login(c.user, c.password));
        EXPECT_EQ(h.client->fError, FtpLogErr) << c.user;
        h.client->ZIziConnection::Disconnect();  // QUIT shows that nothing came before it
        EXPECT_PEER_OK(peer);
    }
}

TEST(Login, LineBreakInTheUrlUserIsRefused) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("QUIT").Send("221 bye");
    peer.Start();
    ClientHarness h;
    // In the URL %0D%0A stands for CR LF and %20 for a blank, so the user holds a line break once
    // decoded. Connect still succeeds; the check belongs to the log-in.
    ASSERT_TRUE(h.Connect("ftp://bo%0D%0ADELE%20x:pw@" + PeerAddress(peer) + "/"));
    // The empty user makes Login fall back on the one from the URL, which must pass through the
    // same check as a typed name.
    EXPECT_FALSE(h.Login("", "pw"));
    EXPECT_EQ(h.client->fError, FtpLogErr);
    h.client->ZIziConnection::Disconnect();  // QUIT shows that nothing came before it
    EXPECT_PEER_OK(peer);
}

TEST(Login, ForgetsTheUmaskAndTheDataTypeOfAnEarlierConnection) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("USER bob").Send("331 pw").Expect("PASS pw").Send("230 in");
    ExpectAfterLogin(peer);
    peer.Start();
    ClientHarness h;
    h.client->SetUmask(0);  // would make every later upload 777
    // The data type field belongs to the session class, so the test needs the client in that form
    // to plant a value.
    auto& ftp = static_cast<CFtpSession&>(*h.client);
    // Pretends that an earlier connection had already switched to binary. A new server session
    // starts in its own default type, so keeping this value would make the client wrong about the
    // type in use.
    ftp.fDataTypeSent = CFtpSession::kDataTypeBinary;
    ASSERT_TRUE(h.Connect(PeerAddress(peer)));
    EXPECT_TRUE(h.Login("bob", "pw"));
    EXPECT_PEER_OK(peer);
    // -1 means that no umask is known, which differs from 0, a real umask that takes no permission
    // away.
    EXPECT_EQ(h.client->Umask(), -1);
    EXPECT_EQ(ftp.fDataTypeSent, CFtpSession::kDataTypeNone);
}

// vsftpd answers an abort of a transfer that had just ended with a late
// "225 No transfer to ABOR": whoever reads the next reply skips it.
TEST(Login, ALateAbortReplyIsSkippedByEveryReplyReader) {
    ScriptedFtpPeer peer;
    // Both replies go out together in answer to one USER. Taking the 225 as the answer would leave
    // the 331 behind, and each later reply would then be matched to the wrong command.
    peer.Send("220 ready").Expect("USER bob").Send("225 No transfer to ABOR.\n331 pw");
    peer.Expect("PASS pw").Send("230 in");
    ExpectAfterLogin(peer);
    peer.Expect("TYPE I").Send("225 No transfer to ABOR.\n200 Switching to Binary mode.");
    peer.Expect("NOOP").Send("200 NOOP ok.");
    peer.Start();
    ClientHarness h;
    ASSERT_TRUE(h.Connect(PeerAddress(peer)));
    EXPECT_TRUE(h.Login("bob", "pw"));
    h.Run([&] {
        // Exchange and Noop are two further ways of reading a reply besides the log-in, and after
        // both the late 225 must be gone.
        EXPECT_EQ(login::Exchange(*h.client, "TYPE", "I"), login::EExchange::kReplied);
        EXPECT_EQ(h.client->fReply.Code(), 200);
        EXPECT_TRUE(h.client->Noop());
        EXPECT_EQ(h.client->fReply.Code(), 200);
        // TYPE and NOOP are both answered with 200, so the code alone could still be the earlier
        // one. The text proves that this reply is NOOP's.
        EXPECT_NE(std::string(h.client->fReply.Message()).find("NOOP"), std::string::npos);
    });
    EXPECT_PEER_OK(peer);
}

// The folder is entered between the 230 and SYST, so the PWD that follows reports where the client
// stands afterwards. "/pub" in the URL is sent as "pub", relative to the folder the log-in lands
// in.
TEST(Login, UrlFolderIsEnteredAfterTheLogIn) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready")
        .Expect("USER bob").Send("331 pw")
        .Expect("PASS pw").Send("230 in")
        .Expect("CWD pub").Send("250 ok");
    ExpectAfterLogin(peer);
    peer.Start();
    ClientHarness h;
    ASSERT_TRUE(h.Connect("ftp://" + PeerAddress(peer) + "/pub"));
    EXPECT_TRUE(h.Login("bob", "pw"));
    EXPECT_PEER_OK(peer);
}

// ---- Connect

TEST(Connect, GreetingOf321FailsWithAnErrorAndClosesTheConnection) {
    ScriptedFtpPeer peer;
    // QUIT is sent even after a refused greeting, and the peer closes without answering it. The
    // client must cope with that and still keep the error of the greeting.
    peer.Send("321 come back later").Expect("QUIT").Close();
    peer.Start();
    ClientHarness h;
    EXPECT_FALSE(h.Connect(PeerAddress(peer)));
    EXPECT_EQ(h.client->fError, FtpReplyErr);
    // -1 marks the control connection as closed; a failed Connect may not leave a socket open.
    EXPECT_EQ(h.client->fCtrlSocket, -1);
    EXPECT_PEER_OK(peer);
}

TEST(Connect, AServerCheckWhoseAuthGetsNoAnswerFailsWithTheReplyError) {
    // The peer drops only once AUTH arrives: dropping right after the greeting races the
    // connect's own check of the socket, which then fails as a connection error.
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("AUTH TLS").Drop();
    peer.Start();
    ClientHarness h;
    // Starts as true so that the check below fails if the lambda does not run to its end.
    bool checked = true;
    h.Run([&] {
        // No TLS is asked for in the last argument, yet the server check sends AUTH TLS all the
        // same to find out what the server offers.
        testsupport::LoadTexts(*h.client, cmdCheckServer, PeerAddress(peer), "");
        checked = h.client->CheckSrv();
    });
    EXPECT_FALSE(checked);
    EXPECT_EQ(h.client->fError, FtpReplyErr);
    EXPECT_TRUE(peer.Wait()) << peer.Report();
}

TEST(Connect, DisconnectingWithoutDelayClearsTheError) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("QUIT").Send("221 bye");
    peer.Start();
    ClientHarness h;
    ASSERT_TRUE(h.Connect(PeerAddress(peer)));
    // Planted by hand, because the connection itself went well and there would be no error to
    // clear.
    h.client->fError = FtpReplyErr;
    h.Run([&] { EXPECT_TRUE(h.client->DisconnectNoDelay()); });
    EXPECT_EQ(h.client->fError, FtpNoErr);
    EXPECT_PEER_OK(peer);
}

TEST(Connect, RefusedAuthTlsFallsBackToAuthSsl) {
    ScriptedFtpPeer peer;
    // Two different refusals, 504 and 534: the first leads to the older command name, the second
    // ends the attempt, since there is no third form to try.
    peer.Send("220 ready").Expect("AUTH TLS").Send("504 not TLS").Expect("AUTH SSL").Send("534 no SSL either");
    // A connection that was to be protected is closed, not kept in clear.
    peer.Expect("QUIT").Send("221 bye").ExpectClosed();
    peer.Start();
    ClientHarness h;
    EXPECT_FALSE(h.Connect(PeerAddress(peer), "SSL"));
    EXPECT_EQ(h.client->fError, FtpReplyErr);
    EXPECT_EQ(h.client->fCtrlSocket, -1);
    EXPECT_PEER_OK(peer);
}

TEST(Connect, GreetingOf421EndsTheAttemptWithTheServersReply) {
    ScriptedFtpPeer peer;
    peer.Send("421 too many users").Expect("QUIT").Close();
    peer.Start();
    ClientHarness h;
    EXPECT_FALSE(h.Connect(PeerAddress(peer)));
    EXPECT_EQ(h.client->fError, FtpReplyErr);
    // The "\r" is part of the search, so the server's text must stand in the transcript complete
    // and at the end of its line.
    EXPECT_NE(h.TranscriptText().find("421 too many users\r"), std::string::npos) << h.TranscriptText();
    // A 421 comes from a real FTP server that is busy, so the message about a missing FTP server
    // would mislead here. The next test checks that other failures do show it.
    EXPECT_EQ(h.TranscriptText().find(login::LocalizedText("NoFtpServer")), std::string::npos) << h.TranscriptText();
    // The control connection still exchanges QUIT after the refusal; the reply kept for the user
    // must be the 421 all the same.
    EXPECT_EQ(h.client->fReply.Code(), 421) << "QUIT's reply does not replace the refusal";
    EXPECT_PEER_OK(peer);
}

TEST(Connect, AnotherFailedGreetingSaysTheServerDidNotAnswerAsAnFtpServer) {
    ScriptedFtpPeer peer;
    // Same script as for 421 with another code, so the difference in the transcript comes from the
    // code alone.
    peer.Send("500 what").Expect("QUIT").Close();
    peer.Start();
    ClientHarness h;
    EXPECT_FALSE(h.Connect(PeerAddress(peer)));
    EXPECT_NE(h.TranscriptText().find(login::LocalizedText("NoFtpServer")), std::string::npos) << h.TranscriptText();
    EXPECT_PEER_OK(peer);
}

TEST(Connect, Greeting223IsRemembered) {
    ScriptedFtpPeer peer;
    // 223 is a greeting of class 2, so Connect succeeds. The exact number matters as well: it
    // switches on the computer-to-computer mode without a call of SetCtoC.
    peer.Send("223 hello");
    peer.Start();
    ClientHarness h;
    EXPECT_TRUE(h.Connect(PeerAddress(peer)));
    EXPECT_TRUE(static_cast<CFtpSession&>(*h.client).Greeting223());
    EXPECT_TRUE(h.client->ComputerToComputer());
    EXPECT_PEER_OK(peer);
}

// ---- Probes

TEST(FeatureList, PretCountsOnlyAsAWholeWord) {
    // Pairs a feature list with the expected finding; the reply doubles as the failure text.
    struct SCase {
        const char* reply;
        bool pret;
    };
    // A blank, a comma, a line break or the end of the text may bound the word, so "PRET,SIZE"
    // counts. A letter on either side, as in PRETTY and XPRET, does not, and neither does lower
    // case.
    for (const SCase& c : {SCase{"Features:\n PRET\nEnd", true}, SCase{"Features:\n MDTM\n PRET\nEnd", true},
                           SCase{"PRET", true}, SCase{"Features:\n PRET,SIZE\nEnd", true},
                           SCase{"Features:\n PRETTY\nEnd", false}, SCase{"Features:\n XPRET\nEnd", false},
                           SCase{"Features:\n SIZE\nEnd", false}, SCase{"Features:\n pret\nEnd", false}})
        EXPECT_EQ(login::FeatureListHasPret(c.reply), c.pret) << c.reply;
}

TEST(FeatureList, ProbeSendsFeatOnceAndReadsPret) {
    for (const char* feature : {" PRET", " PRETTY"}) {
        ScriptedFtpPeer peer;
        // A multi-line reply: "211-" opens it and "211 End" closes it. The client has to read up
        // to the closing line before it looks for the word.
        peer.Send("220 ready").Expect("FEAT").Send(std::string("211-Features:\n") + feature + "\n SIZE\n211 End");
        peer.Start();
        ClientHarness h;
        ASSERT_TRUE(h.Connect(PeerAddress(peer)));
        h.Run([&] {
            // The return value says that the probe was carried out, not that PRET exists: it is
            // true for PRETTY too. The finding itself is in PretProbe.
            EXPECT_TRUE(h.client->CheckForPret());
            EXPECT_TRUE(h.client->CheckForPret());  // known now: nothing sent
        });
        const bool supported = std::string(feature) == " PRET";
        EXPECT_EQ(static_cast<CFtpSession&>(*h.client).PretProbe(), supported ? ZIziClient::kProbeSupported : ZIziClient::kProbeUnsupported);
        EXPECT_PEER_OK(peer);
    }
}

TEST(FeatureList, RestartProbe) {
    ScriptedFtpPeer peer;
    // REST sets the start offset of the next transfer. REST 1 tests the command with an offset
    // that is not zero, and REST 0 takes it back, or the next transfer would begin at byte 1.
    peer.Send("220 ready").Expect("REST 1").Send("350 ok").Expect("REST 0").Send("350 ok");
    peer.Start();
    ClientHarness h;
    ASSERT_TRUE(h.Connect(PeerAddress(peer)));
    h.Run([&] { EXPECT_TRUE(h.client->CheckForResume()); });
    EXPECT_EQ(h.client->RestartProbe(), ZIziClient::kProbeSupported);
    EXPECT_PEER_OK(peer);
}

// ---- Folders

TEST(Folder, CwdToTheCurrentFolderSendsNothingAndParentClearsTheOptimisation) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready")
        .Expect("CWD /pub").Send("250 ok")
        .Expect("CWD sub").Send("250 ok")
        .Expect("CWD ..").Send("250 ok")
        .Expect("PWD").Send("257 \"/pub\"");
    peer.Start();
    ClientHarness h;
    ASSERT_TRUE(h.Connect(PeerAddress(peer)));
    h.Run([&] {
        // The trailing slash is dropped before sending, so the server gets "CWD /pub" and the next
        // call finds the same folder under its shorter spelling.
        EXPECT_TRUE(h.client->Cwd("/pub/"));
        EXPECT_TRUE(h.client->Cwd("/pub"));  // the current folder: nothing sent
        EXPECT_TRUE(h.client->Cwd("sub"));
        // Worked out by the client from "/pub" and "sub"; the script has no PWD at this point.
        EXPECT_EQ(h.client->CurrentFolder(), "/pub/sub");
        EXPECT_TRUE(h.client->Cwd("/pub/sub"));  // nothing sent
        // After ".." the client does not compute the parent itself, as with a linked folder the
        // server may end up elsewhere. It stops relying on the known folder until PWD has told it.
        EXPECT_TRUE(h.client->Cwd(".."));
        EXPECT_FALSE(h.client->FolderOptimization());
        XString folder;
        EXPECT_TRUE(h.client->Pwd(&folder));
        EXPECT_EQ(folder, "/pub");
        EXPECT_TRUE(h.client->Cwd("/pub"));  // known again after 257
    });
    EXPECT_PEER_OK(peer);
}

TEST(Folder, PwdKeepsDoubledQuotesAndFailsWithoutAFolder) {
    ScriptedFtpPeer peer;
    // On the wire this is 257 "/a ""b""" is current. The outer quotes bound the folder, and a
    // doubled quote inside does not end it.
    peer.Send("220 ready")
        .Expect("PWD").Send("257 \"/a \"\"b\"\"\" is current")
        .Expect("PWD").Send("500 no folder");
    peer.Start();
    ClientHarness h;
    ASSERT_TRUE(h.Connect(PeerAddress(peer)));
    h.Run([&] {
        XString folder;
        EXPECT_TRUE(h.client->Pwd(&folder));
        EXPECT_EQ(folder, "/a \"\"b\"\"");
        // Makes the client treat the folder as unknown, so that the second Pwd goes to the server
        // and meets the 500.
        h.client->SetFolderOptimization(false);
        EXPECT_FALSE(h.client->Pwd(&folder));
        EXPECT_EQ(h.client->fError, FtpReplyErr);
    });
    EXPECT_PEER_OK(peer);
}

TEST(RawCommand, CwdGoesThroughTheFolderTrackingAndOtherLinesAsTheyStand) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready")
        .Expect("CWD /pub").Send("250 ok")
        .Expect("SITE HELP").Send("214-help\n214 end")
        .Expect("NOOP").Send("500 nope");
    peer.Start();
    ClientHarness h;
    ASSERT_TRUE(h.Connect(PeerAddress(peer)));
    h.Run([&] {
        // Blanks around the line are removed and the command is recognised in lower case. It then
        // runs like Cwd, which sends "CWD /pub" and records the folder.
        testsupport::LoadText(*h.client, cmdRawCommand, "  cwd /pub ");
        EXPECT_TRUE(h.client->ExecRawCmd());
        EXPECT_EQ(h.client->CurrentFolder(), "/pub");
        testsupport::LoadText(*h.client, cmdRawCommand, "SITE HELP");
        EXPECT_TRUE(h.client->ExecRawCmd());
        EXPECT_FALSE(h.client->FolderOptimization());  // the server may be elsewhere now
        // A typed command answered with class 5 reports failure, though the line itself was sent
        // as it stood.
        testsupport::LoadText(*h.client, cmdRawCommand, "NOOP");
        EXPECT_FALSE(h.client->ExecRawCmd());
    });
    EXPECT_PEER_OK(peer);
}

// ---- Computer name

TEST(ComputerName, TokenIsTheBase64LengthThenTheText) {
    // "abcdef" is 6 bytes and so 8 Base64 characters, YWJjZGVm; the length goes in front with two
    // digits, as 08.
    EXPECT_EQ(login::ComputerNameToken("abcdef"), "08YWJjZGVm");
    EXPECT_EQ(login::ComputerNameToken(""), login::kNoComputerName);
    const std::string longest(48, 'x');  // 64 Base64 characters
    EXPECT_EQ(login::ComputerNameToken(longest).substr(0, 2), "64");
    // 49 bytes need 17 groups of 4, that is 68 characters, which is past the limit of 64. The name
    // is then replaced as a whole and not shortened.
    EXPECT_EQ(login::ComputerNameToken(longest + "x"), login::kNoComputerName);
}

// ---- Disconnect

TEST(Disconnect, NeverFreesWhatARunningCommandUses) {
    ScriptedFtpPeer peer;
    // The peer takes the NOOP and stays silent for three seconds, which keeps the command in the
    // middle of its wait for a reply.
    peer.Send("220 ready").Expect("NOOP").Delay(std::chrono::milliseconds(3000));
    peer.Start();
    ClientHarness h;
    ASSERT_TRUE(h.Connect(PeerAddress(peer)));
    h.client->fDisconnectPolls = 1;
    ZIziClient::DispatchTimings fast;
    fast.busyPollMicros = 1000;
    h.client->SetDispatchTimings(fast);
    // Returns while the command is still running, so the test can call Disconnect beside it.
    ASSERT_TRUE(h.client->DoCommand(cmdNoop, nullptr));
    // Wait until the keep-alive has sent NOOP and waits for its reply.
    for (int i = 0; i < 5000 && peer.Lines().size() < 1; ++i) ShortWait(1000);
    // Runs while the command still uses the connection. It may ask the command to stop, but must
    // leave what the command works with in place.
    h.Run([&] { EXPECT_TRUE(h.client->Disconnect()); });
    // The command ends on its own: the disconnect request ends its wait.
    for (int i = 0; i < 5000 && !h.client->CommandFinished(); ++i) ShortWait(1000);
    EXPECT_TRUE(h.client->CommandFinished());
    // With the command finished nothing holds the connection any more. After this second call the
    // socket must be gone and the connected state cleared.
    h.Run([&] { EXPECT_TRUE(h.client->Disconnect()); });
    EXPECT_EQ(h.client->fCtrlSocket, -1);
    EXPECT_FALSE(h.client->Connected().Get());
    peer.Finish();
}

}  // namespace
