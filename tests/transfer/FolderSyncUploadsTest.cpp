// A plan's uploads over FTP are sent over a few more connections to the
// same account at once: the server sees several sessions storing, and the
// files, their part names and what the memory learns stay those of one
// connection. A server that takes fewer connections (rated takes three from
// one address, perip two) still gets every file. A file the server refuses
// fails the run while the others arrive under their own names, and a stopped
// run leaves no half file under a final name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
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

// More files than one connection sends alone.
constexpr int kFolders = 4;
constexpr int kFilesPerFolder = 6;
constexpr const char* kPartPrefix = ".ostrel-part.";

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string FileName(int folder, int file) {
    return "folder " + std::to_string(folder) + "/file " + std::to_string(file) + ".bin";
}

// Local files of several sizes (an empty one among them) in folders the server holds empty, so
// that each file is a step of its own.
std::vector<std::string> PlantLocal(SyncHarness& h, testsupport::ServerFolder& remote, std::size_t size) {
    std::vector<std::string> names;
    for (int folder = 0; folder < kFolders; ++folder) {
        EXPECT_TRUE(remote.makeFolder("folder " + std::to_string(folder))) << remote.error();
        for (int file = 0; file < kFilesPerFolder; ++file) {
            const int n = folder * kFilesPerFolder + file;
            names.push_back(FileName(folder, file));
            const fs::path path = fs::path(h.local) / names.back();
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary)
                << testsupport::PatternBytes(n == 0 ? 0 : size + static_cast<std::size_t>(n), n + 1u);
        }
    }
    return names;
}

// The connections beside the client's own the transcript says sent files (0: none).
int MoreConnections(const std::string& transcript) {
    const std::string said = "Files were uploaded over ";
    const std::size_t at = transcript.find(said);
    return at == std::string::npos ? 0 : std::atoi(transcript.c_str() + at + said.size());
}

std::set<std::string> PlannedUploads(SyncHarness& h) {
    std::set<std::string> planned;
    for (const SynchroDatabase::SAction& row : h.Plan())
        if (row.action == SynchroDatabase::kUploadFile) planned.insert(fs::relative(row.local, h.local).string());
    return planned;
}

// What vsftpd's log says, from `from` on (the run's lines: a process id names one session there),
// of the sessions that stored a file below `folder`: each session's process, and those of them
// that listed a folder (the client's own: the others only send).
struct SStoring {
    std::set<std::string> sessions;
    std::set<std::string> listing;
};

