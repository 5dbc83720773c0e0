// The client against servers that misbehave: every case ends with a clear
// error in bounded time and memory, and nothing reaches the disk outside
// the chosen folder. (The rules every protocol shares, short files and
// endless data among them, run in tests/protocols/TransferRulesTest.cpp.)
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "SftpPeers.h"
#include "core/LocalName.h"
#include "core/CmdParam.h"
#include "SshdHarness.h"
#include "engine/EngineAccess.h"
#include "engine/EnginectlRun.h"
#include "engine/FtpErrors.h"
#include "engine/FtpTestHarness.h"
#include "support/CommandParams.h"
#include "support/WaitFor.h"

using namespace sftp;
using namespace sftptest;

namespace {

namespace fs = std::filesystem;

// An end later than this is a hang, not slowness: far beyond what the steps take, far below the waits' limits.
constexpr double kHangSeconds = 5;
constexpr std::uint64_t kModeBinary = 2;
constexpr std::uint32_t kHeaderIsFolder = 0x4;

int OpenDescriptors() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

double Timed(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string PathOf(const std::string& r) {
    if (r.size() < 9) return {};
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length = (length << 8) | static_cast<unsigned char>(r[5 + i]);
    return r.substr(9, length);
}

// A file peer: the folder "/top" holds "data.bin" of `size` bytes; `read` answers each READ.
ScriptedPeer::Script FilePeer(std::uint64_t size, std::function<std::vector<std::string>(const std::string&)> read) {
    return [size, read](const std::string& r) -> std::vector<std::string> {
        switch (static_cast<unsigned char>(r[0])) {
            case kFxpInit: return {Version(3)};
            case kFxpRealpath: return {Names(IdOf(r), {"/top"})};
            case kFxpStat: case kFxpLstat:
                if (PathOf(r) == "/top/data.bin") return {Attrs(IdOf(r), S_IFREG | 0644, size)};
                return {Attrs(IdOf(r), S_IFDIR | 0755, 0)};
            case kFxpOpen: return {Handle(IdOf(r), "f")};
            case kFxpRead: return read(r);
            default: return {Status(IdOf(r), kFxOk)};
        }
    };
}

// The same peer offering the limits extension, with these read and write lengths.
ScriptedPeer::Script WithLimits(ScriptedPeer::Script inner, std::uint64_t read, std::uint64_t write) {
    return [inner, read, write](const std::string& r) -> std::vector<std::string> {
        if (r[0] == kFxpInit) return {VersionWithLimits()};
        if (static_cast<unsigned char>(r[0]) == kFxpExtended) return {Limits(IdOf(r), 1u << 20, read, write)};
        return inner(r);
    };
}

// Bytes that differ at every offset of a block, so a block out of place shows.
std::string Counting(std::size_t n) {
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131) ^ (i >> 9));
    return bytes;
}

// A client attached to the peer, with short waits.
void Attach(SftpHarness& harness, ScriptedPeer& peer, double inactivitySeconds = 10) {
    SFtpTimings timings = ftptest::FastTimings();
    timings.replyInactivityLimit = inactivitySeconds;
    harness.client->SetTimings(timings);
    bool attached = false;
    harness.Run([&] { attached = harness.client->AttachStream(dup(peer.Stream())); });
    ASSERT_TRUE(attached) << harness.TranscriptText();
}

bool Download(SftpHarness& harness, const std::string& localFolder, const std::string& name, bool folder = false) {
    CFileInfoList list;
    auto* header = new FileInfoClass();
    const plat::FSSpec spec{1, localFolder};
    header->SetInfo(&spec);
    header->attributes = kHeaderIsFolder;
    header->size = kModeBinary;
    list.Add(header);
    list.Add(new FileInfoClass(name.c_str(), 0, folder ? kFileAttrFolder : 0u, static_cast<const FTIME_T*>(nullptr),
                               nullptr, nullptr, folder ? "drwxr-xr-x" : "-rw-r--r--"));
    bool got = false;
    harness.Run([&] {
        testsupport::LoadList(*harness.client, cmdGetFiles, list);
        got = harness.client->GetFiles(false);
    });
    return got;
}

TEST(SftpHostile, ALengthBeyondTheLimitEndsTheConnectionWithItsReason) {
    ScriptedPeer peer([](const std::string& r) -> std::vector<std::string> {
        if (r[0] == kFxpInit) return {Version(3)};
        if (r[0] == kFxpRealpath && PathOf(r) == ".") return {Names(IdOf(r), {"/top"})};
        return {std::string("\xff") + U32(kMaxMessageLength + 1) + std::string(16, 'x')};
    });
    SftpHarness harness;
    Attach(harness, peer);
    bool changed = true;
    harness.Run([&] { changed = harness.client->Cwd("elsewhere"); });
    EXPECT_FALSE(changed);
    EXPECT_EQ(harness.client->fError, FtpClosedErr);
    EXPECT_NE(std::string(harness.client->fReply.Message()).find("Received message too long 262145"), std::string::npos)
        << harness.client->fReply.Message();
    // The stream cannot be framed any more: what follows fails at once.
    bool listed = true;
    EXPECT_LT(Timed([&] { harness.Run([&] { listed = harness.client->Pwd(nullptr); }); }), kHangSeconds);
}

