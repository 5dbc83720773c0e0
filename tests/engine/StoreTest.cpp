// Uploads against the scripted peer: the exact STOR and SITE CHMOD
// sequences, a refused final reply that leaves the file not done, no partial
// file left on a server without REST, "/" sent as ":", and text conversion
// to CR LF across block boundaries.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineAccess.h"
#include "engine/EngineServices.h"
#include "engine/StoreSupport.h"
#include "engine/TransferLists.h"
#include "engine/UploadHarness.h"
#include "platform/TextConverter.h"
#include "support/ScriptedFtpPeer.h"
#include "support/CommandParams.h"

namespace {

using retrievetest::Pattern;
using retrievetest::WriteFile;
using uploadtest::SHeader;
using uploadtest::UploadHarness;

constexpr std::uint64_t kBinary = 2;
constexpr std::uint64_t kText = 3;
constexpr std::uint32_t kPlain = 0x20;

// The command and the reply code of each history row, in order.
class Events : public HistoryLogService {
public:
    void AddHistoryEvent(const char*, const char*, const char*, int code, int reply, const char*, plat::Date,
                         plat::Date) override {
        std::lock_guard<std::mutex> lock(fMutex);
        fRows.emplace_back(code, reply);
    }
    std::vector<std::pair<int, int>> Rows() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fRows;
    }

private:
    std::mutex fMutex;
    std::vector<std::pair<int, int>> fRows;
};

void Greet(ScriptedFtpPeer& peer) {
    peer.Send("220 ready").Expect("USER u").Send("331 pw").Expect("PASS p").Send("230 in");
    peer.Expect("SYST").Send("215 UNIX Type: L8").Expect("PWD").Send("257 \"/\" is current");
}

// Where an upload writes until the file is whole.
std::string PartOf(const std::string& name) { return ".ostrel-part." + name; }

// No part of an earlier upload of `name` lies on the server.
void NoPart(ScriptedFtpPeer& peer, const std::string& name) {
    peer.Expect("SIZE " + PartOf(name)).Send("550 No such file");
}

// A few items are asked about by name, not found in a listing: `name` is neither a file
// (SIZE) nor a folder (CWD) on the server, and no part of it is there. A file's part is asked
// about first, in the same wait as the name, and the upload's PASV goes with them (Store).
void AbsentName(ScriptedFtpPeer& peer, const std::string& name, bool file = true) {
    if (file) NoPart(peer, name);
    peer.Expect("SIZE " + name).Send("550 No such file").Expect("CWD " + name).Send("550 No such folder");
}

// The same while a text upload's TYPE A is in force: SIZE is asked again in binary, and the
// text type comes back before the upload.
void AbsentNameInText(ScriptedFtpPeer& peer, const std::string& name) {
    peer.Expect("SIZE " + name).Send("550 SIZE not allowed in ASCII mode").Expect("TYPE I").Send("200 binary");
    peer.Expect("SIZE " + name).Send("550 No such file").Expect("TYPE A").Send("200 text");
    peer.Expect("CWD " + name).Send("550 No such folder");
    peer.Expect("SIZE " + PartOf(name)).Send("550 SIZE not allowed in ASCII mode").Expect("TYPE I").Send("200 binary");
    peer.Expect("SIZE " + PartOf(name)).Send("550 No such file").Expect("TYPE A").Send("200 text");
}

// The PASV sent with a file's questions, which an upload that has to ask first leaves unused.
void UnusedPasv(ScriptedFtpPeer& peer) {
    peer.Expect("PASV").Send("227 Entering Passive Mode (127,0,0,1,4,1)");
}

// `name` is a file of `size` bytes, last changed on 5 January 2021, with no part beside it:
// MDTM follows the questions asked together.
void ExistingFile(ScriptedFtpPeer& peer, const std::string& name, int size) {
    NoPart(peer, name);
    peer.Expect("SIZE " + name).Send("213 " + std::to_string(size));
    peer.Expect("CWD " + name).Send("550 Not a folder");
    UnusedPasv(peer);
    peer.Expect("MDTM " + name).Send("213 20210105000000");
}

// `name` is a folder with no part beside it: SIZE refused, CWD into it and back.
void ExistingFolder(ScriptedFtpPeer& peer, const std::string& name) {
    NoPart(peer, name);
    peer.Expect("SIZE " + name).Send("550 not a plain file").Expect("CWD " + name).Send("250 ok");
    UnusedPasv(peer);
    peer.Expect("CWD /").Send("250 ok");
}

// PASV and STOR of `name`'s part, its bytes received, then `finalReply`; a part stored whole
// takes the name.
void Store(ScriptedFtpPeer& peer, const std::string& name, const std::string& finalReply = "226 stored") {
    peer.Expect("PASV").OpenPasv().Expect("STOR " + PartOf(name)).Send("150 go").ReceiveData().Send(finalReply);
    if (finalReply.front() == '2')
        peer.Expect("RNFR " + PartOf(name)).Send("350 ready").Expect("RNTO " + name).Send("250 renamed");
}

