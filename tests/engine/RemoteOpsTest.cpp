// Remote file operations against the scripted peer: the exact commands of
// making, deleting, renaming, recursive removal, permission changes and
// sizes, the questions they ask, and the history events they record.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/EngineServices.h"
#include "engine/LoginHarness.h"
#include "support/ScriptedFtpPeer.h"
#include "support/CommandParams.h"

using logintest::ClientHarness;

namespace {

std::string PeerAddress(const ScriptedFtpPeer& peer) { return "127.0.0.1:" + std::to_string(peer.Port()); }

// Keeps three of the arguments of AddHistoryEvent, the ones the tests compare; folder, server and
// time arguments are dropped.
struct SEvent {
    std::string item;
    int code;
    int replyCode;
};

class RecordingHistory : public HistoryLogService {
public:
    // The item is copied into a std::string, so the event stays valid after the caller's buffer is
    // gone; a null item would be undefined behaviour here. The lock lets a thread other than the
    // test's record events.
    void AddHistoryEvent(const char*, const char*, const char* item, int code, int replyCode,
                         const char*, plat::Date, plat::Date) override {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back({item, code, replyCode});
    }
    // Returns a copy made under the lock, so a test can index the events without holding it while
    // the log may still grow.
    std::vector<SEvent> Events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::vector<SEvent> events_;
};

// Installs a recording history log for one test.
class HistoryScope {
public:
    // The service is set for the whole program, so a test declares its scope before the client:
    // locals are destroyed in reverse order, and the log then outlasts the client that writes to
    // it.
    HistoryScope() : log(std::make_shared<RecordingHistory>()) { SetHistoryLogService(log); }
    // Resets to no service rather than to the one set before, so two scopes must not be nested.
    ~HistoryScope() { SetHistoryLogService(nullptr); }
    std::shared_ptr<RecordingHistory> log;
};

// Returns a bare pointer that the tests hand straight to a list's Add and do not delete
// themselves. The cast gives the null time a definite pointer type for the choice of constructor.
FileInfoClass* Entry(const char* name, std::uint32_t attributes, const char* permissions = "") {
    return new FileInfoClass(name, 0, attributes, static_cast<const FTIME_T*>(nullptr), "u", "g",
                             permissions);
}

// A client connected to the peer, in "/home" (known, so no PWD is sent),
// on a Unix server, with the PRET probe answered.
void Prepare(ClientHarness& h, const ScriptedFtpPeer& peer) {
    // A failed ASSERT leaves just this helper, not the test that called it, so after a refused
    // connection the test still runs on and reports further failures. The peer has to be started
    // before this call.
    ASSERT_TRUE(h.Connect(PeerAddress(peer)));
    h.client->SetCurrentFolder("/home");
    h.client->SetFolderOptimization(true);
    h.client->SetPathType(kSrvTypeUnix);
    static_cast<CFtpSession&>(*h.client).SetPretProbe(ZIziClient::kProbeUnsupported);
}

// One passive listing exchange: `command` answered with `lines` (CRLF-separated).
void ExpectListing(ScriptedFtpPeer& peer, const std::string& command, const std::string& lines) {
    // The order is the protocol's: the data connection is agreed with PASV before the listing
    // command, and the closing 226 follows the end of the data. Empty lines stand for an empty
    // folder. The steps are appended to the script, so calls must come in the order the client
    // will send.
    peer.Expect("PASV").OpenPasv().Expect(command).Send("150 listing").SendData(lines).CloseData().Send("226 done");
}

// Both prefixes end in a space so that a name can be appended directly. The first character
// decides the kind of entry, d for a folder and a dash for a plain file.
const char* const kFolderLine = "drwxr-xr-x    2 u g 4096 Jan 01 12:00 ";
const char* const kFileLine = "-rw-r--r--    1 u g   10 Jan 01 12:00 ";

std::string Line(const char* prefix, const std::string& name) { return prefix + name + "\r\n"; }

}  // namespace

// ---- Making, deleting