TEST(SftpHostile, NamesThatClaimMoreThanTheReplyHoldsFailTheListing) {
    int readdirs = 0;
    ScriptedPeer peer([&readdirs](const std::string& r) -> std::vector<std::string> {
        switch (static_cast<unsigned char>(r[0])) {
            case kFxpInit: return {Version(3)};
            case kFxpRealpath: return {Names(IdOf(r), {"/top"})};
            case kFxpStat: case kFxpLstat: return {Attrs(IdOf(r), S_IFDIR | 0755, 0)};
            case kFxpOpendir: return {Handle(IdOf(r), "d")};
            case kFxpReaddir:
                if (++readdirs > 1) return {Status(IdOf(r), kFxEof)};
                // A million names announced, one name there, and a string longer than the packet.
                return {std::string(1, static_cast<char>(kFxpName)) + U32(IdOf(r)) + U32(1000000) + Str("one") +
                        Str("one") + U32(0) + U32(5000) + "short"};
            default: return {Status(IdOf(r), kFxOk)};
        }
    });
    SftpHarness harness;
    Attach(harness, peer);
    CFileInfoList list;
    bool listed = true;
    harness.Run([&] { listed = harness.client->GetListing(false, &list, nullptr, nullptr, nullptr); });
    EXPECT_FALSE(listed);
    EXPECT_EQ(harness.client->fError, FtpReplyErr);
    EXPECT_NE(std::string(harness.client->fReply.Message()).find("buffer_get"), std::string::npos)
        << harness.client->fReply.Message();
}

TEST(SftpHostile, AReplyToAnotherRequestIsRefused) {
    ScriptedPeer peer([](const std::string& r) -> std::vector<std::string> {
        if (r[0] == kFxpInit) return {Version(3)};
        if (PathOf(r) == ".") return {Names(IdOf(r), {"/top"})};
        return {Names(IdOf(r) + 7, {"/elsewhere"})};
    });
    SftpHarness harness;
    Attach(harness, peer);
    bool changed = true;
    harness.Run([&] { changed = harness.client->Cwd("inner"); });
    EXPECT_FALSE(changed);
    EXPECT_EQ(harness.client->fError, FtpReplyErr);
    EXPECT_NE(std::string(harness.client->fReply.Message()).find("ID mismatch"), std::string::npos);
    EXPECT_EQ(harness.client->RemoteFolder(), "/top");
}

TEST(SftpHostile, DataForARequestNeverMadeEndsTheDownload) {
    ScriptedPeer peer(FilePeer(50000, [](const std::string& r) -> std::vector<std::string> {
        return {Data(IdOf(r) + 1000, std::string(100, 'x'))};
    }));
    enginectltest::TempFolder local;
    SftpHarness harness;
    Attach(harness, peer);
    EXPECT_LT(Timed([&] { EXPECT_FALSE(Download(harness, local.Path(), "data.bin")); }), kHangSeconds);
    EXPECT_EQ(harness.client->fError, FtpReplyErr);
    EXPECT_NE(std::string(harness.client->fReply.Message()).find("Unexpected reply"), std::string::npos)
        << harness.client->fReply.Message() << harness.TranscriptText();
}

TEST(SftpHostile, AnEndlessFolderListingStopsAtItsBudget) {
    ScriptedPeer peer([](const std::string& r) -> std::vector<std::string> {
        switch (static_cast<unsigned char>(r[0])) {
            case kFxpInit: return {Version(3)};
            case kFxpRealpath: return {Names(IdOf(r), {"/top"})};
            case kFxpStat: case kFxpLstat: return {Attrs(IdOf(r), S_IFDIR | 0755, 0)};
            case kFxpOpendir: return {Handle(IdOf(r), "d")};
            case kFxpReaddir: {
                std::vector<std::string> names;
                for (int i = 0; i < 100; ++i) names.push_back("name" + std::to_string(IdOf(r)) + "-" + std::to_string(i));
                return {Names(IdOf(r), names)};
            }
            default: return {Status(IdOf(r), kFxOk)};
        }
    });
    SftpHarness harness;
    const std::size_t budget = 5000 * CListingBudget::EntryBytes(0);
    harness.client->SetListingBudget(budget);
    Attach(harness, peer);
    CFileInfoList list;
    bool listed = true;
    EXPECT_LT(Timed([&] { harness.Run([&] { listed = harness.client->GetListing(false, &list, nullptr, nullptr, nullptr); }); }),
              kHangSeconds);
    EXPECT_FALSE(listed);
    EXPECT_EQ(harness.client->fError, FtpReplyErr);
    EXPECT_EQ(std::string(harness.client->fReply.Message()), CListingBudget(budget).ExceededText());
    EXPECT_LE(list.GetCount(), 5000);
    EXPECT_GT(list.GetCount(), 4000);
}

