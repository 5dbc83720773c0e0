// enginectl fxp between the real servers: a folder tree copies from one
// server to the other, plain and with explicit TLS, each client's transcript
// in a file of its own; a source item that cannot be read fails the run with
// the destination's read error and leaves nothing there; a resume of the part
// an earlier copy left goes on at the part's end, FTP to FTP and SFTP to FTP.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "core/LocalName.h"
#include "engine/EnginectlRun.h"
#include "engine/FtpErrors.h"
#include "engine/RetrieveHarness.h"
#include "engine/SiteToSiteHarness.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"

namespace {

namespace fs = std::filesystem;
using namespace enginectltest;

class EnginectlFxp : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        OSTREL_REQUIRE_SERVER("vsftpd");
        OSTREL_REQUIRE_SERVER("pureftpd");
        source_ = *testsupport::FindTestServer("vsftpd");
        destination_ = *testsupport::FindTestServer("pureftpd");
    }

    testsupport::TestServer source_;
    testsupport::TestServer destination_;
    TempFolder work_;
};

TEST_P(EnginectlFxp, CopiesAFolderTreeBetweenTheServers) {
    const bool tls = GetParam();
    testsupport::ServerFolder from(source_, "fxp-from");
    testsupport::ServerFolder to(destination_, "fxp-to");
    ASSERT_TRUE(from.ok() && to.ok()) << from.error() << to.error();
    ASSERT_TRUE(from.writeFile("tree/a.txt", "hello\n"));
    ASSERT_TRUE(from.writeFile("tree/empty", ""));
    ASSERT_TRUE(from.writeFile("tree/sub/data.bin", retrievetest::Pattern(300 * 1024)));
    const std::string transcript = work_.File("transcript");
    const SRun run = RunEnginectl({"--transcript", transcript, "fxp", ServerURL(source_, tls, from.name()),
                                   ServerURL(destination_, tls), "tree", to.remote()});
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_TRUE(sitetest::Tree(to.local("tree")) == sitetest::Tree(from.local("tree")));
    // Each client talked to its own server: the source read, the destination wrote.
    const std::string written = ReadWhole(transcript);
    const std::string read = ReadWhole(transcript + ".source");
    // The copy goes beside the file there and takes its name once whole.
    EXPECT_NE(written.find("STOR " + PartName("data.bin")), std::string::npos) << written;
    EXPECT_NE(written.find("RNTO data.bin"), std::string::npos) << written;
    EXPECT_EQ(written.find("RETR "), std::string::npos) << written;
    EXPECT_NE(read.find("RETR data.bin"), std::string::npos) << read;
    EXPECT_EQ(read.find("STOR "), std::string::npos) << read;
}

// Items named inside folders: each is fetched from its folder, and the source comes back to the
// start between them, so the item after them is found where the URL's folder has it.
TEST_P(EnginectlFxp, ItemsInFoldersArriveAndTheNextItemIsFoundInTheStartFolder) {
    const bool tls = GetParam();
    testsupport::ServerFolder from(source_, "fxp-from");
    testsupport::ServerFolder to(destination_, "fxp-to");
    ASSERT_TRUE(from.ok() && to.ok()) << from.error() << to.error();
    const std::string data = retrievetest::Pattern(70 * 1024);
    ASSERT_TRUE(from.writeFile("tree/sub/data.bin", data));
    ASSERT_TRUE(from.writeFile("top.txt", "top\n"));
    ASSERT_TRUE(from.writeFile("tree/a.txt", "hello\n"));
    const SRun run = RunEnginectl({"fxp", ServerURL(source_, tls, from.name()), ServerURL(destination_, tls),
                                   "tree/sub/data.bin", "top.txt", "tree/a.txt", to.remote()});
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(ReadWhole(to.local("data.bin")), data);
    EXPECT_EQ(ReadWhole(to.local("top.txt")), "top\n");
    EXPECT_EQ(ReadWhole(to.local("a.txt")), "hello\n");
}

