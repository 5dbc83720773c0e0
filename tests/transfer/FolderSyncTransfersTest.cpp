// A plan's downloads and uploads over FTP move over a few more connections
// to the same account at once; the files, their dates, their part names and
// what the memory learns stay those of one connection, and for uploads the
// server sees several sessions storing. A server that takes fewer
// connections (rated takes three from one address, perip two) leaves the
// files to those it took. A file the server refuses fails the run as that
// file's failure while the files already under way arrive, and a stopped run
// leaves no half file under a final name. Every case runs in both directions.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "support/FileBytes.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "transfer/SynchroHarness.h"

namespace {

namespace fs = std::filesystem;
using synchrotest::StoppingClient;
using synchrotest::SyncHarness;
using EDirection = SSynchroOptions::EDirection;

// More files than one connection moves alone.
constexpr int kFolders = 4;
constexpr int kFilesPerFolder = 6;
const std::time_t kBase = std::time(nullptr) - 86400;
constexpr const char* kPartPrefix = ".ostrel-part.";

// Which way the files go, and what the plan and the transcript call it.
struct SDirection {
    const char* name;
    bool down;  // from the server to the local folder
    EDirection options;
    int action;         // the plan's step for one file
    const char* said;   // the transcript's count of the connections beside the client's own
    const char* label;  // the server folder's, with the test's own after it
};

const SDirection kDown{"Down", true, EDirection::kDownload, SynchroDatabase::kDownload,
                       "Files were downloaded over ", "sync-downloads"};
const SDirection kUp{"Up", false, EDirection::kUpload, SynchroDatabase::kUploadFile, "Files were uploaded over ",
                     "sync-uploads"};

// The test's name says the direction, not where its description lies.
void PrintTo(const SDirection* d, std::ostream* out) { *out << d->name; }

std::string ReadWhole(const fs::path& path) { return testsupport::ReadFileBytes(path.string()); }

fs::path Source(const SDirection& d, SyncHarness& h, const testsupport::ServerFolder& remote,
                const std::string& name) {
    return d.down ? fs::path(remote.local(name)) : fs::path(h.local) / name;
}

fs::path Target(const SDirection& d, SyncHarness& h, const testsupport::ServerFolder& remote,
                const std::string& name) {
    return d.down ? fs::path(h.local) / name : fs::path(remote.local(name));
}

void WriteRemote(testsupport::ServerFolder& folder, const std::string& relative, const std::string& bytes,
                 std::time_t when) {
    ASSERT_TRUE(folder.writeFile(relative, bytes)) << folder.error();
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.local(relative).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

std::string FileName(int folder, int file) {
    return "folder " + std::to_string(folder) + "/file " + std::to_string(file) + ".bin";
}

// Files of several sizes (an empty one among them) in a few folders on the side they go from.
// Downloads: each file with a date of its own. Uploads: in folders the server holds empty, so
// that each file is a step of its own.
std::vector<std::string> PlantSources(const SDirection& d, SyncHarness& h, testsupport::ServerFolder& remote,
                                      std::size_t size) {
    std::vector<std::string> names;
    for (int folder = 0; folder < kFolders; ++folder) {
        if (!d.down) {
            EXPECT_TRUE(remote.makeFolder("folder " + std::to_string(folder))) << remote.error();
        }
        for (int file = 0; file < kFilesPerFolder; ++file) {
            const int n = folder * kFilesPerFolder + file;
            names.push_back(FileName(folder, file));
            const std::string bytes =
                testsupport::PatternBytes(n == 0 ? 0 : size + static_cast<std::size_t>(n), n + 1u);
            if (d.down) {
                WriteRemote(remote, names.back(), bytes, kBase + n * 60);
            } else {
                const fs::path path = fs::path(h.local) / names.back();
                fs::create_directories(path.parent_path());
                std::ofstream(path, std::ios::binary) << bytes;
            }
        }
    }
    return names;
}

// The connections beside the client's own the transcript says moved files (0: none).
int MoreConnections(const SDirection& d, const std::string& transcript) {
    const std::string said = d.said;
    const std::size_t at = transcript.find(said);
    return at == std::string::npos ? 0 : std::atoi(transcript.c_str() + at + said.size());
}

std::set<std::string> PlannedFiles(const SDirection& d, SyncHarness& h) {
    std::set<std::string> planned;
    for (const SynchroDatabase::SAction& row : h.Plan())
        if (row.action == d.action) planned.insert(fs::relative(row.local, h.local).string());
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
// planned; no part of a copy is left on the receiving side unless `partsLeft` (a stopped upload
// leaves those under way on the server, for the next run to send again). The number that arrived.
int ExpectWholeOrPlanned(const SDirection& d, SyncHarness& h, const testsupport::ServerFolder& remote,
                         const std::vector<std::string>& names, bool partsLeft = false) {
    const std::set<std::string> planned = PlannedFiles(d, h);
    int arrived = 0;
    for (const std::string& name : names) {
        const fs::path copy = Target(d, h, remote, name);
        if (fs::exists(copy)) {
            EXPECT_TRUE(ReadWhole(copy) == ReadWhole(Source(d, h, remote, name))) << name << " is no whole copy";
            EXPECT_EQ(planned.count(name), 0u) << name << " arrived and is still planned";
            ++arrived;
        } else {
            EXPECT_EQ(planned.count(name), 1u) << name << " is missing and not planned";
        }
    }
    if (partsLeft) return arrived;
    for (const auto& entry : fs::recursive_directory_iterator(d.down ? fs::path(h.local) : fs::path(remote.local())))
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

void PrintTo(const SServerCase& c, std::ostream* out) { *out << c.server; }

const auto kDirections = ::testing::Values(&kDown, &kUp);

class FolderSyncTransfers : public ::testing::TestWithParam<std::tuple<const SDirection*, SServerCase>> {};

TEST_P(FolderSyncTransfers, APlansTransfersUseMoreConnectionsAndArriveIdentical) {
    const SDirection& d = *std::get<0>(GetParam());
    const SServerCase c = std::get<1>(GetParam());
    OSTREL_REQUIRE_SERVER(c.server);
    const testsupport::ServerTurn turn(c.server);
    const testsupport::TestServer server = *testsupport::FindTestServer(c.server);
    testsupport::ServerFolder remote(server, d.label);
    ASSERT_TRUE(remote.ok()) << remote.error();
    SyncHarness h;
    const std::vector<std::string> names = PlantSources(d, h, remote, 64 << 10);
    // The server's log from here on holds this test's sessions, the client's own among them.
    std::error_code unsized;
    const std::uintmax_t logged = server.log.empty() ? 0 : fs::file_size(server.log, unsized);
    ASSERT_TRUE(h.Open(server)) << h.TranscriptText();
    const SSynchroOptions options = SSynchroOptions::For(d.options, false);
    ASSERT_TRUE(h.Compare(remote.remote(), options)) << h.TranscriptText();
    ASSERT_EQ(PlannedFiles(d, h).size(), names.size());
    // The date the plan read from the listing, which one connection gives each downloaded file.
    std::map<std::string, std::int64_t> planned;
    for (const SynchroDatabase::SAction& row : h.Plan())
        if (row.action == d.action) planned[fs::relative(row.local, h.local).string()] = row.remoteDate;

    ASSERT_TRUE(h.Execute()) << "error " << h.client->fError << "\n" << h.TranscriptText();
    // The first connection that logs in moves files whatever the others do.
    const int more = MoreConnections(d, h.TranscriptText());
    if (!c.limited) {
        EXPECT_GE(more, 1) << h.TranscriptText();
    }
    EXPECT_LE(more, c.connections) << h.TranscriptText();
    // What the server saw of uploads: besides the client's own session (which may have found
    // every file taken), a session storing for each connection the transcript counts.
    if (!d.down && !server.log.empty()) {
        const SStoring seen = StoringSessions(server.log, unsized ? 0 : logged, remote.name());
        EXPECT_LE(seen.listing.size(), 1u);
        EXPECT_EQ(static_cast<int>(seen.sessions.size() - seen.listing.size()), more) << server.log;
    }
    EXPECT_EQ(ExpectWholeOrPlanned(d, h, remote, names), static_cast<int>(names.size()));
    if (d.down) {
        for (const std::string& name : names) {
            struct stat mine {};
            ASSERT_EQ(stat(Target(d, h, remote, name).c_str(), &mine), 0) << name;
            EXPECT_EQ(mine.st_mtime, planned[name]) << name;
        }
    }
    EXPECT_TRUE(h.Plan().empty());
    // The progress counts what every connection moved.
    double moved = 0;
    for (const std::string& name : names) moved += static_cast<double>(fs::file_size(Source(d, h, remote, name)));
    EXPECT_EQ(h.client->JobBytes(), moved);
    // Every file was remembered as it arrived: the next comparison finds nothing.
    ASSERT_TRUE(h.Compare(remote.remote(), options)) << h.TranscriptText();
    EXPECT_TRUE(h.Plan().empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, FolderSyncTransfers,
                         ::testing::Combine(kDirections,
                                            ::testing::Values(SServerCase{"pureftpd", 3, false},
                                                              SServerCase{"vsftpd", 3, false},
                                                              SServerCase{"proftpd", 3, false},
                                                              SServerCase{"rated", 2, true},
                                                              SServerCase{"perip", 1, true})),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)->name) + "_" +
                                    std::get<1>(info.param).server;
                         });

// The file the server refuses, what makes it refused and how the test gives it back.
struct SRefused {
    std::string file;        // below the server folder and the local one
    std::string locked;      // what the test takes the server user's rights from
    mode_t refusing;
    mode_t restored;
    std::string transcript;  // the name the client's transcript says
};

// Downloads: a file the server cannot read. Uploads: a folder the server cannot write in.
// Either comes last, so that every other file is under way before it fails.
SRefused PlantRefused(const SDirection& d, SyncHarness& h, testsupport::ServerFolder& remote) {
    if (d.down) {
        const std::string file = "folder " + std::to_string(kFolders - 1) + "/zz locked.bin";
        WriteRemote(remote, file, "refused", kBase);
        return {file, file, 0000, 0644, "zz locked.bin"};
    }
    EXPECT_TRUE(remote.makeFolder("zz locked")) << remote.error();
    fs::create_directories(fs::path(h.local) / "zz locked");
    std::ofstream(fs::path(h.local) / "zz locked/file.bin", std::ios::binary) << "refused";
    return {"zz locked/file.bin", "zz locked", 0555, 0755, "file.bin"};
}

class FolderSyncTransfersFail : public ::testing::TestWithParam<std::tuple<const SDirection*, std::string>> {};

TEST_P(FolderSyncTransfersFail, AFileTheServerRefusesFailsTheRunAndTheOthersArrive) {
    const SDirection& d = *std::get<0>(GetParam());
    const char* name = std::get<1>(GetParam()).c_str();
    OSTREL_REQUIRE_SERVER(name);
    const testsupport::ServerTurn turn(name);
    const testsupport::TestServer server = *testsupport::FindTestServer(name);
    testsupport::ServerFolder remote(server, std::string(d.label) + "-refused");
    ASSERT_TRUE(remote.ok()) << remote.error();
    SyncHarness h;
    std::vector<std::string> names = PlantSources(d, h, remote, 16 << 10);
    const SRefused refused = PlantRefused(d, h, remote);
    ASSERT_EQ(chmod(remote.local(refused.locked).c_str(), refused.refusing), 0);
    names.push_back(refused.file);
    ASSERT_TRUE(h.Open(server)) << h.TranscriptText();
    ASSERT_TRUE(h.Compare(remote.remote(), SSynchroOptions::For(d.options, false)));

    EXPECT_FALSE(h.Execute()) << h.TranscriptText();
    EXPECT_NE(h.client->fError, FtpNoErr);
    EXPECT_GT(MoreConnections(d, h.TranscriptText()), 0) << h.TranscriptText();
    EXPECT_EQ(PlannedFiles(d, h), std::set<std::string>{refused.file});
    EXPECT_EQ(ExpectWholeOrPlanned(d, h, remote, names), static_cast<int>(names.size()) - 1);
    // The client's own transcript says which file the server refused.
    EXPECT_NE(h.TranscriptText().find(refused.transcript), std::string::npos) << h.TranscriptText();
    ASSERT_EQ(chmod(remote.local(refused.locked).c_str(), refused.restored), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, FolderSyncTransfersFail,
                         ::testing::Combine(kDirections, ::testing::Values(std::string("pureftpd"), std::string("vsftpd"),
                                                                      std::string("proftpd"))),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)->name) + "_" + std::get<1>(info.param);
                         });