TEST(RemoteOps, MkdDeleRmdSendOneCommandEachAndRecordHistory) {
    // Must come before the client and its commands, or the first events would find no log.
    HistoryScope history;
    ScriptedFtpPeer peer;
    peer.Send("220 ready")
        .Expect("MKD new dir").Send("257 \"/home/new dir\" created")
        .Expect("DELE f.txt").Send("250 deleted")
        .Expect("RMD new dir").Send("250 removed")
        .Expect("DELE gone").Send("550 no such file");
    peer.Start();
    ClientHarness h;
    Prepare(h, peer);
    h.Run([&] {
        EXPECT_TRUE(h.client->Mkd("new dir"));
        EXPECT_TRUE(h.client->Dele("f.txt"));
        EXPECT_TRUE(h.client->Rmd("new dir"));
        EXPECT_FALSE(h.client->Dele("gone"));
        EXPECT_EQ(h.client->fError, FtpReplyErr);
    });
    EXPECT_PEER_OK(peer);
    const std::vector<SEvent> events = history.log->Events();
    // Four events for four commands: the refused DELE is recorded as well, and its reply code 550
    // tells it from the successes. The ASSERT also guards the indexing below.
    ASSERT_EQ(events.size(), 4u);
    // The command carried the bare name, while the event holds the full path, joined from the
    // current folder /home and the name.
    EXPECT_EQ(events[0].item, "/home/new dir");
    EXPECT_EQ(events[0].code, kHistoryMkd);
    EXPECT_EQ(events[1].item, "/home/f.txt");
    EXPECT_EQ(events[1].code, kHistoryDelete);
    // Removing a folder is recorded under the same code as deleting a file.
    EXPECT_EQ(events[2].code, kHistoryDelete);
    EXPECT_EQ(events[3].replyCode, 550);
}

TEST(RemoteOps, CdupClearsTheFolderOptimisation) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("CDUP").Send("250 ok").Expect("PWD").Send("257 \"/\"");
    peer.Start();
    ClientHarness h;
    Prepare(h, peer);
    h.Run([&] {
        // Prepare made /home the known folder. Cdup has to drop it, because a Pwd answered from
        // memory would return the old folder and leave the scripted PWD unused.
        EXPECT_TRUE(h.client->Cdup());
        XString folder;
        EXPECT_TRUE(h.client->Pwd(&folder));  // asked again, not "/home"
        EXPECT_EQ(folder, "/");
    });
    EXPECT_PEER_OK(peer);
}

// ---- Renaming

TEST(RemoteOps, RenameSendsRnfrThenRntoAndRecordsBothPaths) {
    HistoryScope history;
    ScriptedFtpPeer peer;
    peer.Send("220 ready")
        .Expect("RNFR a.txt").Send("350 ready for RNTO")
        .Expect("RNTO b.txt").Send("250 renamed")
        .Expect("RNFR missing").Send("550 no such file");
    peer.Start();
    ClientHarness h;
    Prepare(h, peer);
    h.Run([&] {
        // The names are passed as arguments here; with null for both, RenameFile takes them from
        // the loaded list, as the question test below does.
        EXPECT_TRUE(h.client->RenameFile("a.txt", "b.txt", false));
        EXPECT_FALSE(h.client->RenameFile("missing", "x", false));  // no RNTO after a refused RNFR
        EXPECT_EQ(h.client->fError, FtpReplyErr);
    });
    EXPECT_PEER_OK(peer);
    const std::vector<SEvent> events = history.log->Events();
    // A lower bound, because the test leaves open whether the refused rename is recorded too; it
    // just makes reading the first event valid.
    ASSERT_GE(events.size(), 1u);
    EXPECT_EQ(events[0].item, "/home/a.txt --> /home/b.txt");
    EXPECT_EQ(events[0].code, kHistoryRename);
}

struct SRenameQuestionCase {
    int answer;
    bool renames;
};

// Runs the same rename once per answer; the case says whether the two rename commands may follow.
class RenameQuestionTest : public ::testing::TestWithParam<SRenameQuestionCase> {};

