// enginectl, the engine's command-line driver: its argument parsing and
// transcript lines in-process, and the binary itself against usage errors,
// the real test servers and a scripted proxy.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/LocalName.h"
#include "core/XFileInfo.h"
#include "enginectl/CtlListStream.h"
#include "enginectl/CtlListing.h"
#include "enginectl/CtlOptions.h"
#include "enginectl/CtlTranscript.h"
#include "engine/FtpErrors.h"
#include "engine/EnginectlRun.h"
#include "engine/TlsLayer.h"
#include "support/URLFolderCases.h"
#include "support/ScriptedFtpPeer.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "support/WaitFor.h"

namespace {

using namespace enginectl;
using namespace enginectltest;

// ---- Arguments, in-process

TEST(EnginectlOptions, ReadsOptionsThenUrlCommandAndArguments) {
    const SParseResult parsed = ParseArguments(
        {"--transcript", "t.txt", "--answer", "1", "--answer", "MsgTLSUntrusted=4", "--active",
         "--encoding", "0x08000100", "--proxy", "3:proxy.test:2121:pu:p:w", "ftp://h/", "rename", "a", "b"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const SOptions& o = *parsed.options;
    EXPECT_EQ(o.transcriptPath, "t.txt");
    EXPECT_EQ(o.defaultAnswer, 1u);
    EXPECT_EQ(o.keyAnswers.at("MsgTLSUntrusted"), 4u);
    EXPECT_TRUE(o.active);
    EXPECT_EQ(o.encoding, 0x08000100u);
    ASSERT_TRUE(o.proxy);
    EXPECT_EQ(o.proxy->method, 3u);
    EXPECT_EQ(o.proxy->host, "proxy.test");
    EXPECT_EQ(o.proxy->port, 2121);
    EXPECT_EQ(o.proxy->user, "pu");
    EXPECT_EQ(o.proxy->password, "p:w");  // further colons belong to the password
    EXPECT_EQ(o.url, "ftp://h/");
    EXPECT_EQ(o.command, "rename");
    EXPECT_EQ(o.arguments, (std::vector<std::string>{"a", "b"}));
}

TEST(EnginectlOptions, FxpTakesBothUrlsAsItsArguments) {
    const SParseResult parsed =
        ParseArguments({"--answer", "1", "fxp", "ftp://a/", "ftps://b/", "x", "y/", "/to"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->command, "fxp");
    EXPECT_TRUE(parsed.options->url.empty());
    EXPECT_EQ(parsed.options->arguments, (std::vector<std::string>{"ftp://a/", "ftps://b/", "x", "y/", "/to"}));
    EXPECT_EQ(parsed.options->defaultAnswer, 1u);
}

TEST(EnginectlOptions, DefaultAnswerIsCancel) {
    const SParseResult parsed = ParseArguments({"ftp://h/", "login"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->defaultAnswer, 2u);
    EXPECT_FALSE(parsed.options->proxy);
    EXPECT_FALSE(parsed.options->active);
}

TEST(EnginectlOptions, QuestionKeysAreKeysNamesOrCodes) {
    struct Case {
        const char* given;
        const char* key;  // null: refused
    } cases[] = {
        {"FtpLogin5Err", "FtpLogin5Err"},
        {"8", "FtpLogin5Err"},
        {"MsgTLSUntrusted", kTlsUntrustedKey},
        {"FtpTlsQuestion", kTlsUntrustedKey},
        {"61", kTlsUntrustedKey},
        {"42", "FtpSetSize"},  // codes that share a key answer to it
        {"62", nullptr},
        {"NoSuchKey", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const auto key = CanonicalQuestionKey(c.given);
        if (!c.key) {
            EXPECT_FALSE(key);
        } else {
            ASSERT_TRUE(key);
            EXPECT_EQ(*key, c.key);
        }
    }
    EXPECT_EQ(QuestionKey(FtpTlsQuestion), kTlsUntrustedKey);
    EXPECT_EQ(QuestionKey(FtpUserNameErr), "FtpUserNameErr");
}

TEST(EnginectlOptions, SftpUrlsSelectTheSftpClient) {
    SServerTarget target;
    std::string error;
    ASSERT_TRUE(SplitServerURL("sftp://u@host/", &target, &error)) << error;
    EXPECT_TRUE(target.sftp);
    EXPECT_FALSE(target.tls);
    ASSERT_TRUE(SplitServerURL("ftp://u@host/", &target, &error)) << error;
    EXPECT_FALSE(target.sftp);
}

// enginectl opens the folder of the one rule for a URL's path, as the window does.
TEST(EnginectlOptions, AURLOpensThePathFromTheServersTop) {
    for (const testsupport::SURLFolderCase& c : testsupport::kURLFolderCases) {
        SServerTarget target;
        std::string error;
        ASSERT_TRUE(SplitServerURL(c.url, &target, &error)) << c.url << ": " << error;
        EXPECT_EQ(target.folder, c.folder) << c.url;
    }
}

TEST(EnginectlOptions, SplitsServerUrls) {
    struct Case {
        const char* url;
        bool ok;
        bool tls;
        const char* host;
        unsigned short port;
        const char* user;
        const char* password;
        const char* path;
    } cases[] = {
        {"ftp://u:p@127.0.0.1:2121/dir", true, false, "127.0.0.1", 2121, "u", "p", "dir"},
        {"FTPS://u:p@host/", true, true, "host", 0, "u", "p", ""},
        {"ftps://us%40er:p%3Aw%25@host:21/a/b%20c", true, true, "host", 21, "us@er", "p:w%", "a/b c"},
        {"ftp://host", true, false, "host", 0, "", "", ""},
        {"sftp://u:p@host:2222/dir", true, false, "host", 2222, "u", "p", "dir"},
        {"http://host/", false, false, "", 0, "", "", ""},
        {"host/", false, false, "", 0, "", "", ""},
        {"ftp://host:0/", false, false, "", 0, "", "", ""},
        {"ftp://host:65536/", false, false, "", 0, "", "", ""},
        {"ftp://host:abc/", false, false, "", 0, "", "", ""},
        {"ftp:///path", false, false, "", 0, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        SServerTarget target;
        std::string error;
        ASSERT_EQ(SplitServerURL(c.url, &target, &error), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(target.tls, c.tls);
        EXPECT_EQ(target.host, c.host);
        EXPECT_EQ(target.port, c.port);
        EXPECT_EQ(target.user, c.user);
        EXPECT_EQ(target.password, c.password);
        EXPECT_EQ(target.path, c.path);
    }
}

// ---- Transcript lines, in-process

TEST(EnginectlTranscript, WritesEachLineWithItsStyle) {
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string path = folder.File("t");
    {
        CTranscriptFile file;
        std::string error;
        ASSERT_TRUE(file.Open(path, &error)) << error;
        file.AddMessage(std::string("\x04USER x\r", 8));
        file.AddMessage(std::string("\x03" "331 a\r\n332 b\r", 14));
        file.AddMessage(std::string("\x04" "PASS ****", 10));  // a piece: the line goes on
        file.AddMessage(std::string("\x04****\r", 6));
        file.AddMessage(std::string("\x62raw", 4));  // style 98, left open
        file.AddMessage(std::string("\x06" "Disconnected\r", 14));
        file.AddMessage(std::string());  // nothing at all
        file.AddMessage(std::string("\x08", 1));  // a style and no text
        file.AddMessage(std::string("\x05tail", 5));  // written by Close
        EXPECT_TRUE(file.Close());
    }
    EXPECT_EQ(ReadWhole(path),
              "04 USER x\n03 331 a\n03 332 b\n04 PASS ********\n98 raw\n06 Disconnected\n05 tail\n");
}

TEST(EnginectlTranscript, OpenFailsForAMissingFolder) {
    CTranscriptFile file;
    std::string error;
    EXPECT_FALSE(file.Open("/nonexistent-folder-of-enginectl/t", &error));
    EXPECT_NE(error.find("/nonexistent-folder-of-enginectl/t"), std::string::npos);
}

// ---- The binary: usage errors need no server

TEST(EnginectlUsage, ExitsWith125AndSaysWhy) {
    // Port 9 would refuse a connection: a run that wrongly connects ends with another status.
    const std::string url = "ftp://u:p@127.0.0.1:9/";
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{}, "a URL and a command are needed"},
        {{url}, "a URL and a command are needed"},
        {{"--bogus", url, "login"}, "unknown option --bogus"},
        {{"--transcript"}, "--transcript needs a value"},
        {{"--answer", "yes", url, "login"}, "--answer"},
        {{"--answer", "NoSuchKey=1", url, "login"}, "NoSuchKey"},
        {{"--proxy", "1:host", url, "login"}, "--proxy"},
        {{"--proxy", "0:host:21:u:p", url, "login"}, "--proxy"},
        {{"--proxy", "1:host:99999:u:p", url, "login"}, "--proxy"},
        {{"--encoding", "0x7777777", url, "login"}, "--encoding"},
        {{"http://127.0.0.1:9/", "login"}, "ftp://"},
        {{"ftp://u@127.0.0.1:99999/", "login"}, "port"},
        {{url, "frobnicate"}, "unknown command"},
        {{url, "login", "extra"}, "wrong number of arguments"},
        {{url, "cd"}, "wrong number of arguments"},
        {{url, "rename", "a"}, "wrong number of arguments"},
        {{url, "raw", "A", "B"}, "wrong number of arguments"},
        {{"--transcript", "/nonexistent-folder-of-enginectl/t", url, "login"}, "nonexistent"},
        {{url, "list", "a", "b"}, "wrong number of arguments"},
        {{url, "get", "a"}, "wrong number of arguments"},
        {{url, "parse-listing"}, "wrong number of arguments"},
        {{url, "parse-listing", "a", "b"}, "wrong number of arguments"},
        {{"fxp", url, url, "a"}, "wrong number of arguments"},
        {{"fxp", "http://127.0.0.1:9/", url, "a", "/d"}, "ftp://"},
        // Any two file protocols pair; a destination of no known scheme does not.
        {{"fxp", url, "http://127.0.0.1:9/", "a", "/d"}, "ftp://"},
        {{"fxp", url, url, "..", "/d"}, "names no file"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& arg : c.args) joined += arg + " ";
        SCOPED_TRACE(joined);
        const SRun run = RunEnginectl(c.args);
        EXPECT_EQ(run.status, kExitUsage) << Describe(run);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << Describe(run);
        EXPECT_TRUE(run.out.empty()) << Describe(run);
    }
}

TEST(EnginectlUsage, HelpPrintsTheUsageAndSucceeds) {
    for (const char* flag : {"--help", "-h"}) {
        SCOPED_TRACE(flag);
        const SRun run = RunEnginectl({flag});
        EXPECT_EQ(run.status, 0) << Describe(run);
        EXPECT_NE(run.out.find("usage: enginectl"), std::string::npos) << Describe(run);
        EXPECT_TRUE(run.err.empty()) << Describe(run);
    }
}

TEST(EnginectlUsage, RefusedConnectionExitsWithTheEngineError) {
    // Nothing listens on port 9 of 127.0.0.1 in the test environment.
    const SRun run = RunEnginectl({"ftp://u:p@127.0.0.1:9/", "login"});
    EXPECT_GE(run.status, 1) << Describe(run);
    EXPECT_LE(run.status, 124) << Describe(run);
    EXPECT_NE(run.err.find(ErrorKey(run.status)), std::string::npos) << Describe(run);
}

// ---- The binary against the real test servers

class EnginectlServer : public ::testing::Test {
protected:
    void SetUp() override {
        OSTREL_REQUIRE_SERVER("vsftpd");
        server_ = *testsupport::FindTestServer("vsftpd");
        ASSERT_FALSE(folder_.Path().empty());
    }

    // A copy of the prepared tree in a server folder of this test's own, for tests that compare
    // what they list or fetch with the disk: other tests add items to the home folder meanwhile.
    void CopyPreparedTree() {
        own_.emplace(server_, "enginectl");
        ASSERT_TRUE(own_->ok()) << own_->error();
        ASSERT_TRUE(own_->copyPreparedTree()) << own_->error();
    }
    std::string OwnURL(bool tls) const { return ServerURL(server_, tls, own_->name() + "/"); }

    testsupport::TestServer server_;
    TempFolder folder_;
    std::optional<testsupport::ServerFolder> own_;
};

TEST_F(EnginectlServer, LogsInOverTlsAndWritesTheDialogue) {
    const std::string transcript = folder_.File("t");
    const SRun run = RunEnginectl({"--transcript", transcript, ServerURL(server_, true), "login"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    const std::string lines = ReadWhole(transcript);
    for (const char* wanted : {"04 AUTH TLS\n", "04 USER " , "04 PASS ********\n", "04 PBSZ 0\n",
                               "04 PROT P\n", "03 230", "04 QUIT\n"})
        EXPECT_NE(lines.find(wanted), std::string::npos) << wanted << "\n" << lines;
    EXPECT_EQ(lines.find(server_.password), std::string::npos) << "the password leaked:\n" << lines;
    // Every line is "SS text" with a two-digit style.
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        ASSERT_GE(line.size(), 3u) << line;
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(line[0])) &&
                    std::isdigit(static_cast<unsigned char>(line[1])) && line[2] == ' ')
            << line;
    }
}

TEST_F(EnginectlServer, LogsInOverPlainFtp) {
    const std::string transcript = folder_.File("t");
    const SRun run = RunEnginectl({"--transcript", transcript, ServerURL(server_, false), "login"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    const std::string lines = ReadWhole(transcript);
    EXPECT_NE(lines.find("03 230"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("AUTH"), std::string::npos) << lines;
}

TEST_F(EnginectlServer, DecodesPercentEscapedUserAndPassword) {
    const std::string url = "ftps://" + PercentEscaped(server_.user) + ":" + PercentEscaped(server_.password) +
                            "@" + server_.host + ":" + std::to_string(server_.port) + "/";
    const SRun run = RunEnginectl({url, "login"});
    EXPECT_EQ(run.status, 0) << Describe(run);
}

TEST_F(EnginectlServer, PwdPrintsTheFolder) {
    const SRun run = RunEnginectl({ServerURL(server_, true), "pwd"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    ASSERT_FALSE(run.out.empty()) << Describe(run);
    EXPECT_EQ(run.out.front(), '/') << Describe(run);
    EXPECT_EQ(run.out.back(), '\n') << Describe(run);
}

TEST_F(EnginectlServer, CdChangesFolderAndPrintsIt) {
    for (const std::string folder : {"sub", "folder with spaces"}) {
        SCOPED_TRACE(folder);
        ASSERT_TRUE(std::filesystem::is_directory(server_.root + "/" + folder)) << server_.root;
        const SRun run = RunEnginectl({ServerURL(server_, true), "cd", folder});
        ASSERT_EQ(run.status, 0) << Describe(run);
        EXPECT_TRUE(run.out.ends_with("/" + folder + "\n")) << Describe(run);
    }
}

TEST_F(EnginectlServer, UrlFolderIsTheStartFolder) {
    struct Case {
        const char* urlFolder;
        const char* folder;
    } cases[] = {
        {"sub", "/sub"},
        {"folder%20with%20spaces", "/folder with spaces"},  // escapes decoded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.urlFolder);
        const SRun run = RunEnginectl({ServerURL(server_, true, c.urlFolder), "pwd"});
        ASSERT_EQ(run.status, 0) << Describe(run);
        EXPECT_TRUE(run.out.ends_with(std::string(c.folder) + "\n")) << Describe(run);
    }
    // A start folder that cannot be entered fails the run.
    const SRun missing = RunEnginectl({ServerURL(server_, true, "no%20such"), "pwd"});
    EXPECT_EQ(missing.status, FtpReplyErr) << Describe(missing);
    EXPECT_TRUE(missing.out.empty()) << Describe(missing);
}

TEST_F(EnginectlServer, CdToAMissingFolderExitsWithTheReplyError) {
    const SRun run = RunEnginectl({ServerURL(server_, true), "cd", "no such folder here"});
    EXPECT_EQ(run.status, FtpReplyErr) << Describe(run);
    EXPECT_NE(run.err.find("FtpReplyErr"), std::string::npos) << Describe(run);
    EXPECT_TRUE(run.out.empty()) << Describe(run);
}

TEST_F(EnginectlServer, RawPrintsTheReply) {
    const SRun syst = RunEnginectl({ServerURL(server_, true), "raw", "SYST"});
    ASSERT_EQ(syst.status, 0) << Describe(syst);
    EXPECT_TRUE(syst.out.starts_with("215 ")) << Describe(syst);
    EXPECT_NE(syst.out.find("UNIX"), std::string::npos) << Describe(syst);

    // A refused command still shows its reply, and fails.
    const SRun refused = RunEnginectl({ServerURL(server_, true), "raw", "XYZZY"});
    EXPECT_EQ(refused.status, FtpReplyErr) << Describe(refused);
    EXPECT_TRUE(refused.out.starts_with("500 ")) << Describe(refused);
}

TEST_F(EnginectlServer, WrongPasswordExitsWithTheLoginError) {
    for (const bool tls : {true, false}) {
        SCOPED_TRACE(tls ? "ftps" : "ftp");
        const SRun run = RunEnginectl({ServerURL(server_, tls, "", "wrong" + server_.password), "login"});
        EXPECT_EQ(run.status, FtpLogin5Err) << Describe(run);
        EXPECT_NE(run.err.find("FtpLogin5Err"), std::string::npos) << Describe(run);
    }
}

TEST(EnginectlUntrusted, CertificateNeedsAnAcceptingAnswer) {
    OSTREL_REQUIRE_SERVER("untrusted");
    const testsupport::TestServer server = *testsupport::FindTestServer("untrusted");
    const std::string url = ServerURL(server, true);
    struct Case {
        std::vector<std::string> options;
        bool logsIn;
    } cases[] = {
        {{}, false},                                     // default answer: cancel
        {{"--answer", "1"}, true},                       // every question accepted
        {{"--answer", "MsgTLSUntrusted=1"}, true},       // this question by its key
        {{"--answer", "61=1"}, true},                    // ... or by its code
        {{"--answer", "1", "--answer", "MsgTLSUntrusted=2"}, false},  // the key wins
        {{"--answer", "FtpLogin5Err=1"}, false},         // another key's answer does not count
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back(url);
        args.push_back("login");
        std::string joined;
        for (const std::string& arg : args) joined += arg + " ";
        SCOPED_TRACE(joined);
        const SRun run = RunEnginectl(args);
        EXPECT_NE(run.err.find("question MsgTLSUntrusted (61)"), std::string::npos) << Describe(run);
        EXPECT_NE(run.err.find(server.fingerprint), std::string::npos) << Describe(run);
        if (c.logsIn) {
            EXPECT_EQ(run.status, 0) << Describe(run);
        } else {
            EXPECT_EQ(run.status, FtpTlsNotTrusted) << Describe(run);
            EXPECT_NE(run.err.find("FtpTlsNotTrusted"), std::string::npos) << Describe(run);
        }
    }
}

// A run stopped by a signal in the middle of a download (as tests and
// benchmarks stop it), after it accepted the server's certificate, leaves
// nothing in the temporary folder: the acceptance was kept in memory.
TEST(EnginectlUntrusted, ARunStoppedBySignalLeavesNothingInTheTemporaryFolder) {
    OSTREL_REQUIRE_SERVER("untrusted");
    const testsupport::TestServer server = *testsupport::FindTestServer("untrusted");
    testsupport::ServerFolder own(server, "enginectl-stopped");
    ASSERT_TRUE(own.ok()) << own.error();
    // Sparse on the server and far longer than the run is let go on.
    constexpr std::uintmax_t kLongBytes = std::uintmax_t(4) << 30;
    ASSERT_TRUE(own.writeFile("long.bin", "s"));
    std::filesystem::resize_file(own.local("long.bin"), kLongBytes);
    // A loaded machine under a sanitizer can take long to the first bytes.
    constexpr double kStartLimit = 120;
    // A run the server ended before any bytes came (a passive port it could not take) starts again.
    constexpr int kStarts = 3;
    // The signals tests and benchmarks stop it with (one the caller ignores would not end it).
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        TempFolder temporary, settings, local;
        // The bytes arrive beside the file, under its part name, until it is whole.
        const std::string target = local.File(PartName("long.bin"));
        std::error_code ignored;
        // The first bytes come after the certificate was accepted.
        const auto bytes = [&] {
            const std::uintmax_t size = std::filesystem::file_size(target, ignored);
            return ignored ? 0 : size;
        };
        pid_t pid = -1;
        int status = 0;
        bool started = false;
        // What each run that ended early said, for the failure below.
        TempFolder transcripts;
        std::string early;
        for (int start = 0; start < kStarts && !started; ++start) {
            const std::string transcript = transcripts.File("run" + std::to_string(start));
            pid = StartEnginectl({"--transcript", transcript, "--answer", "MsgTLSUntrusted=1",
                                  ServerURL(server, true, own.name() + "/"), "get", "long.bin", local.Path()},
                                 settings.Path(), {"TMPDIR=" + temporary.Path()});
            ASSERT_GT(pid, 0);
            bool endedEarly = false;
            started = testsupport::WaitFor(
                [&] {
                    if (bytes() > 0) return true;
                    endedEarly = waitpid(pid, &status, WNOHANG) == pid;
                    return endedEarly;
                },
                kStartLimit);
            if (endedEarly) {
                started = false;
                pid = -1;
                early += "run " + std::to_string(start) + ", status " + std::to_string(status) + ":\n" +
                         ReadWhole(transcript) + "\n";
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "a whole 4 GiB run cannot end this soon";
            }
        }
        if (!started && pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        ASSERT_TRUE(started) << "the download never began\n" << early;
        kill(pid, signal);
        const bool ended = testsupport::WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 60);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        ASSERT_TRUE(ended) << "enginectl did not end by the signal";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(temporary.Path()))
            left.push_back(entry.path().filename().string());
        EXPECT_TRUE(left.empty()) << "left behind: " << left.front();
    }
}

// ---- A proxy method through the command line (the scripted peer plays the proxy)

TEST(EnginectlProxy, Method1LogsInWithUserAtHost) {
    ScriptedFtpPeer proxy;
    proxy.Send("220 proxy ready")
        .Expect("USER alice@ftp.example.test:2121")
        .Send("331 password")
        .Expect("PASS secret")
        .Send("230 logged in")
        .Expect("SYST")
        .Send("215 UNIX Type: L8")
        .Expect("PWD")
        .Send("257 \"/home/alice\"")
        .Expect("QUIT")
        .Send("221 bye");
    proxy.Start();
    const SRun run = RunEnginectl({"--proxy", "1:127.0.0.1:" + std::to_string(proxy.Port()) + "::",
                                   "ftp://alice:secret@ftp.example.test:2121", "pwd"});
    EXPECT_TRUE(proxy.Finish()) << proxy.Report();
    EXPECT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(run.out, "/home/alice\n") << Describe(run);
}

}  // namespace

// ---- Remote file operations through the binary

namespace {

// A folder of the test's own in the server's home, owned by the server's user.
class EnginectlRemoteOps : public EnginectlServer {
protected:
    void SetUp() override {
        EnginectlServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        own_.emplace(server_, "enginectl-ops");
        ASSERT_TRUE(own_->ok()) << own_->error();
        name_ = own_->name();
        work_ = own_->local();
    }
    void Make(const std::string& path, bool folder) {
        const std::string relative = std::filesystem::relative(path, work_).string();
        ASSERT_TRUE(folder ? own_->makeFolder(relative) : own_->writeFile(relative, "text")) << own_->error();
    }
    SRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), ServerURL(server_, false, name_ + "/"));
        return RunEnginectl(args);
    }

    std::string name_;
    std::string work_;
};

}  // namespace

TEST_F(EnginectlRemoteOps, MkdirRenameAndSizeAct) {
    Make(work_ + "/sized.txt", false);
    SRun run = Run({"mkdir", "made"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_TRUE(std::filesystem::is_directory(work_ + "/made"));
    run = Run({"rename", "made", "renamed"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_TRUE(std::filesystem::is_directory(work_ + "/renamed"));
    run = Run({"size", "sized.txt"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(run.out, "4\n");
}

TEST_F(EnginectlRemoteOps, RmDeletesFilesAndFolderTrees) {
    Make(work_ + "/gone.txt", false);
    Make(work_ + "/tree", true);
    Make(work_ + "/tree/.dot", false);
    const SRun run = Run({"rm", "gone.txt", "tree/"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_FALSE(std::filesystem::exists(work_ + "/gone.txt"));
    EXPECT_FALSE(std::filesystem::exists(work_ + "/tree"));
}

TEST_F(EnginectlRemoteOps, ChmodSetsTheMode) {
    Make(work_ + "/mode.txt", false);
    const SRun run = Run({"chmod", "600", "mode.txt"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(std::filesystem::status(work_ + "/mode.txt").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(EnginectlRemoteOps, SizeOfAMissingFileExitsWithTheReplyError) {
    const SRun run = Run({"size", "missing.bin"});
    EXPECT_EQ(run.status, FtpReplyErr) << Describe(run);
}

// A name outside the folder the run is in, on FTP and on SFTP: the run ends with the server's
// refusal and says which item it was at, never that a question was answered Cancel.
class EnginectlRmOutside : public testing::TestWithParam<const char*> {};

TEST_P(EnginectlRmOutside, EndsWithTheRefusalAndNamesTheItem) {
    const std::string name = GetParam();
    OSTREL_REQUIRE_SERVER(name);
    const testsupport::TestServer server = *testsupport::FindTestServer(name);
    testsupport::ServerFolder own(server, "enginectl-rm");
    ASSERT_TRUE(own.ok()) << own.error();
    ASSERT_TRUE(own.makeFolder("in")) << own.error();
    const bool sftp = name == "sshd";
    // A URL's path is the folder's path from the server's top: the disk's own for sshd, the
    // user's root for the FTP server.
    const std::string top = sftp ? own.local() : own.remote();
    const std::string url = std::string(sftp ? "sftp://" : "ftp://") + server.user + ":" + server.password + "@" +
                            server.host + ":" + std::to_string(server.port) + top + "/in/";
    const std::string outside = top + "-nowhere/gone.txt";
    const SRun run = RunEnginectl({"--answer", "FtpSftpIntro=1", url, "rm", outside});
    EXPECT_EQ(run.status, FtpReplyErr) << Describe(run);
    EXPECT_EQ(run.err.find("answered Cancel"), std::string::npos) << Describe(run);
    EXPECT_NE(run.err.find("ended at " + outside), std::string::npos) << Describe(run);
}

INSTANTIATE_TEST_SUITE_P(Servers, EnginectlRmOutside, testing::Values("vsftpd", "sshd"));

// ---- Listings and downloads through the binary

namespace {

namespace fs = std::filesystem;

// A listing's local time as enginectl prints it: in UTC.
std::string LocalTimeAsUtc(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&parts);
    std::tm utc{};
    char text[32] = {};
    if (gmtime_r(&seconds, &utc)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

// The printed entries by name: the other six fields.
std::map<std::string, std::vector<std::string>> PrintedEntries(const std::string& out) {
    std::map<std::string, std::vector<std::string>> entries;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields = SplitFields(line);
        EXPECT_EQ(fields.size(), 7u) << line;
        if (fields.size() != 7u) continue;
        const std::string name = fields[0];
        fields.erase(fields.begin());
        entries[name] = fields;
    }
    return entries;
}

// Every item below `root` by relative path: "<folder>" or the file's bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> items;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        items[relative] = entry.is_directory() ? std::string("<folder>") : ReadWhole(entry.path().string());
    }
    return items;
}

std::string Fixture(const std::string& name) { return std::string(OSTREL_TEST_DATA_DIR) + "/listings/" + name; }

}  // namespace

TEST(EnginectlParseListing, PrintsTheEntriesOfEachFormat) {
    const std::string f = std::to_string(kFileAttrFolder);
    const std::string l = std::to_string(kFileAttrLink);
    struct Case {
        const char* file;
        std::vector<std::string> lines;
    } cases[] = {
        // "total", "." and ".." are no entries; dot names hidden by default;
        // a link keeps its "-> target" until the link is tested on a server.
        {"unix.txt",
         {"a b.txt\t0\t1024\t" + LocalTimeAsUtc(2005, 1, 10, 0, 0, 0) + "\t-rw-r--r--\towner\tstaff",
          "folder\t" + f + "\t0\t" + LocalTimeAsUtc(2019, 2, 28, 0, 0, 0) + "\tdrwxr-xr-x\towner\tstaff",
          "link to file -> readme.txt\t" + l + "\t10\t" + LocalTimeAsUtc(2018, 4, 5, 0, 0, 0) +
              "\tlrwxrwxrwx\towner\tstaff",
          "Grüße €.txt\t0\t5000000\t" + LocalTimeAsUtc(1999, 12, 31, 0, 0, 0) + "\t-rw-r--r--\towner\tstaff",
          "empty\t0\t0\t" + LocalTimeAsUtc(2021, 7, 4, 0, 0, 0) + "\t-rw-r--r--\towner\tstaff"}},
        // AM/PM with 12 PM as noon and 12 AM as midnight; no owner or group.
        {"dos.txt",
         {"pub\t" + f + "\t0\t" + LocalTimeAsUtc(2000, 4, 27, 12, 9, 0) + "\t\t \t ",
          "readme.txt\t0\t123\t" + LocalTimeAsUtc(1999, 1, 5, 1, 0, 0) + "\t\t \t ",
          "report with spaces.doc\t0\t2048\t" + LocalTimeAsUtc(2005, 11, 30, 15, 15, 0) + "\t\t \t ",
          "night.log\t0\t1\t" + LocalTimeAsUtc(2005, 11, 30, 0, 5, 0) + "\t\t \t "}},
        // The header and total lines are skipped; a name on a line of its own
        // takes the details of the next (12 blocks = 6144 bytes).
        {"vms.txt",
         {"SUBDIR\t" + f + "\t0\t" + LocalTimeAsUtc(2003, 3, 12, 9, 15, 0) + "\t-rwxrwxr-x\t[SYSTEM]\t ",
          "A_RATHER_LONG_FILE_NAME.TXT;12\t0\t6144\t" + LocalTimeAsUtc(2004, 1, 1, 10, 20, 30) +
              "\t-rwxrwxr-x\t[GRP,OWN]\t ",
          "LOGIN.COM;2\t0\t2048\t" + LocalTimeAsUtc(2001, 2, 3, 8, 0, 0) + "\t-rwxr-x---\t[ME]\t "}},
        // "folder" or an owner number and a skipped column; leading blanks of names kept.
        {"macos.txt",
         {"network\t" + f + "\t0\t" + LocalTimeAsUtc(1996, 5, 10, 0, 0, 0) + "\tdrwxrwxrwx\t \t ",
          " spaced\t0\t17920\t" + LocalTimeAsUtc(2000, 4, 26, 0, 0, 0) + "\t-rw-r--r--\t  \t ",
          "System File\t0\t300\t" + LocalTimeAsUtc(1998, 11, 11, 0, 0, 0) + "\t-rwxr-xr-x\t \t "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const SRun run = RunEnginectl({"ftp://unused.invalid/", "parse-listing", Fixture(c.file)});
        ASSERT_EQ(run.status, 0) << Describe(run);
        std::string expected;
        for (const std::string& line : c.lines) expected += line + "\n";
        EXPECT_EQ(run.out, expected) << Describe(run);
    }
}

// A file far larger than one read of the driver: lines that straddle its pieces, and every
// kind of line end, give the same entries.
TEST(EnginectlParseListing, LongFilesGiveTheSameEntriesWhateverTheLineEnds) {
    constexpr int kLines = 20000;  // about 1.3 MB: more than one piece
    TempFolder folder;
    std::string reference;
    for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(lineEnd[0] == '\r' ? (lineEnd[1] ? "CR LF" : "CR") : "LF");
        std::string converted;
        for (int i = 0; i < kLines; ++i) {
            converted += "-rw-r--r--   1 owner    group    " + std::to_string(1000 + i) + " Mar  3  2021 name " +
                         std::to_string(i) + ".txt" + lineEnd;
        }
        const std::string path = folder.File("listing.txt");
        std::ofstream(path, std::ios::binary) << converted;
        const SRun run = RunEnginectl({"ftp://unused.invalid/", "parse-listing", path});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), kLines);
        if (reference.empty()) reference = run.out;
        EXPECT_TRUE(run.out == reference) << "the entries differ";
    }
    EXPECT_NE(reference.find("name 19999.txt\t0\t20999\t"), std::string::npos);
}

// The printed time is what gmtime_r and strftime give, over the whole range a listing can hold.
TEST(EnginectlParseListing, PrintedTimesAreTheLibrarysText) {
    const std::int64_t moments[] = {-2082844800 /* 1904 */, -1, 0, 59, 951782400 /* 2000-02-29 */,
                                    2147483647, 4102444800 /* 2100 */, 253402300799 /* 9999 */,
                                    253402300800 /* 10000 */};
    for (const std::int64_t moment : moments) {
        SCOPED_TRACE(moment);
        FileInfoClass entry("n", 1, 0, static_cast<const plat::UTCDateTime*>(nullptr), "u", "g", "p");
        entry.modTime = plat::UnixToUTCDateTime(moment);
        std::string line;
        AppendEntryLine(line, entry);
        EXPECT_EQ(line, "n\t0\t1\t" + ModificationTimeText(entry.modTime) + "\tp\tu\tg\n");
    }
}

// Lines made on several threads, and batches handed to the printer's thread, still come out
// one per entry and in the list's order; "." and ".." are left out.
TEST(EnginectlParseListing, PrintersKeepTheOrderOfManyEntries) {
    constexpr int kEntries = 70000;  // several pieces of every printing thread
    const auto entry = [](int i) {
        return new FileInfoClass((i == 5 ? std::string("..") : "n" + std::to_string(i)).c_str(), static_cast<std::uint64_t>(i),
                                 0, static_cast<const plat::UTCDateTime*>(nullptr), "u", "g", "p");
    };
    std::string expected;
    CFileInfoList whole;
    for (int i = 0; i < kEntries; ++i) {
        whole.Add(entry(i));
        if (i != 5) AppendEntryLine(expected, *whole.At(i));
    }
    std::ostringstream printed;
    PrintEntries(whole, printed);
    EXPECT_TRUE(printed.str() == expected);
    EXPECT_EQ(whole.GetCount(), kEntries);  // printing leaves the list as it was

    std::ostringstream batched;
    {
        CEntryPrinter printer(batched);
        CFileInfoList batch;
        for (int i = 0; i < kEntries; ++i) {
            batch.Add(entry(i));
            if (batch.GetCount() == 1000 || i == kEntries - 1) {
                printer.Print(batch);
                EXPECT_TRUE(batch.Empty());  // taken whole
            }
        }
        printer.Flush();
        EXPECT_TRUE(batched.str() == expected);
    }
    EXPECT_TRUE(batched.str() == expected);
}

// The lines made while a listing is read are the lines of the command's result: the entry a
// next line may still complete, links (which the link check may change afterwards) and a result
// that is not the list read are all printed from the result as it ends.
TEST(EnginectlListStream, PrintsTheResultsLinesWhateverWasTakenWhileReading) {
    constexpr int kEntries = 20000;  // several pieces of lines
    constexpr int kLinkAt = 15000;  // past half: the lines before it are the ones made while reading
    const auto fill = [](CFileInfoList& list, int count, const std::string& prefix) {
        list.Add(new FileInfoClass("..", 0, kFileAttrFolder, static_cast<const plat::UTCDateTime*>(nullptr), "", "", ""));
        for (int i = 0; i < count; ++i)
            list.Add(new FileInfoClass((prefix + std::to_string(i)).c_str(), static_cast<std::uint64_t>(i),
                                       i == kLinkAt ? static_cast<std::uint32_t>(kFileAttrLink) : 0u, static_cast<const plat::UTCDateTime*>(nullptr),
                                       "u", "g", i == kLinkAt ? "lrwxrwxrwx" : "-rw-r--r--"));
    };
    struct SCase {
        const char* name;
        bool takeWhileFilling;  // Take after every few entries, as after each block
        bool changeTheLink;     // the link check makes the link a folder after the read
        bool resultIsAnotherList;
    };
    const SCase cases[] = {
        {"taken block by block", true, false, false},
        {"a link changed after the read", true, true, false},
        {"a result other than the list read", true, false, true},
        {"nothing taken", false, false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFileInfoList read;
        std::ostringstream printed;
        {
            CListingStream stream;
            CFileInfoList whole;
            fill(whole, kEntries, "n");
            for (int index = 0; index < whole.GetCount(); ++index) {
                read.Add(new FileInfoClass(*whole.At(index)));
                if (c.takeWhileFilling && index % 97 == 0) stream.Take(read);
            }
            if (c.takeWhileFilling) stream.Take(read);
            if (c.changeTheLink) {
                FileInfoClass* link = read.Find(("n" + std::to_string(kLinkAt)).c_str());
                ASSERT_NE(link, nullptr);
                link->attributes |= kFileAttrFolder;
                link->name = "resolved name";
            }
            CFileInfoList other;
            fill(other, 50, "other ");
            stream.Finish(c.resultIsAnotherList ? other : read, &printed);
            std::ostringstream expected;
            PrintEntries(c.resultIsAnotherList ? other : read, expected);
            EXPECT_TRUE(printed.str() == expected.str());
            EXPECT_EQ(printed.str().find("..\t"), std::string::npos);
        }
        CListingStream unused;
        unused.Take(read);
        unused.Finish(read, nullptr);  // a failed command prints nothing; nothing to check but its end
    }
}

TEST(EnginectlParseListing, UnreadableFileExitsWithTheReadError) {
    const SRun run = RunEnginectl({"ftp://unused.invalid/", "parse-listing", "/nonexistent-folder-of-enginectl/l"});
    EXPECT_EQ(run.status, FtpFileReadErr) << Describe(run);
    EXPECT_NE(run.err.find("FtpFileReadErr"), std::string::npos) << Describe(run);
    EXPECT_TRUE(run.out.empty()) << Describe(run);
}

TEST_F(EnginectlServer, ListPrintsThePreparedTree) {
    ASSERT_NO_FATAL_FAILURE(CopyPreparedTree());
    const SRun run = RunEnginectl({OwnURL(true), "list"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    const auto entries = PrintedEntries(run.out);
    const std::string folder = std::to_string(kFileAttrFolder);
    // Files with their sizes on the server's disk; folders; the links as links
    // (their targets are not resolved by default) under their own names.
    for (const char* name : {"readme.txt", "file with spaces.txt", "random.bin", "Grüße €.txt"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(entries.count(name), 1u) << run.out;
        const auto& fields = entries.at(name);
        EXPECT_EQ(fields[0], "0");
        EXPECT_EQ(fields[1], std::to_string(fs::file_size(own_->local(name))));
        EXPECT_EQ(fields[3], "-rw-r--r--");
        EXPECT_FALSE(fields[4].empty());
    }
    for (const char* name : {"folder with spaces", "sub", "empty folder", "Ünïcödé folder"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(entries.count(name), 1u) << run.out;
        EXPECT_EQ(entries.at(name)[0], folder);
        EXPECT_EQ(entries.at(name)[3].front(), 'd');
    }
    for (const char* name : {"link to folder", "link to file"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(entries.count(name), 1u) << run.out;
        EXPECT_TRUE(std::stoul(entries.at(name)[0]) & kFileAttrLink);
        EXPECT_EQ(entries.at(name)[3].front(), 'l');
    }
    // Dot names stay hidden under the default preference; "." and ".." are no entries.
    for (const auto& [name, fields] : entries) {
        EXPECT_NE(name.front(), '.') << name;
        // YYYY-MM-DD HH:MM:SS
        EXPECT_EQ(fields[2].size(), 19u) << name << ": " << fields[2];
    }
}

TEST_F(EnginectlServer, ListOfAFolderPrintsItsEntries) {
    ASSERT_NO_FATAL_FAILURE(CopyPreparedTree());
    const SRun run = RunEnginectl({OwnURL(false), "list", "folder with spaces"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    const auto entries = PrintedEntries(run.out);
    ASSERT_EQ(entries.size(), 2u) << run.out;
    EXPECT_EQ(entries.at("inner file.txt")[1], "6");
    EXPECT_EQ(entries.at("inner folder")[0], std::to_string(kFileAttrFolder));
}

// A listing long enough that its lines are made on the printer's thread while it arrives, with
// a link on its last line (left to the result's own lines): every entry is printed once.
TEST_F(EnginectlServer, ListOfAFolderOfManyEntriesPrintsEachOnce) {
    constexpr int kFiles = 12000;  // past the entries handed to the printer's thread at a time
    own_.emplace(server_, "enginectl-many");
    ASSERT_TRUE(own_->ok()) << own_->error();
    ASSERT_TRUE(own_->makeFolder("many")) << own_->error();
    std::set<std::string> made;
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "entry-%05d.dat", i);
        std::ofstream(own_->local("many/") + name) << i;
        made.insert(name);
    }
    fs::create_symlink("../many", own_->local("many/zzz link"));
    own_->giveToServerUser("many");
    const SRun run = RunEnginectl({OwnURL(false), "list", "many"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    std::istringstream in(run.out);
    std::set<std::string> printed;
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) printed.insert(line.substr(0, line.find('\t')));
    EXPECT_EQ(lines, kFiles + 1) << "each entry once";
    printed.erase("zzz link");
    EXPECT_TRUE(printed == made) << printed.size() << " names of " << made.size();
    const auto entries = PrintedEntries(run.out);
    ASSERT_EQ(entries.count("zzz link"), 1u);
    EXPECT_TRUE(std::stoul(entries.at("zzz link")[0]) & kFileAttrLink);
    EXPECT_EQ(entries.at("entry-00123.dat")[1], "3");
}

TEST_F(EnginectlServer, GetCopiesFoldersAndFilesByteIdentical) {
    const std::string local = folder_.File("copy");
    ASSERT_TRUE(fs::create_directory(local));
    ASSERT_NO_FATAL_FAILURE(CopyPreparedTree());
    // A folder with a file of 20 MB in a nested folder, one with a non-ASCII
    // name and an empty file, a folder named by a path, a plain file.
    const SRun run = RunEnginectl({OwnURL(false), "get", "folder with spaces", "Ünïcödé folder",
                                   "sub/deeper", "readme.txt", local});
    ASSERT_EQ(run.status, 0) << Describe(run);
    for (const auto& [copy, original] : std::vector<std::pair<std::string, std::string>>{
             {"folder with spaces", "folder with spaces"}, {"Ünïcödé folder", "Ünïcödé folder"}, {"deeper", "sub/deeper"}}) {
        SCOPED_TRACE(copy);
        const auto got = Tree(local + "/" + copy);
        const auto want = Tree(own_->local(original));
        EXPECT_FALSE(want.empty());
        EXPECT_TRUE(got == want) << got.size() << " items copied of " << want.size();
    }
    EXPECT_EQ(ReadWhole(local + "/readme.txt"), ReadWhole(own_->local("readme.txt")));
    std::size_t top = 0;
    for (const auto& item : fs::directory_iterator(local)) {
        (void)item;
        ++top;
    }
    EXPECT_EQ(top, 4u) << "nothing else arrives";
}

TEST_F(EnginectlServer, GetIntoAMissingLocalFolderFails) {
    const SRun run = RunEnginectl({ServerURL(server_, false), "get", "readme.txt", folder_.File("missing")});
    EXPECT_EQ(run.status, FtpDirOpenErr) << Describe(run);
    EXPECT_FALSE(fs::exists(folder_.File("missing")));
}
