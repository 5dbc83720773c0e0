// The client over a real ssh child against the test command's sshd: the
// host-key question, passwords, key log-in, connection cycles and the folder
// operations with names that are patterns, and a selection's permission
// change that leaves a link's target alone.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "SshdHarness.h"
#include "engine/EnginectlRun.h"
#include "engine/FtpErrors.h"
#include "support/CommandParams.h"

using namespace sftptest;

namespace {

int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir)) ++count;
        closedir(dir);
    }
    return count;
}

// Children of this process that ended and were not reaped.
int Zombies() {
    int zombies = 0;
    DIR* proc = opendir("/proc");
    if (!proc) return -1;
    while (dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        const std::string stat = enginectltest::ReadWhole("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid() &&
            state == 'Z')
            ++zombies;
    }
    closedir(proc);
    return zombies;
}

TEST(SftpSshd, TheHostKeyIsAskedOnceAndYesStoresIt) {
    OSTREL_REQUIRE_SSHD();
    SshConfig config(sshd, false);
    {
        SftpHarness first;
        first.answers[FtpSftpIntro] = {kAnswerYes, ""};
        ASSERT_TRUE(first.Open(sshd, false, sshd.server.password)) << first.TranscriptText();
        ASSERT_EQ(first.Count(FtpSftpIntro), 1);
        const std::string question = first.asked.front().text;
        EXPECT_NE(question.find("\n" + sshd.fingerprint), std::string::npos) << question;
        // The question ends right after the fingerprint.
        EXPECT_EQ(question.substr(question.size() - sshd.fingerprint.size()), sshd.fingerprint);
        EXPECT_EQ(first.client->RememberedAnswer(FtpSftpIntro), static_cast<std::uint32_t>(kAnswerYes));
    }
    EXPECT_NE(enginectltest::ReadWhole(config.KnownHosts()).find("[127.0.0.1]:" + std::to_string(sshd.server.port)), std::string::npos);
    SftpHarness second;
    ASSERT_TRUE(second.Open(sshd, false, sshd.server.password));
    EXPECT_EQ(second.Count(FtpSftpIntro), 0);
}

TEST(SftpSshd, AnotherAnswerToTheHostKeyWritesNothingAndSshRefusesTheKey) {
    OSTREL_REQUIRE_SSHD();
    SshConfig config(sshd, false);
    SftpHarness harness;
    harness.answers[FtpSftpIntro] = {kAnswerNo, ""};
    EXPECT_FALSE(harness.Open(sshd, false, sshd.server.password));
    EXPECT_EQ(harness.Count(FtpSftpIntro), 1);
    // The password never went to a question about the key.
    EXPECT_EQ(harness.Count(FtpUserPassSshErr), 0);
    EXPECT_EQ(harness.client->fError, FtpLogErr);
    EXPECT_EQ(enginectltest::ReadWhole(config.KnownHosts()), "");
}

TEST(SftpSshd, RefusingTheHostKeyEndsWithAConnectionError) {
    OSTREL_REQUIRE_SSHD();
    SshConfig config(sshd, false);
    SftpHarness harness;
    harness.answers[FtpSftpIntro] = {kAnswerCancel, ""};
    EXPECT_FALSE(harness.Open(sshd, false, sshd.server.password));
    EXPECT_EQ(harness.client->fError, FtpConnErr);
    EXPECT_EQ(harness.Count(FtpSftpIntro), 1);
    EXPECT_FALSE(harness.client->Connected().Get());
    EXPECT_EQ(enginectltest::ReadWhole(config.KnownHosts()), "");
    EXPECT_EQ(harness.client->ChildPid(), 0);
    // The alert says what happened: the key was refused, the server itself was there.
    CString text;
    harness.client->ErrorName(text);
    EXPECT_EQ(text.ToUTF8(), "The host key of the server 127.0.0.1:" + std::to_string(sshd.server.port) +
                                 " was not accepted, so no connection was made.");
}