// A server name that fills the name capacity exactly keeps its terminator
// inside the buffer the callers give (the capacity and one byte).
TEST(StoreTest, ARemoteNameThatFillsTheCapacityStaysInItsBuffer) {
    constexpr char kGuard = 'Z';
    constexpr std::size_t kCapacity = ZIziClient::kRemoteNameCapacity;
    constexpr plat::TextEncoding kUTF32BE = 0x18000100;
    struct Case {
        plat::TextEncoding encoding;
        std::size_t characters;
    };
    const Case cases[] = {
        {plat::kEncodingUTF8, kCapacity},
        {plat::kEncodingUTF8, kCapacity + 1},
        {kUTF32BE, kCapacity / 4},
    };
    for (const Case& c : cases) {
        std::shared_ptr<plat::TextConverter> converter = plat::TextConverter::Make(plat::kEncodingUTF16, c.encoding);
        ASSERT_NE(converter, nullptr);
        CFtpSession client;
        client.SetLocalConverter(converter);
        std::vector<char> buffer(kCapacity + 2, 'x');
        buffer[kCapacity + 1] = kGuard;
        const plat::UString name = plat::UString::Lit(std::string(c.characters, 'n').c_str());
        store::RemoteName(client, name, buffer.data());
        EXPECT_EQ(buffer[kCapacity + 1], kGuard) << c.characters;
        EXPECT_LE(std::strlen(buffer.data()), kCapacity) << c.characters;
    }
}