SStoring StoringSessions(const std::string& log, std::uintmax_t from, const std::string& folder) {
    std::ifstream in(log);
    in.seekg(static_cast<std::streamoff>(from));
    SStoring seen;
    std::set<std::string> listed;
    const std::regex session(R"(\[pid (\d+)\])");
    const std::regex listing(R"(FTP command: Client "[^"]*", "(LIST|MLSD|NLST|STAT))");
    std::smatch found;
    for (std::string line; std::getline(in, line);) {
        if (!std::regex_search(line, found, session)) continue;
        const std::string pid = found[1];
        if (line.find("OK UPLOAD") != std::string::npos && line.find(folder) != std::string::npos)
            seen.sessions.insert(pid);
        else if (std::regex_search(line, listing))
            listed.insert(pid);
    }
    for (const std::string& pid : seen.sessions)
        if (listed.count(pid)) seen.listing.insert(pid);
    return seen;
}

// Each file either arrived whole under its name and left the plan, or is missing there and stays
// planned; no part of a copy is left on the server unless `partsLeft` (a stopped run leaves those
// under way, for the next run to send again). The number that arrived.
int ExpectWholeOrPlanned(SyncHarness& h, const testsupport::ServerFolder& remote,
                         const std::vector<std::string>& names, bool partsLeft = false) {
    const std::set<std::string> planned = PlannedUploads(h);
    int arrived = 0;
    for (const std::string& name : names) {
        const fs::path copy = remote.local(name);
        if (fs::exists(copy)) {
            EXPECT_TRUE(ReadWhole(copy) == ReadWhole(fs::path(h.local) / name)) << name << " is no whole copy";
            EXPECT_EQ(planned.count(name), 0u) << name << " arrived and is still planned";
            ++arrived;
        } else {
            EXPECT_EQ(planned.count(name), 1u) << name << " is missing and not planned";
        }
    }
    if (partsLeft) return arrived;
    for (const auto& entry : fs::recursive_directory_iterator(remote.local()))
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

class FolderSyncUploads : public ::testing::TestWithParam<SServerCase> {};

TEST_P(FolderSyncUploads, APlansUploadsUseMoreConnectionsAndArriveIdentical) {
    const SServerCase c = GetParam();
    OSTREL_REQUIRE_SERVER(c.server);
    const testsupport::ServerTurn turn(c.server);
    const testsupport::TestServer server = *testsupport::FindTestServer(c.server);
    testsupport::ServerFolder remote(server, "sync-uploads");
    ASSERT_TRUE(remote.ok()) << remote.error();
    SyncHarness h;
    const std::vector<std::string> names = PlantLocal(h, remote, 64 << 10);
    // The server's log from here on holds this test's sessions, the client's own among them.
    std::error_code unsized;
    const std::uintmax_t logged = server.log.empty() ? 0 : fs::file_size(server.log, unsized);
    ASSERT_TRUE(h.Open(server)) << h.TranscriptText();
    const SSynchroOptions options = SSynchroOptions::For(EDirection::kUpload, false);
    ASSERT_TRUE(h.Compare(remote.remote(), options)) << h.TranscriptText();
    ASSERT_EQ(PlannedUploads(h).size(), names.size());

    ASSERT_TRUE(h.Execute()) << "error " << h.client->fError << "\n" << h.TranscriptText();
    const int more = MoreConnections(h.TranscriptText());
    if (!c.limited) {
        EXPECT_GE(more, 1) << h.TranscriptText();
    }
    EXPECT_LE(more, c.connections) << h.TranscriptText();
    // What the server saw: besides the client's own session (which may have found every file
    // taken), a session storing for each connection the transcript counts.
    if (!server.log.empty()) {
        const SStoring seen = StoringSessions(server.log, unsized ? 0 : logged, remote.name());
        EXPECT_LE(seen.listing.size(), 1u);
        EXPECT_EQ(static_cast<int>(seen.sessions.size() - seen.listing.size()), more) << server.log;
    }
    EXPECT_EQ(ExpectWholeOrPlanned(h, remote, names), static_cast<int>(names.size()));
    EXPECT_TRUE(h.Plan().empty());
    // The progress counts what every connection sent.
    double sent = 0;
    for (const std::string& name : names) sent += static_cast<double>(fs::file_size(fs::path(h.local) / name));
    EXPECT_EQ(h.client->JobBytes(), sent);
    // Every file was remembered as it was sent: the next comparison finds nothing.
    ASSERT_TRUE(h.Compare(remote.remote(), options)) << h.TranscriptText();
    EXPECT_TRUE(h.Plan().empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, FolderSyncUploads,
                         ::testing::Values(SServerCase{"pureftpd", 3, false}, SServerCase{"vsftpd", 3, false},
                                           SServerCase{"proftpd", 3, false}, SServerCase{"rated", 2, true},
                                           SServerCase{"perip", 1, true}),
                         [](const auto& info) { return std::string(info.param.server); });

class FolderSyncUploadsFail : public ::testing::TestWithParam<const char*> {};

// The refused folder comes last: every other file is under way before its files fail, and arrives.
TEST_P(FolderSyncUploadsFail, AFolderTheServerRefusesFailsTheRunAndTheOthersArrive) {
    const char* name = GetParam();
    OSTREL_REQUIRE_SERVER(name);
    const testsupport::ServerTurn turn(name);
    const testsupport::TestServer server = *testsupport::FindTestServer(name);
    testsupport::ServerFolder remote(server, "sync-uploads-refused");
    ASSERT_TRUE(remote.ok()) << remote.error();
    SyncHarness h;
    std::vector<std::string> names = PlantLocal(h, remote, 16 << 10);
    const std::string locked = "zz locked/file.bin";
    ASSERT_TRUE(remote.makeFolder("zz locked")) << remote.error();
    fs::create_directories(fs::path(h.local) / "zz locked");
    std::ofstream(fs::path(h.local) / locked, std::ios::binary) << "refused";
    ASSERT_EQ(chmod(remote.local("zz locked").c_str(), 0555), 0);
    names.push_back(locked);
    ASSERT_TRUE(h.Open(server)) << h.TranscriptText();
    ASSERT_TRUE(h.Compare(remote.remote(), SSynchroOptions::For(EDirection::kUpload, false)));

    EXPECT_FALSE(h.Execute()) << h.TranscriptText();
    EXPECT_NE(h.client->fError, FtpNoErr);
    EXPECT_GT(MoreConnections(h.TranscriptText()), 0) << h.TranscriptText();
    EXPECT_EQ(PlannedUploads(h), std::set<std::string>{locked});
    EXPECT_EQ(ExpectWholeOrPlanned(h, remote, names), static_cast<int>(names.size()) - 1);
    // The client's own transcript says which file the server refused.
    EXPECT_NE(h.TranscriptText().find("file.bin"), std::string::npos) << h.TranscriptText();
    ASSERT_EQ(chmod(remote.local("zz locked").c_str(), 0755), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, FolderSyncUploadsFail, ::testing::Values("pureftpd", "vsftpd", "proftpd"),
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

// The stop ends every connection's upload: no file the stop cut short takes its name, and the
// next run sends the rest.
TEST(FolderSyncUploadsStop, AStoppedPlanLeavesNoHalfFileUnderAFinalNameAndTheNextRunFinishes) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::ServerTurn turn("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder remote(server, "sync-uploads-stopped");
    ASSERT_TRUE(remote.ok()) << remote.error();
    constexpr std::size_t kFileBytes = 1 << 20;
    auto client = std::make_shared<StoppingClient>();
    SyncHarness h(client);
    const std::vector<std::string> names = PlantLocal(h, remote, kFileBytes);
    ASSERT_TRUE(h.Open(server)) << h.TranscriptText();
    const SSynchroOptions options = SSynchroOptions::For(EDirection::kUpload, false);
    ASSERT_TRUE(h.Compare(remote.remote(), options));
    client->fStopAfter = kFileBytes / 2;
    EXPECT_FALSE(h.Execute());
    EXPECT_NE(h.client->fError, FtpNoErr) << h.TranscriptText();
    client->fStopAfter = 0;
    (void)ExpectWholeOrPlanned(h, remote, names, true);

    // A new run starts on a reconnected client, as after the user's Stop, and sends the rest.
    client->ResumeThread();
    ASSERT_TRUE(h.Open(server)) << h.TranscriptText();
    ASSERT_TRUE(h.Compare(remote.remote(), options)) << h.TranscriptText();
    ASSERT_TRUE(h.Execute()) << "error " << h.client->fError << "\n" << h.TranscriptText();
    EXPECT_EQ(ExpectWholeOrPlanned(h, remote, names), static_cast<int>(names.size()));
    EXPECT_TRUE(h.Plan().empty());
}

}  // namespace
