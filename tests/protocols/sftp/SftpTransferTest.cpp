// Transfers through enginectl against sshd (trees, a driver killed while ssh
// connects; the resume after a kill is a rule of the protocol table), and
// the client's listing and text downloads against a scripted peer.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <cstring>
#include <random>
#include <thread>

#include "SftpPeers.h"
#include "SshdHarness.h"
#include "engine/EnginectlRun.h"
#include "engine/FtpErrors.h"
#include "support/WaitFor.h"

using namespace sftp;
using namespace sftptest;
using enginectltest::Describe;
using enginectltest::RunEnginectl;

namespace {

constexpr std::size_t kBigFileBytes = 50u * 1024 * 1024;

// The fixed seed makes the same bytes on each run, so a failure can be repeated. Only whole 8-byte
// words are filled: a tail of n % 8 bytes stays zero, so the 70001-byte file below ends in a
// single zero byte.
std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937_64 random(seed);
    std::string bytes(n, '\0');
    // Written as i + 8 <= n because n - 8 would wrap round for an n under 8. Such a string simply
    // stays all zero.
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(&bytes[i], &word, 8);
    }
    return bytes;
}

// `folder`: the folder's path from the server's top (sshd shows the disk as it is).
std::string KeyURL(const SshdServer& sshd, const std::string& folder) {
    // The folder follows the port directly, so it must begin with a slash. The URL holds no
    // password: it names the key port, where the client key of SshConfig logs in.
    return "sftp://" + sshd.server.user + "@127.0.0.1:" + std::to_string(sshd.keyPort) + folder;
}

// The upload sends the copy that the download made, so the second comparison covers both
// directions. Both trees are held against one snapshot of the server's disk, taken before the
// first transfer.
TEST(SftpTransfer, ATreeDownloadsAndUploadsByteIdentical) {
    OSTREL_REQUIRE_SSHD();
    // The known-hosts file already holds the server's key, so ssh has no host question to ask. The
    // object must outlive both runs, since its destructor removes the configuration.
    SshConfig config(sshd, true);
    testsupport::ServerFolder folder(sshd.server, "sftp-tree");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("tree/nested/deeper/notes.txt", "line one\nline two\n"));
    ASSERT_TRUE(folder.writeFile("tree/nested/empty file", ""));
    ASSERT_TRUE(folder.writeFile("tree/Ünïcödé folder/Grüße €.bin", RandomBytes(70001, 1)));
    ASSERT_TRUE(folder.writeFile("tree/big random.bin", RandomBytes(kBigFileBytes, 2)));
    ASSERT_TRUE(folder.makeFolder("tree/empty folder"));
    ASSERT_TRUE(folder.makeFolder("up"));
    const auto original = TreeOf(folder.local("tree"));

    enginectltest::TempFolder local;
    const auto got = RunEnginectl({KeyURL(sshd, folder.local()), "get", "tree", local.Path()});
    ASSERT_EQ(got.status, 0) << Describe(got);
    // EXPECT_TRUE over == is deliberate: a failing EXPECT_EQ would print both trees, with more
    // than 50 MiB of random bytes in each.
    EXPECT_TRUE(TreeOf(local.File("tree")) == original);

    const auto put = RunEnginectl({KeyURL(sshd, folder.local()), "put", local.File("tree"), "up"});
    ASSERT_EQ(put.status, 0) << Describe(put);
    EXPECT_TRUE(TreeOf(folder.local("up/tree")) == original);
}

// A file whose size is a multiple of no block length (the server's, the plain one, the engine's
// buffers) goes down and up whole: the last block of each direction is a short one.
TEST(SftpTransfer, AFileOfNoBlockMultipleDownloadsAndUploadsByteIdentical) {
    OSTREL_REQUIRE_SSHD();
    SshConfig config(sshd, true);
    testsupport::ServerFolder folder(sshd.server, "sftp-odd-size");
    ASSERT_TRUE(folder.ok()) << folder.error();
    // The size is built from the block constants, so it moves along when one of them changes.
    const std::string bytes = RandomBytes(5 * kMaxTransferLength + 3 * kDefaultTransferLength + 4097, 3);
    ASSERT_TRUE(folder.writeFile("odd.bin", bytes));
    ASSERT_TRUE(folder.makeFolder("up"));

    enginectltest::TempFolder local;
    const auto got = RunEnginectl({KeyURL(sshd, folder.local()), "get", "odd.bin", local.Path()});
    ASSERT_EQ(got.status, 0) << Describe(got);
    EXPECT_TRUE(enginectltest::ReadWhole(local.File("odd.bin")) == bytes);

    const auto put = RunEnginectl({KeyURL(sshd, folder.local()), "put", local.File("odd.bin"), "up"});
    ASSERT_EQ(put.status, 0) << Describe(put);
    EXPECT_TRUE(enginectltest::ReadWhole(folder.local("up/odd.bin")) == bytes);
}