// More names than a count of a million would take, well within the memory a listing may hold.
TEST(SftpHostile, AFolderOfMoreThanAMillionNamesIsListedWhole) {
    constexpr int kNames = 1000001;
    // As many as a reply of the longest length holds: the test takes its time in the listing.
    constexpr std::size_t kNamesPerReply = 8000;
    std::atomic<int> sent{0};
    ScriptedPeer peer([&sent](const std::string& r) -> std::vector<std::string> {
        switch (static_cast<unsigned char>(r[0])) {
            case kFxpInit: return {Version(3)};
            case kFxpRealpath: return {Names(IdOf(r), {"/top"})};
            case kFxpStat: case kFxpLstat: return {Attrs(IdOf(r), S_IFDIR | 0755, 0)};
            case kFxpOpendir: return {Handle(IdOf(r), "d")};
            case kFxpReaddir: {
                if (sent >= kNames) return {Status(IdOf(r), kFxEof)};
                std::vector<std::string> names;
                for (; sent < kNames && names.size() < kNamesPerReply; ++sent) names.push_back("n" + std::to_string(sent));
                return {Names(IdOf(r), names)};
            }
            default: return {Status(IdOf(r), kFxOk)};
        }
    });
    SftpHarness harness;
    Attach(harness, peer);
    CFileInfoList list;
    bool listed = false;
    harness.Run([&] { listed = harness.client->GetListing(false, &list, nullptr, nullptr, nullptr); });
    EXPECT_TRUE(listed) << harness.client->fReply.Message();
    ASSERT_EQ(list.GetCount(), kNames);
    EXPECT_EQ(list.At(kNames - 1)->name.str(), "n" + std::to_string(kNames - 1));
}

TEST(SftpHostile, AServerSilentAfterTheGreetingEndsWithATimeOut) {
    ScriptedPeer peer([](const std::string& r) -> std::vector<std::string> {
        if (r[0] == kFxpInit) return {Version(3)};
        if (PathOf(r) == ".") return {Names(IdOf(r), {"/top"})};
        return {kSilence};
    });
    SftpHarness harness;
    Attach(harness, peer, 0.5);
    bool changed = true;
    const double took = Timed([&] { harness.Run([&] { changed = harness.client->Cwd("inner"); }); });
    EXPECT_FALSE(changed);
    EXPECT_EQ(harness.client->fError, FtpTimeoutErr);
    EXPECT_LT(took, kHangSeconds);
    EXPECT_NE(harness.TranscriptText().find("No reply from the server"), std::string::npos);
    EXPECT_FALSE(harness.client->Connected().Get());
    // The text names the server, not a place for it.
    harness.client->SetAddress("peer.example:2222");
    CString text;
    harness.client->ErrorName(text);
    EXPECT_EQ(text.ToUTF8(), "The server peer.example:2222 did not answer in time.");
}

// The disconnect command runs on the command's own worker: it has no command to wait for.
TEST(SftpHostile, TheDisconnectCommandEndsAtOnce) {
    ScriptedPeer peer([](const std::string& r) -> std::vector<std::string> {
        if (r[0] == kFxpInit) return {Version(3)};
        return {Names(IdOf(r), {"/top"})};
    });
    SftpHarness harness;
    Attach(harness, peer);
    const int before = OpenDescriptors();
    double took = 0;
    CCmdParam address("127.0.0.1:1", "");
    harness.Run([&] {
        took = Timed([&] {
            ASSERT_TRUE(harness.client->DoCommand(cmdReconnect, &address));
            (void)testsupport::WaitFor([&] { return harness.client->CommandFinished(); });
        });
    });
    // Far below the 3.5 s a wait for itself would take.
    EXPECT_LT(took, 1.0);
    EXPECT_EQ(harness.client->ChildPid(), 0);
    // The reconnection's socket is no use to SFTP and is not kept either.
    EXPECT_LE(OpenDescriptors(), before);
}

// A stop or a disconnect from another thread ends a command whose request the server never
// answers, at once; the disconnect does not wait out the command either.
TEST(SftpHostile, AStopOrADisconnectEndsAHungCommandAtOnce) {
    for (const bool disconnect : {false, true}) {
        SCOPED_TRACE(disconnect ? "disconnect" : "stop");
        ScriptedPeer peer([](const std::string& r) -> std::vector<std::string> {
            if (r[0] == kFxpInit) return {Version(3)};
            if (PathOf(r) == ".") return {Names(IdOf(r), {"/top"})};
            return {kSilence};
        });
        SftpHarness harness;
        Attach(harness, peer, 60);
        double requestTook = 0;
        double commandTook = 0;
        ASSERT_TRUE(harness.client->DoCommand(cmdCwd, const_cast<char*>("inner")));
        harness.Run([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            commandTook = Timed([&] {
                requestTook = Timed([&] {
                    if (disconnect) (void)harness.client->Disconnect();
                    else (void)harness.client->AbortTransmission();
                });
                (void)testsupport::WaitFor([&] { return harness.client->CommandFinished(); });
            });
        });
        EXPECT_TRUE(harness.client->CommandFinished());
        // A disconnect is what the user asked for: the command ends without an error to show.
        EXPECT_EQ(harness.client->LastResult()->error, disconnect ? FtpNoErr : FtpUserErr);
        if (disconnect) {
            EXPECT_FALSE(harness.client->Connected().Get());
        }
        EXPECT_LT(commandTook, kHangSeconds);
        EXPECT_LT(requestTook, kHangSeconds);
    }
}

