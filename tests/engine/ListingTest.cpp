// Remote listings against the scripted peer: the exact listing commands
// (the "-la" fallback), the handling of a failed listing, and the listings of
// DOS and VMS servers from their SYST reply on.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/LoginHarness.h"
#include "engine/OfflineCacheService.h"
#include "support/ScriptedFtpPeer.h"
#include "support/CommandParams.h"

using logintest::ClientHarness;

namespace {

// Each test writes the server's half of a session in advance, starts the peer, then drives a
// client through LogIn and a listing call and checks what was parsed. The script is a strict
// sequence: ScriptLogin comes first, and the later exchanges stand in the order in which the
// client sends its commands. EXPECT_PEER_OK then checks the conversation itself, so a changed,
// extra or missing command matters even where the parsed entries are right. The shared sample
// below holds two entries; its "total" line is not one of them.
const char* const kUnixListing =
    "total 8\r\n"
    "drwxr-xr-x   2 alice  staff   4096 Jan  5  2021 docs\r\n"
    "-rw-r--r--   1 alice  staff     12 Mar  1  2020 notes.txt\r\n";

std::string PeerAddress(const ScriptedFtpPeer& peer) { return "127.0.0.1:" + std::to_string(peer.Port()); }

// Greeting, log-in, SYST and PWD as the client sends them.
void ScriptLogin(ScriptedFtpPeer& peer, const std::string& syst, const std::string& folder) {
    // The folder is quoted in the 257 reply because the client takes its current folder from
    // there. Tests that leave the folder expect a CWD back to exactly this path.
    peer.Send("220 ready")
        .Expect("USER alice")
        .Send("331 password")
        .Expect("PASS secret")
        .Send("230 in")
        .Expect("SYST")
        .Send(syst)
        .Expect("PWD")
        .Send("257 \"" + folder + "\" is current");
}

// One listing over PASV: the command line, then the data and "226".
void ScriptListing(ScriptedFtpPeer& peer, const std::string& line, const std::string& data) {
    // The data connection closes before the 226, so the client sees the end of the data and then
    // the final reply. Empty data still opens and closes the connection, which makes it a
    // completed transfer of no bytes rather than a refusal.
    peer.Expect("PASV").OpenPasv().Expect(line).Send("150 here").SendData(data).CloseData().Send("226 done");
}

// Connected and logged in; PRET is known to be unsupported, so no FEAT.
void LogIn(ClientHarness& h, const ScriptedFtpPeer& peer) {
    ASSERT_TRUE(h.Connect(PeerAddress(peer))) << h.client->fError;
    ASSERT_TRUE(h.Login("alice", "secret")) << h.client->fError << "\n" << h.TranscriptText();
    static_cast<CFtpSession&>(*h.client).SetPretProbe(ZIziClient::kProbeUnsupported);
}

// Passing no list makes the client fill its own fListing, which the callers then read. The result
// starts as false, so it counts as listed only if List itself said so.
bool ListOwn(ClientHarness& h) {
    bool listed = false;
    h.Run([&] { listed = h.client->List(nullptr, nullptr, false); });
    return listed;
}

std::vector<std::string> Names(CFileInfoList& list) {
    std::vector<std::string> names;
    FileInfoClass* entry = nullptr;
    // The loop has no step of its own: the index moves on through the calls it is passed to. A
    // replacement for Get has to keep advancing it, or the loop would not end.
    for (int index = 0; list.AreMoreFiles(index);)
        if (list.Get(entry, index) && entry) names.push_back(entry->name.str());
    return names;
}

int CountLines(const std::vector<std::string>& lines, const std::string& wanted) {
    int count = 0;
    // Whole lines are compared, line end included, so counting "LIST" does not also count "LIST
    // -la". Each comparison adds 0 or 1.
    for (const std::string& line : lines) count += line == wanted + "\r\n";
    return count;
}

// How a server turns "LIST -la" down.
struct SLaRefusal {
    const char* name;
    bool refusedAtOpen;  // a 5xx to the command, else an empty listing with 226
};

class LaFallbackTest : public ::testing::TestWithParam<SLaRefusal> {};

// The first ListOwn uses up two PASV exchanges, the turned-down "LIST -la" and the plain "LIST"
// after it; the second uses one. That is why one "-la" and two plain commands are counted at the
// end, in both variants.
TEST_P(LaFallbackTest, AsksListOnceWithoutLaAndNeverSendsLaAgainOnTheConnection) {
    ScriptedFtpPeer peer;
    ScriptLogin(peer, "215 UNIX Type: L8", "/home/alice");
    // A refusal at open has no 150 and no data, so the script goes straight from the 5xx to the
    // next PASV. The other variant transfers nothing and ends with 226, which for "-la" must count
    // as turned down too.
    if (GetParam().refusedAtOpen)
        peer.Expect("PASV").OpenPasv().Expect("LIST -la").Send("501 unknown option");
    else
        ScriptListing(peer, "LIST -la", "");
    ScriptListing(peer, "LIST", kUnixListing);
    ScriptListing(peer, "LIST", kUnixListing);
    peer.Start();

    ClientHarness h;
    LogIn(h, peer);
    h.client->SetShowPermissions(true);  // the "-la" request of the preference
    // A listing with "-a" shows the "." names; once refused, the plain one may leave them out.
    EXPECT_FALSE(h.client->Features().listingsMayHideDotNames);
    ASSERT_TRUE(ListOwn(h)) << h.client->fError << "\n" << h.TranscriptText();
    EXPECT_EQ(Names(h.client->fListing), (std::vector<std::string>{"..", "docs", "notes.txt"}));
    // The fallback switches the preference itself off, and the next listing therefore starts with
    // the plain command.
    EXPECT_FALSE(h.client->ShowPermissions());
    EXPECT_TRUE(h.client->Features().listingsMayHideDotNames);
    ASSERT_TRUE(ListOwn(h)) << h.client->fError;
    // Three is "..", docs and notes.txt. Five would mean that the second listing was added to the
    // first instead of replacing it.
    EXPECT_EQ(h.client->fListing.GetCount(), 3);
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(CountLines(peer.Lines(), "LIST -la"), 1);
    EXPECT_EQ(CountLines(peer.Lines(), "LIST"), 2);
}

INSTANTIATE_TEST_SUITE_P(Refusals, LaFallbackTest,
                         ::testing::Values(SLaRefusal{"RefusedAtOpen", true}, SLaRefusal{"EmptyListing", false}),
                         [](const ::testing::TestParamInfo<SLaRefusal>& info) { return info.param.name; });

TEST(Listing, WithoutTheFallbackARefusedListingFailsAndKeepsNoPartialCacheState) {
    ScriptedFtpPeer peer;
    ScriptLogin(peer, "215 UNIX Type: L8", "/home/alice");
    // PASV is answered before the 550 arrives, so this failure comes when a data connection has
    // already been offered.
    peer.Expect("PASV").OpenPasv().Expect("LIST -la").Send("550 no");
    peer.Start();

    ClientHarness h;
    LogIn(h, peer);
    h.client->SetShowPermissions(true);
    static_cast<CFtpSession&>(*h.client).SetLaFallback(false);  // already used on this log-in
    EXPECT_FALSE(ListOwn(h));
    EXPECT_NE(h.client->fError, FtpNoErr);
    // -1 means no data socket: the refusal must not leave one behind for the next transfer to trip
    // over.
    EXPECT_EQ(h.client->fDataSocket, -1);
    // Without TLS there is no clear-channel retry: nothing more is sent.
    EXPECT_PEER_OK(peer);
}

TEST(Listing, AnEmptyFolderAnsweredWith226IsAnEmptyListing) {
    ScriptedFtpPeer peer;
    ScriptLogin(peer, "215 UNIX Type: L8", "/home/alice");
    ScriptListing(peer, "LIST", "");
    peer.Start();

    ClientHarness h;
    LogIn(h, peer);
    ASSERT_TRUE(ListOwn(h)) << h.client->fError;
    // The server sent no bytes, so the ".." entry comes from the client. An empty plain "LIST" is
    // accepted as it is, unlike an empty "LIST -la", which is asked again.
    EXPECT_EQ(Names(h.client->fListing), std::vector<std::string>{".."});
    EXPECT_PEER_OK(peer);
}

TEST(Listing, AnEmptyListingTheServerRefusesIsNoEmptyFolder) {
    ScriptedFtpPeer peer;
    ScriptLogin(peer, "215 UNIX Type: L8", "/home/alice");
    // The data phase looks just like that of an empty folder; only the final reply differs. The
    // client therefore has to wait for that reply before it calls the listing a success.
    peer.Expect("PASV").OpenPasv().Expect("LIST").Send("150 here").SendData("").CloseData().Send("450 cannot read folder");
    peer.Start();

    ClientHarness h;
    LogIn(h, peer);
    EXPECT_FALSE(ListOwn(h));
    EXPECT_EQ(h.client->fError, FtpReplyErr);
    EXPECT_PEER_OK(peer);
}

TEST(Listing, ListTwoListsTheSubfolderAndReturns) {
    ScriptedFtpPeer peer;
    ScriptLogin(peer, "215 UNIX Type: L8", "/home/alice");
    peer.Expect("CWD docs").Send("250 ok");
    ScriptListing(peer, "LIST", "-rw-r--r--   1 alice  staff  5 Mar  1  2020 inner.txt\r\n");
    // The way back uses the full path from the PWD reply, not "..", so it does not depend on where
    // the CWD into the subfolder led.
    peer.Expect("CWD /home/alice").Send("250 ok");
    peer.Start();

    ClientHarness h;
    LogIn(h, peer);
    bool listed = false;
    h.Run([&] {
        // List2 is not passed the folder name as an argument; it has to be loaded as the text of
        // cmdList2 before the call.
        testsupport::LoadText(*h.client, cmdList2, "docs");
        listed = h.client->List2(nullptr, true);
    });
    ASSERT_TRUE(listed) << h.client->fError << "\n" << h.TranscriptText();
    EXPECT_EQ(Names(h.client->fListing), (std::vector<std::string>{"..", "inner.txt"}));
    EXPECT_EQ(h.client->CurrentFolder(), "/home/alice");
    EXPECT_PEER_OK(peer);
}

TEST(Listing, ResolvedFolderLinkBecomesAFolderAndTheTranscriptSaysSo) {
    ScriptedFtpPeer peer;
    ScriptLogin(peer, "215 UNIX Type: L8", "/home/alice");
    ScriptListing(peer, "LIST",
                  "lrwxrwxrwx   1 alice  staff  9 Jan  5  2021 docs -> /var/docs\r\n"
                  "lrwxrwxrwx   1 alice  staff  9 Jan  5  2021 file link -> notes.txt\r\n");
    // Each link is tried with a CWD to its target, and the client returns to the listed folder
    // after it, even when the CWD was refused. The return matters for relative targets:
    // "notes.txt" would otherwise be looked up below /var/docs.
    peer.Expect("CWD /var/docs").Send("250 ok").Expect("CWD /home/alice").Send("250 ok");
    peer.Expect("CWD notes.txt").Send("550 not a folder");
    peer.Expect("CWD /home/alice").Send("250 ok");
    peer.Start();

    ClientHarness h;
    LogIn(h, peer);
    // A list supplied by the caller gets the server's entries alone: the names expected below have
    // no "..", unlike those in fListing.
    CFileInfoList links;
    bool listed = false;
    h.Run([&] {
        h.client->fResolveLinksSwitch = kSwitchOn;
        listed = h.client->List(&links, nullptr, false);
    });
    ASSERT_TRUE(listed) << h.client->fError << "\n" << h.TranscriptText();
    EXPECT_EQ(Names(links), (std::vector<std::string>{"docs", "file link"}));
    FileInfoClass* docs = links.Find("docs");
    FileInfoClass* file = links.Find("file link");
    ASSERT_TRUE(docs && file);
    EXPECT_TRUE(docs->attributes & kFileAttrFolder);
    EXPECT_FALSE(file->attributes & kFileAttrFolder);
    EXPECT_EQ(h.client->fError, FtpNoErr) << "the refused CWD of a file link is no listing error";
    EXPECT_NE(h.TranscriptText().find("Resolving aliases... completed\r"), std::string::npos) << h.TranscriptText();
    EXPECT_PEER_OK(peer);
}

TEST(Listing, WithoutResolvingALinkIsKeptAsAFileUnderItsOwnName) {
    ScriptedFtpPeer peer;
    ScriptLogin(peer, "215 UNIX Type: L8", "/home/alice");
    // No CWD is scripted after the listing, so a client that tried the link's target here would
    // depart from the script.
    ScriptListing(peer, "LIST", "lrwxrwxrwx   1 alice  staff  9 Jan  5  2021 docs -> /var/docs\r\n");
    peer.Start();

    ClientHarness h;
    LogIn(h, peer);
    ASSERT_TRUE(ListOwn(h)) << h.client->fError;
    FileInfoClass* docs = h.client->fListing.Find("docs");
    ASSERT_TRUE(docs) << "the entry takes the link's own name";
    EXPECT_TRUE(docs->attributes & kFileAttrLink);
    EXPECT_FALSE(docs->attributes & kFileAttrFolder);
    EXPECT_PEER_OK(peer);
}

// A server named by its SYST reply, its folder and listing, and what must come of them.
struct SServerCase {
    const char* name;
    const char* syst;
    const char* folder;
    const char* listing;
    std::vector<std::string> names;
    // sizes[i] belongs to names[i], so the first size is that of "..". Folders are expected with
    // size 0 even where the server gives a number, such as 4096 for the Unix "pub".
    std::vector<std::uint64_t> sizes;
    ESrvTypes pathType;
};

class ServerListingTest : public ::testing::TestWithParam<SServerCase> {};

TEST_P(ServerListingTest, ListingParsesAndSetsThePathType) {
    const SServerCase& c = GetParam();
    ScriptedFtpPeer peer;
    ScriptLogin(peer, c.syst, c.folder);
    ScriptListing(peer, "LIST", c.listing);
    peer.Start();

    ClientHarness h;
    LogIn(h, peer);
    ASSERT_TRUE(ListOwn(h)) << h.client->fError << "\n" << h.TranscriptText();
    EXPECT_EQ(Names(h.client->fListing), c.names);
    // Entries are looked up by name, and the assertion on the pointer ends the test before a
    // missing one is read. Names beyond the end of sizes go without a size check.
    for (std::size_t i = 0; i < c.names.size() && i < c.sizes.size(); ++i) {
        FileInfoClass* entry = h.client->fListing.Find(c.names[i].c_str());
        ASSERT_TRUE(entry) << c.names[i];
        EXPECT_EQ(entry->size, c.sizes[i]) << c.names[i];
    }
    EXPECT_EQ(h.client->PathType(), c.pathType);
    EXPECT_PEER_OK(peer);
}

// In the VMS case the long name stands on a line of its own and its details follow on the next;
// both make one entry. Its size comes from the used blocks of "12/15": 12 * 512 = 6144 bytes. The
// folder loses ".DIR;1" while the file keeps its version ";12". In the last Unix line the group is
// absent and the day precedes the month, yet 1234 must still be read as the size.
INSTANTIATE_TEST_SUITE_P(
    Systems, ServerListingTest,
    ::testing::Values(
        SServerCase{"DOS", "215 Windows_NT", "C:\\ftp",
                    "04-27-00  12:09PM       <DIR>          pub\r\n"
                    "01-05-99  01:00AM                  123 read me.txt\r\n",
                    {"..", "pub", "read me.txt"}, {0, 0, 123}, kSrvTypeDOS},
        SServerCase{"VMS", "215 VMS OpenVMS V7.3", "DISK$USER:[ALICE]",
                    "\r\nDirectory DISK$USER:[ALICE]\r\n\r\n"
                    "SUBDIR.DIR;1  1/3  12-MAR-2003 09:15 [SYSTEM] (RWE,RWE,RE,E)\r\n"
                    "A_RATHER_LONG_FILE_NAME.TXT;12\r\n"
                    "12/15 1-JAN-2004 10:20:30 [GRP,OWN] (RWED,RWED,RE,)\r\n"
                    "\r\nTotal of 2 files, 13/18 blocks.\r\n",
                    {"..", "SUBDIR", "A_RATHER_LONG_FILE_NAME.TXT;12"}, {0, 0, 6144}, kSrvTypeVMS},
        // Numeric owner and group, as a server without user names lists them.
        SServerCase{"UnixNumericOwner", "215 UNIX Type: L8", "/srv",
                    "-rw-r--r--    1 1001     1001           28 Dec 12 19:32 read me.txt\r\n"
                    "drwxr-xr-x    2 0        0            4096 Jan  5  2021 pub\r\n"
                    "-rw-r--r--    1 ftp      1234 12 Dec 2005 day first.txt\r\n",
                    {"..", "read me.txt", "pub", "day first.txt"}, {0, 28, 0, 1234}, kSrvTypeUnix}),
    [](const ::testing::TestParamInfo<SServerCase>& info) { return info.param.name; });

// An offline cache that holds one listing for every folder and counts what is dropped.
class DroppedCache : public OfflineCacheService {
public:
    bool initializeOfflineBrowser() override { return true; }
    // Each lookup gets a new, empty temporary file, so every folder seems to have a cached
    // listing. The handle passes to the caller and is closed when it comes back through
    // confirmFile or removeOldFile.
    FILE* getOfflineInfo(const char*, const char*, const char*) override { return std::tmpfile(); }
    FILE* getOfflineLinkInfo(const char*, const char*, const char*, bool) override { return nullptr; }
    XString getOfflineName(const char*, const char*, const char*, int) override { return ""; }
    // With no temporary file to offer, this cache gives a new listing nowhere to be stored; it
    // only watches for drops.
    FILE* getTempFileID() override { return nullptr; }
    FILE* getTempLinkID() override { return nullptr; }
    bool confirmFile(FILE* file) override {
        if (file) std::fclose(file);
        return true;
    }
    bool confirmLink(FILE* file) override { return confirmFile(file); }
    void removeOldFile(FILE* file) override {
        // The drop is counted before the null check, so a call without a file counts as well.
        ++*dropped;
        if (file) std::fclose(file);
    }
    bool clearOfflineInfo(const char*, const char*, const char*) override { return false; }