TEST_P(RenameQuestionTest, ATakenNameAsksOnceAndOnlyYesRenames) {
    const SRenameQuestionCase c = GetParam();
    ScriptedFtpPeer peer;
    peer.Send("220 ready");
    // Without a yes the script ends at the greeting, so neither RNFR nor RNTO is expected from the
    // client.
    if (c.renames) peer.Expect("RNFR old").Send("350 go on").Expect("RNTO taken").Send("250 ok");
    peer.Start();
    ClientHarness h;
    Prepare(h, peer);
    // Set before the command runs, since the harness gives this answer when the question comes up
    // in the middle of RenameFile.
    h.answer = c.answer;
    CFileInfoList list;
    // The position gives the meaning: first the old name, second the new one, and from the third
    // on the entries already in the folder. The clash is found in this list, without asking the
    // server.
    list.Add(Entry("old", 0));
    list.Add(Entry("taken", 0));
    list.Add(Entry("taken", 0));  // the folder's listing holds the new name
    testsupport::LoadList(*h.client, cmdRename, list);
    bool result = false;
    h.Run([&] { result = h.client->RenameFile(nullptr, nullptr, false); });
    // Declining is not a failure: the result is true for all three answers, and fError alone tells
    // a skipped rename (FtpFileExistErr) from a done one (FtpNoErr).
    EXPECT_TRUE(result);
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].code, FtpFileExistErr);
    EXPECT_EQ(h.questions[0].mask, unsigned(kAnswerYes | kAnswerNo)) << "Replace and Skip";
    EXPECT_EQ(h.questions[0].text, "taken");
    EXPECT_EQ(h.client->fError, c.renames ? FtpNoErr : FtpFileExistErr);
    // The command has let go of its parameter list by the time it returns, also when the rename
    // was declined.
    EXPECT_EQ(h.client->ParamList(), nullptr);
    EXPECT_PEER_OK(peer);
}

// Cancel is tried although the question's mask offers just yes and no; it has to end like a no.
INSTANTIATE_TEST_SUITE_P(Answers, RenameQuestionTest,
                         ::testing::Values(SRenameQuestionCase{kAnswerYes, true},
                                           SRenameQuestionCase{kAnswerCancel, false},
                                           SRenameQuestionCase{kAnswerNo, false}));

TEST(RemoteOps, MoveIntoAFolderRenamesEachItemToItsPathThere) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready")
        .Expect("RNFR a").Send("350 go on").Expect("RNTO /home/dest/a").Send("250 ok")
        .Expect("RNFR sub/b").Send("350 go on").Expect("RNTO /home/dest/b").Send("250 ok");
    peer.Start();
    ClientHarness h;
    Prepare(h, peer);
    CFileInfoList list;
    list.Add(Entry("/home/dest", kFileAttrFolder));  // carrier: destination, direction 0
    list.Add(Entry("a", 0));
    // The source is sent as given, but the target takes just the last part of the name: sub/b
    // becomes /home/dest/b, not /home/dest/sub/b.
    list.Add(Entry("sub/b", 0));
    testsupport::LoadList(*h.client, cmdMoveFiles, list);
    h.Run([&] { EXPECT_TRUE(h.client->MoveFiles()); });
    EXPECT_PEER_OK(peer);
}

// ---- Recursive removal

TEST(RemoteOps, RemovalEmptiesFoldersAndDeletesLinksWithoutEnteringThem) {
    ScriptedFtpPeer peer;
    // A selected folder is entered by its full path, a folder found inside it by its name alone.
    // The way back up uses the full path again, so it does not depend on where the server's
    // current folder ended up.
    peer.Send("220 ready").Expect("DELE a.txt").Send("250 ok").Expect("CWD /home/d").Send("250 ok");
    ExpectListing(peer, "LIST",
                  Line(kFileLine, ".hidden") + Line(kFolderLine, "inner") +
                      "lrwxrwxrwx    1 u g    9 Jan 01 12:00 docs -> /var/docs\r\n");
    peer.Expect("DELE .hidden").Send("250 ok").Expect("CWD inner").Send("250 ok");
    ExpectListing(peer, "LIST", "");
    // The client must step out of inner before removing it, because RMD inner is relative to
    // /home/d. The same happens one level up, with CWD /home before RMD d.
    peer.Expect("CWD /home/d").Send("250 ok")
        .Expect("RMD inner").Send("250 ok")
        .Expect("DELE docs").Send("250 the link itself")  // never CWD docs
        .Expect("CWD /home").Send("250 ok")
        .Expect("RMD d").Send("250 ok")
        .Expect("DELE lnk").Send("250 the link itself");  // a selected link to a folder
    peer.Start();
    ClientHarness h;
    Prepare(h, peer);
    CFileInfoList list;
    list.Add(Entry("a.txt", 0));
    list.Add(Entry("d", kFileAttrFolder));
    // Both bits are set, as for a link that leads to a folder. The link bit has to win: treated as
    // a folder, lnk would be entered and the content of its target deleted.
    list.Add(Entry("lnk", kFileAttrFolder | kFileAttrLink));
    testsupport::LoadList(*h.client, cmdRemoveFiles, list);
    bool removed = false;
    h.Run([&] { removed = h.client->RemoveFiles(); });
    EXPECT_TRUE(removed) << h.client->fError << "\n" << h.TranscriptText();
    EXPECT_TRUE(h.questions.empty());
    EXPECT_PEER_OK(peer);
}