// A server that holds back the first block and answers every later one gets no more requests
// than the pipeline allows: what the client holds stays bounded, and the wait for the first
// block ends with the time-out.
TEST(SftpHostile, BlocksAnsweredOutOfOrderStayBounded) {
    std::atomic<int> reads{0};
    ScriptedPeer peer(FilePeer(100u * 1024 * 1024, [&reads](const std::string& r) -> std::vector<std::string> {
        ++reads;
        std::uint64_t offset = 0;
        for (int i = 0; i < 8; ++i) offset = (offset << 8) | static_cast<unsigned char>(r[10 + i]);
        if (offset == 0) return {kSilence};
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i) length = (length << 8) | static_cast<unsigned char>(r[18 + i]);
        return {Data(IdOf(r), std::string(length, 'y'))};
    }));
    enginectltest::TempFolder local;
    SftpHarness harness;
    Attach(harness, peer, 1);
    EXPECT_FALSE(Download(harness, local.Path(), "data.bin"));
    EXPECT_EQ(harness.client->fError, FtpTimeoutErr);
    EXPECT_LE(reads.load(), static_cast<int>(kDefaultRequests) + 1);
    // Nothing stands under the file's name, and the part beside it holds no byte of the later blocks.
    EXPECT_FALSE(fs::exists(local.File("data.bin")));
    std::error_code ignored;
    const std::uintmax_t part = fs::file_size(local.File(PartName("data.bin")), ignored);
    EXPECT_TRUE(ignored || part == 0u) << part;
}

// Names from a hostile listing never put a file anywhere but inside the chosen folder.
TEST(SftpHostile, AFolderDownloadWritesOnlyInsideTheChosenFolder) {
    int listings = 0;
    ScriptedPeer peer([&listings](const std::string& r) -> std::vector<std::string> {
        switch (static_cast<unsigned char>(r[0])) {
            case kFxpInit: return {Version(3)};
            case kFxpRealpath: {
                const std::string path = PathOf(r);
                return {Names(IdOf(r), {path == "." ? "/top" : path.front() == '/' ? path : "/top/" + path})};
            }
            case kFxpStat: case kFxpLstat:
                return {Attrs(IdOf(r), (PathOf(r).find(".txt") != std::string::npos ? S_IFREG : S_IFDIR) | 0755, 3)};
            case kFxpOpendir: return {Handle(IdOf(r), "d")};
            case kFxpReaddir:
                if (++listings % 2 == 0) return {Status(IdOf(r), kFxEof)};
                return {Names(IdOf(r), {"../escape.txt", "a/b.txt", "..", ".", "ok.txt"})};
            case kFxpOpen: return {Handle(IdOf(r), "f")};
            case kFxpRead: {
                std::uint64_t offset = 0;
                for (int i = 0; i < 8; ++i) offset = (offset << 8) | static_cast<unsigned char>(r[10 + i]);
                return {offset == 0 ? Data(IdOf(r), "abc") : Status(IdOf(r), kFxEof)};
            }
            default: return {Status(IdOf(r), kFxOk)};
        }
    });
    enginectltest::TempFolder outer;
    const std::string chosen = outer.File("chosen");
    fs::create_directory(chosen);
    SftpHarness harness;
    Attach(harness, peer);
    ASSERT_TRUE(Download(harness, chosen, "folder", true)) << harness.TranscriptText() << harness.client->fError;
    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(outer.Path()))
        written.push_back(fs::relative(entry.path(), outer.Path()).string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"chosen", "chosen/folder", "chosen/folder/ok.txt"}));
}

