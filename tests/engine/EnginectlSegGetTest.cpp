// enginectl segget: a file fetched over as many connections as asked from
// each server, each connection's dialogue in the transcript with its "<n> "
// prefix and in step after its range's abort, and the
// arguments that do not fit refused with the usage status. A download killed
// with the program resumes from what reached its working file, the destination
// stays empty until every range is in, and no part file is ever made.
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/EnginectlRun.h"
#include "engine/SegmentParts.h"
#include "support/ServerFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace enginectltest;

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    unsigned value = 7;
    for (char& c : bytes) {
        value = value * 1103515245u + 12345u;
        c = static_cast<char>(value >> 16);
    }
    return bytes;
}

// The dialogue of each connection stays in step: every QUIT is answered by
// its own 221, not by a reply left over from an abort, and no reply is
// waited for until the idle limit cuts the connection.
void ExpectDialoguesInStep(const std::string& lines) {
    EXPECT_EQ(lines.find("No data received"), std::string::npos) << lines;
    for (int n = 1; n <= 4; ++n) {
        const std::string prefix = "<" + std::to_string(n) + "> ";
        const std::size_t quit = lines.find(prefix + "QUIT");
        if (quit == std::string::npos) continue;
        const std::size_t answer = lines.find(prefix, quit + prefix.size());
        ASSERT_NE(answer, std::string::npos) << prefix << "\n" << lines;
        EXPECT_EQ(lines.compare(answer + prefix.size(), 3, "221"), 0) << prefix << "\n" << lines;
    }
}

class EnginectlSegGetOn : public ::testing::TestWithParam<const char*> {};