// A host key that differs from the one known: ssh refuses; the alert says so in words the user can
// act on, and ssh's own warning stays in the reply and the transcript.
TEST(SftpSshd, AChangedHostKeyShowsSshsWarning) {
    OSTREL_REQUIRE_SSHD();
    SshConfig config(sshd, false);
    // Another key stands for the server: the client's own.
    const std::string other = enginectltest::ReadWhole(sshd.clientKey + ".pub");
    const std::string planted = "[127.0.0.1]:" + std::to_string(sshd.keyPort) + " " + other.substr(0, other.rfind(' ')) + "\n";
    std::ofstream(config.KnownHosts()) << planted;
    SftpHarness harness;
    EXPECT_FALSE(harness.Open(sshd, true, ""));
    EXPECT_EQ(harness.client->fError, FtpConnErr);
    const std::string reply = harness.client->fReply.Message();
    EXPECT_NE(reply.find("REMOTE HOST IDENTIFICATION HAS CHANGED"), std::string::npos) << reply;
    EXPECT_NE(reply.find("Host key verification failed"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("@@@"), std::string::npos) << reply;
    const std::string transcript = harness.TranscriptText();
    EXPECT_NE(transcript.find("REMOTE HOST IDENTIFICATION HAS CHANGED"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("Host key verification failed."), std::string::npos) << transcript;
    CString text;
    harness.client->ErrorName(text);
    EXPECT_EQ(text.ToUTF8(), "The host key of the server 127.0.0.1:" + std::to_string(sshd.keyPort) +
                                 " differs from the one this computer trusted for it before, so no connection was "
                                 "made. Another machine may be answering in its place. If you know the server's key "
                                 "was changed, remove the key trusted before (" + config.KnownHosts() +
                                 ", line 1) and connect again.");
    EXPECT_EQ(harness.client->ChildPid(), 0);
    // The trusted key stays as it was: only the user removes it.
    EXPECT_EQ(enginectltest::ReadWhole(config.KnownHosts()), planted);
}

TEST(SftpSshd, AWrongPasswordIsAskedAgainAndSshRestartsOnce) {
    OSTREL_REQUIRE_SSHD();
    SshConfig config(sshd, true);
    SftpHarness harness;
    harness.answers[FtpUserPassSshErr] = {kAnswerYes, sshd.server.password};
    ASSERT_TRUE(harness.Open(sshd, false, "wrong-password")) << harness.TranscriptText();
    EXPECT_EQ(harness.Count(FtpUserPassSshErr), 1);
    // The question shows ssh's own prompt.
    EXPECT_NE(harness.asked.front().text.find("password"), std::string::npos) << harness.asked.front().text;
    EXPECT_EQ(harness.client->fConnectionAttempts, 2);
    EXPECT_TRUE(harness.client->Connected().Get());
}

TEST(SftpSshd, CancellingThePasswordQuestionEndsTheLogIn) {
    OSTREL_REQUIRE_SSHD();
    SshConfig config(sshd, true, false);
    SftpHarness harness;
    EXPECT_FALSE(harness.Open(sshd, false, ""));
    EXPECT_EQ(harness.Count(FtpUserPassSshErr), 1);
    EXPECT_FALSE(harness.client->Connected().Get());
}

TEST(SftpSshd, AKeyLogInAsksNothingAndLeavesStandardErrorAlone) {
    OSTREL_REQUIRE_SSHD();
    SshConfig config(sshd, true);
    struct stat before {};
    ASSERT_EQ(fstat(STDERR_FILENO, &before), 0);
    SftpHarness harness;
    ASSERT_TRUE(harness.Open(sshd, true, "")) << harness.TranscriptText();
    EXPECT_TRUE(harness.asked.empty());
    EXPECT_EQ(harness.client->RemoteFolder(), sshd.server.root);
    // ssh writes into a pipe of the client's own; the process's descriptor 2 is never replaced.
    struct stat during {};
    ASSERT_EQ(fstat(STDERR_FILENO, &during), 0);
    EXPECT_EQ(during.st_ino, before.st_ino);
    EXPECT_EQ(during.st_dev, before.st_dev);
}

// A server that takes passwords and keys: without a stored password the key
// logs in, and nobody is asked for a password.
TEST(SftpSshd, AKeyLogsInWithoutAQuestionWhereThePasswordWouldDoToo) {
    OSTREL_REQUIRE_SSHD();
    SshConfig config(sshd, true);
    SftpHarness harness;
    ASSERT_TRUE(harness.Open(sshd, false, "")) << harness.TranscriptText();
    EXPECT_EQ(harness.Count(FtpUserPassSshErr), 0);
    EXPECT_TRUE(harness.asked.empty());
    EXPECT_TRUE(harness.client->Connected().Get());
}

TEST(SftpSshd, TheServerCheckOpensTheSshPortOnly) {
    OSTREL_REQUIRE_SSHD();
    SftpHarness harness;
    bool reached = false;
    harness.Run([&] {
        testsupport::LoadTexts(*harness.client, cmdCheckServer, "127.0.0.1:" + std::to_string(sshd.server.port), "");
        reached = harness.client->CheckSrv();
    });
    EXPECT_TRUE(reached) << harness.client->fError;
    EXPECT_EQ(harness.client->fCtrlSocket, -1);
    EXPECT_EQ(harness.client->ChildPid(), 0);
}

TEST(SftpClient, AHostThatReadsAsAnOptionIsRefused) {
    SftpHarness harness;
    ASSERT_TRUE(harness.Connect("-oProxyCommand=touch /tmp/x:22"));
    EXPECT_FALSE(harness.Login("user", "password"));
    EXPECT_EQ(harness.client->fError, FtpHostNameErr);
    EXPECT_EQ(harness.client->ChildPid(), 0);
}

TEST(SftpSshd, ConnectCyclesLeaveNoZombieAndNoDescriptor) {
    OSTREL_REQUIRE_SSHD();
    SshConfig config(sshd, true);
    SftpHarness harness;
    int baseline = -1;
    for (int cycle = 0; cycle < 20; ++cycle) {
        ASSERT_TRUE(harness.Open(sshd, true, "")) << "cycle " << cycle << harness.TranscriptText();
        harness.client->Disconnect();
        if (cycle == 0) baseline = OpenDescriptors();
    }
    EXPECT_EQ(OpenDescriptors(), baseline);
    EXPECT_EQ(Zombies(), 0);
}

TEST(SftpSshd, SingleItemOperationsTouchOnlyTheNamedItem) {
    OSTREL_REQUIRE_SSHD();
    SshConfig config(sshd, true);
    testsupport::ServerFolder folder(sshd.server, "sftp-ops");
    ASSERT_TRUE(folder.ok()) << folder.error();
    for (const char* name : {"*.txt", "a.txt", "a[1]", "a1", "b.txt"}) ASSERT_TRUE(folder.writeFile(name, "x"));
    SftpHarness harness;
    ASSERT_TRUE(harness.Open(sshd, true, ""));
    bool ok = false;
    harness.Run([&] {
        SCFtpClient& c = *harness.client;
        ok = c.Cwd(folder.local().c_str()) && c.Dele("*.txt") && c.Dele("a[1]") && c.ChangePerm("a1", "600") &&
             c.Mkd("made") && c.Cwd("made") && c.Cdup() && c.RenameFile("made", "renamed", false) &&
             c.Rmd("renamed");
    });
    ASSERT_TRUE(ok) << harness.TranscriptText() << harness.client->fReply.Message();
    struct stat st {};
    EXPECT_EQ(stat(folder.local("a.txt").c_str(), &st), 0);
    EXPECT_EQ(stat(folder.local("b.txt").c_str(), &st), 0);
    EXPECT_NE(stat(folder.local("*.txt").c_str(), &st), 0);
    EXPECT_NE(stat(folder.local("a[1]").c_str(), &st), 0);
    ASSERT_EQ(stat(folder.local("a1").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(stat(folder.local("renamed").c_str(), &st), 0);
    EXPECT_EQ(harness.client->RemoteFolder(), folder.local());
}

// A file older than half a year keeps its time of day in the listing, to the second, and a
// recent one too: the entries carry the server's own times.
TEST(SftpSshd, ListedTimesAreTheFilesOwnToTheSecondWhateverTheirAge) {
    OSTREL_REQUIRE_SSHD();
    SshConfig config(sshd, true);
    testsupport::ServerFolder folder(sshd.server, "sftp-times");
    ASSERT_TRUE(folder.ok()) << folder.error();
    const struct {
        const char* name;
        time_t mtime;
    } files[] = {{"old.txt", 1047723630}, {"recent.txt", std::time(nullptr) - 3725}};
    for (const auto& file : files) {
        ASSERT_TRUE(folder.writeFile(file.name, "x"));
        const timespec times[2] = {{file.mtime, 0}, {file.mtime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, folder.local(file.name).c_str(), times, 0), 0);
    }
    SftpHarness harness;
    ASSERT_TRUE(harness.Open(sshd, true, ""));
    CFileInfoList list;
    bool ok = false;
    harness.Run([&] {
        SCFtpClient& c = *harness.client;
        ok = c.Cwd(folder.local().c_str()) && c.GetListing(false, &list, nullptr, nullptr, nullptr);
    });
    ASSERT_TRUE(ok) << harness.TranscriptText();
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        FileInfoClass* found = nullptr;
        FileInfoClass* entry = nullptr;
        for (int i = 0; list.AreMoreFiles(i);)
            if (list.Get(entry, i) && entry->name == file.name) found = entry;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(static_cast<time_t>(plat::UTCDateTimeToUnix(found->modTime)), file.mtime);
    }
}

TEST(SftpSshd, ASelectionsPermissionChangeLeavesALinkAndItsTargetAlone) {
    OSTREL_REQUIRE_SSHD();
    SshConfig config(sshd, true);
    testsupport::ServerFolder folder(sshd.server, "sftp-perm-link");
    ASSERT_TRUE(folder.ok()) << folder.error();
    for (const char* name : {"plain.txt", "target.txt"}) {
        ASSERT_TRUE(folder.writeFile(name, "x"));
        chmod(folder.local(name).c_str(), 0644);
    }
    ASSERT_EQ(symlink("target.txt", folder.local("link").c_str()), 0);
    folder.giveToServerUser("link");
    SftpHarness harness;
    ASSERT_TRUE(harness.Open(sshd, true, ""));
    bool changed = false;
    harness.Run([&] {
        SCFtpClient& c = *harness.client;
        CFileInfoList listed;
        ASSERT_TRUE(c.Cwd(folder.local().c_str()) && c.DoList(&listed, kSwitchOn, kSwitchOn, kSwitchOff, nullptr, false));
        // The selection as the pane holds it, after the entry that carries
        // the masks: others' read cleared, no walk.
        CFileInfoList selection;
        auto* carrier = new FileInfoClass("", 0, 0, static_cast<const FTIME_T*>(nullptr), nullptr, nullptr, nullptr);
        carrier->size = 0xFFFF & ~std::uint64_t{0004};
        selection.Add(carrier);
        for (const char* name : {"plain.txt", "link"}) {
            const FileInfoClass* entry = listed.FileExist(name);
            ASSERT_NE(entry, nullptr) << name;
            selection.Add(new FileInfoClass(*entry));
        }
        ASSERT_TRUE(selection.FileExist("link")->attributes & kFileAttrLink);
        testsupport::LoadList(c, cmdChangeMultiPerm, selection);
        changed = c.ChangeMultiPerm();
    });
    EXPECT_TRUE(changed) << harness.TranscriptText() << harness.client->fReply.Message();
    const auto mode = [&](const char* name) {
        struct stat st {};
        stat(folder.local(name).c_str(), &st);
        return unsigned(st.st_mode & 07777);
    };
    EXPECT_EQ(mode("plain.txt"), 0640u);
    EXPECT_EQ(mode("target.txt"), 0644u) << "the link's target keeps its mode";
}

// The size a download asks for opens the file on the way: the read that
// follows takes that file, any other operation closes it first, and a
// folder or a missing name leaves nothing behind that fails what comes next.
TEST(SftpSshd, TheFileOpenedWithItsSizeIsReadOrClosedAgain) {
    OSTREL_REQUIRE_SSHD();
    SshConfig config(sshd, true);
    testsupport::ServerFolder folder(sshd.server, "sftp-open-ahead");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("a.txt", "alpha"));
    ASSERT_TRUE(folder.writeFile("b.txt", "beta"));
    ASSERT_TRUE(folder.makeFolder("sub"));
    SftpHarness harness;
    ASSERT_TRUE(harness.Open(sshd, true, ""));
    std::string read;
    bool steps[8] = {};
    unsigned long long sizes[3] = {};
    harness.Run([&] {
        SCFtpClient& c = *harness.client;
        steps[0] = c.Cwd(folder.local().c_str());
        // Asked and then left: the next operation runs as if it had not been.
        steps[1] = c.GetSizeBeforeRead("b.txt", sizes[0]);
        steps[2] = c.Dele("b.txt");
        // Asked and read.
        steps[3] = c.GetSizeBeforeRead("a.txt", sizes[1]);
        unsigned long long start = 1;
        steps[4] = c.OpenRead("a.txt", 0, false, &start) && start == 0;
        char block[64];
        for (int n; steps[4] && (n = c.ReadBlock(block, sizeof block)) > 0;) read.append(block, n);
        steps[5] = c.EndRead(TransferProtocol::EEnd::kWhole);
        // A folder's size, then its read refused; a missing name fails alone.
        steps[6] = c.GetSizeBeforeRead("sub", sizes[2]) && !c.OpenRead("sub", 0, false, &start);
        unsigned long long none = 0;
        steps[7] = !c.GetSizeBeforeRead("missing", none) && c.Mkd("made") && c.Rmd("made");
    });
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(steps[i]) << "step " << i << "\n" << harness.TranscriptText();
    EXPECT_EQ(sizes[0], 4u);
    EXPECT_EQ(sizes[1], 5u);
    EXPECT_EQ(read, "alpha");
    struct stat st {};
    EXPECT_NE(stat(folder.local("b.txt").c_str(), &st), 0);
    EXPECT_NE(stat(folder.local("made").c_str(), &st), 0);
}

// A read from an offset (a resumed download) hands out the rest of the file from there, in
// buffers that end inside the server's blocks, and an upload from the file's blocks writes it
// whole; the server told its limits, so the blocks are longer than the plain length.
TEST(SftpSshd, AReadFromAnOffsetGivesTheRestAndAnUploadTheWholeFile) {
    OSTREL_REQUIRE_SSHD();
    SshConfig config(sshd, true);
    testsupport::ServerFolder folder(sshd.server, "sftp-offset");
    ASSERT_TRUE(folder.ok()) << folder.error();
    std::string bytes(4 * sftp::kMaxTransferLength + 7777, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) ^ (i >> 11));
    ASSERT_TRUE(folder.writeFile("source.bin", bytes));
    const std::string local = config.Folder() + "/local.bin";
    std::ofstream(local, std::ios::binary) << bytes;
    constexpr unsigned long long kOffset = sftp::kMaxTransferLength + 12345;
    SftpHarness harness;
    ASSERT_TRUE(harness.Open(sshd, true, ""));
    std::string rest;
    bool steps[4] = {};
    std::uint32_t lengths[2] = {};
    harness.Run([&] {
        SCFtpClient& c = *harness.client;
        steps[0] = c.Cwd(folder.local().c_str());
        c.BlockLengths(&lengths[0], &lengths[1]);
        unsigned long long start = 0;
        steps[1] = c.OpenRead("source.bin", kOffset, false, &start) && start == kOffset;
        std::string block(100003, '\0');
        for (int n; steps[1] && (n = c.ReadBlock(block.data(), static_cast<int>(block.size()))) > 0;)
            rest.append(block.data(), static_cast<std::size_t>(n));
        steps[2] = c.EndRead(TransferProtocol::EEnd::kWhole);
        const int fd = open(local.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || !c.OpenWrite("copy.bin", 0, false, local.c_str(), &start)) return;
        int put = 0;
        while ((put = c.WriteFromFile(fd, 1 << 20)) > 0) {}
        close(fd);
        steps[3] = put == 0 && c.EndWrite(TransferProtocol::EEnd::kWhole);
    });
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(steps[i]) << "step " << i << "\n" << harness.TranscriptText();
    EXPECT_GT(lengths[0], sftp::kDefaultTransferLength);
    EXPECT_GT(lengths[1], sftp::kDefaultTransferLength);
    EXPECT_TRUE(rest == bytes.substr(kOffset)) << rest.size();
    EXPECT_TRUE(enginectltest::ReadWhole(folder.local("copy.bin")) == bytes);
}

// A download of a name that is gone: the size's STAT and the OPEN sent with
// it both fail, and the read that follows tells the server's reason, with
// every later answer still matched to its own request.
TEST(SftpSshd, AMissingFileOpenedWithItsSizeFailsWithTheServersReason) {
    OSTREL_REQUIRE_SSHD();
    SshConfig config(sshd, true);
    testsupport::ServerFolder folder(sshd.server, "sftp-open-ahead-missing");
    ASSERT_TRUE(folder.ok()) << folder.error();
    SftpHarness harness;
    ASSERT_TRUE(harness.Open(sshd, true, ""));
    bool steps[4] = {};
    std::string reason;
    harness.Run([&] {
        SCFtpClient& c = *harness.client;
        steps[0] = c.Cwd(folder.local().c_str());
        unsigned long long size = 0, start = 0;
        steps[1] = !c.GetSizeBeforeRead("gone.bin", size);
        steps[2] = !c.OpenRead("gone.bin", 0, false, &start);
        reason = c.fReply.Message();
        steps[3] = c.Mkd("made") && c.Rmd("made");
    });
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(steps[i]) << "step " << i << "\n" << harness.TranscriptText();
    EXPECT_NE(reason.find("No such file"), std::string::npos) << reason;
    EXPECT_EQ(reason.find("mismatch"), std::string::npos) << reason;
    EXPECT_EQ(harness.TranscriptText().find("mismatch"), std::string::npos) << harness.TranscriptText();
}

TEST(SftpSshd, AFailedOperationShowsTheServersTextAsTheReply) {
    OSTREL_REQUIRE_SSHD();
    SshConfig config(sshd, true);
    SftpHarness harness;
    ASSERT_TRUE(harness.Open(sshd, true, ""));
    bool removed = true;
    harness.Run([&] { removed = harness.client->Rmd("no-such-folder-here"); });
    EXPECT_FALSE(removed);
    EXPECT_EQ(harness.client->fError, FtpReplyErr);
    EXPECT_NE(std::string(harness.client->fReply.Message()).find("error: Couldn't remove directory"), std::string::npos)
        << harness.client->fReply.Message();
}

}  // namespace