TEST(SftpHostile, RawCommandsSayWhatTheyCannotDo) {
    ScriptedPeer peer([](const std::string& r) -> std::vector<std::string> {
        if (r[0] == kFxpInit) return {Version(3)};
        return {Names(IdOf(r), {"/top"})};
    });
    SftpHarness harness;
    Attach(harness, peer);
    bool ran = true;
    harness.Run([&] {
        testsupport::LoadText(*harness.client, cmdRawCommand, "NOOP");
        ran = harness.client->ExecRawCmd();
    });
    EXPECT_FALSE(ran);
    EXPECT_EQ(harness.client->fError, FtpReplyErr);
    EXPECT_NE(std::string(harness.client->fReply.Message()).find("SFTP servers take no command lines"), std::string::npos)
        << harness.client->fReply.Message();
    harness.Run([&] {
        testsupport::LoadText(*harness.client, cmdRawCommand, "PWD");
        ran = harness.client->ExecRawCmd();
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(harness.client->ResultText(), "/top");
}

// A reply that stops part-way ends the command with the stop, or with the limit for the rest
// of a packet, long before the wait for an unanswered request would.
TEST(SftpHostile, AReplyThatStopsPartWayEndsWithTheStopOrItsOwnLimit) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "limit");
        ScriptedPeer peer([](const std::string& r) -> std::vector<std::string> {
            if (r[0] == kFxpInit) return {Version(3)};
            if (PathOf(r) == ".") return {Names(IdOf(r), {"/top"})};
            // The length says 100 bytes; ten come, then nothing.
            return {std::string("\xff") + U32(100) + std::string(1, static_cast<char>(kFxpName)) + U32(IdOf(r)) +
                    std::string(5, 'x')};
        });
        SftpHarness harness;
        // Far beyond the test's run: only the shorter limit, or the stop, can end the wait.
        harness.client->SetPartialPacketLimit(stop ? 3600 : 0.2);
        Attach(harness, peer, 3600);
        ASSERT_TRUE(harness.client->DoCommand(cmdCwd, const_cast<char*>("inner")));
        if (stop) {
            harness.Run([&] {
                // The request went and its answer began: the stop finds the client inside the packet.
                ASSERT_TRUE(testsupport::WaitFor([&] { return peer.Requests().size() >= 3; }));
                (void)harness.client->AbortTransmission();
            });
        }
        harness.Run([&] { ASSERT_TRUE(testsupport::WaitFor([&] { return harness.client->CommandFinished(); })); });
        EXPECT_EQ(harness.client->LastResult()->error, stop ? FtpUserErr : FtpTimeoutErr) << harness.TranscriptText();
        if (!stop) {
            EXPECT_NE(harness.TranscriptText().find("stopped part-way through a reply"), std::string::npos)
                << harness.TranscriptText();
            EXPECT_FALSE(harness.client->Connected().Get());
        }
    }
}

long PeakKiB() {
    rusage usage{};
    (void)getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A long listing costs its entries and no more: neither the packets nor the listing lines made
// from them stay held per name.
TEST(SftpHostile, AListingHoldsNoMoreThanItsEntries) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own bookkeeping is in the peak memory";
#endif
    constexpr int kNames = 200000;
    constexpr int kPerReply = 200;
    int sent = 0;
    ScriptedPeer peer([&sent](const std::string& r) -> std::vector<std::string> {
        switch (static_cast<unsigned char>(r[0])) {
            case kFxpInit: return {Version(3)};
            case kFxpRealpath: return {Names(IdOf(r), {"/top"})};
            case kFxpStat: case kFxpLstat: return {Attrs(IdOf(r), S_IFDIR | 0755, 0)};
            case kFxpOpendir: return {Handle(IdOf(r), "d")};
            case kFxpReaddir: {
                if (sent >= kNames) return {Status(IdOf(r), kFxEof)};
                std::string body = std::string(1, static_cast<char>(kFxpName)) + U32(IdOf(r)) + U32(kPerReply);
                for (int i = 0; i < kPerReply; ++i) {
                    // Short enough to need no room beyond the entry's own.
                    const std::string name = "f" + std::to_string(sent++);
                    body += Str(name) + Str(name) + U32(kAttrSize | kAttrPermissions | kAttrTimes) + U64(1234) +
                            U32(S_IFREG | 0644) + U32(1700000000) + U32(1700000000);
                }
                return {body};
            }
            default: return {Status(IdOf(r), kFxOk)};
        }
    });
    SftpHarness harness;
    Attach(harness, peer);
    CFileInfoList list;
    bool listed = false;
    const long before = PeakKiB();
    harness.Run([&] { listed = harness.client->GetListing(false, &list, nullptr, nullptr, nullptr); });
    const long grown = (PeakKiB() - before) * 1024;
    ASSERT_TRUE(listed) << harness.TranscriptText();
    ASSERT_EQ(list.GetCount(), kNames);
    // An entry with its allocation's own bytes and its place in the list: about 155 bytes now that
    // its owner, group and permissions are shared texts (232 before). A listing line or a
    // packet held per name would be as much again.
    constexpr long kBytesPerEntry = 168;
    EXPECT_LE(grown, kNames * kBytesPerEntry) << grown / kNames << " bytes per entry";
}

// A server with a read limit of its own answers most READs short, by amounts that vary, and holds
// some replies back until after the next one: the file still comes whole and in order, and no
// READ asks for more than the limit, the first for all of it.
TEST(SftpHostile, ShortAndReorderedReadsGiveTheFileByteIdentical) {
    constexpr std::uint32_t kLimit = 100000;
    const std::string file = Counting(3 * kLimit + 4 * 4096 + 777);
    std::string heldBack;
    ScriptedPeer peer(WithLimits(FilePeer(file.size(), [&](const std::string& r) -> std::vector<std::string> {
        const std::uint64_t offset = OffsetOf(r);
        const std::uint32_t id = IdOf(r);
        std::vector<std::string> replies;
        if (offset >= file.size()) {
            replies.push_back(Status(id, kFxEof));
        } else {
            std::uint32_t give = static_cast<std::uint32_t>(std::min<std::uint64_t>(ReadLengthOf(r), file.size() - offset));
            if (give > 1 && id % 4 != 0) give -= 1 + (id * 7919u) % (give - 1);
            const std::string reply = Data(id, file.substr(offset, give));
            // Not near the start (one request in flight) nor the end (the last ones): no reply
            // is held while nothing else is asked.
            if (id % 5 == 0 && id > 10 && offset < file.size() / 2 && heldBack.empty()) {
                heldBack = reply;
                return {kSilence};
            }
            replies.push_back(reply);
        }
        if (!heldBack.empty()) replies.push_back(std::exchange(heldBack, std::string()));
        return replies;
    }), kLimit, kLimit));
    enginectltest::TempFolder local;
    SftpHarness harness;
    Attach(harness, peer);
    ASSERT_TRUE(Download(harness, local.Path(), "data.bin")) << harness.TranscriptText() << harness.client->fError;
    EXPECT_EQ(enginectltest::ReadWhole(local.File("data.bin")), file);
    std::vector<std::uint32_t> lengths;
    for (const std::string& r : peer.Requests())
        if (r[0] == kFxpRead) lengths.push_back(ReadLengthOf(r));
    ASSERT_FALSE(lengths.empty());
    EXPECT_EQ(lengths.front(), kLimit);
    EXPECT_LE(*std::max_element(lengths.begin(), lengths.end()), kLimit);
}

