// enginectl sync against the real vsftpd (its folder is on this machine):
// for each direction, `diff -r` of the two trees afterwards shows only what
// the options left alone, and a second run transfers nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/EnginectlRun.h"
#include "enginectl/CtlOptions.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"

namespace {

namespace fs = std::filesystem;
using namespace enginectltest;

const std::time_t kBase = std::time(nullptr) - 86400;
constexpr std::time_t kTwoHours = 7200;

void Write(const fs::path& path, const std::string& bytes, std::time_t when) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The lines of `diff -r -q A B` with A and B written as "L" and "R".
std::set<std::string> DiffLines(const std::string& a, const std::string& b) {
    TempFolder folder;
    const std::string outPath = folder.File("diff");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args{"diff", "-r", "-q", a, b};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Its lines in English whatever locale the test runs in.
    std::vector<std::string> env{"LC_ALL=C"};
    for (char** entry = environ; *entry; ++entry)
        if (!std::string_view(*entry).starts_with("LC_ALL=") && !std::string_view(*entry).starts_with("LANGUAGE="))
            env.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "diff", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "diff could not be started";
        return {};
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::set<std::string> lines;
    std::istringstream out(ReadWhole(outPath));
    for (std::string line; std::getline(out, line);) {
        for (const auto& [path, mark] : {std::pair{a, std::string("L")}, std::pair{b, std::string("R")}})
            for (std::size_t at; (at = line.find(path)) != std::string::npos;) line.replace(at, path.size(), mark);
        lines.insert(line);
    }
    return lines;
}

struct SCase {
    std::vector<std::string> options;
    std::set<std::string> diff;  // what diff -r still reports
};

const std::string kNewer = "folder with blanks/newer \xC3\xA4.txt";
const std::string kOlder = "folder with blanks/older \xC3\xB6.txt";

class EnginectlSync : public ::testing::Test {
protected:
    void SetUp() override {
        OSTREL_REQUIRE_SERVER("vsftpd");
        server_ = *testsupport::FindTestServer("vsftpd");
    }
    testsupport::TestServer server_;
};

TEST_F(EnginectlSync, DiffShowsOnlyWhatTheOptionsLeftAloneAndASecondRunMovesNothing) {
    const SCase cases[] = {
        {{}, {"Files L/" + kOlder + " and R/" + kOlder + " differ", "Only in L: lone local.txt"}},
        {{"--direction", "down", "--delete"}, {"Files L/" + kOlder + " and R/" + kOlder + " differ"}},
        {{"--direction", "up"},
         {"Files L/" + kNewer + " and R/" + kNewer + " differ", "Only in R/folder with blanks/deep: remote \xC3\xBC.txt",
          "Only in R: remote folder"}},
        {{"--direction", "up", "--delete"}, {"Files L/" + kNewer + " and R/" + kNewer + " differ"}},
        {{"--direction", "both"}, {}},
    };
    for (const SCase& c : cases) {
        std::string label = "sync";
        for (const std::string& option : c.options) label += " " + option;
        SCOPED_TRACE(label);
        testsupport::ServerFolder remote(server_, "enginectl-sync");
        ASSERT_TRUE(remote.ok()) << remote.error();
        TempFolder work;
        const fs::path local = fs::path(work.Path()) / "local";
        Write(local / kNewer, "local old", kBase);
        Write(local / kOlder, "local new", kBase);
        Write(local / "lone local.txt", "lone", kBase);
        fs::create_directories(local / "folder with blanks/deep");
        const fs::path served(remote.local());
        Write(served / kNewer, "remote new", kBase + kTwoHours);
        Write(served / kOlder, "remote old", kBase - kTwoHours);
        Write(served / "folder with blanks/deep/remote \xC3\xBC.txt", "remote", kBase);
        Write(served / "remote folder/inner/x.txt", "x", kBase);
        remote.giveToServerUser("");

        std::vector<std::string> args{ServerURL(server_, false), "sync", local.string(), "/" + remote.name()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const SRun first = RunEnginectl(args);
        ASSERT_EQ(first.status, 0) << Describe(first);
        EXPECT_EQ(DiffLines(local.string(), served.string()), c.diff);
        // Each direction finds something to do in these folders, and says so before it does it.
        EXPECT_NE(first.out.find("plan (downloads uploads deletions): "), std::string::npos) << first.out;
        EXPECT_EQ(first.out.find("plan (downloads uploads deletions): 0 0 0"), std::string::npos) << first.out;

        std::vector<std::string> again = args;
        again.insert(again.begin(), {"--transcript", work.File("again")});
        const SRun second = RunEnginectl(again);
        ASSERT_EQ(second.status, 0) << Describe(second);
        EXPECT_NE(second.out.find("to download (bytes files): 0 0"), std::string::npos) << second.out;
        EXPECT_NE(second.out.find("plan (downloads uploads deletions): 0 0 0"), std::string::npos) << second.out;
        const std::string transcript = ReadWhole(work.File("again"));
        for (const char* moving : {"RETR ", "STOR ", "DELE ", "RMD ", "MKD "})
            EXPECT_EQ(transcript.find(moving), std::string::npos) << moving << "in the second run";
    }
}

TEST_F(EnginectlSync, DeletingWhatOneSideHoldsAloneIsRefusedBothWaysWithAReason) {
    testsupport::ServerFolder remote(server_, "enginectl-sync-both-delete");
    ASSERT_TRUE(remote.ok()) << remote.error();
    TempFolder work;
    Write(fs::path(work.Path()) / "lone.txt", "lone", kBase);
    const SRun run = RunEnginectl({ServerURL(server_, false), "sync", work.Path(), "/" + remote.name(), "--direction",
                                   "both", "--delete"});
    EXPECT_EQ(run.status, enginectl::kExitUsage) << Describe(run);
    EXPECT_NE(run.err.find("--delete cannot be used with --direction both"), std::string::npos) << Describe(run);
    EXPECT_TRUE(fs::is_empty(remote.local()));
}

TEST_F(EnginectlSync, OptionsThatDoNotFitAreAUsageError) {
    testsupport::ServerFolder remote(server_, "enginectl-sync-usage");
    ASSERT_TRUE(remote.ok()) << remote.error();
    TempFolder work;
    const std::string url = ServerURL(server_, false);
    const std::string folder = "/" + remote.name();
    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
             {url, "sync", work.Path()},
             {url, "sync", work.Path(), folder, "extra"},
             {url, "sync", work.Path(), folder, "--direction"},
             {url, "sync", work.Path(), folder, "--direction", "sideways"},
             {url, "sync", work.Path(), folder, "--mirror"},
             {url, "sync", work.Path(), folder, "--listing-offset"},
             {url, "sync", work.Path(), folder, "--listing-offset", "1h"},
             {url, "sync", work.Path(), folder, "--listing-offset", "1801"},
             {url, "sync", work.File("missing"), folder}}) {
        const SRun run = RunEnginectl(wrong);
        EXPECT_EQ(run.status, enginectl::kExitUsage) << Describe(run);
    }
    EXPECT_TRUE(fs::is_empty(remote.local()));
}

}  // namespace