class FolderSyncTransfersStop : public ::testing::TestWithParam<const SDirection*> {};

// The stop ends every connection's transfer: no file the stop cut short takes its name, and the
// next run moves the rest.
TEST_P(FolderSyncTransfersStop, AStoppedPlanLeavesNoHalfFileUnderAFinalNameAndTheNextRunFinishes) {
    const SDirection& d = *GetParam();
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::ServerTurn turn("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder remote(server, std::string(d.label) + "-stopped");
    ASSERT_TRUE(remote.ok()) << remote.error();
    constexpr std::size_t kFileBytes = 1 << 20;
    auto client = std::make_shared<StoppingClient>();
    SyncHarness h(client);
    const std::vector<std::string> names = PlantSources(d, h, remote, kFileBytes);
    ASSERT_TRUE(h.Open(server)) << h.TranscriptText();
    const SSynchroOptions options = SSynchroOptions::For(d.options, false);
    ASSERT_TRUE(h.Compare(remote.remote(), options));
    client->fStopAfter = kFileBytes / 2;
    EXPECT_FALSE(h.Execute());
    EXPECT_NE(h.client->fError, FtpNoErr) << h.TranscriptText();
    client->fStopAfter = 0;
    (void)ExpectWholeOrPlanned(d, h, remote, names, !d.down);

    // A new run starts on a reconnected client, as after the user's Stop, and moves the rest.
    client->ResumeThread();
    ASSERT_TRUE(h.Open(server)) << h.TranscriptText();
    ASSERT_TRUE(h.Compare(remote.remote(), options)) << h.TranscriptText();
    ASSERT_TRUE(h.Execute()) << "error " << h.client->fError << "\n" << h.TranscriptText();
    EXPECT_EQ(ExpectWholeOrPlanned(d, h, remote, names), static_cast<int>(names.size()));
    EXPECT_TRUE(h.Plan().empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, FolderSyncTransfersStop, kDirections,
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
