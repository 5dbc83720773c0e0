// What a server lists never leads a synchronisation out of its local
// folder: names holding "/" or a NUL, "." and "..", and names that would
// need changing to be local ones are left out of the plan; a tree that
// never ends stops the comparison at its depth limit with no plan.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ScriptedFtpPeer.h"
#include "transfer/FolderComparison.h"
#include "transfer/SynchroHarness.h"
#include "transfer/SynchroScriptedPeer.h"

namespace {

namespace fs = std::filesystem;
using synchrotest::Greet;
using synchrotest::Line;
using synchrotest::Peer;
using synchrotest::SyncHarness;
using EDirection = SSynchroOptions::EDirection;

void Listing(ScriptedFtpPeer& peer, const std::string& lines) {
    peer.Expect("PASV").OpenPasv().Expect("LIST").Send("150 listing").SendData(lines).CloseData().Send("226 done");
}

TEST(FolderSyncNames, NamesThatAreNoSingleLocalComponentNeverBecomeLocalPaths) {
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("CWD /top").Send("250 ok");
    Listing(peer, Line('d', ".") + Line('d', "..") + Line('-', "a/b") + Line('d', "../../escape") +
                      Line('-', std::string("nul\0name", 8)) + Line('-', "bell\x07name") + Line('-', "ok.txt") +
                      Line('d', "sub"));
    peer.Expect("CWD /top/sub").Send("250 ok");
    Listing(peer, Line('-', "inner.txt"));
    peer.Expect("CWD /").Send("250 ok").Expect("QUIT").Send("221 bye");
    peer.Start();
    {
        SyncHarness h;
        ASSERT_TRUE(h.Open(Peer(peer)));
        // The peer needs no PRET.
        static_cast<CFtpSession&>(*h.client).SetPretProbe(ZIziClient::kProbeUnsupported);
        ASSERT_TRUE(h.Compare("/top", SSynchroOptions::For(EDirection::kDownload, false))) << h.TranscriptText();
        std::vector<std::string> plan;
        for (const SynchroDatabase::SAction& row : h.Plan())
            plan.push_back(std::to_string(row.action) + " " + row.remote + " -> " +
                           fs::relative(row.local, h.local).string());
        EXPECT_EQ(plan, (std::vector<std::string>{"3 /top/sub -> sub", "7 /top/ok.txt -> ok.txt",
                                                  "7 /top/sub/inner.txt -> sub/inner.txt"}));
        const std::string transcript = h.TranscriptText();
        EXPECT_NE(transcript.find("Left out, the name cannot be a local one: /top/a/b"), std::string::npos);
        EXPECT_NE(transcript.find("Left out, the name cannot be a local one: /top/bell\x07name"), std::string::npos);
        EXPECT_TRUE(fs::is_empty(h.local));
    }
    EXPECT_PEER_OK(peer);
}

TEST(FolderSyncNames, ATreeWithoutEndStopsTheComparisonAtItsDepthLimit) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").ServeEndlessTree("a").Start();
    {
        SyncHarness h;
        testsupport::TestServer server = Peer(peer);
        // The endless tree takes any log-in.
        ASSERT_TRUE(h.Open(server));
        EXPECT_FALSE(h.Compare("/top", SSynchroOptions::For(EDirection::kDownload, false)));
        EXPECT_EQ(h.client->fError, FtpCdListErr);
        EXPECT_TRUE(h.Plan().empty());
        EXPECT_TRUE(h.Database().Files().empty());
        EXPECT_TRUE(fs::is_empty(h.local));
    }
    EXPECT_PEER_OK(peer);
    int entered = 0;
    for (const std::string& line : peer.Lines()) entered += line.rfind("CWD /top/a", 0) == 0 ? 1 : 0;
    EXPECT_EQ(entered, CFolderComparison::kDepthLimit);
}

}  // namespace