// An upload's row says it is sending, a download's that it is receiving.
TEST(StoreTest, TheLabelBeforeTheNameSaysWhichWayTheFileGoes) {
    struct Case {
        bool text;
        bool sending;
        const char* label;
    };
    const Case cases[] = {
        {false, true, "Sending: "},
        {true, true, "Sending as text: "},
        {false, false, "Receiving: "},
        {true, false, "Receiving as text: "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(store::TypeLabel(c.text, c.sending).ToUTF8(), c.label) << c.text << c.sending;
}

TEST(StoreTest, SendsFileAndRecordsItDoneAfterTheFinalSuccess) {
    UploadHarness h;
    const std::string path = h.root + "/data.bin";
    const std::string bytes = Pattern(100000);
    WriteFile(path, bytes);
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    AbsentName(peer, "data.bin");
    Store(peer, "data.bin");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    EXPECT_TRUE(h.Put({"", 0, kBinary}, {path})) << h.client->fError << h.TranscriptText();
    EXPECT_PEER_OK(peer);
    ASSERT_EQ(peer.Uploads().size(), 1u);
    EXPECT_EQ(peer.Uploads()[0], bytes);
    EXPECT_EQ(h.rows->Find(path), ResumeTableService::kDone);
    ASSERT_FALSE(h.asked.empty());
    EXPECT_EQ(h.asked[0].code, FtpSetSize2);  // the sizes for the window, before any byte
}

// An owner that knows its plain files' sizes (a queue row) is not asked for them, so the upload
// waits for no answer before its first byte; a folder's size, which only the upload adds up, is
// still told to every owner.
TEST(StoreTest, TheSizesAreToldOnlyToAnOwnerWhoCannotKnowThem) {
    struct Case {
        bool folder;
        bool sizesKnown;
        bool told;
    };
    const Case cases[] = {
        {false, false, true},
        {false, true, false},
        {true, false, true},
        {true, true, true},
    };
    for (const Case& c : cases) {
        UploadHarness h;
        std::string path = h.root + "/data.bin";
        ScriptedFtpPeer peer;
        Greet(peer);
        peer.Expect("TYPE I").Send("200 binary");
        if (c.folder) {
            path = h.root + "/drop";
            std::filesystem::create_directories(path);
            WriteFile(path + "/f.txt", "dropped");
            AbsentName(peer, "drop", false);
            peer.Expect("MKD drop").Send("550 exists").Expect("CWD drop").Send("250 ok");
            peer.Expect("PASV").OpenPasv().Expect("LIST").Send("550 Permission denied");
            Store(peer, "f.txt");
            peer.Expect("CDUP").Send("250 ok").Expect("CWD /").Send("250 ok");
        } else {
            WriteFile(path, "dropped");
            AbsentName(peer, "data.bin");
            Store(peer, "data.bin");
        }
        peer.Start();
        ASSERT_TRUE(h.Open(peer.Port()));
        h.client->SetItemSizesKnown(c.sizesKnown);
        EXPECT_TRUE(h.Put({"", 0, kBinary}, {path})) << h.client->fError << h.TranscriptText();
        EXPECT_PEER_OK(peer);
        EXPECT_EQ(peer.Uploads(), std::vector<std::string>{"dropped"}) << c.folder << c.sizesKnown;
        const bool told = std::any_of(h.asked.begin(), h.asked.end(),
                                      [](const uploadtest::SAsked& asked) { return asked.code == FtpSetSize2; });
        EXPECT_EQ(told, c.told) << c.folder << c.sizesKnown;
    }
}

// A plain upload's data connection keeps little unsent in the kernel, whichever way the bytes
// go out: straight from the file (binary) or through the buffer (text, converted to CR LF).
TEST(StoreTest, APlainUploadsDataConnectionKeepsOnlyALittleUnsentInTheKernel) {
    struct Case {
        std::uint64_t selector;
        const char* type;
    };
    for (const Case& c : {Case{kBinary, "TYPE I"}, Case{kText, "TYPE A"}}) {
        UploadHarness h;
        const std::string path = h.root + "/data.txt";
        WriteFile(path, "line\n" + Pattern(300000));
        ScriptedFtpPeer peer;
        Greet(peer);
        peer.Expect(c.type).Send("200 type");
        if (c.selector == kText) AbsentNameInText(peer, "data.txt");
        else AbsentName(peer, "data.txt");
        Store(peer, "data.txt");
        peer.Start();
        ASSERT_TRUE(h.Open(peer.Port()));
        EXPECT_TRUE(h.Put({"", 0, c.selector}, {path})) << c.type << h.client->fError << h.TranscriptText();
        EXPECT_PEER_OK(peer);
        EXPECT_EQ(h.client->fUnsentLimit, ZIziConnection::kUploadUnsentLimit) << c.type;
    }
}

// The server keeps the data type of the connection: the next upload on it
// sends no TYPE, a text upload switches it, and after a raw command (which
// may have changed it) or a new log-in it is sent again.
TEST(StoreTest, TheDataTypeSentStaysInForceOnTheConnectionUntilItMayHaveChanged) {
    UploadHarness h;
    const std::string path = h.root + "/data.bin";
    WriteFile(path, Pattern(3000));
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    AbsentName(peer, "data.bin");
    Store(peer, "data.bin");
    AbsentName(peer, "data.bin");  // the second upload: no TYPE
    Store(peer, "data.bin");
    peer.Expect("TYPE A").Send("200 text");
    AbsentNameInText(peer, "data.bin");
    Store(peer, "data.bin");
    peer.Expect("TYPE I").Send("200 binary");
    AbsentName(peer, "data.bin");
    Store(peer, "data.bin");
    peer.Expect("SITE IDLE 60").Send("200 ok");
    peer.Expect("TYPE I").Send("200 binary");
    // The folder may have changed too: the name's question asks for it before looking into a folder.
    peer.Expect("SIZE data.bin").Send("550 No such file");
    peer.Expect("PWD").Send("257 \"/\" is current");
    peer.Expect("CWD data.bin").Send("550 No such folder");
    NoPart(peer, "data.bin");
    Store(peer, "data.bin");
    peer.Expect("QUIT").Send("221 bye").Close();
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    AbsentName(peer, "data.bin");
    Store(peer, "data.bin");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    for (const std::uint64_t selector : {kBinary, kBinary, kText, kBinary})
        EXPECT_TRUE(h.Put({"", 0, selector}, {path})) << h.TranscriptText();
    bool raw = false;
    h.Run([&] {
        testsupport::LoadText(*h.client, cmdRawCommand, "SITE IDLE 60");
        raw = h.client->ExecRawCmd();
    });
    EXPECT_TRUE(raw);
    EXPECT_TRUE(h.Put({"", 0, kBinary}, {path})) << peer.Report();
    h.Run([&] { h.client->Disconnect(); });
    ASSERT_TRUE(h.Open(peer.Port()));
    EXPECT_TRUE(h.Put({"", 0, kBinary}, {path})) << h.TranscriptText();
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(peer.Uploads().size(), 6u);
}

// A refused final reply: the file is reported and stays not done, whatever
// the user answers, so a repeated command sends it again.
struct SRefusal {
    const char* name;
    int answer;
    bool commandSucceeds;
};

class FinalReplyRefusedTest : public ::testing::TestWithParam<SRefusal> {};

TEST_P(FinalReplyRefusedTest, LeavesTheFileNotDoneAndReportsTheError) {
    UploadHarness h;
    const std::string path = h.root + "/big.bin";
    WriteFile(path, Pattern(50000));
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    AbsentName(peer, "big.bin");
    Store(peer, "big.bin", "552 Quota exceeded");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    h.answers = {{kAnswerYes, ""}, {GetParam().answer, ""}};
    EXPECT_EQ(h.Put({"", 0, kBinary}, {path}), GetParam().commandSucceeds) << h.TranscriptText();
    EXPECT_PEER_OK(peer);
    ASSERT_EQ(h.asked.size(), 2u);
    EXPECT_EQ(h.asked[1].code, FtpReplyErr);
    EXPECT_NE(h.rows->Find(path), ResumeTableService::kDone);
    EXPECT_NE(h.TranscriptText().find("552 Quota exceeded"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Answers, FinalReplyRefusedTest,
                         ::testing::Values(SRefusal{"GoOn", kAnswerYes, true},
                                           SRefusal{"Cancel", kAnswerCancel, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// RNFR and RNTO go out together: when either is refused the part stays, the file is
// not done, and the second reply is read with the first, so the next file's commands
// get their own replies.
TEST(StoreTest, ARefusedRenameKeepsThePartAndTheNextFileGetsItsOwnReplies) {
    struct SCase {
        const char* what;
        const char* fromReply;
        const char* toReply;
    };
    const SCase cases[] = {
        {"the part is refused", "550 No such part", "503 RNFR first"},
        {"the name is refused", "350 ready", "553 Name not allowed"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        UploadHarness h;
        const std::string first = h.root + "/a.bin";
        const std::string second = h.root + "/b.bin";
        WriteFile(first, Pattern(3000));
        WriteFile(second, Pattern(5000));
        ScriptedFtpPeer peer;
        Greet(peer);
        peer.Expect("TYPE I").Send("200 binary");
        AbsentName(peer, "a.bin");
        peer.Expect("PASV").OpenPasv().Expect("STOR " + PartOf("a.bin")).Send("150 go").ReceiveData().Send("226 stored");
        peer.Expect("RNFR " + PartOf("a.bin")).Send(c.fromReply).Expect("RNTO a.bin").Send(c.toReply);
        AbsentName(peer, "b.bin");
        Store(peer, "b.bin");
        peer.Start();
        ASSERT_TRUE(h.Open(peer.Port()));
        h.answers = {{kAnswerYes, ""}, {kAnswerYes, ""}};
        EXPECT_TRUE(h.Put({"", 0, kBinary}, {first, second})) << h.TranscriptText();
        EXPECT_PEER_OK(peer);
        EXPECT_NE(h.rows->Find(first), ResumeTableService::kDone);
        EXPECT_EQ(h.rows->Find(second), ResumeTableService::kDone);
        ASSERT_EQ(peer.Uploads().size(), 2u);
        EXPECT_EQ(peer.Uploads()[1], Pattern(5000));
        const auto refused = std::find_if(h.asked.begin(), h.asked.end(),
                                          [](const auto& asked) { return asked.code == FtpReplyErr; });
        EXPECT_NE(refused, h.asked.end()) << "the refused rename is reported";
    }
}

// A file's part and its name are asked about in one wait: a part found there is offered for
// a resume and goes on from its end, a folder of the file's name is asked about and left with
// a CWD back, so the next file's questions are asked in the working folder again.
TEST(StoreTest, TheQuestionsAskedTogetherFindAPartToResumeAndAFolderOfTheName) {
    UploadHarness h;
    const std::string big = h.root + "/big.bin";
    const std::string folder = h.root + "/dir.bin";
    const std::string next = h.root + "/next.bin";
    WriteFile(big, Pattern(3000));
    WriteFile(folder, "a file where the server has a folder");
    WriteFile(next, Pattern(500));
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    peer.Expect("SIZE " + PartOf("big.bin")).Send("213 1000");
    peer.Expect("SIZE big.bin").Send("550 No such file").Expect("CWD big.bin").Send("550 No such folder");
    UnusedPasv(peer);
    peer.Expect("PASV").OpenPasv().Expect("REST 1000").Send("350 restarting");
    peer.Expect("STOR " + PartOf("big.bin")).Send("150 go").ReceiveData().Send("226 stored");
    peer.Expect("RNFR " + PartOf("big.bin")).Send("350 ready").Expect("RNTO big.bin").Send("250 renamed");
    ExistingFolder(peer, "dir.bin");
    AbsentName(peer, "next.bin");
    Store(peer, "next.bin");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    h.answers = {{kAnswerYes, ""}, {kAnswerResume, ""}, {kAnswerNo, ""}};
    EXPECT_TRUE(h.Put({"", 0, kBinary}, {big, folder, next})) << h.TranscriptText();
    EXPECT_PEER_OK(peer);
    ASSERT_EQ(h.asked.size(), 3u);
    EXPECT_EQ(h.asked[1].code, FtpFileExistErr);
    EXPECT_NE(h.asked[1].mask & kAnswerResume, 0u) << "the part is offered for a resume";
    EXPECT_EQ(h.asked[2].code, MsgFileOverDir);
    ASSERT_EQ(peer.Uploads().size(), 2u);
    EXPECT_EQ(peer.Uploads()[0], Pattern(3000).substr(1000));
    EXPECT_EQ(peer.Uploads()[1], Pattern(500));
    EXPECT_EQ(h.rows->Find(big), ResumeTableService::kDone);
    EXPECT_EQ(h.rows->Find(next), ResumeTableService::kDone);
}

// The upload that follows on the engine has its questions about its name sent with the
// rename of the upload before: the peer answers that rename only once it has read them. The
// next upload takes their answers, never asks them again, and asks the user what it would ask
// had it asked them itself; a folder of its name is left with a CWD back at once.
TEST(StoreTest, AFollowingUploadsNameQuestionsGoOutWithTheRenameBefore) {
    enum class EName { kAbsent, kFile, kFolder };
    struct SCase {
        const char* what;
        EName name;
    };
    const SCase cases[] = {{"an absent name", EName::kAbsent},
                           {"a file of the name", EName::kFile},
                           {"a folder of the name", EName::kFolder}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        UploadHarness h;
        const std::string first = h.root + "/first.bin";
        const std::string next = h.root + "/next.bin";
        WriteFile(first, Pattern(700));
        WriteFile(next, Pattern(900));
        ScriptedFtpPeer peer;
        Greet(peer);
        peer.Expect("TYPE I").Send("200 binary");
        AbsentName(peer, "first.bin");
        peer.Expect("PASV").OpenPasv().Expect("STOR " + PartOf("first.bin")).Send("150 go").ReceiveData().Send("226 stored");
        // No reply before the next upload's questions have arrived behind the rename.
        peer.Expect("RNFR " + PartOf("first.bin")).Expect("RNTO first.bin");
        peer.Expect("SIZE " + PartOf("next.bin")).Expect("SIZE next.bin").Expect("CWD next.bin").Expect("PASV");
        peer.Send("350 ready\n250 renamed\n550 No such file");
        switch (c.name) {
            case EName::kAbsent:
                peer.Send("550 No such file\n550 No such folder").OpenPasv();
                peer.Expect("STOR " + PartOf("next.bin")).Send("150 go").ReceiveData().Send("226 stored");
                peer.Expect("RNFR " + PartOf("next.bin")).Send("350 ready").Expect("RNTO next.bin").Send("250 renamed");
                break;
            case EName::kFile:
                peer.Send("213 400\n550 Not a folder\n227 Entering Passive Mode (127,0,0,1,4,1)");
                peer.Expect("MDTM next.bin").Send("213 20210105000000");
                break;
            case EName::kFolder:
                peer.Send("550 not a plain file\n250 ok\n227 Entering Passive Mode (127,0,0,1,4,1)");
                peer.Expect("CWD /").Send("250 ok");
                break;
        }
        peer.Start();
        ASSERT_TRUE(h.Open(peer.Port()));
        h.client->SetKeepThread(true);
        const plat::UString port = h.client->PortName();
        bool sent = false;
        h.Run([&] {
            CFileInfoList list;
            auto* head = new FileInfoClass();
            head->name = "";
            head->size = kBinary;
            list.Add(head);
            list.Add(UploadHarness::Item(first));
            ASSERT_TRUE(testsupport::LoadList(*h.client, cmdPutOneItem, list));
            // Running, as on the worker: only a running command takes a follower.
            EngineAccess::Cmd(*h.client).current.Set(cmdPutOneItem);
            // The queue's next row, set to follow on this engine into the same folder.
            ZIziClient::SFollower follower;
            follower.command = cmdPutOneItem;
            follower.list = std::make_unique<CFileInfoList>();
            auto* into = new FileInfoClass();
            into->name = "/";
            into->attributes = transferlist::upload::kHeaderWholeFolder;
            into->size = kBinary;
            follower.list->Add(into);
            follower.list->Add(UploadHarness::Item(next));
            follower.portName = port;
            ASSERT_TRUE(h.client->FollowWith(port, std::move(follower)));
            h.client->ResumeThread();
            sent = h.client->PutFiles(false);
            EngineAccess::Cmd(*h.client).current.Set(cmdNone);
        });
        EXPECT_TRUE(sent) << h.TranscriptText();
        // The follower's command runs here as the worker would start it.
        EXPECT_EQ(h.client->WithdrawFollower(port), ZIziClient::EFollower::kWithdrawn);
        h.asked.clear();
        // The sizes noted, then No to a name that is taken.
        h.answers = {{kAnswerYes, ""}, {kAnswerNo, ""}};
        // A name the user answers No about is skipped: the command still ends well.
        EXPECT_TRUE(h.Put({"/", transferlist::upload::kHeaderWholeFolder, kBinary}, {next})) << h.TranscriptText();
        EXPECT_PEER_OK(peer);
        ASSERT_EQ(peer.Uploads().size(), c.name == EName::kAbsent ? 2u : 1u);
        EXPECT_EQ(peer.Uploads()[0], Pattern(700));
        std::vector<int> aboutTheName;
        for (const auto& asked : h.asked)
            if (asked.code == FtpFileExistErr || asked.code == MsgFileOverDir) aboutTheName.push_back(asked.code);
        if (c.name == EName::kAbsent) {
            EXPECT_EQ(peer.Uploads()[1], Pattern(900));
            EXPECT_TRUE(aboutTheName.empty());
        } else {
            EXPECT_EQ(aboutTheName, std::vector<int>{c.name == EName::kFile ? FtpFileExistErr : MsgFileOverDir});
        }
        // Each question once in the dialogue, however it was asked.
        const std::string text = h.TranscriptText();
        const auto count = [&](const std::string& line) {
            std::size_t n = 0;
            for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count("SIZE next.bin"), 1u) << text;
        EXPECT_EQ(count("CWD next.bin"), 1u) << text;
    }
}

// The PASV sent with a file's questions is taken by that file's upload alone: a re-run that
// finds the file done leaves it unsent, and no later command may take that reply for its own.
TEST(StoreTest, APasvReadAheadForAFileLeftUnsentEndsWithItsCommand) {
    UploadHarness h;
    const std::string path = h.root + "/data.bin";
    WriteFile(path, Pattern(3000));
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    AbsentName(peer, "data.bin");
    Store(peer, "data.bin");
    // The re-run: the name asked about again (gone meanwhile), the file found done.
    NoPart(peer, "data.bin");
    peer.Expect("SIZE data.bin").Send("550 No such file").Expect("CWD data.bin").Send("550 No such folder");
    UnusedPasv(peer);
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    EXPECT_TRUE(h.Put({"", 0, kBinary}, {path})) << h.TranscriptText();
    EXPECT_TRUE(h.Put({"", 0, kBinary}, {path}, true)) << h.TranscriptText();
    EXPECT_PEER_OK(peer);
    ASSERT_EQ(peer.Uploads().size(), 1u);
    EXPECT_FALSE(h.client->fPasvAhead.has_value()) << "the unused PASV reply outlived its command";
}

TEST(StoreTest, ServerWithoutRestGetsTheFailedPartialFileDeleted) {
    UploadHarness h;
    h.restartProbe = ZIziClient::kProbeUnsupported;
    const std::string path = h.root + "/part.bin";
    WriteFile(path, Pattern(40000));
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    AbsentName(peer, "part.bin");
    Store(peer, "part.bin", "451 Local error in processing");
    peer.Expect("DELE .ostrel-part.part.bin").Send("250 deleted");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    h.answers = {{kAnswerYes, ""}, {kAnswerCancel, ""}};
    auto history = std::make_shared<Events>();
    SetHistoryLogService(history);
    EXPECT_FALSE(h.Put({"", 0, kBinary}, {path}));
    SetHistoryLogService(nullptr);
    EXPECT_PEER_OK(peer);
    EXPECT_NE(h.rows->Find(path), ResumeTableService::kDone);
    // The upload's row tells the refusal; the clean-up is a row of its own.
    const std::vector<std::pair<int, int>> rows{{kHistoryDelete, 250}, {kHistoryUpload, 451}};
    EXPECT_EQ(history->Rows(), rows);
}

TEST(StoreTest, RememberedUmaskGivesEachFileSiteChmodOfItsComplement) {
    UploadHarness h;
    const std::string first = h.root + "/one.bin";
    const std::string second = h.root + "/two.bin";
    WriteFile(first, "1");
    WriteFile(second, "22");
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    AbsentName(peer, "one.bin");
    Store(peer, "one.bin");
    peer.Expect("SITE CHMOD 755 one.bin").Send("200 chmod ok");
    AbsentName(peer, "two.bin");
    Store(peer, "two.bin");
    peer.Expect("SITE CHMOD 755 two.bin").Send("200 chmod ok");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    h.client->SetUmask(022);  // as the default-permission command leaves it on this connection
    EXPECT_TRUE(h.Put({"", 0, kBinary}, {first, second})) << h.TranscriptText();
    EXPECT_PEER_OK(peer);
}

TEST(StoreTest, WithoutUmaskOnlyAnOwnerExecutableFileGetsItsLocalMode) {
    UploadHarness h;
    const std::string tool = h.root + "/tool.sh";
    const std::string text = h.root + "/readme";
    WriteFile(tool, "#!/bin/sh\n");
    WriteFile(text, "hi");
    ASSERT_EQ(chmod(tool.c_str(), 0750), 0);
    ASSERT_EQ(chmod(text.c_str(), 0640), 0);
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    AbsentName(peer, "tool.sh");
    Store(peer, "tool.sh");
    peer.Expect("SITE CHMOD 750 tool.sh").Send("200 chmod ok");
    AbsentName(peer, "readme");
    Store(peer, "readme");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    EXPECT_TRUE(h.Put({"", 0, kBinary}, {tool, text})) << h.TranscriptText();
    EXPECT_PEER_OK(peer);
}

TEST(StoreTest, SlashInAShownNameIsSentAsColon) {
    UploadHarness h;
    const std::string path = h.root + "/a:b.txt";
    WriteFile(path, "x");
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    Store(peer, "a:b.txt");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    // The window shows the name as it was made elsewhere, with "/" in it.
    auto entry = std::unique_ptr<FileInfoClass>(UploadHarness::Item(path));
    bool ok = false;
    auto list = std::make_unique<CFileInfoList>();
    auto* head = new FileInfoClass();
    head->attributes = kPlain;
    head->size = kBinary;
    list->Add(head);
    entry->displayName = CString(plat::UString::Lit("a/b.txt"));
    list->Add(entry.release());
    h.Run([&] {
        testsupport::LoadList(*h.client, cmdPutFiles, *list);
        ok = h.client->PutFiles(false);
    });
    EXPECT_TRUE(ok) << h.TranscriptText();
    EXPECT_PEER_OK(peer);
}

TEST(StoreTest, HeaderFolderAndNewNameEnterTheFolderAndSendUnderTheName) {
    UploadHarness h;
    const std::string path = h.root + "/local.bin";
    WriteFile(path, "abc");
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    peer.Expect("CWD inbox").Send("250 ok");
    AbsentName(peer, "renamed.bin");
    Store(peer, "renamed.bin");
    peer.Expect("CWD /").Send("250 ok");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    EXPECT_TRUE(h.Put({"inbox/renamed.bin", 0, kBinary}, {path})) << h.TranscriptText();
    EXPECT_PEER_OK(peer);
    ASSERT_EQ(peer.Uploads().size(), 1u);
    EXPECT_EQ(peer.Uploads()[0], "abc");
}

// Text mode: every local line end arrives as one CR LF, also when a CR LF
// pair or a lone CR ends a 16,384-byte block.
struct STextCase {
    const char* name;
    std::string local;
    std::string sent;
};

std::string Filler(std::size_t count) { return std::string(count, 'x'); }
constexpr std::size_t kBlock = 16384;

class TextUploadTest : public ::testing::TestWithParam<STextCase> {};

TEST_P(TextUploadTest, WritesCrLfLineEnds) {
    UploadHarness h;
    const std::string path = h.root + "/t.txt";
    WriteFile(path, GetParam().local);
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE A").Send("200 text");
    AbsentNameInText(peer, "t.txt");
    Store(peer, "t.txt");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    EXPECT_TRUE(h.Put({"", 0, kText}, {path})) << h.TranscriptText();
    EXPECT_PEER_OK(peer);
    ASSERT_EQ(peer.Uploads().size(), 1u);
    EXPECT_EQ(peer.Uploads()[0], GetParam().sent);
    EXPECT_EQ(h.rows->Find(path), ResumeTableService::kDone);
}

INSTANTIATE_TEST_SUITE_P(
    LineEnds, TextUploadTest,
    ::testing::Values(
        STextCase{"LoneLf", "a\nb\n", "a\r\nb\r\n"},
        STextCase{"LoneCr", "a\rb\r", "a\r\nb\r\n"},
        STextCase{"CrLfKept", "a\r\nb\r\n", "a\r\nb\r\n"},
        STextCase{"CrLfSplitAcrossBlocks", Filler(kBlock - 1) + "\r\nz", Filler(kBlock - 1) + "\r\nz"},
        STextCase{"LoneCrEndingABlock", Filler(kBlock - 1) + "\rz", Filler(kBlock - 1) + "\r\nz"},
        STextCase{"LfOpeningABlock", Filler(kBlock) + "\nz", Filler(kBlock) + "\r\nz"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoreTest, DosTextSizeCountsOneByteForEachLoneLineEnd) {
    UploadHarness h;
    const std::string path = h.root + "/s.txt";
    WriteFile(path, "a\nb\rc\r\nd");
    const plat::FSRef ref{path};
    EXPECT_EQ(h.client->CalculateDOSTextFileSize(&ref), 10u);
}

TEST(StoreTest, ExistingFileAnsweredNoToAllIsKeptForARerun) {
    UploadHarness h;
    const std::string path = h.root + "/same.bin";
    const std::string other = h.root + "/other.bin";
    WriteFile(path, "new");
    WriteFile(other, "new2");
    ScriptedFtpPeer peer;
    Greet(peer);
    for (int run = 0; run < 2; ++run) {
        if (run == 0) peer.Expect("TYPE I").Send("200 binary");  // in force for the re-run
        ExistingFile(peer, "same.bin", 3);
        ExistingFile(peer, "other.bin", 4);
    }
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    h.answers = {{kAnswerYes, ""}, {kAnswerNoToAll, ""}};
    EXPECT_TRUE(h.Put({"", 0, kBinary}, {path, other})) << h.TranscriptText();
    ASSERT_EQ(h.asked.size(), 2u);
    EXPECT_EQ(h.asked[1].code, FtpFileExistErr);
    // The re-run keeps the table: no question about either file, nothing sent.
    h.asked.clear();
    EXPECT_TRUE(h.Put({"", 0, kBinary}, {path, other}, true)) << h.TranscriptText();
    EXPECT_PEER_OK(peer);
    ASSERT_EQ(h.asked.size(), 1u);
    EXPECT_EQ(h.asked[0].code, FtpSetSize2);
    EXPECT_TRUE(peer.Uploads().empty());
}

TEST(StoreTest, AnAnswerOfNoButtonSendsNothingOverTheExistingFile) {
    UploadHarness h;
    const std::string path = h.root + "/same.bin";
    WriteFile(path, "new");
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    ExistingFile(peer, "same.bin", 3);
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    constexpr int kAnswerOfNoButton = 32;
    h.answers = {{kAnswerYes, ""}, {kAnswerOfNoButton, ""}};
    (void)h.Put({"", 0, kBinary}, {path});
    EXPECT_PEER_OK(peer);
    ASSERT_EQ(h.asked.size(), 2u);
    EXPECT_EQ(h.asked[1].code, FtpFileExistErr);
    EXPECT_TRUE(peer.Uploads().empty());
}

TEST(StoreTest, SelectorFourSendsNothingAndFailsWithAnError) {
    UploadHarness h;
    const std::string path = h.root + "/kept.bin";
    WriteFile(path, "kept");
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    constexpr std::uint64_t kNothing = 4;
    EXPECT_FALSE(h.Put({"", 0, kNothing}, {path}));
    EXPECT_EQ(h.client->fError, FtpInitErr);
    EXPECT_PEER_OK(peer);
}

// A rename answer without a usable name: the existing remote item stays, nothing is sent.
struct SUnusableName {
    const char* what;
    const char* typed;
    bool remoteIsFolder;
};

class UnusableNewNameTest : public ::testing::TestWithParam<SUnusableName> {};

void PrintTo(const SUnusableName& c, std::ostream* out) { *out << c.what; }

TEST_P(UnusableNewNameTest, NeverOverwritesTheExistingItem) {
    UploadHarness h;
    const std::string path = h.root + "/same.bin";
    WriteFile(path, "new");
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    if (GetParam().remoteIsFolder) ExistingFolder(peer, "same.bin");
    else ExistingFile(peer, "same.bin", 3);
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    h.answers = {{kAnswerYes, ""}, {kAnswerNewName, GetParam().typed}};
    EXPECT_TRUE(h.Put({"", 0, kBinary}, {path})) << h.TranscriptText();
    EXPECT_PEER_OK(peer);
    ASSERT_EQ(h.asked.size(), 2u);
    EXPECT_EQ(h.asked[1].code, GetParam().remoteIsFolder ? MsgFileOverDir : FtpFileExistErr);
    EXPECT_TRUE(peer.Uploads().empty());
}

INSTANTIATE_TEST_SUITE_P(Names, UnusableNewNameTest,
                         ::testing::Values(SUnusableName{"empty", "", false}, SUnusableName{"dot", ".", false},
                                           SUnusableName{"parent", "..", false},
                                           SUnusableName{"path", "../up.bin", false},
                                           SUnusableName{"over_a_folder", "", true}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(StoreTest, UnreadableLocalFileFailsWithReadErrorAndNoSocketClosedLine) {
    UploadHarness h;
    const std::string path = h.root + "/gone.bin";
    WriteFile(path, "abc");
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    auto list = std::make_unique<CFileInfoList>();
    auto* head = new FileInfoClass();
    head->attributes = kPlain;
    head->size = kBinary;
    list->Add(head);
    list->Add(UploadHarness::Item(path));
    ASSERT_EQ(unlink(path.c_str()), 0);
    h.answers = {{kAnswerYes, ""}, {kAnswerCancel, ""}};
    bool ok = true;
    h.Run([&] {
        testsupport::LoadList(*h.client, cmdPutFiles, *list);
        ok = h.client->PutFiles(false);
    });
    EXPECT_FALSE(ok);
    EXPECT_PEER_OK(peer);
    ASSERT_EQ(h.asked.size(), 2u);
    EXPECT_EQ(h.asked[1].code, FtpFileReadErr);
    EXPECT_EQ(h.TranscriptText().find("Socket closed"), std::string::npos);
}

// A named pipe (or a device) is refused at once, without blocking in open().
TEST(StoreTest, ANamedPipeIsRefusedWithTheReadErrorWithoutBlocking) {
    UploadHarness h;
    const std::string path = h.root + "/pipe";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");  // and never STOR
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    auto list = std::make_unique<CFileInfoList>();
    auto* head = new FileInfoClass();
    head->attributes = kPlain;
    head->size = kBinary;
    list->Add(head);
    list->Add(UploadHarness::Item(path));
    h.answers = {{kAnswerYes, ""}, {kAnswerCancel, ""}};
    bool ok = true;
    h.Run([&] {
        testsupport::LoadList(*h.client, cmdPutFiles, *list);
        ok = h.client->PutFiles(false);
    });
    EXPECT_FALSE(ok);
    EXPECT_PEER_OK(peer);
    ASSERT_EQ(h.asked.size(), 2u);
    EXPECT_EQ(h.asked[1].code, FtpFileReadErr);
    EXPECT_NE(h.TranscriptText().find("Not a regular file, not sent: " + path), std::string::npos);
}

// A disconnect during a file fails the file's send, so the upload ends,
// rather than counting like a stop that lets the command go on.
TEST(StoreTest, ADisconnectDuringAFileFailsItsSend) {
    UploadHarness h;
    const std::string path = h.root + "/first.bin";
    WriteFile(path, Pattern(400000));
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("PASV").OpenPasv().Expect("STOR .ostrel-part.first.bin").Send("150 go").ReceiveData();
    peer.ReadUrgent().Expect("ABOR").Send("226 aborted").Close();
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    h.client->fStopAfter = 1000;
    h.client->fDisconnectInstead = true;
    h.client->fTransferType = 'I';
    const plat::FSSpec spec{1, path};
    const plat::UString shown = plat::UString::Lit("first.bin");
    char remote[] = "first.bin";
    bool sent = true;
    h.Run([&] { sent = h.client->TryToSendFile(&spec, &shown, remote, true, 0, false, path.c_str()); });
    EXPECT_FALSE(sent);
    EXPECT_PEER_OK(peer);
    EXPECT_NE(h.rows->Find(path), ResumeTableService::kDone);
}

// A refused file that the user lets pass still gets its mode.
TEST(StoreTest, ARefusedFileAnsweredToGoOnStillGetsSiteChmod) {
    UploadHarness h;
    const std::string path = h.root + "/one.bin";
    WriteFile(path, "1");
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    AbsentName(peer, "one.bin");
    Store(peer, "one.bin", "552 Quota exceeded");
    // What arrived is the part: the file it would replace keeps its mode.
    peer.Expect("SITE CHMOD 755 .ostrel-part.one.bin").Send("200 chmod ok");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    h.client->SetUmask(022);
    h.answers = {{kAnswerYes, ""}, {kAnswerYes, ""}};
    EXPECT_TRUE(h.Put({"", 0, kBinary}, {path})) << h.TranscriptText();
    EXPECT_PEER_OK(peer);
    // The question names the file the server refused.
    bool named = false;
    for (const auto& a : h.asked)
        if (a.code == FtpReplyErr) named = a.text.find("\"one.bin\"") != std::string::npos;
    EXPECT_TRUE(named);
}

// An existing folder that may be written but not listed (a drop folder):
// the upload goes on as into an empty folder.
TEST(StoreTest, AnUnlistableExistingFolderIsUploadedIntoAsAnEmptyOne) {
    UploadHarness h;
    const std::string folder = h.root + "/drop";
    std::filesystem::create_directories(folder);
    WriteFile(folder + "/f.txt", "dropped");
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    AbsentName(peer, "drop", false);
    peer.Expect("MKD drop").Send("550 exists").Expect("CWD drop").Send("250 ok");
    peer.Expect("PASV").OpenPasv().Expect("LIST").Send("550 Permission denied");
    Store(peer, "f.txt");
    peer.Expect("CDUP").Send("250 ok").Expect("CWD /").Send("250 ok");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    EXPECT_TRUE(h.Put({"", 0, kBinary}, {folder})) << h.client->fError << h.TranscriptText();
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(peer.Uploads(), std::vector<std::string>{"dropped"});
}

// A server that names the folder it made its own way (in its 257 reply): the walk goes into
// that folder, not into one of the name it asked for.
// In a folder, the next file's PASV goes out with the rename of the file before: the peer
// answers that rename only once it has read the PASV, and the next file's STOR follows its
// reply with no PASV of its own. After the folder's last file no PASV goes.
TEST(StoreTest, TheNextFileOfAFolderHasItsPasvSentWithTheRenameBefore) {
    UploadHarness h;
    const std::string folder = h.root + "/made";
    std::filesystem::create_directories(folder);
    WriteFile(folder + "/one.bin", Pattern(600));
    WriteFile(folder + "/two.bin", Pattern(800));
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    AbsentName(peer, "made", false);
    peer.Expect("MKD made").Send("257 \"/made\" created").Expect("CWD /made").Send("250 ok");
    // The folder's order on the disk decides which file goes first.
    peer.Expect("PASV").OpenPasv().ExpectPrefix("STOR " + PartOf("")).Send("150 go").ReceiveData().Send("226 stored");
    peer.ExpectPrefix("RNFR " + PartOf("")).ExpectPrefix("RNTO ").Expect("PASV");
    peer.Send("350 ready\n250 renamed").OpenPasv();
    peer.ExpectPrefix("STOR " + PartOf("")).Send("150 go").ReceiveData().Send("226 stored");
    peer.ExpectPrefix("RNFR " + PartOf("")).Send("350 ready").ExpectPrefix("RNTO ").Send("250 renamed");
    peer.Expect("CDUP").Send("250 ok").Expect("CWD /").Send("250 ok");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    EXPECT_TRUE(h.Put({"", 0, kBinary}, {folder})) << h.client->fError << h.TranscriptText();
    EXPECT_PEER_OK(peer);
    std::vector<std::string> uploads = peer.Uploads();
    std::sort(uploads.begin(), uploads.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    EXPECT_EQ(uploads, (std::vector<std::string>{Pattern(600), Pattern(800)}));
    EXPECT_FALSE(h.client->fPasvAhead.has_value());
}

TEST(StoreTest, AFolderMadeUnderTheServersOwnNameIsEnteredByThatName) {
    UploadHarness h;
    const std::string folder = h.root + "/made";
    std::filesystem::create_directories(folder);
    WriteFile(folder + "/f.txt", "inside");
    ScriptedFtpPeer peer;
    Greet(peer);
    peer.Expect("TYPE I").Send("200 binary");
    AbsentName(peer, "made", false);
    peer.Expect("MKD made").Send("257 \"/srv/Made Here\" created").Expect("CWD /srv/Made Here").Send("250 ok");
    Store(peer, "f.txt");
    peer.Expect("CDUP").Send("250 ok").Expect("CWD /").Send("250 ok");
    peer.Start();
    ASSERT_TRUE(h.Open(peer.Port()));
    EXPECT_TRUE(h.Put({"", 0, kBinary}, {folder})) << h.client->fError << h.TranscriptText();
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(peer.Uploads(), std::vector<std::string>{"inside"});
}

}  // namespace