// A READ refused part-way through a file with others in flight fails the file; the replies still
// due are read past, so the next request gets its own answer, and what was kept of the file is
// its start, every byte in place, for a later transfer to resume from.
TEST(SftpHostile, AReadRefusedMidPipelineFailsTheFileAndLeavesTheStreamInStep) {
    constexpr std::uint32_t kLimit = 65536;
    const std::string file = Counting(8 * kLimit + 123);
    ScriptedPeer peer(WithLimits(FilePeer(file.size(), [&](const std::string& r) -> std::vector<std::string> {
        const std::uint64_t offset = OffsetOf(r);
        if (offset >= 3 * kLimit && offset < 4 * kLimit) return {Status(IdOf(r), kFxFailure)};
        if (offset >= file.size()) return {Status(IdOf(r), kFxEof)};
        const std::uint64_t give = std::min<std::uint64_t>(ReadLengthOf(r), file.size() - offset);
        return {Data(IdOf(r), file.substr(offset, give))};
    }), kLimit, kLimit));
    enginectltest::TempFolder local;
    SftpHarness harness;
    Attach(harness, peer);
    EXPECT_FALSE(Download(harness, local.Path(), "data.bin"));
    EXPECT_FALSE(fs::exists(local.File("data.bin")));
    bool inStep = false;
    harness.Run([&] { inStep = harness.client->Cwd("/top"); });
    EXPECT_TRUE(inStep) << harness.TranscriptText();
    EXPECT_EQ(harness.TranscriptText().find("mismatch"), std::string::npos) << harness.TranscriptText();
    // Replies come in the order asked: the three blocks before the refused one are kept whole.
    ASSERT_TRUE(fs::exists(local.File(PartName("data.bin"))));
    EXPECT_EQ(enginectltest::ReadWhole(local.File(PartName("data.bin"))), file.substr(0, 3 * kLimit));
}

// The two paths of a RENAME.
std::pair<std::string, std::string> RenamePaths(const std::string& r) {
    const std::string from = PathOf(r);
    const std::size_t at = 9 + from.size();
    if (r.size() < at + 4) return {from, {}};
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < 4; ++i) length = (length << 8) | static_cast<unsigned char>(r[at + i]);
    return {from, r.substr(at + 4, length)};
}