// The children of `parent` that are alive (not ended, not a zombie).
std::vector<pid_t> LiveChildren(pid_t parent) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (!proc) return children;
    while (dirent* entry = readdir(proc)) {
        // Entries such as "self" or "." give 0 here and are skipped, which leaves the numbered
        // folders of the processes.
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        const std::string stat = enginectltest::ReadWhole("/proc/" + std::to_string(pid) + "/stat");
        // The command name stands in parentheses and may itself hold spaces and parentheses, so
        // the fields are counted from the last one. For "42 (a) b) S 7" the scan starts after "b)"
        // and reads state S and parent 7. A process that ended since readdir leaves no such text
        // and is passed over.
        const std::size_t close = stat.rfind(')');
        char state = 0;
        int parentPid = 0;
        if (close != std::string::npos && std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parentPid) == 2 &&
            parentPid == parent && state != 'Z')
            children.push_back(pid);
    }
    closedir(proc);
    return children;
}

// One space separates the closing parenthesis from the state letter: in "42 (ssh) S 1" the
// parenthesis is at index 7 and the S at 9. A zombie counts as ended, because an orphan stays one
// until its new parent collects it. An empty text, as for a pid that is gone, gives false.
bool Alive(pid_t pid) {
    const std::string stat = enginectltest::ReadWhole("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// A driver killed while ssh still waits for the server (here one that takes the connection and
// says nothing) leaves no ssh behind.
TEST(SftpTransfer, ADriverKilledWhileSshConnectsLeavesNoSsh) {
    // Close-on-exec keeps the listening socket out of the programs started below, so this test
    // holds the only copy.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is still 0, so the kernel picks a free one. getsockname reads it
    // back for the URL.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Nothing ever calls accept. The kernel completes the connection from the backlog, so ssh gets
    // connected and then waits for a greeting that does not come.
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "sftp://nobody@127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    enginectltest::TempFolder settings;
    const pid_t driver = enginectltest::StartEnginectl({url, "pwd"}, settings.Path());
    ASSERT_GT(driver, 0);
    // Each poll fills this anew with the driver's children, and the last result outlives the wait.
    // WaitFor's own result can be dropped because the next assertion looks at the list.
    std::vector<pid_t> ssh;
    (void)testsupport::WaitFor([&] { return !(ssh = LiveChildren(driver)).empty(); });
    ASSERT_FALSE(ssh.empty()) << "ssh was not started";
    // SIGKILL cannot be caught, so the driver gets no chance to end ssh itself.
    kill(driver, SIGKILL);
    int status = 0;
    // Once the driver is dead ssh has another parent, so LiveChildren(driver) could no longer find
    // it. That is why the check below goes by the remembered pid.
    waitpid(driver, &status, 0);
    EXPECT_TRUE(testsupport::WaitFor([&] { return !Alive(ssh.front()); })) << "ssh " << ssh.front() << " lives on";
    close(listener);
}

// ---- Scripted peer: what no real server sends

std::vector<std::string> FolderPeer(const std::string& r, const std::vector<std::string>& names, int* reads) {
    switch (static_cast<unsigned char>(r[0])) {
        case kFxpInit: return {Version(3)};
        case kFxpRealpath: return {Names(IdOf(r), {"/top"})};
        case kFxpStat: case kFxpLstat: return {Attrs(IdOf(r), S_IFDIR | 0755, 0)};
        case kFxpOpendir: return {Handle(IdOf(r), "d")};
        // The first READDIR returns the whole list of names and later ones report the end. The
        // count belongs to the caller, as it must last from one request to the next, and it serves
        // one listing.
        case kFxpReaddir: return {++*reads == 1 ? Names(IdOf(r), names) : Status(IdOf(r), kFxEof)};
        default: return {Status(IdOf(r), kFxOk)};
    }
}

TEST(SftpClientPeer, HostileNamesNeverReachTheListing) {
    int reads = 0;
    const std::vector<std::string> names = {".", "..", "../escape.txt", "a/b", "bad\nname", "", "ok.txt", "-rf"};
    ScriptedPeer peer([&](const std::string& r) { return FolderPeer(r, names, &reads); });
    SftpHarness harness;
    CFileInfoList list;
    // A failed ASSERT inside the lambda leaves only the lambda, so the outcome is carried out in
    // this flag and checked again on the test thread.
    bool listed = false;
    harness.Run([&] {
        ASSERT_TRUE(harness.client->AttachStream(dup(peer.Stream())));
        listed = harness.client->GetListing(false, &list, nullptr, nullptr, nullptr);
    });
    ASSERT_TRUE(listed);
    std::vector<std::string> got;
    FileInfoClass* entry = nullptr;
    // The loop has no step of its own and relies on Get both to move i on and to return false at
    // the end.
    for (int i = 0; list.Get(entry, i);) got.push_back(entry->name.str());
    // A leading dash is no ground for refusal: "-rf" is an ordinary file name and has to stay.
    EXPECT_EQ(got, (std::vector<std::string>{"ok.txt", "-rf"}));
}

// A text file whose third READ comes back short, so the rest of its range
// arrives after later blocks.
TEST(SftpClientPeer, TextDownloadsWriteInFileOrderAfterAShortRead) {
    std::string remote;
    for (int i = 0; i < 20000; ++i) remote += "line " + std::to_string(i) + "\r\n";
    int readsSeen = 0;
    int listings = 0;
    ScriptedPeer peer([&](const std::string& r) -> std::vector<std::string> {
        const auto* p = reinterpret_cast<const unsigned char*>(r.data());
        switch (p[0]) {
            case kFxpInit: return {Version(3)};
            case kFxpOpendir: return {Handle(IdOf(r), "d")};
            // Odd requests return the name and even ones the end, so the folder can be listed any
            // number of times.
            case kFxpReaddir: return {++listings % 2 ? Names(IdOf(r), {"text.txt"}) : Status(IdOf(r), kFxEof)};
            case kFxpRealpath: return {Names(IdOf(r), {"/top"})};
            case kFxpStat: case kFxpLstat:
                return {Attrs(IdOf(r), (r.find("text.txt") != std::string::npos ? S_IFREG : S_IFDIR) | 0644,
                              remote.size())};
            case kFxpOpen: return {Handle(IdOf(r), "f")};
            case kFxpRead: {
                std::uint64_t offset = 0;
                // The offset begins at byte 10: one byte of type, four of id, four of handle
                // length and one for the handle "f". It takes eight bytes, high byte first, so the
                // length follows at 18. A longer handle would shift both.
                for (int i = 0; i < 8; ++i) offset = (offset << 8) | p[10 + i];
                std::uint32_t length = 0;
                for (int i = 0; i < 4; ++i) length = (length << 8) | p[18 + i];
                if (offset >= remote.size()) return {Status(IdOf(r), kFxEof)};
                std::uint32_t give = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, remote.size() - offset));
                // The third READ, with others in flight behind it, comes back short.
                if (++readsSeen == 3) give = 1001;
                return {Data(IdOf(r), remote.substr(offset, give))};
            }
            default: return {Status(IdOf(r), kFxOk)};
        }
    });
    enginectltest::TempFolder local;
    SftpHarness harness;
    CServerInfo record;
    harness.client->SetServerInfo(&record);
    bool got = false;
    harness.Run([&] {
        SCFtpClient& c = *harness.client;
        ASSERT_TRUE(c.AttachStream(dup(peer.Stream())));
        // 'A' selects text mode, in which the CRLF of the peer becomes a bare LF on disk. The
        // expected text further down is built with LF for that reason.
        c.fTransferType = 'A';
        const plat::UString name = plat::UString::Lit("text.txt");
        const plat::FSRef folder{local.Path()};
        got = c.RetriveFile("text.txt", &name, &folder, "-rw-r--r--", remote.size(), false, nullptr, nullptr);
    });
    ASSERT_TRUE(got) << harness.TranscriptText() << harness.client->fError;
    std::string expected;
    for (int i = 0; i < 20000; ++i) expected += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(enginectltest::ReadWhole(local.File("text.txt")), expected);
    // Each kind of message shows once in the transcript, however many blocks went.
    const std::string transcript = harness.TranscriptText();
    // The \r ends the match with the message name, so SSH2_FXP_READDIR is not taken for a READ.
    EXPECT_NE(transcript.find("SSH2_FXP_READ\r"), std::string::npos) << transcript;
    // The first and last find agree only when the text occurs once, given that the line above has
    // shown it to be there.
    EXPECT_EQ(transcript.find("SSH2_FXP_READ\r"), transcript.rfind("SSH2_FXP_READ\r")) << transcript;
    EXPECT_EQ(transcript.find("SSH2_FXP_DATA"), transcript.rfind("SSH2_FXP_DATA")) << transcript;
}

}  // namespace