TEST(RemoteOps, FolderThatStaysFullIsListedAgainWithDashLaThenRemoved) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("CWD /home/e").Send("250 ok");
    ExpectListing(peer, "LIST", "");
    // The first listing was empty, yet the server calls the folder not empty. That refusal of RMD,
    // without a question to the user, starts the second pass.
    peer.Expect("CWD /home").Send("250 ok").Expect("RMD e").Send("550 Directory not empty");
    peer.Expect("CWD /home/e").Send("250 ok");
    ExpectListing(peer, "LIST -la", Line(kFileLine, ".secret"));
    peer.Expect("DELE .secret").Send("250 ok").Expect("CWD /home").Send("250 ok").Expect("RMD e").Send("250 ok");
    // The next folder is listed with "-la" at once.
    peer.Expect("CWD /home/f").Send("250 ok");
    // Once the longer command has helped for e, it is kept for the rest of the run, so f needs one
    // listing and one RMD instead of two of each.
    ExpectListing(peer, "LIST -la", "");
    peer.Expect("CWD /home").Send("250 ok").Expect("RMD f").Send("250 ok");
    peer.Start();
    ClientHarness h;
    Prepare(h, peer);
    CFileInfoList list;
    list.Add(Entry("e", kFileAttrFolder));
    list.Add(Entry("f", kFileAttrFolder));
    testsupport::LoadList(*h.client, cmdRemoveFiles, list);
    bool removed = false;
    h.Run([&] { removed = h.client->RemoveFiles(); });
    EXPECT_TRUE(removed) << h.TranscriptText();
    const std::string transcript = h.TranscriptText();
    EXPECT_NE(transcript.find("Couldn't remove directory. Trying again with LIST -la command."), std::string::npos);
    EXPECT_NE(transcript.find("LIST -la command did help."), std::string::npos);
    EXPECT_PEER_OK(peer);
}

// The question count includes the first one, so a case that stops at once still has 1.
struct SRefusalCase {
    int answer;
    bool goesOn;
    std::size_t questions;
};

class RefusalTest : public ::testing::TestWithParam<SRefusalCase> {};

// With yes to all, x asks and y, refused with the same 550, does not: 1 question. With a plain
// yes, x and y both ask: 2. With cancel, the run ends after x: 1 question, and y and z are not
// tried.
TEST_P(RefusalTest, RefusedDeleteAsksAndYesToAllCoversTheSameReplyCode) {
    const SRefusalCase c = GetParam();
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("DELE x").Send("550 Permission denied");
    if (c.goesOn) peer.Expect("DELE y").Send("550 Permission denied").Expect("DELE z").Send("250 ok");
    peer.Start();
    ClientHarness h;
    Prepare(h, peer);
    h.answer = c.answer;
    CFileInfoList list;
    list.Add(Entry("x", 0));
    list.Add(Entry("y", 0));
    list.Add(Entry("z", 0));
    testsupport::LoadList(*h.client, cmdRemoveFiles, list);
    bool removed = false;
    h.Run([&] { removed = h.client->RemoveFiles(); });
    // Going on past a refusal counts as success: the result is true although x and y are still on
    // the server.
    EXPECT_EQ(removed, c.goesOn);
    ASSERT_EQ(h.questions.size(), c.questions);
    EXPECT_EQ(h.questions[0].code, FtpReplyErr);
    EXPECT_EQ(h.questions[0].mask, 7u);
    EXPECT_NE(h.questions[0].text.find("Permission denied"), std::string::npos);
    if (!c.goesOn) {
        EXPECT_EQ(h.client->fReply.Code(), 550);  // the refusal, not a later reply
    }
    EXPECT_PEER_OK(peer);
}