    // The counter is shared because the cache itself is moved into the client; a test keeps its
    // own pointer and can still read the count afterwards.
    std::shared_ptr<int> dropped = std::make_shared<int>(0);
};

TEST(List2, ExpandingAFolderInPlaceKeepsItsCachedListing) {
    ScriptedFtpPeer peer;
    ScriptLogin(peer, "215 UNIX Type: L8", "/home");
    peer.Expect("CWD docs").Send("250 ok");
    ScriptListing(peer, "LIST", kUnixListing);
    peer.Expect("CWD /home").Send("250 ok");
    peer.Start();
    ClientHarness h;
    auto cache = std::make_unique<DroppedCache>();
    const std::shared_ptr<int> dropped = cache->dropped;
    h.client->SetOB(std::move(cache));
    // A failed assertion inside LogIn returns only from LogIn. This wrapper ends the test too, so
    // no listing is tried on a session that is not logged in.
    ASSERT_NO_FATAL_FAILURE(LogIn(h, peer));
    bool listed = false;
    h.Run([&] {
        testsupport::LoadText(*h.client, cmdList2, "docs");
        listed = h.client->List2(nullptr, false);
    });
    EXPECT_TRUE(listed) << h.TranscriptText();
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(*dropped, 0) << "only a listing of the folder itself replaces its cached one";
}

TEST(Listing, ALastLineWithoutItsLineEndIsNotAnEntry) {
    ScriptedFtpPeer peer;
    ScriptLogin(peer, "215 UNIX Type: L8", "/home");
    // The data stops in the middle of the second name, yet 226 follows. The listing succeeds with
    // the complete line only, since an entry under the cut name "cut-sho" would point to no real
    // file.
    ScriptListing(peer, "LIST",
                  "-rw-r--r--   1 alice  staff     12 Mar  1  2020 whole.txt\r\n"
                  "-rw-r--r--   1 alice  staff     12 Mar  1  2020 cut-sho");
    peer.Start();
    ClientHarness h;
    ASSERT_NO_FATAL_FAILURE(LogIn(h, peer));
    EXPECT_TRUE(ListOwn(h)) << h.TranscriptText();
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(Names(h.client->fListing), (std::vector<std::string>{"..", "whole.txt"}));
}

// A listing that outgrows its budget ends with the budget's error, and the connection goes on
// in step: the rest of the listing is aborted, not read.
TEST(Listing, AListingLargerThanItsBudgetEndsWithItsErrorAndTheConnectionGoesOn) {
    // The budget covers 100 entries at the cost given for 0, while 400 lines are sent, so it runs
    // out well before the data does.
    const std::size_t budget = 100 * CListingBudget::EntryBytes(0);
    std::string lines;
    for (int i = 0; i < 400; ++i)
        lines += "-rw-r--r--   1 alice  staff     12 Mar  1  2020 file-" + std::to_string(i) + ".txt\r\n";
    ScriptedFtpPeer peer;
    ScriptLogin(peer, "215 UNIX Type: L8", "/home");
    // The data connection stays open after the lines, with no 226: it is the client that has to
    // end this transfer.
    peer.Expect("PASV").OpenPasv().Expect("LIST").Send("150 here").SendData(lines);
    // The abort brings two replies, 426 for the transfer and 226 for ABOR itself. Both must be
    // read here; a leftover 226 would be taken as the answer to the next PASV and put every later
    // reply one step behind.
    peer.ReadUrgent().Expect("ABOR").CloseData().Send("426 aborted\n226 abort done");
    ScriptListing(peer, "LIST", kUnixListing);
    peer.Start();
    ClientHarness h;
    ASSERT_NO_FATAL_FAILURE(LogIn(h, peer));
    h.client->SetListingBudget(budget);
    EXPECT_FALSE(ListOwn(h));
    const std::string text = CListingBudget(budget).ExceededText();
    // A listing refused by the server gives this same code, so it is the message that tells a
    // spent budget apart.
    EXPECT_EQ(h.client->fError, FtpReplyErr);
    EXPECT_EQ(std::string(h.client->fReply.Message()), text);
    EXPECT_NE(h.TranscriptText().find(text), std::string::npos) << h.TranscriptText();
    h.client->fError = FtpNoErr;  // as the next command starts
    // The budget is still the small one. This listing passes because its two entries are counted
    // afresh, not on top of the aborted one.
    EXPECT_TRUE(ListOwn(h)) << h.TranscriptText();
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(Names(h.client->fListing), (std::vector<std::string>{"..", "docs", "notes.txt"}));
}

}  // namespace
