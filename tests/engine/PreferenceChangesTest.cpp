// The preferences window writes the preferences on the main thread while
// commands run on their workers. A command reads the values as they were when
// it was issued, and the worker reads nothing that the main thread writes
// meanwhile (the ThreadSanitizer run of this suite checks that part).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/FtpClient.h"
#include "engine/LoginHarness.h"
#include "engine/TlsTestPki.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "services/NPrefs.h"
#include "support/ScriptedFtpPeer.h"
#include "support/WaitFor.h"

using logintest::ClientHarness;

namespace {

// A hidden item and a folder; no links, so no listing follows any.
const char* const kListing =
    "total 8\r\n"
    "-rw-r--r--   1 alice  staff     12 Mar  1  2020 .profile\r\n"
    "drwxr-xr-x   2 alice  staff   4096 Jan  5  2021 docs\r\n";

// Enough changes that they overlap the whole command, however fast it runs.
constexpr int kLeastChanges = 200;
constexpr double kCommandLimitSeconds = 60;

void ScriptLogin(ScriptedFtpPeer& peer) {
    peer.Send("220 ready")
        .Expect("USER alice")
        .Send("331 password")
        .Expect("PASS secret")
        .Send("230 in")
        .Expect("SYST")
        .Send("215 UNIX Type: L8")
        .Expect("PWD")
        .Send("257 \"/home/alice\" is current");
}

// The listing comes late, so that the command is still running while the
// preferences change.
void ScriptSlowListing(ScriptedFtpPeer& peer) {
    peer.Expect("PASV").OpenPasv().Expect("LIST").Send("150 here").Delay(ScriptedFtpPeer::Millis{100})
        .SendData(kListing).CloseData().Send("226 done");
}

std::vector<std::string> Names(const CFileInfoList& list) {
    std::vector<std::string> names;
    for (int index = 0; const FileInfoClass* entry = list.At(index); ++index) names.push_back(entry->name.str());
    return names;
}

class PreferenceChangesTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefs_ = std::make_unique<NPrefs>(store_);
        SetAll(false);
    }
    void TearDown() override { prefs_.reset(); }

    // Every preference the engine reads, each off or on.
    void SetAll(bool on) {
        prefs_->SetShowPer(on);
        prefs_->SetShowHidden(on);
        prefs_->SetShowAlias(on);
        prefs_->SetResolveLinks(on);
        prefs_->SetFollowLinks(on);
        prefs_->SetLocalLinks(on);
        prefs_->SetForceAscii(on);
        prefs_->SetOptTextFiles(on);
        prefs_->SetPresDate(on);
        prefs_->SetDefPerm(on);
        prefs_->SetDSStore(on);
        prefs_->SetLineEnd(on ? NPrefs::kLineEndUnix : NPrefs::kLineEndDefault);
        prefs_->SetAsText(plat::UString::Lit(on ? "*.txt" : "*.text"));
        prefs_->SetDefActionFor(plat::UString::Lit(on ? "*.pdf" : "*.ps"));
    }

    // Issues `command` and, until its end and at least kLeastChanges times,
    // sets every preference to the opposite of the issued ShowPer and back.
    // False when the command never ended.
    bool RunWhileChanging(ClientHarness& h, ECommands command, const char* param) {
        const bool issuedOn = prefs_->ShowPer();
        if (!h.client->DoCommand(command, const_cast<char*>(param))) return false;
        int changes = 0;
        const bool ended = testsupport::WaitFor(
            [&] {
                SetAll(++changes % 2 == 1 ? !issuedOn : issuedOn);
                plat::RunLoop::Current().ProcessPending();
                return changes >= kLeastChanges && changes % 2 == 0 && h.client->CommandFinished();
            },
            kCommandLimitSeconds);
        plat::RunLoop::Current().ProcessPending();
        return ended;
    }

    tlstest::TempDir dir_;
    plat::UserDefaults store_{dir_.Path() + "/Defaults.plist"};
    std::unique_ptr<NPrefs> prefs_;
};

TEST_F(PreferenceChangesTest, ACommandListsWithThePreferencesAsTheyWereWhenItWasIssued) {
    ScriptedFtpPeer peer;
    ScriptLogin(peer);
    ScriptSlowListing(peer);
    ScriptSlowListing(peer);
    peer.Start();

    ClientHarness h;
    ASSERT_TRUE(h.Connect("127.0.0.1:" + std::to_string(peer.Port()))) << h.client->fError;
    ASSERT_TRUE(h.Login("alice", "secret")) << h.client->fError << "\n" << h.TranscriptText();
    static_cast<CFtpSession&>(*h.client).SetPretProbe(ZIziClient::kProbeUnsupported);

    // Issued with hidden items off: turning them on meanwhile changes nothing.
    ASSERT_TRUE(RunWhileChanging(h, cmdList, "")) << h.TranscriptText();
    EXPECT_EQ(h.client->fError, FtpNoErr) << h.TranscriptText();
    EXPECT_EQ(Names(h.client->LastResult()->listing), (std::vector<std::string>{"..", "docs"}));

    // The next command takes the value of its own issue.
    prefs_->SetShowPer(true);
    ASSERT_TRUE(RunWhileChanging(h, cmdList, "")) << h.TranscriptText();
    EXPECT_EQ(h.client->fError, FtpNoErr) << h.TranscriptText();
    EXPECT_EQ(Names(h.client->LastResult()->listing), (std::vector<std::string>{"..", ".profile", "docs"}));
    EXPECT_PEER_OK(peer);
}

}  // namespace