INSTANTIATE_TEST_SUITE_P(Answers, RefusalTest,
                         ::testing::Values(SRefusalCase{kAnswerYesToAll, true, 1},
                                           SRefusalCase{kAnswerYes, true, 2},
                                           SRefusalCase{kAnswerCancel, false, 1}));

TEST(RemoteOps, ListedNameThatLeavesTheFolderFailsTheRemovalBeforeAnyDelete) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("CWD /home/d").Send("250 ok");
    // The good name comes first on purpose. If names were checked one by one while deleting,
    // ok.txt would be gone before the bad one was seen; the script has no DELE, so the whole
    // listing must be checked beforehand.
    ExpectListing(peer, "LIST", Line(kFileLine, "ok.txt") + Line(kFileLine, "../evil"));
    // The client returns to the starting folder even though the removal has failed.
    peer.Expect("CWD /home").Send("250 ok");
    peer.Start();
    ClientHarness h;
    Prepare(h, peer);
    CFileInfoList list;
    list.Add(Entry("d", kFileAttrFolder));
    testsupport::LoadList(*h.client, cmdRemoveFiles, list);
    bool removed = true;
    h.Run([&] { removed = h.client->RemoveFiles(); });
    EXPECT_FALSE(removed);
    EXPECT_EQ(h.client->fError, FtpListErr);
    EXPECT_NE(h.TranscriptText().find("../evil"), std::string::npos);
    EXPECT_PEER_OK(peer);
}

TEST(RemoteOps, NameWithALineBreakIsNeverSentAndFailsTheRemoval) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready");
    peer.Start();
    ClientHarness h;
    Prepare(h, peer);
    CFileInfoList list;
    // Sent as it stands, this name would reach the server as two command lines, DELE a and DELE b,
    // and so delete a file that nobody selected.
    list.Add(Entry("a\r\nDELE b", 0));
    testsupport::LoadList(*h.client, cmdRemoveFiles, list);
    bool removed = true;
    h.Run([&] { removed = h.client->RemoveFiles(); });
    EXPECT_FALSE(removed);
    EXPECT_EQ(h.client->fError, FtpSendErr);
    EXPECT_PEER_OK(peer);
    // Not one command line may have arrived, not even the part of the name before the break.
    EXPECT_TRUE(peer.Lines().empty());
}

// ---- Permissions

TEST(RemoteOps, SiteChmodSendsModeThenNameAndNotesAnUnknownCommand) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready")
        .Expect("SITE CHMOD 644 f.txt").Send("200 ok")
        .Expect("SITE CHMOD 600 g").Send("500 unknown command");
    peer.Start();
    ClientHarness h;
    Prepare(h, peer);
    h.Run([&] {
        // The arguments are name then mode, the reverse of the order in the command sent.
        EXPECT_TRUE(h.client->ChangePerm("f.txt", "644"));
        EXPECT_TRUE(static_cast<CFtpSession&>(*h.client).TakesSiteChmod());
        // Null arguments make ChangePerm take the name and mode from the loaded texts, so this
        // call also covers that second way in.
        testsupport::LoadTexts(*h.client, cmdChangePerm, "g", "600");
        EXPECT_FALSE(h.client->ChangePerm(nullptr, nullptr));
        // The 500 reply, which means an unknown command, has turned the flag off; after the 200
        // above it was still on.
        EXPECT_FALSE(static_cast<CFtpSession&>(*h.client).TakesSiteChmod());
    });
    EXPECT_PEER_OK(peer);
}

