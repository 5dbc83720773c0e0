// A wide tree's folders are listed over more connections to the same account
// at once; the comparison's rows and plan, and their order, stay those of
// one connection. A server that takes fewer connections (rated takes three
// from one address, perip two) leaves the rest of the listings to those it took.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "transfer/SynchroHarness.h"

namespace {

namespace fs = std::filesystem;
using synchrotest::SyncHarness;
using EDirection = SSynchroOptions::EDirection;

// More folders than the client lists on its own connection alone.
constexpr int kFolders = 12;
const std::time_t kBase = std::time(nullptr) - 86400;

void SetTime(const std::string& path, std::time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void WriteLocal(const std::string& root, const std::string& relative, std::time_t when) {
    const fs::path path = fs::path(root) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "local";
    SetTime(path.string(), when);
}

void WriteRemote(testsupport::ServerFolder& folder, const std::string& relative, const std::string& bytes,
                 std::time_t when) {
    ASSERT_TRUE(folder.writeFile(relative, bytes)) << folder.error();
    SetTime(folder.local(relative), when);
}

std::string Folder(int n) { return "folder " + std::string(n < 10 ? "0" : "") + std::to_string(n); }

// Every folder on both sides with one file alike; every third one's second file is newer on
// the server; the fifth holds a folder of its own with a file only the server has; and a
// folder only the server has.
void Plant(testsupport::ServerFolder& remote, const std::string& local) {
    for (int n = 0; n < kFolders; ++n) {
        WriteRemote(remote, Folder(n) + "/alike", "local", kBase);
        WriteLocal(local, Folder(n) + "/alike", kBase);
        WriteRemote(remote, Folder(n) + "/second", n % 3 == 0 ? "changed" : "local", n % 3 == 0 ? kBase + 3600 : kBase);
        WriteLocal(local, Folder(n) + "/second", kBase);
    }
    WriteRemote(remote, Folder(5) + "/inner/remote only", "new", kBase);
    fs::create_directories(fs::path(local) / Folder(5) / "inner");
    WriteRemote(remote, "server only/file", "new", kBase);
}

// The plan a single connection makes of the planted trees, in the order it makes it.
std::vector<std::string> OneConnectionPlan(const testsupport::ServerFolder& remote) {
    std::vector<std::string> plan{"3 " + remote.remote("server only") + " -> server only"};
    for (int n = 0; n < kFolders; ++n) {
        if (n % 3 == 0) plan.push_back("7 " + remote.remote(Folder(n) + "/second") + " -> " + Folder(n) + "/second");
        if (n == 5)
            plan.push_back("7 " + remote.remote(Folder(5) + "/inner/remote only") + " -> " + Folder(5) +
                           "/inner/remote only");
    }
    plan.push_back("7 " + remote.remote("server only/file") + " -> server only/file");
    return plan;
}

std::vector<std::string> PlanOf(SyncHarness& h) {
    std::vector<std::string> plan;
    for (const SynchroDatabase::SAction& row : h.Plan())
        plan.push_back(std::to_string(row.action) + " " + row.remote + " -> " +
                       fs::relative(row.local, h.local).string());
    return plan;
}

struct SServerCase {
    const char* server;
    int connections;  // beside the client's own
    // The server counts the connections of other tests and of sessions still closing too:
    // the connections are at most so many, the plan the same.
    bool limited;
};

// The connections beside the client's own the transcript says listed folders (0: none).
int MoreConnections(const std::string& transcript) {
    const std::string said = "Folders were listed over ";
    const std::size_t at = transcript.find(said);
    return at == std::string::npos ? 0 : std::atoi(transcript.c_str() + at + said.size());
}

class FolderSyncListingsAhead : public ::testing::TestWithParam<SServerCase> {};

TEST_P(FolderSyncListingsAhead, AWideTreeIsListedOverMoreConnectionsWithTheSamePlan) {
    const SServerCase c = GetParam();
    OSTREL_REQUIRE_SERVER(c.server);
    const testsupport::ServerTurn turn(c.server);
    const testsupport::TestServer server = *testsupport::FindTestServer(c.server);
    testsupport::ServerFolder remote(server, "sync-ahead");
    ASSERT_TRUE(remote.ok()) << remote.error();
    SyncHarness h;
    Plant(remote, h.local);
    ASSERT_TRUE(h.Open(server)) << h.TranscriptText();

    ASSERT_TRUE(h.Compare(remote.remote(), SSynchroOptions::For(EDirection::kDownload, false))) << h.TranscriptText();
    EXPECT_EQ(PlanOf(h), OneConnectionPlan(remote));
    const int more = MoreConnections(h.TranscriptText());
    if (c.limited) EXPECT_LE(more, c.connections) << h.TranscriptText();
    else EXPECT_EQ(more, c.connections) << h.TranscriptText();

    // The plan carried out, the next comparison (its connections opened again) finds nothing.
    ASSERT_TRUE(h.Execute()) << h.TranscriptText();
    ASSERT_TRUE(h.Compare(remote.remote(), SSynchroOptions::For(EDirection::kDownload, false))) << h.TranscriptText();
    EXPECT_TRUE(h.Plan().empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, FolderSyncListingsAhead,
                         ::testing::Values(SServerCase{"pureftpd", 4, false}, SServerCase{"vsftpd", 4, false},
                                           SServerCase{"proftpd", 4, false}, SServerCase{"rated", 2, true},
                                           SServerCase{"perip", 1, true}),
                         [](const auto& info) { return std::string(info.param.server); });

}  // namespace
