// The protocol layer against OpenSSH's sftp-server on a socket pair, and
// against a scripted peer for what no real server does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>
#include <sstream>

#include "SftpPeers.h"
#include "engine/EnginectlRun.h"
#include "protocols/sftp/SftpGlob.h"
#include "protocols/sftp/SftpProtocol.h"

using namespace sftp;
using namespace sftptest;

namespace {

// The stream is a temporary, destroyed at the end of the statement, so the bytes are written out
// before the caller goes on.
void WriteLocal(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string RandomBytes(std::size_t n) {
    // The fixed seed gives the same bytes in each run, so a failed comparison can be repeated. Two
    // calls of the same length return equal strings.
    std::mt19937 random(42);
    std::string bytes(n, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

// Runs a test against a real server with a connection already set up. The members are destroyed in
// reverse order, so conn goes before the sink it reports to and the server whose stream it uses;
// keep them declared in this order.
class SftpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The macro returns from SetUp() when the server is missing, and a skip or a fatal failure
        // here keeps the test's body from running. The bodies can therefore use conn without
        // checking it.
        OSTREL_REQUIRE_SFTP_SERVER();
        ASSERT_TRUE(server.Started());
        // One socket carries both directions, so the same descriptor is passed for input and
        // output.
        conn = DoInit(server.Stream(), server.Stream(), kDefaultTransferLength, kDefaultRequests, &sink);
        ASSERT_TRUE(conn);
    }
    std::string Local(const std::string& name) const { return server.Folder() + "/" + name; }

    SftpServerProcess server;
    RecordingSink sink;
    std::unique_ptr<SftpConn> conn;
};

TEST_F(SftpServerTest, InitNegotiatesVersion3AndRealpathNamesTheStartFolder) {
    EXPECT_EQ(conn->version, 3u);
    // The server tells its limits: blocks longer than the length every server takes.
    EXPECT_GT(conn->readLength, kDefaultTransferLength);
    EXPECT_LE(conn->readLength, kMaxTransferLength);
    EXPECT_GT(conn->writeLength, kDefaultTransferLength);
    EXPECT_LE(conn->writeLength, kMaxTransferLength);
    const std::optional<std::string> here = DoRealpath(*conn, ".");
    ASSERT_TRUE(here);
    // Equality holds only because Folder() has its links resolved; the raw temporary path could
    // differ from the server's answer.
    EXPECT_EQ(*here, server.Folder());
    EXPECT_EQ(sink.transcript.front(), "SSH2_FXP_INIT\r");
    EXPECT_EQ(sink.styles.front(), kRTFCommand);
}

// Makes each change through the connection and then checks it on the disk directly, so a wrong
// answer from the protocol layer cannot hide a change that did not happen. The Kwel calls take a
// name relative to the folder passed with them, the Do calls a full path.
TEST_F(SftpServerTest, FolderOperationsChangeTheServersDisk) {
    const std::string folder = server.Folder();
    ASSERT_TRUE(KwelMkdir(*conn, "made", folder));
    struct stat st {};
    ASSERT_EQ(stat(Local("made").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    WriteLocal(Local("made/one.txt"), "1");
    const std::optional<Attrib> attrs = DoStat(*conn, folder + "/made/one.txt", false);
    ASSERT_TRUE(attrs);
    EXPECT_EQ(attrs->size, 1u);
    EXPECT_TRUE(DoLstat(*conn, folder + "/made", false));

    std::vector<Dirent> entries;
    ASSERT_TRUE(DoReaddir(*conn, folder + "/made", &entries));
    std::vector<std::string> names;
    for (const Dirent& e : entries) names.push_back(e.filename);
    // Looks for the one name instead of comparing the whole list, so other entries and the
    // server's order do not matter.
    EXPECT_NE(std::find(names.begin(), names.end(), "one.txt"), names.end());

    ASSERT_TRUE(KwelRename(*conn, "made/one.txt", "made/two.txt", folder));
    EXPECT_EQ(enginectltest::ReadWhole(Local("made/two.txt")), "1");
    ASSERT_TRUE(KwelChmod(*conn, "600 made/two.txt", folder));
    ASSERT_EQ(stat(Local("made/two.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(KwelDele(*conn, "made/two.txt", folder));
    // The file had to be deleted first, since a folder is removed only when it is empty.
    ASSERT_TRUE(KwelRmd(*conn, "made", folder));
    EXPECT_NE(stat(Local("made").c_str(), &st), 0);

    // A copy is passed because KwelCwd takes the current folder as a variable it may change; after
    // the refused change it must still hold the old value.
    std::string cwd = folder;
    EXPECT_FALSE(KwelCwd(*conn, "missing", cwd));
    EXPECT_TRUE(sink.Logged("error: Couldn't"));
    EXPECT_EQ(cwd, folder);
}

TEST_F(SftpServerTest, ErrorsAreLoggedAsErrorLinesWithTheStatusText) {
    EXPECT_NE(DoRm(*conn, server.Folder() + "/nothing"), kFxOk);
    EXPECT_TRUE(sink.Logged("error: Couldn't delete file: No such file or directory"));
    // The status is the last thing put in the transcript, and styles runs parallel to it, so the
    // two back() calls speak of the same entry.
    EXPECT_EQ(sink.transcript.back(), "SSH2_FX_NO_SUCH_FILE\r");
    EXPECT_EQ(sink.styles.back(), kRTFWarning);
}

TEST_F(SftpServerTest, GlobDeleteTakesEveryMatchButAQuotedNameOnlyItself) {
    // The names are chosen to collide: as a pattern, "*.txt" matches three of these files, and
    // "a[1]" matches "a1" but not the file of that very name. Treating a quoted name as a pattern
    // would therefore delete the wrong files.
    for (const char* name : {"a.txt", "b.txt", "*.txt", "a[1]", "a1"}) WriteLocal(Local(name), "x");
    ASSERT_TRUE(KwelDele(*conn, QuoteForGlob("*.txt"), QuoteForGlob(server.Folder())));
    ASSERT_TRUE(KwelDele(*conn, QuoteForGlob("a[1]"), QuoteForGlob(server.Folder())));
    struct stat st {};
    EXPECT_EQ(stat(Local("a.txt").c_str(), &st), 0);
    EXPECT_EQ(stat(Local("a1").c_str(), &st), 0);
    EXPECT_NE(stat(Local("*.txt").c_str(), &st), 0);
    EXPECT_NE(stat(Local("a[1]").c_str(), &st), 0);
    // The same text without quotes is a pattern and now takes a.txt and b.txt, which the quoted
    // delete left alone.
    ASSERT_TRUE(KwelDele(*conn, "*.txt", server.Folder()));
    EXPECT_NE(stat(Local("a.txt").c_str(), &st), 0);
    EXPECT_NE(stat(Local("b.txt").c_str(), &st), 0);
    // Nothing matches: the pattern itself is sent, and refused.
    EXPECT_FALSE(KwelDele(*conn, "none-*", server.Folder()));
    std::vector<std::string> matches;
    // With GLOB_NOCHECK a pattern without matches counts as success and comes back as the only
    // result.
    EXPECT_EQ(RemoteGlob(*conn, server.Folder() + "/none-*", GLOB_NOCHECK, &matches), 0);
    EXPECT_EQ(matches, std::vector<std::string>{server.Folder() + "/none-*"});
}

TEST_F(SftpServerTest, StepsMoveAFileUpAndDownByteIdentical) {
    // The odd size makes the last block a short one: with blocks of 261120 bytes, three full
    // blocks leave 216643 bytes for the fourth.
    const std::string bytes = RandomBytes(1000003);
    WriteLocal(Local("source.bin"), bytes);
    const std::optional<SFileOpen> put = KwelPut(*conn, "copy.bin", server.Folder(), Local("source.bin").c_str(), true);
    ASSERT_TRUE(put);
    UploadState up;
    StartUpload(*conn, up);
    Buffer reply(&sink);
    // Each step hands over one block and must return its full length. Answers are not waited for
    // one by one, so the queue may grow, but only up to the request limit.
    for (std::size_t at = 0; at < bytes.size(); at += conn->writeLength) {
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(conn->writeLength, bytes.size() - at));
        ASSERT_EQ(PutStep(*conn, reply, put->handle, "copy.bin", bytes.data() + at, n, up), static_cast<int>(n));
        EXPECT_LE(up.queue.size(), kDefaultRequests);
    }
    // A step with no data sends nothing new and works off the answers still due. The queue must be
    // empty before DoClose, or its answer would be preceded by those of the writes.
    int drained = 0;
    while (!up.queue.empty()) ASSERT_GE(drained = PutStep(*conn, reply, put->handle, "copy.bin", nullptr, 0, up), 0);
    ASSERT_EQ(DoClose(*conn, put->handle), kFxOk);
    EXPECT_EQ(enginectltest::ReadWhole(Local("copy.bin")), bytes);

    const std::optional<SFileOpen> get = KwelGet(*conn, "copy.bin", server.Folder());
    ASSERT_TRUE(get);
    EXPECT_EQ(get->size, bytes.size());
    // The caller sets the block length and the expected size before the first step; GetStep keeps
    // the rest of the state from then on.
    DownloadState down;
    down.blockLength = conn->readLength;
    down.expectedSize = get->size;
    std::string received(bytes.size(), '\0');
    std::string_view data;
    std::uint64_t offset = 0;
    int mostInFlight = 0;
    // The download is over only when no request is unanswered and no new one may be sent; testing
    // one of the two alone could stop too early.
    while (down.InFlight() > 0 || down.allowed > 0) {
        const int got = GetStep(*conn, reply, get->handle, down, &data, &offset);
        ASSERT_GE(got, 0);
        // InFlight() is read after the step, so one is added for the request just answered. The
        // upper bound of 17 below thus means at most 16 still open after a step, and the lower
        // bound shows that requests really overlap.
        mostInFlight = std::max(mostInFlight, down.InFlight() + 1);
        // Data is placed by its offset and not appended, so the result does not depend on the
        // order in which blocks arrive. A step may also return 0, with nothing to store.
        if (got > 0) received.replace(offset, data.size(), data);
    }
    EXPECT_EQ(DoClose(*conn, get->handle), kFxOk);
    EXPECT_EQ(received, bytes);
    EXPECT_FALSE(down.readError);
    EXPECT_LE(mostInFlight, 17);
    EXPECT_GT(mostInFlight, 2);
}

TEST_F(SftpServerTest, AnEmptyUploadSendsNoWrite) {
    WriteLocal(Local("empty"), "");
    const std::optional<SFileOpen> put = KwelPut(*conn, "empty-copy", server.Folder(), Local("empty").c_str(), false);
    ASSERT_TRUE(put);
    UploadState up;
    StartUpload(*conn, up);
    Buffer reply(&sink);
    // With no data and nothing queued the step returns 1, which here means finished and not a
    // count of bytes.
    EXPECT_EQ(PutStep(*conn, reply, put->handle, "empty-copy", nullptr, 0, up), 1);
    ASSERT_EQ(DoClose(*conn, put->handle), kFxOk);
    // Counts transcript entries, which shows that no WRITE was sent at all; an empty file on the
    // server would not prove that.
    EXPECT_EQ(std::count(sink.transcript.begin(), sink.transcript.end(), "SSH2_FXP_WRITE\r"), 0);
    struct stat st {};
    ASSERT_EQ(stat(Local("empty-copy").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
}

// An upload sends its CLOSE behind the last WRITE: the refusal of that WRITE
// is still read first and fails the file, and the stream stays in step.
TEST_F(SftpServerTest, ACloseSentBehindARefusedWriteLeavesTheRefusalToThatFile) {
    WriteLocal(Local("read-only"), "kept");
    Attrib none;
    // A handle opened for reading only: the server refuses every WRITE on it.
    const std::optional<std::string> handle = DoOpen(*conn, Local("read-only"), kOpenRead, none);
    ASSERT_TRUE(handle);
    UploadState up;
    StartUpload(*conn, up);
    Buffer reply(&sink);
    const std::string bytes = RandomBytes(4096);
    ASSERT_EQ(PutStep(*conn, reply, *handle, "read-only", bytes.data(), 4096, up), 4096);
    // The CLOSE goes out while the answer to the WRITE is still unread, so two answers are now
    // due, the refusal first.
    const std::uint32_t closeId = SendCloseRequest(*conn, *handle);
    ASSERT_NE(closeId, 0u);
    // Reads the refusal and takes the WRITE off the queue. Only then is the next answer the one
    // CloseStatus() waits for; swapping the two calls would match the wrong ids.
    EXPECT_EQ(PutStep(*conn, reply, *handle, "read-only", nullptr, 0, up), -1);
    EXPECT_TRUE(up.queue.empty());
    EXPECT_TRUE(sink.Logged("Couldn't write to remote file \"read-only\""));
    EXPECT_EQ(CloseStatus(*conn, closeId), kFxOk);
    const std::optional<Attrib> after = DoStat(*conn, Local("read-only"), false);
    ASSERT_TRUE(after);
    // Still the four bytes of "kept": the 4096 refused bytes left no trace.
    EXPECT_EQ(after->size, 4u);
}

TEST_F(SftpServerTest, HeldRequestsGoOutTogetherAtTheFlushAndAreAnsweredInOrder) {
    WriteLocal(Local("held.bin"), "held bytes");
    std::uint32_t statId = 0;
    std::uint32_t openId = 0;
    {
        // Holds what is sent on this connection until Flush(). The ids are given out at once, so
        // they can be kept for reading the answers later.
        HeldSends together(*conn);
        statId = SendStat(*conn, Local("held.bin"));
        openId = SendOpen(*conn, Local("held.bin"), kOpenRead, Attrib{});
        ASSERT_NE(statId, 0u);
        ASSERT_NE(openId, 0u);
        // Nothing has reached the server yet: both wait for the one write.
        EXPECT_FALSE(conn->held.empty());
        EXPECT_TRUE(together.Flush());
        EXPECT_TRUE(conn->held.empty());
    }
    // Answers are read in the order the requests were queued, the STAT before the OPEN. The size
    // of 10 is the length of "held bytes".
    const std::optional<Attrib> a = ReadAttrs(*conn, statId, false);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size, 10u);
    const std::optional<std::string> handle = GetHandle(*conn, openId);
    ASSERT_TRUE(handle);
    EXPECT_EQ(DoClose(*conn, *handle), kFxOk);
    // Once flushed, sends go out one by one again.
    EXPECT_TRUE(DoStat(*conn, Local("held.bin"), false));
}

TEST_F(SftpServerTest, AWaitForRepliesSendsWhatIsHeldFirst) {
    // As an upload's last WRITE waits for its CLOSE: the read of their answers sends both.
    const std::optional<std::string> handle = DoOpen(*conn, Local("held-up.bin"), kOpenForUpload, Attrib{});
    ASSERT_TRUE(handle);
    UploadState up;
    StartUpload(*conn, up);
    Buffer reply(&sink);
    const std::string bytes = RandomBytes(4096);
    // Starts holding without the scoped helper and without a later flush, so only the wait for an
    // answer can send what is held.
    HoldSends(*conn);
    ASSERT_EQ(PutStep(*conn, reply, *handle, "held-up.bin", bytes.data(), 4096, up), 4096);
    const std::uint32_t closeId = SendCloseRequest(*conn, *handle);
    ASSERT_NE(closeId, 0u);
    EXPECT_FALSE(conn->held.empty());
    // Starting step at 0 lets the loop begin; it ends when the queue is empty or a step fails.
    // Without the send before the read, it would wait for answers to requests the server never
    // got.
    for (int step = 0; !up.queue.empty() && step >= 0;) step = PutStep(*conn, reply, *handle, "held-up.bin", nullptr, 0, up);
    EXPECT_TRUE(up.queue.empty());
    EXPECT_TRUE(conn->held.empty());
    // The wait does not just empty the buffer, it also ends the holding, so later requests go out
    // directly.
    EXPECT_FALSE(conn->holding);
    EXPECT_EQ(CloseStatus(*conn, closeId), kFxOk);
    EXPECT_EQ(enginectltest::ReadWhole(Local("held-up.bin")), bytes);
}

TEST_F(SftpServerTest, HeldRequestsOnAStreamThatEndedFailTheirFlush) {
    HeldSends together(*conn);
    EXPECT_NE(SendStat(*conn, Local("nothing")), 0u);
    // The request above was only queued and so still got an id. Marking the connection dead now
    // makes the flush the place where the failure shows, and the held bytes are dropped with it.
    conn->dead = true;
    EXPECT_FALSE(together.Flush());
    EXPECT_TRUE(conn->held.empty());
}

// ---- Scripted peer

std::vector<std::string> AnswerInit(const std::string& request, std::uint32_t version) {
    // Only INIT is answered. The empty list for anything else makes the peer shut its socket down,
    // which suits tests that need no more than the handshake.
    if (request[0] == kFxpInit) return {Version(version)};
    return {};
}

TEST(SftpScriptedPeer, Version0GetsLstatForStatAndAShorterTransferLength) {
    ScriptedPeer peer([](const std::string& r) -> std::vector<std::string> {
        if (r[0] == kFxpInit) return {Version(0)};
        // Each request after INIT gets the same attributes, so the answer does not show which
        // request was used; the recorded packet type checked below does.
        return {Attrs(IdOf(r), S_IFREG | 0644, 7)};
    });
    RecordingSink sink;
    auto conn = DoInit(peer.Stream(), peer.Stream(), 16384, kDefaultRequests, &sink);
    ASSERT_TRUE(conn);
    EXPECT_EQ(conn->version, 0u);
    EXPECT_EQ(conn->readLength, 16384u);  // below the cap already
    EXPECT_EQ(conn->writeLength, 16384u);
    const std::optional<Attrib> a = DoStat(*conn, "/x", false);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size, 7u);
    EXPECT_EQ(peer.Requests().back()[0], static_cast<char>(kFxpLstat));

    ScriptedPeer second([](const std::string& r) { return AnswerInit(r, 0); });
    // Asks for 65536, above the cap for version 0, where the first connection asked for a length
    // already under it.
    auto capped = DoInit(second.Stream(), second.Stream(), 65536, kDefaultRequests, &sink);
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->readLength, kVersion0TransferLength);
    EXPECT_EQ(capped->writeLength, kVersion0TransferLength);
}

// The lengths a server's limits leave: its own where they are below the client's
// longest block, the client's where they are above, the plain length where it
// tells none (0) or refuses the request, and a write length that leaves room
// for the WRITE's header within the server's packet limit. A read limit below
// the shortest block asks for that block (a short answer is asked on for).
TEST(SftpScriptedPeer, TheServersLimitsSetTheBlockLengthsWithinTheClientsOwn) {
    // One server's behaviour and the lengths expected from it: packet, read and write are the
    // limits it tells, and with answers false it refuses the request, so those three are not used.
    struct SCase {
        const char* what;
        bool answers;
        std::uint64_t packet, read, write;
        std::uint32_t readLength, writeLength;
    };
    const SCase cases[] = {
        {"small limits", true, 34000, 5000, 7000, 5000, 7000},
        {"a read limit below the shortest block", true, 34000, 100, 300, kMinBlockLength, 300},
        {"limits above the client's", true, 1u << 24, 1u << 24, 1u << 24, kMaxTransferLength, kMaxTransferLength},
        {"no limits told", true, 0, 0, 0, kDefaultTransferLength, kDefaultTransferLength},
        {"a packet limit below the write length", true, 40000, 261120, 261120, 261120, 40000 - kWriteHeaderRoom},
        {"the request refused", false, 0, 0, 0, kDefaultTransferLength, kDefaultTransferLength},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The script holds a reference to the case, which is fine because the peer and its thread
        // end with each turn of the loop.
        ScriptedPeer peer([&c](const std::string& r) -> std::vector<std::string> {
            if (r[0] == kFxpInit) return {VersionWithLimits()};
            if (static_cast<unsigned char>(r[0]) == kFxpExtended && r.find(kLimitsExtension) != std::string::npos)
                return {c.answers ? Limits(IdOf(r), c.packet, c.read, c.write) : Status(IdOf(r), kFxOpUnsupported)};
            return {Names(IdOf(r), {"/top"})};
        });
        RecordingSink sink;
        auto conn = DoInit(peer.Stream(), peer.Stream(), kDefaultTransferLength, kDefaultRequests, &sink);
        ASSERT_TRUE(conn);
        EXPECT_EQ(conn->readLength, c.readLength);
        EXPECT_EQ(conn->writeLength, c.writeLength);
        // The exchange left the stream in step.
        EXPECT_EQ(DoRealpath(*conn, "."), std::optional<std::string>("/top"));
    }
    // A server that does not offer the extension is not asked.
    ScriptedPeer plain([](const std::string& r) -> std::vector<std::string> {
        if (r[0] == kFxpInit) return {Version(3)};
        return {Names(IdOf(r), {"/top"})};
    });
    RecordingSink sink;
    auto conn = DoInit(plain.Stream(), plain.Stream(), kDefaultTransferLength, kDefaultRequests, &sink);
    ASSERT_TRUE(conn);
    EXPECT_EQ(conn->readLength, kDefaultTransferLength);
    EXPECT_EQ(DoRealpath(*conn, "."), std::optional<std::string>("/top"));
    // The recorded requests are checked because the default lengths alone would also result from a
    // limits request that was refused.
    for (const std::string& r : plain.Requests()) EXPECT_NE(static_cast<unsigned char>(r[0]), kFxpExtended);
}

TEST(SftpScriptedPeer, AnOverLongPacketIsRefusedAndEndsTheConnection) {
    ScriptedPeer peer([](const std::string& r) -> std::vector<std::string> {
        if (r[0] == kFxpInit) return {Version(3)};
        // A length prefix one byte over the limit.
        return {std::string("\xff") + U32(kMaxMessageLength + 1) + std::string(64, 'x')};
    });
    RecordingSink sink;
    auto conn = DoInit(peer.Stream(), peer.Stream(), kDefaultTransferLength, kDefaultRequests, &sink);
    ASSERT_TRUE(conn);
    EXPECT_FALSE(DoRealpath(*conn, "."));
    // 262145 is kMaxMessageLength + 1, the first length that is too long.
    EXPECT_TRUE(sink.Logged("Received message too long 262145"));
    EXPECT_TRUE(sink.closed);
}

TEST(SftpScriptedPeer, RealpathWithTwoNamesGivesTheFirst) {
    ScriptedPeer peer([](const std::string& r) -> std::vector<std::string> {
        if (r[0] == kFxpInit) return {Version(3)};
        return {Names(IdOf(r), {"/first", "/second"})};
    });
    RecordingSink sink;
    auto conn = DoInit(peer.Stream(), peer.Stream(), kDefaultTransferLength, kDefaultRequests, &sink);
    ASSERT_TRUE(conn);
    EXPECT_EQ(DoRealpath(*conn, "."), std::optional<std::string>("/first"));
    EXPECT_TRUE(sink.Logged("Got multiple names (2)"));
}

TEST(SftpScriptedPeer, AShortDataReplyIsAskedAgainForTheRest) {
    const std::string file = RandomBytes(3000);
    // The test's own: a static would be spent by the first run of a repeated test.
    bool first = true;
    // The script runs on the peer's thread and uses both variables by reference, so they are
    // declared before the peer and outlive it.
    ScriptedPeer peer([&file, &first](const std::string& r) -> std::vector<std::string> {
        if (r[0] == kFxpInit) return {Version(3)};
        // READ: id, handle "h", offset, length. The first answer is short.
        const auto* p = reinterpret_cast<const unsigned char*>(r.data());
        std::uint64_t offset = 0;
        // The offset starts at byte 10: 5 bytes of type and id, then 5 for the handle's length and
        // its one letter. The READ's length follows at byte 18.
        for (int i = 0; i < 8; ++i) offset = (offset << 8) | p[5 + 5 + i];
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i) length = (length << 8) | p[5 + 5 + 8 + i];
        if (offset >= file.size()) return {Status(IdOf(r), kFxEof)};
        // Gives no more than the file still holds: a READ of 1000 bytes at offset 2500 gets the
        // last 500. At or past the end the answer is EOF instead.
        std::uint32_t give = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, file.size() - offset));
        if (first) {
            first = false;
            // The first READ asks for 1000 bytes from offset 0 and gets 700, so 300 bytes from
            // offset 700 are missing and have to be asked for again.
            give = 700;
        }
        return {Data(IdOf(r), file.substr(offset, give))};
    });
    RecordingSink sink;
    auto conn = DoInit(peer.Stream(), peer.Stream(), 1000, kDefaultRequests, &sink);
    ASSERT_TRUE(conn);
    DownloadState state;
    state.blockLength = conn->readLength;
    state.expectedSize = file.size();
    Buffer reply(&sink);
    std::string received(file.size(), '\0');
    std::string_view data;
    std::uint64_t offset = 0;
    // The loop stores blocks by offset, so the late rest of the first range lands in its gap even
    // when blocks behind it came earlier.
    while (state.InFlight() > 0 || state.allowed > 0) {
        const int got = GetStep(*conn, reply, "h", state, &data, &offset);
        ASSERT_GE(got, 0);
        if (got > 0) received.replace(offset, data.size(), data);
    }
    EXPECT_EQ(received, file);
    EXPECT_FALSE(first) << "no READ was answered short";
    // New requests use the shorter length, never below 512.
    EXPECT_LT(state.blockLength, 1000u);
    EXPECT_GE(state.blockLength, kMinBlockLength);
    // The rest of the first range (offset 700, 300 bytes) was asked for.
    bool reasked = false;
    for (const std::string& r : peer.Requests()) {
        if (r[0] != kFxpRead) continue;
        const auto* p = reinterpret_cast<const unsigned char*>(r.data());
        std::uint64_t at = 0;
        for (int i = 0; i < 8; ++i) at = (at << 8) | p[10 + i];
        if (at == 700) reasked = true;
    }
    EXPECT_TRUE(reasked);
}

TEST(SftpScriptedPeer, ADirectoryReadEndsAtAnEmptyName) {
    int reads = 0;
    ScriptedPeer peer([&reads](const std::string& r) -> std::vector<std::string> {
        if (r[0] == kFxpInit) return {Version(3)};
        if (r[0] == kFxpOpendir) return {Handle(IdOf(r), "d")};
        // The first READDIR gets one entry, the second a NAME packet with a count of 0 instead of
        // an EOF status. The client must take that as the end, or it would go on asking forever.
        if (r[0] == kFxpReaddir) return {Names(IdOf(r), ++reads == 1 ? std::vector<std::string>{"x"} : std::vector<std::string>{})};
        return {Status(IdOf(r), kFxOk)};
    });
    RecordingSink sink;
    auto conn = DoInit(peer.Stream(), peer.Stream(), kDefaultTransferLength, kDefaultRequests, &sink);
    ASSERT_TRUE(conn);
    std::vector<Dirent> entries;
    ASSERT_TRUE(DoReaddir(*conn, "/", &entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].filename, "x");
}

}  // namespace

namespace {

// A quoted name is one item: it is removed without reading its folder.
TEST(SftpScriptedPeer, AQuotedNameIsRemovedWithoutReadingTheFolder) {
    ScriptedPeer peer([](const std::string& r) -> std::vector<std::string> {
        if (r[0] == kFxpInit) return {Version(3)};
        // Everything after INIT is answered with OK, so the delete succeeds whatever is sent, and
        // the recorded requests are what decides the test.
        return {Status(IdOf(r), kFxOk)};
    });
    RecordingSink sink;
    auto conn = DoInit(peer.Stream(), peer.Stream(), kDefaultTransferLength, kDefaultRequests, &sink);
    ASSERT_TRUE(conn);
    ASSERT_TRUE(KwelDele(*conn, QuoteForGlob("a[1]*.txt"), QuoteForGlob("/top")));
    const std::vector<std::string> requests = peer.Requests();
    // INIT and REMOVE only: a folder read would show up as further requests.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1][0], static_cast<char>(kFxpRemove));
    // Str() puts the length, 14, before the name, so this finds the exact path with the quoting
    // taken off; a leftover quoting character would change both.
    EXPECT_NE(requests[1].find(Str("/top/a[1]*.txt")), std::string::npos);
}

}  // namespace