TEST(RemoteOps, MultiPermSendsOnlyChangedModesAndNeverEntersOrChangesLinks) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("SITE CHMOD 644 a").Send("200 ok").Expect("CWD d").Send("250 ok");
    ExpectListing(peer, "LIST",
                  "-rw-------    1 u g   10 Jan 01 12:00 x\r\n"
                  "lrwxrwxrwx    1 u g    4 Jan 01 12:00 y -> /etc\r\n");
    peer.Expect("SITE CHMOD 644 x").Send("550 refused").Expect("CWD /home").Send("250 ok");
    peer.Start();
    ClientHarness h;
    Prepare(h, peer);
    CFileInfoList list;
    const std::uint64_t orMask = 0444;
    const std::uint64_t andMask = 0xFFFF;
    FileInfoClass* carrier = Entry("", kFileAttrFolder);  // folder bit: recurse
    // The carrier's size field packs both masks: the bits to set from bit 16 up, the bits to keep
    // in the low 16. The new mode is (old & keep) | set, so for a it is (0600 & 0xFFFF) | 0444 =
    // 0644.
    carrier->size = (orMask << 16) | andMask;
    list.Add(carrier);
    list.Add(Entry("a", 0, "-rw-------"));
    list.Add(Entry("same", 0, "-rw-r--r--"));  // already 0644: nothing sent
    // Its mode 0755 already contains 0444, so no SITE CHMOD goes out for the folder itself, but it
    // is still entered for the sake of its content.
    list.Add(Entry("d", kFileAttrFolder, "drwxr-xr-x"));
    // Neither l here nor y in the listing of d gets a command, whatever its mode works out to.
    list.Add(Entry("l", kFileAttrFolder | kFileAttrLink, "lrwxrwxrwx"));
    testsupport::LoadList(*h.client, cmdChangeMultiPerm, list);
    bool changed = true;
    h.Run([&] { changed = h.client->ChangeMultiPerm(); });
    // A refusal deep in the walk does not end it: the client still returns to /home, and the
    // failure shows in the final result.
    EXPECT_FALSE(changed);  // x was refused
    EXPECT_EQ(h.client->fError, FtpReplyErr);
    EXPECT_PEER_OK(peer);
}

TEST(RemoteOps, MultiPermAskedToStopEndsAtTheNextItemAsAStopNotASuccess) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready");
    peer.Start();
    ClientHarness h;
    Prepare(h, peer);
    CFileInfoList list;
    FileInfoClass* carrier = Entry("", 0);  // no folder bit: no recursion
    carrier->size = (std::uint64_t{0444} << 16) | 0xFFFF;
    list.Add(carrier);
    // Both already have the mode: no command would notice the stop on its own.
    list.Add(Entry("same", 0, "-rw-r--r--"));
    list.Add(Entry("also", 0, "-rw-r--r--"));
    testsupport::LoadList(*h.client, cmdChangeMultiPerm, list);
    // The stop is asked for before the command starts, so the request must survive the start of
    // ChangeMultiPerm and be noticed by its loop over the items.
    ASSERT_TRUE(h.client->AbortTransmission());
    bool changed = true;
    h.Run([&] { changed = h.client->ChangeMultiPerm(); });
    EXPECT_FALSE(changed);
    // The user's stop has an error of its own, so a caller can tell it from a refusal by the
    // server, which gives FtpReplyErr.
    EXPECT_EQ(h.client->fError, FtpUserErr);
    EXPECT_PEER_OK(peer);
}

TEST(RemoteOps, OwnerAndGroupDashesSendNothingOtherwiseChownThenChgrp) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("SITE CHOWN bob f").Send("200 ok").Expect("SITE CHGRP staff f").Send("200 ok");
    peer.Start();
    ClientHarness h;
    Prepare(h, peer);
    h.Run([&] {
        // The texts are file, owner and group. The owner's first character is not part of the
        // name: xbob is sent as bob, and x- leaves a dash, which means no change. With both
        // dashed, ChangeOG succeeds without a command.
        testsupport::LoadTexts(*h.client, cmdChangeOwner, "f", "x-", "-");
        EXPECT_TRUE(h.client->ChangeOG());
        // Owner and group are two separate commands, in this order.
        testsupport::LoadTexts(*h.client, cmdChangeOwner, "f", "xbob", "staff");
        EXPECT_TRUE(h.client->ChangeOG());
    });
    EXPECT_PEER_OK(peer);
}

