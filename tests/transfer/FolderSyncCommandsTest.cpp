// The commands a comparison sends for each folder it lists: the CWD into it
// goes out in one write with the listing's PRET (where the server wants
// PRET) and PASV, so these peers answer the CWD only once the PASV is there;
// a refused CWD still has the other replies read, and the connection stays
// in step for the next command.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ScriptedFtpPeer.h"
#include "transfer/SynchroHarness.h"
#include "transfer/SynchroScriptedPeer.h"

namespace {

namespace fs = std::filesystem;
using synchrotest::Greet;
using synchrotest::Line;
using synchrotest::Peer;
using synchrotest::SyncHarness;
using EDirection = SSynchroOptions::EDirection;

// The listing's data connection and its end, once the PASV is answered.
void ListingData(ScriptedFtpPeer& peer, const std::string& lines) {
    peer.Expect("LIST").Send("150 listing").SendData(lines).CloseData().Send("226 done");
}

// Every step of the plan as "action remote -> local below the harness's folder".
std::vector<std::string> PlanOf(SyncHarness& h) {
    std::vector<std::string> plan;
    for (const SynchroDatabase::SAction& row : h.Plan())
        plan.push_back(std::to_string(row.action) + " " + row.remote + " -> " +
                       fs::relative(row.local, h.local).string());
    return plan;
}

TEST(FolderSyncCommands, EachSubfolderIsEnteredWithItsListingsPasvInOneWrite) {
    struct SCase {
        const char* what;
        bool pret;
    };
    for (const SCase& c : {SCase{"no PRET", false}, SCase{"PRET", true}}) {
        SCOPED_TRACE(c.what);
        ScriptedFtpPeer peer;
        Greet(peer);
        peer.Expect("CWD /top").Send("250 ok");
        if (c.pret) peer.Expect("FEAT").Send("211-Features:\n PRET\n211 End");
        // The folder the comparison starts in is listed without a second CWD.
        if (c.pret) peer.Expect("PRET LIST").Send("200 ready");
        peer.Expect("PASV").OpenPasv();
        ListingData(peer, Line('-', "a.txt") + Line('d', "sub") + Line('d', "two"));
        for (const char* folder : {"/top/sub", "/top/two"}) {
            // Answered only once all three are there: a client that waits for the CWD's reply
            // before it sends the next never gets one.
            peer.Expect(std::string("CWD ") + folder);
            if (c.pret) peer.Expect("PRET LIST");
            peer.Expect("PASV").Send("250 ok");
            if (c.pret) peer.Send("200 ready");
            peer.OpenPasv();
            ListingData(peer, Line('-', std::string(folder).substr(5) + ".txt"));
        }
        peer.Expect("CWD /").Send("250 ok").Expect("QUIT").Send("221 bye");
        peer.Start();
        {
            SyncHarness h;
            ASSERT_TRUE(h.Open(Peer(peer)));
            if (!c.pret) static_cast<CFtpSession&>(*h.client).SetPretProbe(ZIziClient::kProbeUnsupported);
            ASSERT_TRUE(h.Compare("/top", SSynchroOptions::For(EDirection::kDownload, false))) << h.TranscriptText();
            EXPECT_EQ(PlanOf(h), (std::vector<std::string>{"3 /top/sub -> sub", "3 /top/two -> two",
                                                           "7 /top/a.txt -> a.txt", "7 /top/sub/sub.txt -> sub/sub.txt",
                                                           "7 /top/two/two.txt -> two/two.txt"}));
        }
        EXPECT_PEER_OK(peer);
    }
}

// A folder that cannot be entered fails the comparison as before; its PASV's reply is read
// with it, so the next command is answered by its own reply.
TEST(FolderSyncCommands, ARefusedCwdReadsThePasvReplySentWithIt) {
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("CWD /top").Send("250 ok").Expect("PASV").OpenPasv();
    ListingData(peer, Line('d', "locked"));
    peer.Expect("CWD /top/locked").Expect("PASV").Send("550 Permission denied").OpenPasv();
    // The way back, then a command of the test's own: a reply left unread would answer them.
    peer.Expect("CWD /").Send("250 ok").Expect("CWD /elsewhere").Send("250 ok").Expect("QUIT").Send("221 bye");
    peer.Start();
    {
        SyncHarness h;
        ASSERT_TRUE(h.Open(Peer(peer)));
        static_cast<CFtpSession&>(*h.client).SetPretProbe(ZIziClient::kProbeUnsupported);
        EXPECT_FALSE(h.Compare("/top", SSynchroOptions::For(EDirection::kDownload, false)));
        EXPECT_NE(h.TranscriptText().find("550 Permission denied"), std::string::npos) << h.TranscriptText();
        EXPECT_TRUE(h.Plan().empty());
        XString folder;
        bool moved = false;
        h.Run([&] {
            h.client->TurnOffCWDPWDOptimization();
            moved = h.client->Cwd("/elsewhere") && h.client->Pwd(&folder);
        });
        EXPECT_TRUE(moved);
        EXPECT_EQ(folder.str(), "/elsewhere");
    }
    EXPECT_PEER_OK(peer);
}

// An upload is sent under its part name and then takes its own: RNFR and RNTO go out in one
// write, so this peer answers the RNFR only once the RNTO is there.
TEST(FolderSyncCommands, AnUploadedCopyTakesItsNameWithRnfrAndRntoInOneWrite) {
    const std::string bytes = "the local copy";
    const std::string part = ".ostrel-part.new.txt";
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("CWD /top").Send("250 ok").Expect("PASV").OpenPasv();
    ListingData(peer, "");
    peer.Expect("CWD /").Send("250 ok");
    peer.Expect("CWD /top").Send("250 ok").Expect("TYPE I").Send("200 binary");
    peer.Expect("PASV").OpenPasv().Expect("STOR " + part).Send("150 go").ReceiveData().Send("226 stored");
    peer.Expect("RNFR /top/" + part).Expect("RNTO /top/new.txt").Send("350 ready").Send("250 renamed");
    peer.Expect("QUIT").Send("221 bye");
    peer.Start();
    {
        SyncHarness h;
        ASSERT_TRUE(h.Open(Peer(peer)));
        static_cast<CFtpSession&>(*h.client).SetPretProbe(ZIziClient::kProbeUnsupported);
        {
            std::ofstream file(h.local + "/new.txt", std::ios::binary);
            file << bytes;
        }
        ASSERT_TRUE(h.Compare("/top", SSynchroOptions::For(EDirection::kUpload, false))) << h.TranscriptText();
        EXPECT_TRUE(h.Execute()) << h.TranscriptText();
        EXPECT_TRUE(h.Plan().empty());
    }
    EXPECT_PEER_OK(peer);
    ASSERT_EQ(peer.Uploads().size(), 1u);
    EXPECT_EQ(peer.Uploads()[0], bytes);
}

}  // namespace
