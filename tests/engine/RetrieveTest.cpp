// Downloads against the scripted peer: local names that stay inside the
// chosen folder, the overwrite questions, answers to all kept for a re-run,
// resume after a dropped connection with its 64-byte check, text mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/NameTemplates.h"
#include "engine/RetrieveHarness.h"
#include "platform/UserDefaults.h"
#include "services/NPrefs.h"
#include "support/ScriptedFtpPeer.h"
#include "support/CommandParams.h"

namespace {

using retrievetest::DownloadHarness;
using retrievetest::PartOf;
using retrievetest::Pattern;
using retrievetest::ReadFile;
using retrievetest::WriteFile;
namespace fs = std::filesystem;

constexpr int kSetSize = FtpSetSize;

// Plays the login of a Unix server. The PWD reply sets "/" as the starting folder, and this is the
// path the client must return to, so scripts that walk into a folder end with "CWD /". It has to
// be the first thing scripted for a connection; a test that needs another server type scripts its
// own login.
void Greet(ScriptedFtpPeer& peer) {
    peer.Send("220 ready").Expect("USER u").Send("331 pw").Expect("PASS p").Send("230 in");
    peer.Expect("SYST").Send("215 UNIX Type: L8").Expect("PWD").Send("257 \"/\" is current");
}

// One RETR of `bytes` from offset `rest` (0: no REST).
void Retrieve(ScriptedFtpPeer& peer, const std::string& name, const std::string& bytes,
              unsigned long long rest = 0) {
    // The order is that of the protocol: a data port first, then REST directly before the RETR it
    // applies to. `bytes` is the whole file and only its tail is sent: for 300000 bytes and a
    // `rest` of 99936 the client receives 200064. A script that reads SIZE, replies and then reads
    // PASV also accepts a client that sent both commands at once, as the second one simply waits
    // to be read.
    peer.Expect("PASV").OpenPasv();
    if (rest) peer.Expect("REST " + std::to_string(rest)).Send("350 restarting");
    peer.Expect("RETR " + name).Send("150 opening").SendData(bytes.substr(rest)).CloseData().Send("226 done");
}

// The announced size is independent of what a later RETR delivers. Tests of files cut short rely
// on this and announce more bytes than they send.
void SizeOf(ScriptedFtpPeer& peer, const std::string& name, std::size_t size) {
    peer.Expect("SIZE " + name).Send("213 " + std::to_string(size));
}

TEST(RetrieveTest, DownloadsAFileByteIdentical) {
    DownloadHarness h;
    const std::string bytes = Pattern(100000);
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    SizeOf(peer, "data.bin", bytes.size());
    Retrieve(peer, "data.bin", bytes);
    // The script is complete before the peer starts, and the port is used only after that. The
    // tests that talk to the peer keep to this order: script, Start, Open, Get, then the peer's
    // own result and the files on disk.
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    EXPECT_TRUE(h.Get({DownloadHarness::File("data.bin", bytes.size())})) << h.client->fError;
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(ReadFile(h.local + "/data.bin"), bytes);
    ASSERT_FALSE(h.asked.empty());
    EXPECT_EQ(h.asked[0].code, kSetSize);  // the total-size notice, once
    EXPECT_EQ(h.asked.size(), 1u);
    // The row is keyed by the full local path, not by the server's name, so the same server file
    // saved elsewhere has its own state.
    EXPECT_EQ(h.rows->Find(h.local + "/data.bin"), ResumeTableService::kDone);
}

// Into a free destination the download is sure to read, so its PASV (and the PRET of a server
// that wants one) goes out with the SIZE, before any reply: waits less per file. A refused SIZE
// or PRET still leaves the port to use.
TEST(RetrieveTest, AFreshDownloadAsksItsSizeAndItsPortTogether) {
    struct Case {
        const char* what;
        const char* sizeReply;
        const char* pretReply;  // null: the server wants no PRET
    };
    const Case cases[] = {{"sized", "213 5000", nullptr},
                          {"size refused", "550 Could not get file size.", nullptr},
                          {"sized, with PRET", "213 5000", "200 ready for RETR"},
                          {"PRET refused", "213 5000", "500 PRET not understood"}};
    const std::string bytes = Pattern(5000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DownloadHarness h;
        ScriptedFtpPeer peer;
        Greet(peer);
        peer.Expect("TYPE I").Send("200 binary");
        // The commands are all read before the first reply goes out. A client that waited for the
        // SIZE reply before it sent PASV would leave both sides waiting, so passing proves that
        // the commands were sent together.
        peer.Expect("SIZE data.bin");
        if (c.pretReply) peer.Expect("PRET RETR data.bin");
        peer.Expect("PASV").Send(c.sizeReply);
        if (c.pretReply) peer.Send(c.pretReply);
        // Replies must come in the order of the commands: SIZE, then PRET if there is one, then
        // PASV. A refused SIZE or PRET takes its own place in that order and must not be taken for
        // the port reply.
        peer.OpenPasv();
        peer.Expect("RETR data.bin").Send("150 opening").SendData(bytes).CloseData().Send("226 done");
        peer.Start();
        ASSERT_TRUE(h.Open(peer.Port()));
        // The script holds no exchange that would find out whether PRET is needed, so the state is
        // set by hand. It is set after Open, on the live session, and before the download that
        // depends on it.
        if (c.pretReply) static_cast<CFtpSession&>(*h.client).SetPretProbe(ZIziClient::kProbeSupported);
        EXPECT_TRUE(h.Get({DownloadHarness::File("data.bin", bytes.size())})) << h.client->fError;
        EXPECT_PEER_OK(peer);
        EXPECT_EQ(ReadFile(h.local + "/data.bin"), bytes);
    }
}

// A file the server refuses is asked about by its name, beside the reply.
TEST(RetrieveTest, ARefusedFileIsNamedInItsQuestion) {
    DownloadHarness h;
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    SizeOf(peer, "locked.bin", 10);
    peer.Expect("PASV").OpenPasv().Expect("RETR locked.bin").Send("550 Failed to open file.");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    // This answer is tied to the code of the question, while `answers` is used up in the order of
    // asking. The cancel therefore reaches the refusal whatever notices come before it.
    h.answersFor[FtpReplyErr] = {kAnswerCancel, ""};
    EXPECT_FALSE(h.Get({DownloadHarness::File("locked.bin", 10)}));
    const auto refusal = std::find_if(h.asked.begin(), h.asked.end(),
                                      [](const retrievetest::SAsked& a) { return a.code == FtpReplyErr; });
    // The test has to stop here if the question was not asked, because the next line dereferences
    // the iterator.
    ASSERT_NE(refusal, h.asked.end());
    // The text is the quoted server name followed by the reply without its 550 code.
    EXPECT_EQ(refusal->text, "\"locked.bin\": Failed to open file.");
}

// Binary data is gathered into large blocks; pauses, pieces smaller and
// larger than a block and a single byte at the end must all arrive whole.
TEST(RetrieveTest, BinaryDataArrivingInPiecesWithPausesArrivesWhole) {
    DownloadHarness h;
    const std::size_t block = ZIziConnection::kBinaryBlockSize;
    const std::string bytes = Pattern(2 * block + 1002, 5);
    // The pieces add up to 2 * block + 1002, as 1 + 7 + 993 + 1 is 1002. The second piece crosses
    // the first block boundary, the fourth crosses the second boundary, and the last byte comes
    // alone after a pause, when a partly filled block is waiting to be written.
    const std::vector<std::size_t> pieces = {1, block + 7, 993, block, 1};
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    SizeOf(peer, "pieces.bin", bytes.size());
    peer.Expect("PASV").OpenPasv().Expect("RETR pieces.bin").Send("150 opening");
    std::size_t at = 0;
    for (const std::size_t piece : pieces) {
        // Without the pause TCP could join neighbouring pieces, and the client would no longer see
        // them arrive separately.
        peer.SendData(bytes.substr(at, piece)).Delay(ScriptedFtpPeer::Millis{30});
        at += piece;
    }
    // Guards the table above: if the pieces no longer cover the whole content, the script would
    // send a short file and the test would fail for the wrong reason.
    ASSERT_EQ(at, bytes.size());
    peer.CloseData().Send("226 done");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    EXPECT_TRUE(h.Get({DownloadHarness::File("pieces.bin", bytes.size())})) << h.client->fError;
    EXPECT_PEER_OK(peer);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two contents of more than two
    // blocks.
    EXPECT_TRUE(ReadFile(h.local + "/pieces.bin") == bytes);
    EXPECT_EQ(h.rows->Find(h.local + "/pieces.bin"), ResumeTableService::kDone);
}

// Every byte arrived, only the final reply failed: the file counts as
// downloaded, at the top and inside a folder, and nothing is asked about it.
TEST(RetrieveTest, EveryByteReceivedCountsAsDoneWhenOnlyTheFinalReplyFails) {
    for (const bool inFolder : {false, true}) {
        SCOPED_TRACE(inFolder ? "inside a folder" : "at the top");
        DownloadHarness h;
        const std::string bytes = Pattern(5000);
        ScriptedFtpPeer peer;
        Greet(peer);
        peer.Expect("TYPE I").Send("200 binary");
        if (inFolder)
            peer.Expect("CWD dir").Send("250 ok").Expect("PASV").OpenPasv().Expect("LIST").Send("150 listing")
                .SendData("-rw-r--r--   1 u        g        5000 Jan  1  2020 data.raw\r\n").CloseData()
                .Send("226 done");
        SizeOf(peer, "data.raw", bytes.size());
        // All 5000 announced bytes are sent and the reply is still a failure. The test of the
        // short file below is the reverse case, with 400 of 1000 bytes and a good 226, and there
        // the file fails. In binary mode the count of bytes against the size decides, not the
        // final reply.
        peer.Expect("PASV").OpenPasv().Expect("RETR data.raw").Send("150 opening").SendData(bytes).CloseData()
            .Send("451 could not close the file");
        if (inFolder) peer.Expect("CWD /").Send("250 ok");
        peer.Start();
        ASSERT_TRUE(h.Open(peer.Port()));
        const FileInfoClass entry =
            inFolder ? DownloadHarness::Folder("dir") : DownloadHarness::File("data.raw", bytes.size());
        // The second argument goes with the data type: 2 where the script expects TYPE I, 3 in the
        // text test that expects TYPE A. The third tells a re-run from a new command, and the
        // fourth holds the header bits.
        EXPECT_TRUE(h.Get({entry}, 2, false, 0x400)) << h.client->fError;
        EXPECT_EQ(h.client->fError, FtpNoErr);
        EXPECT_PEER_OK(peer);
        const std::string local = h.local + (inFolder ? "/dir/data.raw" : "/data.raw");
        EXPECT_EQ(ReadFile(local), bytes);
        EXPECT_EQ(h.rows->Find(local), ResumeTableService::kDone);
        // The number of notices is left open here. What matters is that the 451 raised no question
        // of its own, which would show up as another code.
        for (const int code : h.AskedCodes()) EXPECT_EQ(code, kSetSize) << "only the size notice is asked";
    }
}

// The entry is made as a file of size 0, yet its path names a folder on the server. The empty
// listing sets the error, but the local folder is still made and the client still goes back to
// "/". The good reply to that last CWD must not clear the error.
TEST(RetrieveTest, AnEmptyFolderAskedForByItsPathMakesTheFolderAndFailsWithItsOwnError) {
    DownloadHarness h;
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("CWD /pub/empty").Send("250 ok").Expect("PASV").OpenPasv().Expect("LIST").Send("150 listing")
        .SendData("").CloseData().Send("226 done");
    peer.Expect("CWD /").Send("250 ok");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    constexpr std::uint32_t kFullPath = 0x20;
    EXPECT_FALSE(h.Get({DownloadHarness::File("/pub/empty", 0)}, 2, false, kFullPath));
    EXPECT_EQ(h.client->fError, FtpEmptyFolder);
    EXPECT_PEER_OK(peer);
    EXPECT_TRUE(fs::is_directory(h.local + "/empty"));
    // The key is the text form of the constant, so renaming one without the other breaks this
    // check.
    EXPECT_STREQ(ErrorKey(FtpEmptyFolder), "FtpEmptyFolder");
}

// A file cut short whose question the user answers with "go on": the walk
// goes on, but the command fails with the file's error, the file is not
// recorded as done and its resume data is kept for a re-run.
TEST(RetrieveTest, AShortFileTheUserGoesOnPastStillFailsTheCommand) {
    DownloadHarness h;
    const std::string bytes = Pattern(1000);
    const std::string second = Pattern(300, 2);
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    SizeOf(peer, "short.raw", bytes.size());
    // The transfer ends with a good 226 after 400 of 1000 bytes, so the missing 600 can be noticed
    // only by comparing with the SIZE reply.
    peer.Expect("PASV").OpenPasv().Expect("RETR short.raw").Send("150 opening").SendData(bytes.substr(0, 400))
        .CloseData().Send("226 done");
    SizeOf(peer, "whole.raw", second.size());
    Retrieve(peer, "whole.raw", second);
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    h.answers = {{kAnswerYes, ""}, {kAnswerYes, ""}, {kAnswerYes, ""}};  // go on past the short file
    EXPECT_FALSE(h.Get({DownloadHarness::File("short.raw", bytes.size()), DownloadHarness::File("whole.raw", second.size())},
                       2, false, 0x400));
    // The error of the first file has to outlast the second one, which succeeds. A client that
    // cleared fError for each file would report the command as good.
    EXPECT_EQ(h.client->fError, FtpRecvDataErr);
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(ReadFile(h.local + "/whole.raw"), second);
    EXPECT_EQ(h.rows->Find(h.local + "/whole.raw"), ResumeTableService::kDone);
    EXPECT_NE(h.rows->Find(h.local + "/short.raw"), ResumeTableService::kDone);
    // The record is kept under the name of the part, not the final name, because the bytes are
    // there until the file is whole.
    EXPECT_EQ(h.segments->saved.count(PartOf(h.local + "/short.raw")), 1u) << "a re-run resumes it";
    EXPECT_FALSE(fs::exists(h.local + "/short.raw")) << "a part shows under the final name";
    EXPECT_FALSE(fs::exists(PartOf(h.local + "/whole.raw")));
}

// Header bits of a full-path download.
constexpr std::uint32_t kChangeFolder = 0x1;
constexpr std::uint32_t kMoveItems = 0x2;
// With this bit the name of an entry is a full server path. The client splits it, changes to the
// folder and then uses the bare name in its commands.
constexpr std::uint32_t kOneFullPath = 0x20;
constexpr std::uint32_t kNoTotalPass = 0x400;

TEST(RetrieveTest, AMoveOfAFullPathRemovesThatItemAfterTheDownload) {
    DownloadHarness h;
    const std::string bytes = Pattern(3000);
    ScriptedFtpPeer peer;
    Greet(peer);
    // The file is listed by its name alone, not with the whole folder.
    peer.Expect("CWD /pub").Send("250 ok").Expect("PASV").OpenPasv().Expect("LIST a.raw").Send("150 listing")
        .SendData("-rw-r--r--   1 u        g        3000 Jan  1  2020 a.raw\r\n").CloseData().Send("226 done");
    peer.Expect("TYPE I").Send("200 binary");
    SizeOf(peer, "a.raw", bytes.size());
    Retrieve(peer, "a.raw", bytes);
    // The delete comes after the 226 of the transfer, so the server copy goes only once the
    // download has ended. It also comes before the return to "/", because the bare name is valid
    // only while /pub is the current folder.
    peer.Expect("DELE a.raw").Send("250 deleted");
    peer.Expect("CWD /").Send("250 ok");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    // The entry carries size 0, since a bare path says nothing about the size. The 3000 comes from
    // the server, in the listing line and the SIZE reply.
    EXPECT_TRUE(h.Get({DownloadHarness::File("/pub/a.raw", 0)}, 2, false, kOneFullPath | kMoveItems | kNoTotalPass))
        << h.client->fError;
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(ReadFile(h.local + "/a.raw"), bytes);
}

TEST(RetrieveTest, AFailedReturnToTheStartingFolderLeavesAGoodDownloadGood) {
    DownloadHarness h;
    const std::string bytes = Pattern(2000);
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("CWD pub").Send("250 ok");
    peer.Expect("TYPE I").Send("200 binary");
    SizeOf(peer, "b.raw", bytes.size());
    Retrieve(peer, "b.raw", bytes);
    // The refusal arrives when the file is already complete. It must neither turn the result into
    // a failure nor stay behind in fError.
    peer.Expect("CWD /").Send("550 not now");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    auto entries = std::vector<FileInfoClass>{DownloadHarness::File("b.raw", bytes.size())};
    // The header's name is the folder to change to first.
    bool ok = false;
    {
        auto list = std::make_unique<CFileInfoList>();
        // This list is built by hand because its header needs a folder name and the bit to change
        // to it. The header must be the first item, with the files after it, and its FSSpec gives
        // the local folder that receives them.
        auto* header = new FileInfoClass();
        const plat::FSSpec spec{1, h.local};
        header->SetInfo(&spec);
        header->name = "pub";
        header->attributes = 0x4 | kChangeFolder | kNoTotalPass;
        header->size = 2;
        list->Add(header);
        list->Add(new FileInfoClass(entries[0]));
        h.Run([&] {
            // GetFiles takes no list, so the list has to be loaded into the client first. Both
            // calls stay in one Run, and `list` lives until Run has returned.
            testsupport::LoadList(*h.client, cmdGetFiles, *list);
            ok = h.client->GetFiles(false);
        });
    }
    EXPECT_TRUE(ok) << h.client->fError;
    EXPECT_EQ(h.client->fError, FtpNoErr);
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(ReadFile(h.local + "/b.raw"), bytes);
}

TEST(RetrieveTest, AVmsFullPathIsSplitAtItsBrackets) {
    DownloadHarness h;
    const std::string bytes = Pattern(512);
    ScriptedFtpPeer peer;
    // The login is written out because Greet reports a Unix server. The PWD reply gives the VMS
    // folder that the last CWD of this script must return to.
    peer.Send("220 ready").Expect("USER u").Send("331 pw").Expect("PASS p").Send("230 in");
    peer.Expect("SYST").Send("215 VMS OpenVMS V7.3").Expect("PWD").Send("257 \"DISK$USER:[ALICE]\" is current");
    // The path has no slash; the closing bracket is the split point.
    // "DISK$USER:[ALICE.DOCS]NOTES.TXT;1" becomes the folder "DISK$USER:[ALICE.DOCS]" and the file
    // "NOTES.TXT;1". The version suffix stays part of the name in LIST, SIZE and RETR, and in the
    // local file name too.
    peer.Expect("CWD DISK$USER:[ALICE.DOCS]").Send("250 ok").Expect("PASV").OpenPasv().Expect("LIST NOTES.TXT;1")
        .Send("150 listing")
        .SendData("\r\nDirectory DISK$USER:[ALICE.DOCS]\r\n\r\n"
                  "NOTES.TXT;1  1/3  12-MAR-2003 09:15 [SYSTEM] (RWE,RWE,RE,E)\r\n"
                  "\r\nTotal of 1 file, 1/3 blocks.\r\n")
        .CloseData().Send("226 done");
    peer.Expect("TYPE I").Send("200 binary");
    SizeOf(peer, "NOTES.TXT;1", bytes.size());
    Retrieve(peer, "NOTES.TXT;1", bytes);
    peer.Expect("CWD DISK$USER:[ALICE]").Send("250 ok");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    // The path type must be in place before Get, since it decides how the full path is split.
    h.client->SetPathType(kSrvTypeVMS);
    EXPECT_TRUE(h.Get({DownloadHarness::File("DISK$USER:[ALICE.DOCS]NOTES.TXT;1", 0)}, 2, false,
                      kOneFullPath | kNoTotalPass))
        << h.client->fError;
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(ReadFile(h.local + "/NOTES.TXT;1"), bytes);
}

TEST(RetrieveTest, AFolderRecordedAsDoneIsSkippedWithItsRecordedSizeCounted) {
    DownloadHarness h;
    ScriptedFtpPeer peer;
    Greet(peer);
    // TYPE is the only command after the login. A CWD or LIST for "dir" would not fit the script,
    // so the folder is skipped without being opened.
    peer.Expect("TYPE I").Send("200 binary");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    // These two entries stand for what an earlier run left behind: the local path of the folder
    // marked as done, and its size beside it. They count only because Get is told below that this
    // is a re-run.
    h.rows->rows.emplace_back(h.local + "/dir", ResumeTableService::kDone);
    h.rows->folderSizes[h.local + "/dir"] = 123456;
    EXPECT_TRUE(h.Get({DownloadHarness::Folder("dir")}, 2, true, kNoTotalPass)) << h.client->fError;
    EXPECT_PEER_OK(peer);
    // No byte is transferred, yet the folder adds its recorded 123456, so the progress of a re-run
    // includes what was already there.
    EXPECT_EQ(h.client->JobBytes(), 123456.0);
}

// A whole download whose name matches the default-action templates opens
// with its default application; other names, and a file cut short, do not.
TEST(RetrieveTest, AWholeFileMatchingTheDefaultActionTemplatesIsOpened) {
    DownloadHarness h;
    const std::string image = Pattern(800), other = Pattern(700, 3), cut = Pattern(900, 4);
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    SizeOf(peer, "disk.dmg", image.size());
    Retrieve(peer, "disk.dmg", image);
    SizeOf(peer, "notes.raw", other.size());
    Retrieve(peer, "notes.raw", other);
    SizeOf(peer, "cut.dmg", cut.size());
    // This name matches "*.dmg" just as the first one does. Having only 100 of its 900 bytes is
    // the one thing that keeps it from being opened.
    peer.Expect("PASV").OpenPasv().Expect("RETR cut.dmg").Send("150 opening").SendData(cut.substr(0, 100))
        .CloseData().Send("226 done");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    std::vector<std::string> opened;
    // The callback takes the place of the real launch and notes the path. It gets the final local
    // path, so the file must already have its final name when this is called.
    h.client->fOpenWithDefaultApp = [&](const std::string& path) {
        opened.push_back(path);
        return true;
    };
    // Templates are separated by a space. "disk.dmg" matches the second one, while "notes.raw"
    // matches neither and must stay closed although it is whole.
    NameTemplates::PrepareFileNameTemplates(h.client->fActionTemplates, "*.sit *.dmg");
    // Answers are used in order. Without a total-size pass each of the three files has its own
    // size notice, and the cut file adds one question: four in all.
    h.answers = {{kAnswerYes, ""}, {kAnswerYes, ""}, {kAnswerYes, ""}, {kAnswerYes, ""}};
    EXPECT_FALSE(h.Get({DownloadHarness::File("disk.dmg", image.size()), DownloadHarness::File("notes.raw", other.size()),
                        DownloadHarness::File("cut.dmg", cut.size())},
                       2, false, kNoTotalPass));
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(opened, std::vector<std::string>{h.local + "/disk.dmg"});
}

// Header bit: no total-size pass (each file then gets the size notice).
constexpr std::uint32_t kNoTotal = 0x400;

// Builds one line of a Unix long listing, where the leading "d" is what marks a folder. Lines end
// in CRLF, so several can be joined into one listing.
std::string ListingLine(const std::string& name, std::size_t size, bool folder = false) {
    return std::string(folder ? "drwxr-xr-x" : "-rw-r--r--") + "   1 u        g        " +
           std::to_string(size) + " Jan  1  2020 " + name + "\r\n";
}

TEST(RetrieveTest, NamesFromAListingNeverLeaveTheChosenFolder) {
    DownloadHarness h;
    const std::string slash = "slash bytes";
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    peer.Expect("CWD dir").Send("250 ok").Expect("PASV").OpenPasv().Expect("LIST").Send("150 listing")
        .SendData(ListingLine("..", 0, true) + ListingLine("a/b", slash.size()) + ListingLine(".", 0, true))
        .CloseData().Send("226 done");
    // The server is asked for the name exactly as it listed it, slash included; only the local
    // name is changed. No CWD is scripted for ".." or ".", so a client that walked into either
    // would break the script.
    SizeOf(peer, "a/b", slash.size());
    Retrieve(peer, "a/b", slash);
    peer.Expect("CWD /").Send("250 ok");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    EXPECT_TRUE(h.Get({DownloadHarness::Folder("dir")}, 2, false, kNoTotal)) << h.client->fError;
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(ReadFile(h.local + "/dir/a:b"), slash);
    EXPECT_FALSE(fs::exists(h.local + "/dir/a"));
    std::size_t items = 0;
    // The count starts at the parent of the chosen folder, so a file that got out one level up
    // would show as a fourth item. The root itself is not counted by the iterator.
    for (const auto& item : fs::recursive_directory_iterator(h.root)) {
        (void)item;
        ++items;
    }
    EXPECT_EQ(items, 3u);  // local, local/dir and its one file
}

// Inside a folder the walk takes entry names as the server gave them.
TEST(RetrieveTest, WalkedNamesWithParentStepsStayInside) {
    DownloadHarness h;
    const std::string evil = "evil bytes";
    const std::string slash = "slash bytes";
    ScriptedFtpPeer peer;
    Greet(peer);
    // No TYPE is scripted, because this test enters the walk below Get and sets the transfer type
    // itself. A missing assignment there would make the client send a command the script does not
    // expect.
    SizeOf(peer, "../evil", evil.size());
    Retrieve(peer, "../evil", evil);
    SizeOf(peer, "a/b", slash.size());
    Retrieve(peer, "a/b", slash);
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    CFileInfoList list;
    list.Add(new FileInfoClass(DownloadHarness::File("../evil", evil.size())));
    // An entry named ".." is dropped without a CWD and without failing the walk. The two files
    // around it are still fetched, which shows that the walk goes on after it.
    list.Add(new FileInfoClass(DownloadHarness::Folder("..")));
    list.Add(new FileInfoClass(DownloadHarness::File("a/b", slash.size())));
    const plat::FSRef folder{h.local};
    bool walked = false;
    h.Run([&] {
        h.client->SetFilesFound(2);
        h.client->fTransferType = 'I';
        walked = h.client->RetriveFilesFromList(&list, &folder, 0, nullptr, "/", false);
    });
    EXPECT_TRUE(walked) << h.client->fError;
    EXPECT_PEER_OK(peer);
    // Turning the slash into a colon makes "../evil" one plain file name. Taken as a path, it
    // would have landed in the root, which is checked below.
    EXPECT_EQ(ReadFile(h.local + "/..:evil"), evil);
    EXPECT_EQ(ReadFile(h.local + "/a:b"), slash);
    EXPECT_FALSE(fs::exists(h.root + "/evil"));
    EXPECT_TRUE(h.asked.empty());
}

TEST(RetrieveTest, RefusedLocalNamesGiveTheNameError) {
    DownloadHarness h;
    const plat::FSRef folder{h.local};
    for (const char* name : {"", ".", ".."}) {
        SCOPED_TRACE(name);
        const plat::UString local = plat::UString::Lit(name);
        ZIziClient::SDestFile dest;
        // Cleared in each round, or the error left by the first name would satisfy the check for
        // the next two.
        h.client->fError = FtpNoErr;
        EXPECT_EQ(h.client->CreateDestFile(&local, &folder, false, 10, nullptr, false, &dest),
                  ZIziClient::kDestFailed);
        EXPECT_EQ(h.client->fError, FtpFileCreateErr);
    }
    EXPECT_TRUE(fs::is_empty(h.local));
}

TEST(RetrieveTest, APlantedLinkIsReplacedNotFollowed) {
    DownloadHarness h;
    const std::string outside = h.root + "/outside.txt";
    WriteFile(outside, "keep me");
    // The link sits at the very name of the download and points outside the chosen folder. Opening
    // it for writing in the usual way would follow it and change the file there.
    fs::create_symlink(outside, h.local + "/f.bin");
    const plat::FSRef folder{h.local};
    const plat::UString name = plat::UString::Lit("f.bin");
    h.answers = {{kAnswerYes}};
    // There is no server here and so no Open; the pipe is opened by hand before the code that asks
    // the overwrite question runs.
    ASSERT_EQ(h.client->OpenPipe(), 0);
    ZIziClient::SDestFile dest;
    int result = 0;
    h.Run([&] { result = h.client->CreateDestFile(&name, &folder, false, 10, nullptr, false, &dest); });
    EXPECT_EQ(result, ZIziClient::kDestReady);
    EXPECT_FALSE(fs::is_symlink(h.local + "/f.bin"));
    EXPECT_TRUE(fs::is_regular_file(h.local + "/f.bin"));
    EXPECT_EQ(ReadFile(outside), "keep me");
}

TEST(RetrieveTest, TheListedModeNeverReachesALinkSwappedInAtTheFile) {
    DownloadHarness h;
    const std::string outside = h.root + "/outside.txt";
    WriteFile(outside, "keep me");
    ASSERT_EQ(chmod(outside.c_str(), 0600), 0);
    fs::create_symlink(outside, h.local + "/f.bin");
    // A plain chmod follows links, so it would have given the outside file the listed mode. Its
    // 0600 has to survive, and no common umask turns 0777 into 0600.
    h.client->SetCreatorAndType(plat::FSRef{h.local + "/f.bin"}, "-rwxrwxrwx", false);
    EXPECT_EQ(fs::status(outside).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A permission text too short to read gives the default mode, as GetPermModeT does.
TEST(RetrieveTest, AShortPermissionTextGivesTheDefaultMode) {
    DownloadHarness h;
    const std::string file = h.local + "/short.bin";
    WriteFile(file, "x");
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    // The umask belongs to the whole process, so it is fixed for this one call and put back at
    // once. The expected 0644 is 0666 with 022 taken away, whatever umask the test was started
    // with.
    const mode_t before = umask(022);
    h.client->SetCreatorAndType(plat::FSRef{file}, "-rw", false);
    umask(before);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so a wrong one of these
    // would show as well.
    EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(0644)) << std::oct << (st.st_mode & 07777);
}

// The server's listed mode is only a wish: the user's umask still applies.
TEST(RetrieveTest, AFileListed0777LandsWithTheUmaskApplied) {
    struct Case {
        const char* listed;
        mode_t umask;
        mode_t landed;
    };
    // The mode is read from the letters, the owner's read and write are added, and then the umask
    // is taken away. 0777 under 027 gives 0750. In the third row "s" and "t" give no execute bit
    // either, so 0666 under 022 is left, which is 0644. In the fourth, 0400 is raised to 0600, and
    // 022 takes nothing from it.
    const Case cases[] = {
        {"-rwxrwxrwx", 027, 0750},
        {"-rwxrwxrwx", 077, 0700},
        {"-rwsrwsrwt", 022, 0644},  // set-id and sticky letters never become those bits
        {"-r--------", 022, 0600},  // the owner can always read and write
    };
    for (const Case& c : cases) {
        DownloadHarness h;
        ScriptedFtpPeer peer;
        Greet(peer);
        peer.Expect("TYPE I").Send("200 binary");
        SizeOf(peer, "x.bin", 3);
        Retrieve(peer, "x.bin", "abc");
        peer.Start();
        ASSERT_TRUE(h.Open(peer.Port()));
        // Set only around the download and restored before the next check. An ASSERT between the
        // two calls could leave the test early and carry the changed umask into later tests.
        const mode_t before = umask(c.umask);
        // Built directly because the permission text has to reach the entry as its last argument.
        const bool got = h.Get({FileInfoClass("x.bin", 3, 0, static_cast<const plat::UTCDateTime*>(nullptr),
                                              nullptr, nullptr, c.listed)});
        umask(before);
        EXPECT_TRUE(got) << h.client->fError;
        EXPECT_PEER_OK(peer);
        struct stat st {};
        ASSERT_EQ(stat((h.local + "/x.bin").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.landed) << c.listed << " umask " << std::oct << c.umask;
    }
}

struct OverwriteCase {
    const char* what;
    int answer;
    const char* newName;         // for 47
    bool transfers;
    const char* target;          // where the new bytes go
    // Only the two answers "to all" leave a row; -1 is what Find gives when there is none.
    int persistedState;          // of the answer row; -1: none
};

TEST(RetrieveTest, OverwriteAnswersDoWhatTheySay) {
    const OverwriteCase cases[] = {
        {"replace", kAnswerYes, "", true, "f.bin", -1},
        {"skip", kAnswerNo, "", false, "", -1},
        {"replace all", kAnswerYesToAll, "", true, "f.bin", ResumeTableService::kAnswerYesToAllState},
        {"skip all", kAnswerNoToAll, "", false, "", ResumeTableService::kAnswerNoToAllState},
        {"new name", kAnswerNewName, "g.bin", true, "g.bin", -1},
        {"new name with a slash", kAnswerNewName, "../up.bin", true, "..:up.bin", -1},
    };
    const std::string oldBytes = "old local bytes";
    const std::string newBytes = Pattern(5000);
    for (const OverwriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        DownloadHarness h;
        WriteFile(h.local + "/f.bin", oldBytes);
        ScriptedFtpPeer peer;
        Greet(peer);
        peer.Expect("TYPE I").Send("200 binary");
        // The size is asked before the question is put, so the skip cases see it too. Their script
        // ends here: with the local name taken, no port may be asked for until the user has
        // decided.
        SizeOf(peer, "f.bin", newBytes.size());
        if (c.transfers) Retrieve(peer, "f.bin", newBytes);
        peer.Start();
        ASSERT_TRUE(h.Open(peer.Port()));
        // The first answer goes to the size notice, the second to the question about the existing
        // file. The new name matters only for the answer that asks for one.
        h.answers = {{kAnswerYes}, {c.answer, c.newName}};
        EXPECT_TRUE(h.Get({DownloadHarness::File("f.bin", newBytes.size())})) << h.client->fError;
        EXPECT_PEER_OK(peer);
        ASSERT_EQ(h.AskedCodes(), (std::vector<int>{FtpSetSize, FtpFileExistErr}));
        // One file: no "all" buttons; the server resumes, so Resume is offered.
        EXPECT_EQ(h.asked[1].mask, 11u | 64u);
        if (c.transfers) {
            EXPECT_EQ(ReadFile(h.local + "/" + c.target), newBytes);
        }
        // Only the two replace cases may touch the old file. Under a new name the download goes
        // beside it, and the old bytes must still be there.
        const bool replaced = c.transfers && std::string(c.target) == "f.bin";
        EXPECT_EQ(ReadFile(h.local + "/f.bin"), replaced ? newBytes : oldBytes);
        // The chosen folder lies directly in the root, so this is where "../up.bin" would land if
        // the typed name were used as a path. Names from the user get the same slash-to-colon
        // change as names from the server.
        EXPECT_FALSE(fs::exists(h.root + "/up.bin"));
        // The answer is kept as a row like any file, under a reserved key: the same constant
        // stands for both the folder and the name.
        const std::string row = std::string(ResumeTableService::kUserAnswerRow) + "/" +
                                ResumeTableService::kUserAnswerRow;
        EXPECT_EQ(h.rows->Find(row), c.persistedState);
    }
}

TEST(RetrieveTest, NewNameIsCheckedAgain) {
    DownloadHarness h;
    WriteFile(h.local + "/f.bin", "old f");
    WriteFile(h.local + "/g.bin", "old g");
    const std::string bytes = Pattern(3000);
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    SizeOf(peer, "f.bin", bytes.size());
    // The new name is local only: the server is still asked for f.bin, and once, however often the
    // question is repeated.
    Retrieve(peer, "f.bin", bytes);
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    // After the size notice, "g.bin" is refused because it exists too and the question comes
    // again; "h.bin" is free and ends it.
    h.answers = {{kAnswerYes}, {kAnswerNewName, "g.bin"}, {kAnswerNewName, "h.bin"}};
    EXPECT_TRUE(h.Get({DownloadHarness::File("f.bin", bytes.size())})) << h.client->fError;
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(h.AskedCodes(), (std::vector<int>{FtpSetSize, FtpFileExistErr, FtpFileExistErr}));
    EXPECT_EQ(ReadFile(h.local + "/f.bin"), "old f");
    EXPECT_EQ(ReadFile(h.local + "/g.bin"), "old g");
    EXPECT_EQ(ReadFile(h.local + "/h.bin"), bytes);
}

TEST(RetrieveTest, SkipAllRecordedInTheResumeTableHoldsForARerun) {
    // The harness lives outside the loop, so the second run finds the rows the first one left. The
    // peer is new for each run.
    DownloadHarness h;
    WriteFile(h.local + "/a.bin", "old a");
    WriteFile(h.local + "/b.bin", "old b");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ScriptedFtpPeer peer;
        Greet(peer);
        peer.Expect("TYPE I").Send("200 binary");
        SizeOf(peer, "a.bin", 100);
        SizeOf(peer, "b.bin", 100);
        peer.Start();
        ASSERT_TRUE(h.Open(peer.Port()));
        h.asked.clear();
        // The second run is given the same answers, but the skip is not used: the list of
        // questions below shows that only the size notice was asked.
        h.answers = {{kAnswerYes}, {kAnswerNoToAll}};
        // The last argument is false for the first run and true for the second. Only a re-run may
        // use the recorded answer; the next test shows a new command ignoring it.
        EXPECT_TRUE(h.Get({DownloadHarness::File("a.bin", 100), DownloadHarness::File("b.bin", 100)}, 2,
                          run == 1))
            << h.client->fError;
        EXPECT_PEER_OK(peer);
        // The first run asks once; the re-run takes the recorded answer.
        const std::vector<int> expected =
            run == 0 ? std::vector<int>{FtpSetSize, FtpFileExistErr} : std::vector<int>{FtpSetSize};
        EXPECT_EQ(h.AskedCodes(), expected);
        EXPECT_EQ(ReadFile(h.local + "/a.bin"), "old a");
        EXPECT_EQ(ReadFile(h.local + "/b.bin"), "old b");
    }
}

TEST(RetrieveTest, ANewCommandForgetsTheRecordedAnswers) {
    DownloadHarness h;
    // A "skip all" left by an earlier command. If it still held, a.bin would be skipped and the
    // RETR in the script would never come.
    h.rows->rows.emplace_back(std::string(ResumeTableService::kUserAnswerRow) + "/" +
                                  ResumeTableService::kUserAnswerRow,
                              ResumeTableService::kAnswerNoToAllState);
    WriteFile(h.local + "/a.bin", "old a");
    const std::string bytes = Pattern(500);
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    SizeOf(peer, "a.bin", bytes.size());
    Retrieve(peer, "a.bin", bytes);
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    EXPECT_TRUE(h.Get({DownloadHarness::File("a.bin", bytes.size())})) << h.client->fError;
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(ReadFile(h.local + "/a.bin"), bytes);
}

// The first run loses its data connection part way; the part beside the
// local file is cut to `kept` bytes (what arrived, at most) for a known
// resume point.
class ResumeTest : public ::testing::Test {
protected:
    static constexpr std::size_t kSize = 300000;
    static constexpr std::size_t kKept = 100000;
    // A resume starts this many bytes before the local end, so the server repeats bytes the client
    // already has and the two can be compared. With 100000 bytes kept, the REST is 99936.
    static constexpr std::size_t kOverlap = 64;

    // Leaves the harness as a broken download does: a part of exactly kKept bytes, a record for it
    // and no file under the final name. The tests call this first and then script a second peer
    // against the same harness.
    void InterruptedFirstRun() {
        ScriptedFtpPeer peer;
        Greet(peer);
        peer.Expect("TYPE I").Send("200 binary");
        SizeOf(peer, "big.bin", bytes.size());
        peer.Expect("PASV").OpenPasv().Expect("RETR big.bin").Send("150 opening")
            .SendDataAndDrop(bytes, kSize / 2).Send("426 connection lost");
        peer.Start();
        ASSERT_TRUE(h.Open(peer.Port()));
        h.answers = {{kAnswerYes}, {kAnswerYes}};
        h.Get({DownloadHarness::File("big.bin", bytes.size())});
        EXPECT_PEER_OK(peer);
        const std::string path = PartOf(h.local + "/big.bin");
        EXPECT_FALSE(fs::exists(h.local + "/big.bin")) << "a part shows under the final name";
        // The interrupted download is recorded for a resume.
        ASSERT_EQ(h.segments->saved.count(path), 1u);
        // The connection is dropped after 150000 bytes, and a reset can discard data still on its
        // way, so the amount on disk varies. It has to reach 100000 before the cut; resizing a
        // shorter file would fill it up with zeros.
        ASSERT_GE(fs::file_size(path), kKept) << "too little arrived before the drop";
        // Only the file is cut, the saved record is left as it was. The later runs expect a REST
        // that follows from the length of the file on disk.
        fs::resize_file(path, kKept);
        ASSERT_EQ(ReadFile(path), bytes.substr(0, kKept));
    }

    DownloadHarness h;
    const std::string bytes = Pattern(kSize, 7);
};

TEST_F(ResumeTest, ResumesSixtyFourBytesBeforeTheLocalEnd) {
    InterruptedFirstRun();
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    SizeOf(peer, "big.bin", bytes.size());
    // The server sends from 99936 on. The first 64 bytes repeat the local ones and must match; the
    // remaining 200000 extend the part.
    Retrieve(peer, "big.bin", bytes, kKept - kOverlap);
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    h.asked.clear();
    // Only the part exists, not big.bin itself, and the question about an existing file still
    // comes up. Resume is the answer that continues the part.
    h.answers = {{kAnswerYes}, {kAnswerResume}};
    EXPECT_TRUE(h.Get({DownloadHarness::File("big.bin", bytes.size())})) << h.client->fError;
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(h.AskedCodes(), (std::vector<int>{FtpSetSize, FtpFileExistErr}));
    EXPECT_TRUE(ReadFile(h.local + "/big.bin") == bytes);
    EXPECT_FALSE(fs::exists(PartOf(h.local + "/big.bin")));
    // The record goes once, when the file is whole. Left in place, it would offer a resume for a
    // part that is no longer there.
    EXPECT_EQ(h.segments->removed, 1);
}

// A partial file an earlier version kept under its final name, with its record
// there, is continued too: it moves beside its name and goes on from there.
TEST_F(ResumeTest, APartKeptUnderTheFinalNameIsContinued) {
    InterruptedFirstRun();
    const std::string target = h.local + "/big.bin";
    fs::rename(PartOf(target), target);
    // The record moves along with the file, so neither the part nor an entry for it remains under
    // the usual part name.
    h.segments->saved[target] = h.segments->saved[PartOf(target)];
    h.segments->saved.erase(PartOf(target));
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    SizeOf(peer, "big.bin", bytes.size());
    Retrieve(peer, "big.bin", bytes, kKept - kOverlap);
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    h.answers = {{kAnswerYes}, {kAnswerResume}};
    EXPECT_TRUE(h.Get({DownloadHarness::File("big.bin", bytes.size())})) << h.client->fError;
    EXPECT_PEER_OK(peer);
    EXPECT_TRUE(ReadFile(target) == bytes);
    EXPECT_FALSE(fs::exists(PartOf(target)));
    // Checks both keys at once: the record under the final name and the one the client may have
    // made for the part must both be gone.
    EXPECT_TRUE(h.segments->saved.empty()) << "a record of the partial file stays";
}

TEST_F(ResumeTest, DifferentOverlapGivesError31AndKeepsTheLocalFile) {
    InterruptedFirstRun();
    const std::string path = PartOf(h.local + "/big.bin");
    std::string changed = bytes.substr(0, kKept);
    // Offset 99990 lies inside the compared range of 99936 to 99999, and the XOR is sure to change
    // the byte. A change before 99936 would not be noticed, as those bytes are not sent again.
    changed[kKept - 10] ^= 0x5A;
    WriteFile(path, changed);
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    SizeOf(peer, "big.bin", bytes.size());
    // Only a little is sent, so the server is not blocked while the client aborts.
    peer.Expect("PASV").OpenPasv().Expect("REST " + std::to_string(kKept - kOverlap)).Send("350 restarting")
        .Expect("RETR big.bin").Send("150 opening").SendData(bytes.substr(kKept - kOverlap, 1000))
        .CloseData().ReadUrgent().Expect("ABOR").Send("426 aborted").Send("226 abort done");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    h.asked.clear();
    // The third answer goes to the question about the differing bytes. Saying no gives up the
    // transfer and leaves the part as it was, the changed byte included.
    h.answers = {{kAnswerYes}, {kAnswerResume}, {kAnswerNo}};
    h.Get({DownloadHarness::File("big.bin", bytes.size())});
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(h.AskedCodes(), (std::vector<int>{FtpSetSize, FtpFileExistErr, FtpResumeDiffErr}));
    EXPECT_EQ(ReadFile(path), changed);
    EXPECT_FALSE(fs::exists(h.local + "/big.bin"));
}

TEST(RetrieveTest, TextModeTurnsCrLfIntoLfAcrossBlocks) {
    // The process id keeps test runs at the same time from sharing one preference store.
    const fs::path store = fs::temp_directory_path() / ("retrievetest-prefs-" + std::to_string(getpid()));
    plat::UserDefaults defaults(store.string());
    NPrefs prefs(defaults);
    // The wanted line end is set before the download starts. Both preference objects are declared
    // ahead of the harness, so they outlive it.
    prefs.SetLineEnd(NPrefs::kLineEndUnix);
    DownloadHarness h;
    // The first block ends in a CR whose LF opens the next; a lone CR, and a CR at the very end.
    const std::string first = std::string(ZIziConnection::kDataCapacity - 1, 'a') + "\r";
    // Four line ends come out as LF: the CRLF split between the blocks, the CRLF in the middle,
    // the lone CR and the CR that ends the data. The last one has no following byte to wait for,
    // so it must be written when the data ends. The result is two bytes shorter than what was
    // sent, one for each CRLF.
    const std::string second = "\nline two\r\nlone\rcr\r";
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE A").Send("200 text");
    SizeOf(peer, "t.txt", first.size() + second.size());
    peer.Expect("PASV").OpenPasv().Expect("RETR t.txt").Send("150 opening").SendData(first)
        .Delay(ScriptedFtpPeer::Millis{100}).SendData(second).CloseData().Send("226 done");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    EXPECT_TRUE(h.Get({DownloadHarness::File("t.txt", first.size() + second.size())}, 3))
        << h.client->fError;
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(ReadFile(h.local + "/t.txt"),
              std::string(ZIziConnection::kDataCapacity - 1, 'a') + "\nline two\nlone\ncr\n");
    // Fewer bytes than the server's size, yet whole: the final reply says so.
    EXPECT_TRUE(h.segments->saved.empty());
    EXPECT_EQ(h.rows->Find(h.local + "/t.txt"), ResumeTableService::kDone);
    std::error_code ignored;
    // The overload with an error code does not throw, so a store that was never written or cannot
    // be removed does not fail the test.
    fs::remove(store, ignored);
}

}  // namespace

// The server keeps the data type of the connection: the next download on it
// sends no TYPE; a new connection starts without one and gets it again.
TEST(RetrieveTest, TheDataTypeSentStaysInForceOnTheConnection) {
    DownloadHarness h;
    const std::string bytes = Pattern(3000);
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    for (const char* name : {"a.bin", "b.bin"}) {
        SizeOf(peer, name, bytes.size());
        Retrieve(peer, name, bytes);
    }
    // The second Open ends the first connection with QUIT. The peer then plays a new login on the
    // same port, and the TYPE scripted after it shows that the client forgot the old type with the
    // old connection.
    peer.Expect("QUIT").Send("221 bye").Close();
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    SizeOf(peer, "c.bin", bytes.size());
    Retrieve(peer, "c.bin", bytes);
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    for (const char* name : {"a.bin", "b.bin"})
        EXPECT_TRUE(h.Get({DownloadHarness::File(name, bytes.size())})) << h.client->fError;
    ASSERT_TRUE(h.Open(peer.Port()));
    EXPECT_TRUE(h.Get({DownloadHarness::File("c.bin", bytes.size())})) << h.client->fError;
    EXPECT_PEER_OK(peer);
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) EXPECT_EQ(ReadFile(h.local + "/" + name), bytes) << name;
}