TEST(RemoteOps, UmaskIsRememberedAndForgottenWhenItMasksAllExecuteBits) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("SITE UMASK 022").Send("200 ok").Expect("SITE UMASK 777").Send("200 ok");
    peer.Start();
    ClientHarness h;
    Prepare(h, peer);
    h.Run([&] {
        testsupport::LoadText(*h.client, cmdDefPerm, "022");
        EXPECT_TRUE(h.client->DefPerm());
        // The text is read as octal: 022 is 18 in decimal, on both sides of this comparison.
        EXPECT_EQ(h.client->Umask(), 022);
        testsupport::LoadText(*h.client, cmdDefPerm, "777");
        EXPECT_TRUE(h.client->DefPerm());
        // The server accepted 777 and DefPerm succeeded, yet -1 takes the place of the 022
        // remembered before, so an old mask does not linger.
        EXPECT_EQ(h.client->Umask(), -1);
    });
    EXPECT_PEER_OK(peer);
}

// ---- Sizes

struct SSizeCase {
    const char* reply;
    bool ok;
    // The value expected after the call; for a failed one that is the 1234 set beforehand.
    unsigned long long size;
    // A 550 is asked again after TYPE I: the reply to the second SIZE.
    const char* afterBinary = nullptr;
};

class SizeReplyTest : public ::testing::TestWithParam<SSizeCase> {};

TEST_P(SizeReplyTest, OnlyANumberReplacesTheSizeFromTheListing) {
    const SSizeCase c = GetParam();
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("SIZE f").Send(c.reply);
    // Just the rows with a second reply script the retry. A 500 has none, so an unknown command
    // must not lead to TYPE I.
    if (c.afterBinary) peer.Expect("TYPE I").Send("200 binary").Expect("SIZE f").Send(c.afterBinary);
    peer.Start();
    ClientHarness h;
    Prepare(h, peer);
    unsigned long long size = 1234;  // as the listing gave it
    // Starts as the opposite of the expected result, so a call that did not happen cannot pass.
    bool ok = !c.ok;
    h.Run([&] { ok = h.client->GetSize("f", size); });
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(size, c.size);
    EXPECT_PEER_OK(peer);
}

// A 213 alone is not enough: a word after it, or a number too large for 64 bits, fails like a
// refusal and leaves 1234 in place rather than a zero or a cut-off value.
INSTANTIATE_TEST_SUITE_P(Replies, SizeReplyTest,
                         ::testing::Values(SSizeCase{"213 98765", true, 98765},
                                           // ProFTPD in its default mode: the size comes in binary.
                                           SSizeCase{"550 SIZE not allowed in ASCII mode", true, 4321, "213 4321"},
                                           SSizeCase{"550 no such file", false, 1234, "550 no such file"},
                                           SSizeCase{"500 unknown command", false, 1234},
                                           SSizeCase{"213 unknown", false, 1234},
                                           SSizeCase{"213 99999999999999999999999", false, 1234}));

TEST(RemoteOps, FileSizeCommandLeavesTheReplyTextOrZero) {
    ScriptedFtpPeer peer;
    // The refused b is asked twice, the second time in binary mode, before the size counts as
    // unknown.
    peer.Send("220 ready").Expect("SIZE a").Send("213 42").Expect("SIZE b").Send("550 no");
    peer.Expect("TYPE I").Send("200 binary").Expect("SIZE b").Send("550 no");
    peer.Start();
    ClientHarness h;
    Prepare(h, peer);
    h.Run([&] {
        testsupport::LoadText(*h.client, cmdFileSize, "a");
        EXPECT_TRUE(h.client->GetFileSize());
        EXPECT_EQ(h.client->ResultText(), "42");
        testsupport::LoadText(*h.client, cmdFileSize, "b");
        EXPECT_FALSE(h.client->GetFileSize());
        // The text of the failed call must replace the 42 left by the call before it.
        EXPECT_EQ(h.client->ResultText(), "0");
    });
    EXPECT_PEER_OK(peer);
}