TEST_P(EnginectlSegGetOn, AFileComesOverTheConnectionsAskedFor) {
    OSTREL_REQUIRE_SERVER(GetParam());
    const testsupport::TestServer server = *testsupport::FindTestServer(GetParam());
    testsupport::ServerFolder folder(server, "segget");
    ASSERT_TRUE(folder.ok()) << folder.error();
    const std::string bytes = Pattern(12u << 20);
    ASSERT_TRUE(folder.writeFile("file.bin", bytes)) << folder.error();
    TempFolder local;
    // The program's cache (parts, segment rows) for this run alone.
    setenv("XDG_CACHE_HOME", local.File("cache").c_str(), 1);
    const std::string transcript = local.File("transcript");
    fs::create_directory(local.File("into"));
    const SRun run = RunEnginectl({"--transcript", transcript, ServerURL(server, false, folder.name()), "segget",
                                   "file.bin", local.File("into"), "--segments", "3", "--min-segment", "1048576"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(ReadWhole(local.File("into/file.bin")), bytes);
    const std::string lines = ReadWhole(transcript);
    for (const char* prefix : {"<1> RETR file.bin", "<2> RETR file.bin", "<3> RETR file.bin"})
        EXPECT_NE(lines.find(prefix), std::string::npos) << prefix << "\n" << lines;
    EXPECT_EQ(lines.find("<4>"), std::string::npos) << lines;
    ExpectDialoguesInStep(lines);
}

INSTANTIATE_TEST_SUITE_P(Servers, EnginectlSegGetOn, ::testing::Values("vsftpd", "pureftpd", "proftpd"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The files below `folder` whose name starts with `prefix`.
std::vector<fs::path> FilesNamed(const std::string& folder, const std::string& prefix) {
    std::vector<fs::path> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); it != fs::recursive_directory_iterator();
         it.increment(error))
        if (it->is_regular_file(error) && it->path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(it->path());
    return found;
}

// The bytes the segment row of the download claims as read; 0 without a row.
std::uint64_t ClaimedBytes(const std::string& cache) {
    std::vector<fs::path> databases = FilesNamed(cache, "ftp.Segments");
    std::erase_if(databases, [](const fs::path& path) { return path.filename() != "ftp.Segments"; });
    if (databases.empty()) return 0;
    sqlite3* db = nullptr;
    std::uint64_t claimed = 0;
    if (sqlite3_open_v2(databases[0].c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 1000);
        sqlite3_stmt* query = nullptr;
        // The columns are crossed: OffsetN holds the bytes read of range N.
        const char* sql = "select Offset0 + Old0 + Offset1 + Old1 + Offset2 + Old2 + Offset3 + Old3 from SEGMENTS_INFO";
        if (sqlite3_prepare_v2(db, sql, -1, &query, nullptr) == SQLITE_OK && sqlite3_step(query) == SQLITE_ROW)
            claimed = static_cast<std::uint64_t>(sqlite3_column_int64(query, 0));
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return claimed;
}

std::uint64_t ReceivedIn(const std::string& lines) {
    std::uint64_t total = 0;
    const std::regex received("Received ([0-9]+) B");
    for (auto it = std::sregex_iterator(lines.begin(), lines.end(), received); it != std::sregex_iterator(); ++it)
        total += std::stoull((*it)[1].str());
    return total;
}

TEST(EnginectlSegGet, ADownloadKilledWithTheProgramResumesFromItsRanges) {
    // A rated server: the ranges are still coming when the program is killed. Two
    // segments, as the killed run's connections may count a moment beside the next run's.
    OSTREL_REQUIRE_SERVER("rated");
    const testsupport::ServerTurn turn("rated");
    const testsupport::TestServer server = *testsupport::FindTestServer("rated");
    testsupport::ServerFolder folder(server, "segkill");
    ASSERT_TRUE(folder.ok()) << folder.error();
    constexpr std::size_t kSize = 96u << 20;
    constexpr std::uintmax_t kHeld = 1u << 20;
    // The exit status of a run the server refused ("too many connections").
    constexpr int kRefusedStatus = 16;
    const std::string bytes = Pattern(kSize);
    ASSERT_TRUE(folder.writeFile("big.bin", bytes)) << folder.error();
    TempFolder local;
    const std::string cache = local.File("cache");
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    fs::create_directory(local.File("into"));
    fs::create_directory(local.File("settings"));
    const std::vector<std::string> get = {ServerURL(server, false, folder.name()), "segget", "big.bin",
                                          local.File("into"), "--segments", "2", "--min-segment", "1048576"};
    std::vector<std::string> first = {"--transcript", local.File("transcript1")};
    first.insert(first.end(), get.begin(), get.end());
    pid_t pid = StartEnginectl(first, local.File("settings"));
    ASSERT_GT(pid, 0);
    // Killed once the working file holds bytes and the row says some were written.
    const std::string working = segmentparts::WorkingPath(local.File("into/big.bin"));
    std::uint64_t claimed = 0;
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    for (;;) {
        std::error_code error;
        const bool held = fs::file_size(working, error) > kHeld && !error;
        if (held) claimed = ClaimedBytes(cache);
        if (claimed > 0 || std::chrono::steady_clock::now() > deadline) break;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // A run the server refused at the log-in (connections of an earlier test still
            // counted) starts again.
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kRefusedStatus)
                << "the download ended before it could be killed, status " << status << "\n"
                << ReadWhole(local.File("transcript1"));
            pid = StartEnginectl(first, local.File("settings"));
            ASSERT_GT(pid, 0);
        }
        std::this_thread::sleep_for(kRunPoll);
    }
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    (void)waitpid(pid, nullptr, 0);
    ASSERT_GT(claimed, 0u);
    ASSERT_LT(claimed, kSize);
    // The ranges went straight into the working file: no part was made for them.
    EXPECT_TRUE(FilesNamed(cache, "part.").empty());
    // Until every range is in the destination holds nothing; the bytes wait beside it, hidden.
    EXPECT_EQ(fs::file_size(local.File("into/big.bin")), 0u);
    EXPECT_TRUE(fs::exists(working));

    // The second run answers the question about the existing file with Resume.
    std::vector<std::string> second = {"--answer", "FtpFileExistErr=64", "--transcript", local.File("transcript2")};
    second.insert(second.end(), get.begin(), get.end());
    // The killed run's connections may still count on the server a moment after the kill.
    SRun run = RunEnginectl(second);
    while (run.status == kRefusedStatus && std::chrono::steady_clock::now() < deadline) run = RunEnginectl(second);
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_TRUE(ReadWhole(local.File("into/big.bin")) == bytes) << "the joined file differs from the server's";
    const std::string lines = ReadWhole(local.File("transcript2"));
    // What the row claimed was not fetched again.
    EXPECT_LE(ReceivedIn(lines), kSize - claimed) << lines;
    EXPECT_NE(lines.find("REST "), std::string::npos) << lines;
    EXPECT_TRUE(FilesNamed(cache, "part.").empty());
    EXPECT_FALSE(fs::exists(working));
    EXPECT_EQ(ClaimedBytes(cache), 0u);
}

TEST(EnginectlSegGet, ArgumentsThatDoNotFitAreRefused) {
    const std::vector<std::vector<std::string>> cases = {
        {"file.bin"},
        {"file.bin", "/tmp", "--segments", "5"},
        {"file.bin", "/tmp", "--segments", "0"},
        {"file.bin", "/tmp", "--segments"},
        {"file.bin", "/tmp", "--min-segment", "-3"},
        {"file.bin", "/tmp", "extra"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        std::vector<std::string> args{"ftp://u:p@127.0.0.1:1/", "segget"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        const SRun run = RunEnginectl(args);
        EXPECT_EQ(run.status, 125) << arguments.size() << " arguments\n" << Describe(run);
    }
}

}  // namespace
