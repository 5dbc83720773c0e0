// A connection that the server closes or that goes silent keeps the reason:
// the server's closing reply, or how long nothing came, reaches the
// transcript and the command's error text.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/CmdParam.h"
#include "engine/LoginHarness.h"
#include "engine/LoginSupport.h"
#include "platform/RunLoop.h"
#include "support/ScriptedFtpPeer.h"
#include "support/WaitFor.h"

using logintest::ClientHarness;

namespace {

constexpr double kCommandLimitSeconds = 20;
constexpr double kShortDataWait = 1;  // seconds a stalled data connection is given here

void ScriptLogin(ScriptedFtpPeer& peer) {
    peer.Send("220 ready").Expect("USER alice").Send("331 password").Expect("PASS secret").Send("230 in");
    peer.Expect("SYST").Send("215 UNIX Type: L8").Expect("PWD").Send("257 \"/home/alice\" is current");
}

// Runs one command as the window does and hands back its result.
std::shared_ptr<const CommandResult> RunCommand(ClientHarness& h, ECommands command, void* param) {
    if (!h.client->DoCommand(command, param)) return nullptr;
    const bool ended = testsupport::WaitFor(
        [&] {
            plat::RunLoop::Current().ProcessPending();
            return h.client->CommandFinished();
        },
        kCommandLimitSeconds);
    plat::RunLoop::Current().ProcessPending();
    return ended ? h.client->LastResult() : nullptr;
}

enum class EStage { kConnect, kLogin, kList };

struct SClosingCase {
    const char* name;
    EStage failsAt;
    std::function<void(ScriptedFtpPeer&)> script;  // what the server does after the stages before
    ZOvaError error;
    std::string errorText;      // the command's error text; "%a" stands for the address
    std::string transcriptLine; // a line the transcript holds; empty: none asked for
    bool shortReplyWait = false; // the server's replies are waited for kShortDataWait only
};

class ClosingReason : public testing::TestWithParam<SClosingCase> {};

TEST_P(ClosingReason, ReachesTheTranscriptAndTheErrorText) {
    const SClosingCase& c = GetParam();
    ScriptedFtpPeer peer;
    if (c.failsAt == EStage::kList) ScriptLogin(peer);
    c.script(peer);
    peer.Start();

    ClientHarness h;
    SFtpTimings timings = ftptest::FastTimings();
    timings.dataInactivityLimit = kShortDataWait;
    if (c.shortReplyWait) timings.replyInactivityLimit = kShortDataWait;
    h.client->SetTimings(timings);
    const std::string address = "127.0.0.1:" + std::to_string(peer.Port());
    CCmdParam where(address.c_str(), "");
    CCmdParam login("alice", "secret", "");
    std::shared_ptr<const CommandResult> result = RunCommand(h, cmdConnect, &where);
    ASSERT_TRUE(result);
    if (c.failsAt != EStage::kConnect) {
        ASSERT_EQ(result->error, FtpNoErr) << h.TranscriptText();
        result = RunCommand(h, cmdLogin, &login);
        ASSERT_TRUE(result);
    }
    if (c.failsAt == EStage::kList) {
        ASSERT_EQ(result->error, FtpNoErr) << h.TranscriptText();
        static_cast<CFtpSession&>(*h.client).SetPretProbe(ZIziClient::kProbeUnsupported);
        result = RunCommand(h, cmdList, const_cast<char*>(""));
        ASSERT_TRUE(result);
    }
    EXPECT_EQ(result->error, c.error) << h.TranscriptText();
    std::string expected = c.errorText;
    if (const auto at = expected.find("%a"); at != std::string::npos)
        expected.replace(at, 2, "127.0.0.1:" + std::to_string(peer.Port()));
    EXPECT_EQ(result->errorText, expected) << h.TranscriptText();
    const std::string transcript = h.TranscriptText();
    if (!c.transcriptLine.empty()) {
        EXPECT_NE(transcript.find(c.transcriptLine + "\r"), std::string::npos) << transcript;
    }
    // A server that says why it turns the client away did answer as an FTP server.
    EXPECT_EQ(transcript.find(login::LocalizedText("NoFtpServer")), std::string::npos) << transcript;
    // The client's sockets close with it: a peer still waiting on them ends at once.
    h.client.reset();
    peer.Finish();
}

const char* const kTooMany = "421 There are too many connected users, please try later.";

INSTANTIATE_TEST_SUITE_P(
    Replies, ClosingReason,
    testing::Values(
        // vsftpd over its max_clients: the greeting is the refusal.
        SClosingCase{"GreetingOf421", EStage::kConnect,
                     [](ScriptedFtpPeer& p) { p.Send(kTooMany).Expect("QUIT").Close(); }, FtpReplyErr,
                     "There are too many connected users, please try later.", kTooMany},
        SClosingCase{"LogInAnsweredWith421", EStage::kLogin,
                     [](ScriptedFtpPeer& p) {
                         p.Send("220 ready").Expect("USER alice").Send("421 Login timeout.").Close();
                     },
                     FtpReplyErr, "Login timeout.", "421 Login timeout."},
        SClosingCase{"CommandAnsweredWith421", EStage::kList,
                     [](ScriptedFtpPeer& p) { p.Expect("PASV").Send("421 Timeout.").Close(); }, FtpClosedErr,
                     "The connection to %a was closed: 421 Timeout.", "421 Timeout."},
        // The data connection opens and then nothing comes.
        SClosingCase{"DataConnectionStalls", EStage::kList,
                     [](ScriptedFtpPeer& p) {
                         p.Expect("PASV").OpenPasv().Expect("LIST").Send("150 here").SendData("").ExpectAny();
                     },
                     FtpClosedErr, "The connection to %a was closed: no data came for 1 seconds.", ""},
        // The command goes out and the server never answers it.
        SClosingCase{"CommandNeverAnswered", EStage::kList,
                     [](ScriptedFtpPeer& p) { p.Expect("PASV").ExpectAny(); }, FtpClosedErr,
                     "The connection to %a was closed: the server did not answer in 1 seconds.", "", true}),
    [](const testing::TestParamInfo<SClosingCase>& info) { return std::string(info.param.name); });

}  // namespace
