// A plan's downloads over FTP are fetched over a few more connections to the
// same account at once; the files, their dates and what the memory learns
// stay those of one connection. A server that takes fewer connections
// (rated takes three from one address, perip two) leaves the files to those
// it took. A file the server refuses fails the run as that file's failure
// while the files already under way arrive, and a stopped run leaves no
// half file under a final name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/FileBytes.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "transfer/SynchroHarness.h"

namespace {

namespace fs = std::filesystem;
using synchrotest::SyncHarness;
using EDirection = SSynchroOptions::EDirection;

// More files than one connection fetches alone.
constexpr int kFolders = 4;
constexpr int kFilesPerFolder = 6;
const std::time_t kBase = std::time(nullptr) - 86400;
constexpr const char* kPartPrefix = ".ostrel-part.";

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteRemote(testsupport::ServerFolder& folder, const std::string& relative, const std::string& bytes,
                 std::time_t when) {
    ASSERT_TRUE(folder.writeFile(relative, bytes)) << folder.error();
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.local(relative).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

std::string Bytes(std::size_t size, unsigned seed) { return testsupport::PatternBytes(size, seed); }

std::string FileName(int folder, int file) {
    return "folder " + std::to_string(folder) + "/file " + std::to_string(file) + ".bin";
}

// Files of several sizes (an empty one among them) in a few folders, each with a date of its own.
std::vector<std::string> PlantRemote(testsupport::ServerFolder& remote, std::size_t size) {
    std::vector<std::string> names;
    for (int folder = 0; folder < kFolders; ++folder)
        for (int file = 0; file < kFilesPerFolder; ++file) {
            const int n = folder * kFilesPerFolder + file;
            names.push_back(FileName(folder, file));
            WriteRemote(remote, names.back(), Bytes(n == 0 ? 0 : size + static_cast<std::size_t>(n), n + 1u),
                        kBase + n * 60);
        }
    return names;
}

// The connections beside the client's own the transcript says fetched files (0: none).
int MoreConnections(const std::string& transcript) {
    const std::string said = "Files were downloaded over ";
    const std::size_t at = transcript.find(said);
    return at == std::string::npos ? 0 : std::atoi(transcript.c_str() + at + said.size());
}

std::set<std::string> PlannedDownloads(SyncHarness& h) {
    std::set<std::string> planned;
    for (const SynchroDatabase::SAction& row : h.Plan())
        if (row.action == SynchroDatabase::kDownload) planned.insert(fs::relative(row.local, h.local).string());
    return planned;
}

// Each file either arrived whole under its name and left the plan, or is missing there and
// stays planned; no part of a copy is left anywhere. The number that arrived.
int ExpectWholeOrPlanned(SyncHarness& h, const testsupport::ServerFolder& remote,
                         const std::vector<std::string>& names) {
    const std::set<std::string> planned = PlannedDownloads(h);
    int arrived = 0;
    for (const std::string& name : names) {
        const fs::path copy = fs::path(h.local) / name;
        if (fs::exists(copy)) {
            EXPECT_TRUE(ReadWhole(copy) == ReadWhole(remote.local(name))) << name << " is no whole copy";
            EXPECT_EQ(planned.count(name), 0u) << name << " arrived and is still planned";
            ++arrived;
        } else {
            EXPECT_EQ(planned.count(name), 1u) << name << " is missing and not planned";
        }
    }
    for (const auto& entry : fs::recursive_directory_iterator(h.local))
        EXPECT_EQ(entry.path().filename().string().rfind(kPartPrefix, 0), std::string::npos) << entry.path();
    return arrived;
}

struct SServerCase {
    const char* server;
    int connections;  // beside the client's own, at most
    // The server counts the connections of other tests and of sessions still closing too:
    // it may turn every other connection away, and the files are the same.
    bool limited;
};

class FolderSyncDownloads : public ::testing::TestWithParam<SServerCase> {};

TEST_P(FolderSyncDownloads, APlansDownloadsUseMoreConnectionsAndGiveTheSameFiles) {
    const SServerCase c = GetParam();
    OSTREL_REQUIRE_SERVER(c.server);
    const testsupport::ServerTurn turn(c.server);
    const testsupport::TestServer server = *testsupport::FindTestServer(c.server);
    testsupport::ServerFolder remote(server, "sync-downloads");
    ASSERT_TRUE(remote.ok()) << remote.error();
    const std::vector<std::string> names = PlantRemote(remote, 64 << 10);
    SyncHarness h;
    ASSERT_TRUE(h.Open(server)) << h.TranscriptText();
    const SSynchroOptions options = SSynchroOptions::For(EDirection::kDownload, false);
    ASSERT_TRUE(h.Compare(remote.remote(), options)) << h.TranscriptText();
    ASSERT_EQ(PlannedDownloads(h).size(), names.size());
    // The date the plan read from the listing, which one connection gives each file.
    std::map<std::string, std::int64_t> planned;
    for (const SynchroDatabase::SAction& row : h.Plan())
        if (row.action == SynchroDatabase::kDownload) planned[fs::relative(row.local, h.local).string()] = row.remoteDate;

    ASSERT_TRUE(h.Execute()) << "error " << h.client->fError << "\n" << h.TranscriptText();
    // The first connection that logs in fetches files whatever the others do.
    const int more = MoreConnections(h.TranscriptText());
    if (!c.limited) {
        EXPECT_GE(more, 1) << h.TranscriptText();
    }
    EXPECT_LE(more, c.connections) << h.TranscriptText();
    for (const std::string& name : names) {
        const fs::path copy = fs::path(h.local) / name;
        ASSERT_TRUE(fs::exists(copy)) << name;
        EXPECT_TRUE(ReadWhole(copy) == ReadWhole(remote.local(name))) << name;
        struct stat mine {};
        ASSERT_EQ(stat(copy.c_str(), &mine), 0);
        EXPECT_EQ(mine.st_mtime, planned[name]) << name;
    }
    EXPECT_TRUE(h.Plan().empty());
    // The progress counts what every connection fetched.
    double fetched = 0;
    for (const std::string& name : names) fetched += static_cast<double>(fs::file_size(remote.local(name)));
    EXPECT_EQ(h.client->JobBytes(), fetched);
    // Every file was remembered as it arrived: the next comparison finds nothing.
    ASSERT_TRUE(h.Compare(remote.remote(), options)) << h.TranscriptText();
    EXPECT_TRUE(h.Plan().empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, FolderSyncDownloads,
                         ::testing::Values(SServerCase{"pureftpd", 3, false}, SServerCase{"vsftpd", 3, false},
                                           SServerCase{"proftpd", 3, false}, SServerCase{"rated", 2, true},
                                           SServerCase{"perip", 1, true}),
                         [](const auto& info) { return std::string(info.param.server); });

class FolderSyncDownloadsFail : public ::testing::TestWithParam<const char*> {};

// The refused file comes last: every other one is under way before it fails, and arrives.
TEST_P(FolderSyncDownloadsFail, AFileTheServerRefusesFailsTheRunAndTheOthersArrive) {
    const char* name = GetParam();
    OSTREL_REQUIRE_SERVER(name);
    const testsupport::ServerTurn turn(name);
    const testsupport::TestServer server = *testsupport::FindTestServer(name);
    testsupport::ServerFolder remote(server, "sync-downloads-refused");
    ASSERT_TRUE(remote.ok()) << remote.error();
    std::vector<std::string> names = PlantRemote(remote, 16 << 10);
    const std::string locked = "folder " + std::to_string(kFolders - 1) + "/zz locked.bin";
    WriteRemote(remote, locked, "refused", kBase);
    ASSERT_EQ(chmod(remote.local(locked).c_str(), 0000), 0);
    names.push_back(locked);
    SyncHarness h;
    ASSERT_TRUE(h.Open(server)) << h.TranscriptText();
    ASSERT_TRUE(h.Compare(remote.remote(), SSynchroOptions::For(EDirection::kDownload, false)));

    EXPECT_FALSE(h.Execute()) << h.TranscriptText();
    EXPECT_NE(h.client->fError, FtpNoErr);
    EXPECT_GT(MoreConnections(h.TranscriptText()), 0) << h.TranscriptText();
    EXPECT_EQ(PlannedDownloads(h), std::set<std::string>{locked});
    EXPECT_EQ(ExpectWholeOrPlanned(h, remote, names), static_cast<int>(names.size()) - 1);
    // The client's own transcript says which file the server refused.
    EXPECT_NE(h.TranscriptText().find("zz locked.bin"), std::string::npos) << h.TranscriptText();
    ASSERT_EQ(chmod(remote.local(locked).c_str(), 0644), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, FolderSyncDownloadsFail, ::testing::Values("pureftpd", "vsftpd", "proftpd"),
                         [](const auto& info) { return std::string(info.param); });

// Stops itself once half a file has moved, as the user's Stop would.
class StoppingClient : public CFtpSession {
public:
    bool UserStopRequest() override {
        if (fStopAfter > 0 && JobBytes() >= fStopAfter) StopThread();
        return ZIziClient::UserStopRequest();
    }
    double fStopAfter = 0;
};

TEST(FolderSyncDownloadsStop, AStoppedPlanLeavesNoHalfFileUnderAFinalNameAndTheNextRunFinishes) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::ServerTurn turn("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder remote(server, "sync-downloads-stopped");
    ASSERT_TRUE(remote.ok()) << remote.error();
    constexpr std::size_t kFileBytes = 1 << 20;
    const std::vector<std::string> names = PlantRemote(remote, kFileBytes);
    auto client = std::make_shared<StoppingClient>();
    SyncHarness h(client);
    ASSERT_TRUE(h.Open(server)) << h.TranscriptText();
    const SSynchroOptions options = SSynchroOptions::For(EDirection::kDownload, false);
    ASSERT_TRUE(h.Compare(remote.remote(), options));
    client->fStopAfter = kFileBytes / 2;
    EXPECT_FALSE(h.Execute());
    EXPECT_NE(h.client->fError, FtpNoErr) << h.TranscriptText();
    client->fStopAfter = 0;
    (void)ExpectWholeOrPlanned(h, remote, names);

    // A new run starts on a reconnected client, as after the user's Stop, and fetches the rest.
    client->ResumeThread();
    ASSERT_TRUE(h.Open(server)) << h.TranscriptText();
    ASSERT_TRUE(h.Compare(remote.remote(), options)) << h.TranscriptText();
    ASSERT_TRUE(h.Execute()) << "error " << h.client->fError << "\n" << h.TranscriptText();
    EXPECT_EQ(ExpectWholeOrPlanned(h, remote, names), static_cast<int>(names.size()));
    EXPECT_TRUE(h.Plan().empty());
}

}  // namespace