// A connection reset in the middle of a download fails it with the error of
// the connection that went: the control connection before the transfer began
// (the file this download made is removed, nothing of it arrived), the data
// connection once it had begun (the file stays, recorded for a resume).
struct SResetCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    bool dataBegun;
    int error;
};

class ResetAfterRetrTest : public ::testing::TestWithParam<SResetCase> {};

TEST_P(ResetAfterRetrTest, FailsWithTheLostConnectionsError) {
    const SResetCase& c = GetParam();
    DownloadHarness h;
    const std::string bytes = Pattern(5000);
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    SizeOf(peer, "data.bin", bytes.size());
    peer.Expect("PASV").OpenPasv().Expect("RETR data.bin");
    // The data connection opens and drops with no byte sent. What counts is the 150 reply: from
    // there on the part is kept and recorded, even while it is empty.
    if (c.dataBegun) peer.Send("150 opening").SendDataAndDrop(bytes, 0);
    // The control connection goes too in both cases. In the second the data connection was lost
    // first, and its error must not be replaced by that of the control connection.
    peer.Drop();
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    EXPECT_FALSE(h.Get({DownloadHarness::File("data.bin", bytes.size())}));
    EXPECT_EQ(h.client->fError, c.error);
    EXPECT_PEER_OK(peer);
    const std::string path = h.local + "/data.bin";
    EXPECT_NE(h.rows->Find(path), ResumeTableService::kDone);
    // The part and its record go together: both are there once data had begun, neither is there
    // before. The final name stays free in both cases.
    EXPECT_EQ(fs::exists(PartOf(path)), c.dataBegun);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(h.segments->saved.count(PartOf(path)), c.dataBegun ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(RetrieveTest, ResetAfterRetrTest,
                         ::testing::Values(SResetCase{"BeforeTheReply", false, FtpRecvErr},
                                           SResetCase{"AfterTheReplyBeforeAnyByte", true, FtpRecvDataErr}),
                         [](const auto& info) { return std::string(info.param.name); });

// In a folder the next file's SIZE and PASV (with the PRET of a server that wants one) go out as
// the data of the file before it ends, before its final reply: the server answers them with it,
// a wait fewer per file. Here the server holds a.bin's final reply until it has read them.
TEST(RetrieveTest, AFolderAsksItsNextFileAsTheDataOfTheOneBeforeEnds) {
    const std::string a = Pattern(3000, 2), b = Pattern(4000, 3);
    for (const bool pret : {false, true}) {
        SCOPED_TRACE(pret ? "with PRET" : "without PRET");
        DownloadHarness h;
        ScriptedFtpPeer peer;
        Greet(peer);
        peer.Expect("TYPE I").Send("200 binary");
        peer.Expect("CWD dir").Send("250 ok");
        // A server that wants PRET wants it before a listing as well, so the exchange starts with
        // LIST and is repeated for each file.
        if (pret) peer.Expect("PRET LIST").Expect("PASV").Send("200 ready").OpenPasv();
        else peer.Expect("PASV").OpenPasv();
        peer.Expect("LIST").Send("150 listing")
            .SendData(ListingLine("a.bin", a.size()) + ListingLine("b.bin", b.size())).CloseData().Send("226 done");
        // The first file has none before it whose data could carry its questions, so they are sent
        // together once the listing is complete.
        peer.Expect("SIZE a.bin");
        if (pret) peer.Expect("PRET RETR a.bin");
        peer.Expect("PASV").Send("213 3000");
        if (pret) peer.Send("200 ready");
        peer.OpenPasv();
        peer.Expect("RETR a.bin").Send("150 opening").SendData(a).CloseData();
        // The 226 for a.bin is held back until these commands have been read. A client that waited
        // for it before asking about b.bin would stop here, with both sides waiting.
        peer.Expect("SIZE b.bin");
        if (pret) peer.Expect("PRET RETR b.bin");
        // The replies follow the order of the commands, so the first one still belongs to a.bin.
        // The client must finish that file with it before it takes the 213 as the size of b.bin.
        peer.Expect("PASV").Send("226 a done").Send("213 4000");
        if (pret) peer.Send("200 ready");
        peer.OpenPasv();
        peer.Expect("RETR b.bin").Send("150 opening").SendData(b).CloseData().Send("226 b done");
        // No question goes out with the data of the last file; after its final reply the client
        // only returns to the starting folder.
        peer.Expect("CWD /").Send("250 ok");
        peer.Start();
        ASSERT_TRUE(h.Open(peer.Port()));
        if (pret) static_cast<CFtpSession&>(*h.client).SetPretProbe(ZIziClient::kProbeSupported);
        EXPECT_TRUE(h.Get({DownloadHarness::Folder("dir")}, 2, false, kNoTotal)) << h.client->fError;
        EXPECT_PEER_OK(peer);
        EXPECT_EQ(ReadFile(h.local + "/dir/a.bin"), a);
        EXPECT_EQ(ReadFile(h.local + "/dir/b.bin"), b);
        EXPECT_EQ(h.rows->Find(h.local + "/dir/b.bin"), ResumeTableService::kDone);
    }
}

// A server that answers the questions asked ahead in a way not foreseen (a failed final reply
// between, a refused size or port) still gets every file; from there on each file is asked
// about only after the final reply of the one before.
TEST(RetrieveTest, AnUnforeseenAnswerToTheQuestionsAskedAheadAsksOneAtATimeFromThere) {
    struct Case {
        const char* what;
        const char* aEnd;     // a.bin's final reply
        const char* bSize;    // the answer to b.bin's SIZE asked ahead
        bool bPortRefused;    // the PASV asked ahead is refused: b.bin asks for a port alone
    };
    // Each row spoils one of the replies to what was sent ahead. In the first a.bin has all its
    // bytes, so the 451 does not cost the file. In the second the size in the listing line
    // remains. In the third a new port has to be asked for.
    const Case cases[] = {{"a failed final reply between", "451 local error after the data", "213 4000", false},
                          {"size refused", "226 a done", "550 Could not get file size.", false},
                          {"port refused", "226 a done", "213 4000", true}};
    const std::string a = Pattern(3000, 2), b = Pattern(4000, 3), c = Pattern(5000, 4);
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        DownloadHarness h;
        ScriptedFtpPeer peer;
        Greet(peer);
        peer.Expect("TYPE I").Send("200 binary");
        peer.Expect("CWD dir").Send("250 ok").Expect("PASV").OpenPasv().Expect("LIST").Send("150 listing")
            .SendData(ListingLine("a.bin", a.size()) + ListingLine("b.bin", b.size()) + ListingLine("c.bin", c.size()))
            .CloseData().Send("226 done");
        peer.Expect("SIZE a.bin").Send("213 3000").Expect("PASV").OpenPasv();
        peer.Expect("RETR a.bin").Send("150 opening").SendData(a).CloseData();
        peer.Expect("SIZE b.bin").Expect("PASV").Send(t.aEnd).Send(t.bSize);
        // Only the port is asked for again. The size of b.bin has already been answered, so a
        // second SIZE would not fit the script.
        if (t.bPortRefused) peer.Send("425 no port now").Expect("PASV");
        peer.OpenPasv();
        peer.Expect("RETR b.bin").Send("150 opening").SendData(b).CloseData().Send("226 b done");
        // Asking one at a time applies between files. Within a file, SIZE and PASV still go out
        // together, as c.bin goes to a free local name.
        peer.Expect("SIZE c.bin").Expect("PASV").Send("213 5000").OpenPasv();
        peer.Expect("RETR c.bin").Send("150 opening").SendData(c).CloseData().Send("226 c done");
        peer.Expect("CWD /").Send("250 ok");
        peer.Start();
        ASSERT_TRUE(h.Open(peer.Port()));
        EXPECT_TRUE(h.Get({DownloadHarness::Folder("dir")}, 2, false, kNoTotal)) << h.client->fError;
        EXPECT_PEER_OK(peer);
        EXPECT_EQ(ReadFile(h.local + "/dir/a.bin"), a);
        EXPECT_EQ(ReadFile(h.local + "/dir/b.bin"), b);
        EXPECT_EQ(ReadFile(h.local + "/dir/c.bin"), c);
        // c.bin was asked about once b.bin's transfer had ended, not with its data.
        const std::string transcript = h.TranscriptText();
        // The script alone cannot show this: a SIZE sent too early would wait unread in the socket
        // and be accepted at its turn. The client's transcript holds the true order of what it
        // received and sent.
        const std::size_t bEnd = transcript.find("226 b done"), cSize = transcript.find("SIZE c.bin");
        ASSERT_NE(bEnd, std::string::npos);
        // find returns the largest possible value for a missing text, so without this check a SIZE
        // that was never sent would pass the comparison below.
        ASSERT_NE(cSize, std::string::npos);
        EXPECT_LT(bEnd, cSize);
    }
}
