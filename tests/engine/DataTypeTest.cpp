// The TYPE exchange of downloads against the scripted peer: a data type the
// server refuses twice (before and after a new log-in) fails the file with
// the server's reply, never as a file that went well.
#include <gtest/gtest.h>

#include <string>

#include "core/ServerInfo.h"
#include "engine/RetrieveHarness.h"
#include "support/ScriptedFtpPeer.h"

namespace {

using retrievetest::DownloadHarness;
using retrievetest::Pattern;

constexpr std::uint64_t kModeAutomatic = 1;

// Not a Unix server: automatic mode then chooses the type per file.
void Greet(ScriptedFtpPeer& peer) {
    peer.Send("220 ready").Expect("USER u").Send("331 pw").Expect("PASS p").Send("230 in");
    peer.Expect("SYST").Send("215 Windows_NT").Expect("PWD").Send("257 \"/\" is current");
}

TEST(DataTypeTest, ATextTypeRefusedTwiceInAutomaticModeFailsTheFileWithTheReply) {
    DownloadHarness h;
    const std::string bytes = Pattern(500);
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("SIZE notes.txt").Send("213 " + std::to_string(bytes.size()));
    peer.Expect("TYPE A").Send("504 not now");
    // The one new log-in (it lands in the folder the download works in), then the second refusal.
    peer.Expect("QUIT").Send("221 bye").Close();
    Greet(peer);
    peer.Expect("TYPE A").Send("504 still not");
    peer.Start();
    // The new log-in goes to the record's server.
    CServerInfo record;
    record.addr = ("127.0.0.1:" + std::to_string(peer.Port())).c_str();
    record.user = "u";
    record.pass = "p";
    h.client->SetServerInfo(&record);
    ASSERT_TRUE(h.Open(peer.Port()));
    EXPECT_FALSE(h.Get({DownloadHarness::File("notes.txt", bytes.size())}, kModeAutomatic));
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(h.client->fError, FtpReplyErr);
    EXPECT_EQ(h.client->fReply.Code(), 504);
}

}  // namespace