// Where the server's plain RENAME refuses a taken name and the upload made the folder, a whole
// part's RENAME goes with its last bytes and its answer is the upload's last step: a refused write
// or close puts the bytes back under the part's name, a taken name is replaced as without it, and
// a server without that rename, or a folder that was there before, gets no RENAME before the
// upload's replies.
TEST(SftpHostile, APartsRenameGoesWithItsLastBytesOnlyWhereItCannotReplaceAFile) {
    const std::string part = "/top/" + PartName("up.bin");
    const std::string name = "/top/up.bin";
    struct SCase {
        const char* what;
        bool keepsTakenNames;  // the server offers the rename that replaces
        bool newFolder;        // the upload made the folder
        std::uint32_t write, close;
        bool taken;  // "up.bin" is there: the plain RENAME refuses it
        bool sent;
        std::vector<std::string> requests;
    };
    const std::vector<SCase> cases = {
        {"whole", true, true, kFxOk, kFxOk, false, true, {"OPEN", "WRITE", "CLOSE", "RENAME part name"}},
        {"write refused", true, true, kFxFailure, kFxOk, false, false,
         {"OPEN", "WRITE", "CLOSE", "RENAME part name", "RENAME name part"}},
        {"close refused", true, true, kFxOk, kFxFailure, false, false,
         {"OPEN", "WRITE", "CLOSE", "RENAME part name", "RENAME name part"}},
        {"name taken", true, true, kFxOk, kFxOk, true, true,
         {"OPEN", "WRITE", "CLOSE", "RENAME part name", "RENAME part name", "REMOVE name", "RENAME part name"}},
        {"plain server, write refused", false, true, kFxFailure, kFxOk, false, false, {"OPEN", "WRITE", "CLOSE"}},
        {"plain server, whole", false, true, kFxOk, kFxOk, false, true,
         {"OPEN", "WRITE", "CLOSE", "RENAME part name"}},
        {"folder there before, write refused", true, false, kFxFailure, kFxOk, false, false,
         {"OPEN", "WRITE", "CLOSE"}},
    };
    for (const SCase& t : cases) {
        SCOPED_TRACE(t.what);
        std::mutex mutex;
        std::vector<std::string> seen;
        bool taken = t.taken;
        const auto shown = [&](const std::string& path) { return path == part ? "part" : path == name ? "name" : path; };
        ScriptedPeer peer([&](const std::string& r) -> std::vector<std::string> {
            std::lock_guard<std::mutex> lock(mutex);
            switch (static_cast<unsigned char>(r[0])) {
                case kFxpInit:
                    return {t.keepsTakenNames ? Version(3) + Str(kPosixRenameExtension) + Str("1") : Version(3)};
                case kFxpRealpath: return {Names(IdOf(r), {"/top"})};
                case kFxpStat: case kFxpLstat: return {Attrs(IdOf(r), S_IFDIR | 0755, 0)};
                case kFxpOpen: seen.push_back("OPEN"); return {Handle(IdOf(r), "f")};
                case kFxpWrite: seen.push_back("WRITE"); return {Status(IdOf(r), t.write)};
                case kFxpClose: seen.push_back("CLOSE"); return {Status(IdOf(r), t.close)};
                case kFxpRemove:
                    seen.push_back("REMOVE " + shown(PathOf(r)));
                    if (PathOf(r) == name) taken = false;
                    return {Status(IdOf(r), kFxOk)};
                case kFxpRename: {
                    const auto [from, to] = RenamePaths(r);
                    seen.push_back("RENAME " + shown(from) + " " + shown(to));
                    return {Status(IdOf(r), to == name && taken ? kFxFailure : kFxOk)};
                }
                default: return {Status(IdOf(r), kFxOk)};
            }
        });
        enginectltest::TempFolder local;
        const std::string source = local.File("up.bin");
        std::ofstream(source, std::ios::binary) << Counting(1000);
        SftpHarness harness;
        Attach(harness, peer);
        const plat::FSSpec spec{1, source};
        const plat::UString label = plat::UString::Lit("up.bin");
        char remote[] = "up.bin";
        bool sent = !t.sent;
        bool inStep = false;
        harness.Run([&] {
            SCFtpClient& c = *harness.client;
            c.fTransferType = 'I';
            EngineAccess::Op(c).uploadIntoNewFolder = t.newFolder;
            sent = c.SendFile(&spec, &label, remote, 0);
            c.fError = FtpNoErr;
            inStep = c.Pwd(nullptr);
        });
        EXPECT_EQ(sent, t.sent) << harness.TranscriptText();
        EXPECT_TRUE(inStep) << harness.TranscriptText();
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(seen, t.requests) << harness.TranscriptText();
    }
}

// A folder upload sends its files' RENAMEs with their last bytes only into a folder it made
// itself: where the folder was there before, a file of the name may be there to keep.
TEST(SftpHostile, AFolderUploadRenamesItsPartsAheadOnlyInAFolderItMade) {
    for (const bool there : {false, true}) {
        SCOPED_TRACE(there ? "folder there before" : "folder made");
        std::mutex mutex;
        std::vector<std::string> seen;
        bool made = there;
        ScriptedPeer peer([&](const std::string& r) -> std::vector<std::string> {
            std::lock_guard<std::mutex> lock(mutex);
            const std::string path = PathOf(r);
            switch (static_cast<unsigned char>(r[0])) {
                case kFxpInit: return {Version(3) + Str(kPosixRenameExtension) + Str("1")};
                case kFxpRealpath:
                    return {Names(IdOf(r), {path == "." ? "/top" : path[0] == '/' ? path : "/top/" + path})};
                case kFxpStat: case kFxpLstat:
                    if (path == "/top/new" && !made) return {Status(IdOf(r), kFxNoSuchFile)};
                    return {Attrs(IdOf(r), S_IFDIR | 0755, 0)};
                case kFxpMkdir: made = true; return {Status(IdOf(r), kFxOk)};
                case kFxpOpendir: return {Handle(IdOf(r), "d")};
                case kFxpReaddir: return {Status(IdOf(r), kFxEof)};
                case kFxpOpen: return {Handle(IdOf(r), "f")};
                // A full disk: the part stays behind under its own name.
                case kFxpWrite: return {Status(IdOf(r), kFxFailure)};
                case kFxpRename: {
                    const auto [from, to] = RenamePaths(r);
                    seen.push_back("RENAME " + from + " " + to);
                    return {Status(IdOf(r), kFxOk)};
                }
                default: return {Status(IdOf(r), kFxOk)};
            }
        });
        enginectltest::TempFolder local;
        const std::string folder = local.File("new");
        fs::create_directory(folder);
        std::ofstream(folder + "/up.bin", std::ios::binary) << Counting(1000);
        SftpHarness harness;
        Attach(harness, peer);
        const plat::FSSpec spec{1, folder};
        harness.Run([&] {
            SCFtpClient& c = *harness.client;
            c.fTransferType = 'I';
            unsigned long long bytes = 0;
            (void)c.TryToSendDirectory(&spec, "new", false, false, true, bytes);
        });
        std::lock_guard<std::mutex> lock(mutex);
        const std::string part = "/top/new/" + PartName("up.bin");
        const std::vector<std::string> ahead = {"RENAME " + part + " /top/new/up.bin",
                                                "RENAME /top/new/up.bin " + part};
        EXPECT_EQ(seen, there ? std::vector<std::string>{} : ahead) << harness.TranscriptText();
    }
}