TEST(RemoteOps, SizeOfAFileItemAsksSizeAfterTheFolderChangeFails) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("CWD f.bin").Send("550 not a folder").Expect("SIZE f.bin").Send("213 777");
    peer.Start();
    ClientHarness h;
    Prepare(h, peer);
    bool ok = false;
    // The folder change serves as the test of what the item is: a 550 to CWD means it is no
    // folder, and its size is then asked directly.
    h.Run([&] { ok = h.client->GetLinkSize("f.bin"); });
    EXPECT_TRUE(ok);
    // The first number is the size from the SIZE reply.
    EXPECT_EQ(h.client->ResultText(), "777 1 0 D");
    EXPECT_PEER_OK(peer);
}

// ---- Raw commands

TEST(RemoteOps, ARawListShowsTheListingBytesInTheTranscript) {
    const std::string lines = Line(kFileLine, "a.txt") + Line(kFolderLine, "sub");
    ScriptedFtpPeer peer;
    peer.Send("220 ready");
    ExpectListing(peer, "LIST -la", lines);
    peer.Start();
    ClientHarness h;
    Prepare(h, peer);
    // The spaces around the typed command are trimmed: the peer expects exactly LIST -la.
    testsupport::LoadText(*h.client, cmdRawCommand, "  LIST -la ");
    bool done = false;
    h.Run([&] { done = h.client->ExecRawCmd(); });
    EXPECT_TRUE(done) << h.client->fError;
    EXPECT_PEER_OK(peer);
    // The echo is a single message, the marker byte followed by the listing exactly as received,
    // line ends included. The loop compares whole messages, so a listing split into several would
    // not match.
    const std::string echoed = std::string(1, static_cast<char>(kRTFRawListing)) + lines;
    bool found = false;
    for (const std::string& message : h.Transcript()) found = found || message == echoed;
    EXPECT_TRUE(found) << h.TranscriptText();
    EXPECT_FALSE(h.client->fListingEcho);  // only for the typed command
}

// ---- Roots

TEST(RemoteOps, RootFoldersInBothFormsFollowThePathType) {
    struct Case {
        ESrvTypes type;
        const char* path;
        bool root;
    };
    // Under the DOS type a root is a drive letter, in either case, with colon and backslash, and a
    // lone slash is none; under the Unix and guess types the slash is the root. An empty path is
    // not a root.
    const Case cases[] = {
        {kSrvTypeDOS, "C:\\", true},   {kSrvTypeDOS, "d:\\", true},  {kSrvTypeDOS, "C:\\x", false},
        {kSrvTypeDOS, "/", false},     {kSrvTypeUnix, "/", true},    {kSrvTypeUnix, "C:\\", false},
        {kSrvTypeGuess, "/", true},    {kSrvTypeUnix, "/pub", false}, {kSrvTypeDOS, "", false},
    };
    for (const Case& c : cases) {
        // The client is not connected, so the answer must come from the path type and the text
        // alone.
        CFtpSession client;
        client.SetPathType(c.type);
        EXPECT_EQ(client.IsRootDir(plat::UString::Lit(c.path)), c.root) << c.path << " type " << c.type;
    }
}

// ---- Search

// A search whose start folder cannot be entered notes its failure, except at
// the trace level that shows every line anyway.
TEST(RemoteOps, ASearchThatCannotStartWritesFailedBelowTraceLevel3Only) {
    for (const ETraceType level : {kTraceAll, kTraceWithSegments}) {
        ScriptedFtpPeer peer;
        // Each trace level gets a peer and a client of its own, so the transcript searched below
        // holds the lines of one search.
        peer.Send("220 ready").Expect("CWD /nowhere").Send("550 No such folder").Start();
        ClientHarness h;
        Prepare(h, peer);
        // Comes after Prepare, so the level under test applies to the search and not to the
        // connection.
        h.client->SetSendToTranscript(level);
        testsupport::LoadTexts(*h.client, cmdFindFile, "*.txt", "/nowhere", "y");
        bool found = true;
        h.Run([&] { found = h.client->FindFile(); });
        EXPECT_FALSE(found);
        EXPECT_PEER_OK(peer);
        bool failedLine = false;
        // The literal is split because f and a are hex digits: written in one piece, the escape
        // would run on into the word.
        for (const std::string& message : h.Transcript()) failedLine = failedLine || message == "\x06" "failed\r";
        EXPECT_EQ(failedLine, level != kTraceWithSegments) << level;
    }
}