TEST_P(EnginectlFxp, UnreadableSourceFileExitsWithTheReadError) {
    const bool tls = GetParam();
    testsupport::ServerFolder from(source_, "fxp-from");
    testsupport::ServerFolder to(destination_, "fxp-to");
    ASSERT_TRUE(from.ok() && to.ok()) << from.error() << to.error();
    ASSERT_TRUE(from.writeFile("locked.bin", "secret"));
    fs::permissions(from.local("locked.bin"), fs::perms::none);
    // The question about the file is answered Cancel, the default.
    const SRun run = RunEnginectl({"fxp", ServerURL(source_, tls, from.name()), ServerURL(destination_, tls),
                                   "locked.bin", to.remote()});
    EXPECT_EQ(run.status, FtpFileReadErr) << Describe(run);
    EXPECT_FALSE(fs::exists(to.local("locked.bin")));
}

// One side that cannot be reached ends the run with that side's error before anything is copied;
// the other side, logging in beside it, starts no step after the failure (no listing).
TEST_P(EnginectlFxp, AServerThatRefusesOnEitherSideEndsTheRunWithItsErrorAndCopiesNothing) {
    const bool tls = GetParam();
    testsupport::ServerFolder from(source_, "fxp-from");
    testsupport::ServerFolder to(destination_, "fxp-to");
    ASSERT_TRUE(from.ok() && to.ok()) << from.error() << to.error();
    ASSERT_TRUE(from.writeFile("one.txt", "one\n"));
    // Nothing listens on port 9 of 127.0.0.1 in the test environment.
    const std::string refused = std::string(tls ? "ftps" : "ftp") + "://u:p@127.0.0.1:9/";
    const SRun alone = RunEnginectl({refused, "login"});
    ASSERT_GE(alone.status, 1) << Describe(alone);
    ASSERT_LE(alone.status, 124) << Describe(alone);
    const struct {
        const char* side;
        std::string source;
        std::string destination;
    } cases[] = {
        {"source refuses", refused, ServerURL(destination_, tls)},
        {"destination refuses", ServerURL(source_, tls, from.name()), refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        const std::string transcript = work_.File(std::string("transcript-") + (c.source == refused ? "s" : "d"));
        const SRun run =
            RunEnginectl({"--transcript", transcript, "fxp", c.source, c.destination, "one.txt", to.remote()});
        EXPECT_EQ(run.status, alone.status) << Describe(run);
        EXPECT_FALSE(fs::exists(to.local("one.txt")));
        EXPECT_EQ(ReadWhole(transcript + ".source").find("LIST"), std::string::npos);
        EXPECT_EQ(ReadWhole(transcript).find("LIST"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, EnginectlFxp, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tls" : "Plain"; });

// ---- A resume of the part an earlier copy left

struct SResumeRoute {
    const char* name;
    const char* source;       // a test server: "sshd" is read over SFTP, the others over FTP
    const char* destination;  // an FTP server
};

const SResumeRoute kResumeRoutes[] = {
    {"VsftpdToPureftpd", "vsftpd", "pureftpd"},
    {"SftpToVsftpd", "sshd", "vsftpd"},
};

// The transfers vsftpd logged of a name (its xferlog lines in STATEDIR/vsftpd.log, beside the
// servers' file): the byte count of each, in order.
std::vector<unsigned long long> VsftpdTransfers(const char* kind, const std::string& name) {
    std::vector<unsigned long long> counts;
    const char* env = std::getenv(testsupport::kServersEnvVariable);
    if (!env) return counts;
    std::istringstream log(ReadWhole((fs::path(env).parent_path() / "vsftpd.log").string()));
    const std::string mark = std::string("OK ") + kind + ": ";
    for (std::string line; std::getline(log, line);) {
        const std::size_t at = line.find(mark);
        const std::size_t named = line.find("/" + name + "\", ");
        if (at == std::string::npos || named == std::string::npos) continue;
        counts.push_back(std::stoull(line.substr(named + name.size() + 4)));
    }
    return counts;
}

class EnginectlFxpResume : public ::testing::TestWithParam<SResumeRoute> {};

// The destination holds the first part of a file in the part our copy writes beside the name, and
// nothing under the name: the resume answer goes on in the part at its end and the part takes the
// name once whole. Both servers start at the offset (the destination's REST, the source's REST or,
// over SFTP, only the rest arriving at the destination's server), and the file arrives identical.
TEST_P(EnginectlFxpResume, APartOurCopyLeftGoesOnAtItsEndAndArrivesIdentical) {
    const SResumeRoute route = GetParam();
    OSTREL_REQUIRE_SERVER(route.source);
    OSTREL_REQUIRE_SERVER(route.destination);
    const testsupport::TestServer source = *testsupport::FindTestServer(route.source);
    const testsupport::TestServer destination = *testsupport::FindTestServer(route.destination);
    const bool sftp = std::string(route.source) == "sshd";
    testsupport::ServerFolder from(source, "fxp-resume-from");
    testsupport::ServerFolder to(destination, "fxp-resume-to");
    ASSERT_TRUE(from.ok() && to.ok()) << from.error() << to.error();
    const std::string whole = retrievetest::Pattern(300 * 1024, 11);
    // More than one of the relay's blocks, and odd: no block boundary hides a wrong start.
    constexpr std::size_t kHeld = 70 * 1024 + 4321;
    const std::string part = PartName("data.bin");
    ASSERT_TRUE(from.writeFile("data.bin", whole));
    ASSERT_TRUE(to.writeFile(part, whole.substr(0, kHeld)));
    TempFolder work;
    const std::string transcript = work.File("transcript");
    std::vector<std::string> args{"--transcript", transcript, "--answer",
                                  "FtpFileExistErr=" + std::to_string(kAnswerResume)};
    std::string sourceURL = ServerURL(source, false, from.name());
    if (sftp) {
        args.insert(args.end(), {"--answer", "FtpSftpIntro=1"});
        sourceURL = "sftp://" + source.user + ":" + source.password + "@" + source.host + ":" +
                    std::to_string(source.port) + from.local();
    }
    args.insert(args.end(), {"fxp", sourceURL, ServerURL(destination, false), "data.bin", to.remote()});
    const SRun run = RunEnginectl(args);
    const std::string written = ReadWhole(transcript);
    const std::string read = ReadWhole(transcript + ".source");
    ASSERT_EQ(run.status, 0) << Describe(run) << written << read;
    EXPECT_TRUE(ReadWhole(to.local("data.bin")) == whole) << written;
    EXPECT_FALSE(fs::exists(to.local(part))) << written;
    const std::string rest = "REST " + std::to_string(kHeld);
    // The destination goes on in the part, which then takes the name.
    const std::size_t restAt = written.find(rest);
    EXPECT_NE(restAt, std::string::npos) << written;
    EXPECT_NE(written.find("STOR " + part, restAt), std::string::npos) << written;
    EXPECT_NE(written.find("RNTO data.bin"), std::string::npos) << written;
    if (!sftp) {
        EXPECT_NE(read.find(rest), std::string::npos) << read;
    }
    // The server of vsftpd's side moved only the bytes after the part.
    const std::vector<unsigned long long> moved =
        sftp ? VsftpdTransfers("UPLOAD", to.name() + "/" + part) : VsftpdTransfers("DOWNLOAD", from.name() + "/data.bin");
    EXPECT_EQ(moved, std::vector<unsigned long long>{whole.size() - kHeld}) << written << read;
}

INSTANTIATE_TEST_SUITE_P(Routes, EnginectlFxpResume, ::testing::ValuesIn(kResumeRoutes),
                         [](const ::testing::TestParamInfo<SResumeRoute>& info) { return info.param.name; });

}  // namespace