// A part renamed with its last bytes that the upload then does not put in place (its own check
// found the copy not whole) goes back under the part's name before anything else is asked.
TEST(SftpHostile, APartRenamedAheadThatTheUploadDoesNotTakeGoesBack) {
    std::mutex mutex;
    std::vector<std::string> seen;
    ScriptedPeer peer([&](const std::string& r) -> std::vector<std::string> {
        std::lock_guard<std::mutex> lock(mutex);
        switch (static_cast<unsigned char>(r[0])) {
            case kFxpInit: return {Version(3) + Str(kPosixRenameExtension) + Str("1")};
            case kFxpRealpath: seen.push_back("REALPATH"); return {Names(IdOf(r), {"/top"})};
            case kFxpStat: case kFxpLstat: return {Attrs(IdOf(r), S_IFDIR | 0755, 0)};
            case kFxpOpen: return {Handle(IdOf(r), "f")};
            case kFxpRename: {
                const auto [from, to] = RenamePaths(r);
                seen.push_back("RENAME " + from + " " + to);
                return {Status(IdOf(r), kFxOk)};
            }
            default: return {Status(IdOf(r), kFxOk)};
        }
    });
    enginectltest::TempFolder local;
    const std::string source = local.File("up.bin");
    std::ofstream(source, std::ios::binary) << Counting(1000);
    SftpHarness harness;
    Attach(harness, peer);
    const std::string part = PartName("up.bin");
    bool written = false;
    bool asked = false;
    harness.Run([&] {
        SCFtpClient& c = *harness.client;
        EngineAccess::Op(c).uploadTarget = "up.bin";
        unsigned long long start = 1;
        const int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || !c.OpenWrite(part.c_str(), 0, false, source.c_str(), &start)) return;
        int put = 0;
        while ((put = c.WriteFromFile(fd, 1 << 20)) > 0) {}
        close(fd);
        written = put == 0 && c.EndWrite(TransferProtocol::EEnd::kWhole);
        EngineAccess::Op(c).uploadTarget = "";
        {
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back("-");
        }
        asked = c.Pwd(nullptr);
    });
    ASSERT_TRUE(written) << harness.TranscriptText();
    EXPECT_TRUE(asked) << harness.TranscriptText();
    std::lock_guard<std::mutex> lock(mutex);
    const std::vector<std::string> expected = {"REALPATH", "RENAME /top/" + part + " /top/up.bin", "-",
                                               "RENAME /top/up.bin /top/" + part};
    EXPECT_EQ(seen, expected);
}

// An upload to a server with a write limit of its own sends WRITEs of that length, in file order,
// the last one the rest, and the server gets the whole file.
TEST(SftpHostile, UploadsWriteTheServersLengthAndTheWholeFile) {
    constexpr std::uint32_t kWriteLimit = 7001;
    const std::string file = Counting(40 * kWriteLimit + 99);
    ScriptedPeer peer(WithLimits(FilePeer(0, [](const std::string& r) -> std::vector<std::string> {
        return {Status(IdOf(r), kFxEof)};
    }), kDefaultTransferLength, kWriteLimit));
    enginectltest::TempFolder local;
    const std::string source = local.File("source.bin");
    std::ofstream(source, std::ios::binary) << file;
    SftpHarness harness;
    Attach(harness, peer);
    bool sent = false;
    harness.Run([&] {
        SCFtpClient& c = *harness.client;
        unsigned long long start = 1;
        const int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || !c.OpenWrite("/top/up.bin", 0, false, source.c_str(), &start) || start != 0) return;
        int put = 0;
        while ((put = c.WriteFromFile(fd, 1 << 20)) > 0) {}
        close(fd);
        sent = put == 0 && c.EndWrite(TransferProtocol::EEnd::kWhole);
    });
    ASSERT_TRUE(sent) << harness.TranscriptText() << harness.client->fError;
    std::string written;
    std::vector<std::size_t> lengths;
    for (const std::string& r : peer.Requests()) {
        if (r[0] != kFxpWrite) continue;
        EXPECT_EQ(OffsetOf(r), written.size());
        written += WrittenBytes(r);
        lengths.push_back(WrittenBytes(r).size());
    }
    EXPECT_EQ(written, file);
    ASSERT_EQ(lengths.size(), 41u);
    EXPECT_EQ(lengths.front(), kWriteLimit);
    EXPECT_EQ(lengths.back(), 99u);
}

}  // namespace
