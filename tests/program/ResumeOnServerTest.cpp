// An unfinished segmented download opened with the program: killed part-way
// with the program that ran it, its file opened later brings a window on the
// server and the download, through the queue, on from the ranges its row
// recorded, ending with the server's bytes and nothing left beside them. A
// file that is no unfinished download opens nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RunningProgram.h"
#include "app/NMain.h"
#include "app/TransferQueueHost.h"
#include "engine/EnginectlRun.h"
#include "engine/SegmentParts.h"
#include "queue/NMTM.h"
#include "queue/NMTMRow.h"
#include "queue/RowStates.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"

namespace {

namespace fs = std::filesystem;
using programtest::OffscreenApp;
using programtest::RunningProgram;

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    unsigned value = 11;
    for (char& c : bytes) {
        value = value * 1103515245u + 12345u;
        c = static_cast<char>(value >> 16);
    }
    return bytes;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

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

// The rows of the segment database and the bytes they claim as read.
struct SRows {
    int count = 0;
    std::uint64_t claimed = 0;
};
SRows SegmentRows(const std::string& cache) {
    SRows rows;
    const fs::path database = fs::path(cache) / "Ostrel" / "OSTRELDB" / "ftp.Segments";
    std::error_code error;
    if (!fs::exists(database, error)) return rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 1000);
        sqlite3_stmt* query = nullptr;
        // The columns are crossed: OffsetN holds the bytes read of range N.
        const char* sql =
            "select count(*), total(Offset0 + Old0 + Offset1 + Old1 + Offset2 + Old2 + Offset3 + Old3) "
            "from SEGMENTS_INFO";
        if (sqlite3_prepare_v2(db, sql, -1, &query, nullptr) == SQLITE_OK && sqlite3_step(query) == SQLITE_ROW) {
            rows.count = sqlite3_column_int(query, 0);
            rows.claimed = static_cast<std::uint64_t>(sqlite3_column_int64(query, 1));
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return rows;
}

// The bytes the server sent, by the "Received N B" lines of the ranges.
std::uint64_t ReceivedIn(const std::string& lines) {
    std::uint64_t total = 0;
    const std::regex received("Received ([0-9]+) B");
    for (auto it = std::sregex_iterator(lines.begin(), lines.end(), received); it != std::sregex_iterator(); ++it)
        total += std::stoull((*it)[1].str());
    return total;
}

class ResumeOnServer : public testing::Test {
protected:
    testsupport::TempHome home;
    OffscreenApp app;
};

TEST_F(ResumeOnServer, OpeningAKilledSegmentedDownloadsFileResumesItThroughTheQueue) {
    // A rated server: the ranges are still coming when the download is killed.
    OSTREL_REQUIRE_SERVER("rated");
    const testsupport::ServerTurn turn("rated");
    const testsupport::TestServer server = *testsupport::FindTestServer("rated");
    testsupport::ServerFolder folder(server, "resume");
    ASSERT_TRUE(folder.ok()) << folder.error();
    constexpr std::size_t kSize = 64u << 20;
    constexpr std::uintmax_t kHeld = 1u << 20;
    // The exit status of a run the server refused ("too many connections").
    constexpr int kRefusedStatus = 16;
    const std::string bytes = Pattern(kSize);
    ASSERT_TRUE(folder.writeFile("big.bin", bytes)) << folder.error();
    const std::string cache = home.path() + "/cache";
    const std::string downloads = home.path() + "/Downloads";
    fs::create_directories(downloads);
    fs::create_directories(home.path() + "/ctl");
    const std::vector<std::string> get = {enginectltest::ServerURL(server, false, folder.name()), "segget", "big.bin",
                                          downloads, "--segments", "2", "--min-segment", "1048576"};
    pid_t pid = enginectltest::StartEnginectl(get, home.path() + "/ctl");
    ASSERT_GT(pid, 0);
    // Killed once the working file holds bytes and the row says some were written.
    const std::string destination = downloads + "/big.bin";
    const std::string working = segmentparts::WorkingPath(destination);
    SRows rows;
    const auto deadline = std::chrono::steady_clock::now() + enginectltest::kRunLimit;
    for (;;) {
        std::error_code error;
        const bool held = fs::file_size(working, error) > kHeld && !error;
        if (held) rows = SegmentRows(cache);
        if (rows.claimed > 0 || std::chrono::steady_clock::now() > deadline) break;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // Connections of an earlier test may still count on the server: the run starts again.
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kRefusedStatus)
                << "the download ended before it could be killed, status " << status;
            pid = enginectltest::StartEnginectl(get, home.path() + "/ctl");
            ASSERT_GT(pid, 0);
        }
        std::this_thread::sleep_for(enginectltest::kRunPoll);
    }
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    (void)waitpid(pid, nullptr, 0);
    ASSERT_GT(rows.claimed, 0u);
    ASSERT_LT(rows.claimed, kSize);
    ASSERT_TRUE(fs::exists(working));
    ASSERT_EQ(fs::file_size(destination), 0u);

    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    const std::size_t windows = program.Get().Windows().Windows().size();
    NMTM& queue = program.Get().Queue().Queue();

    // What opening a file gives, once the worker looked at it.
    const auto open = [&](const std::string& path, std::string* why) {
        std::optional<bool> opened;
        program.Get().Delegate().OpenDocument(path, [&](bool done, const std::string& said) {
            opened = done;
            *why = said;
        });
        EXPECT_TRUE(program.Serve([&] { return opened.has_value(); }));
        return opened.value_or(false);
    };
    // A file that is no unfinished download opens nothing and changes nothing.
    const std::string other = downloads + "/other.bin";
    std::ofstream(other) << "not a download";
    std::string why;
    EXPECT_FALSE(open(other, &why));
    EXPECT_NE(why.find("is no unfinished download"), std::string::npos) << why;
    EXPECT_TRUE(queue.Rows().empty());
    EXPECT_EQ(program.Get().Windows().Windows().size(), windows);
    EXPECT_EQ(SegmentRows(cache).count, 1);

    // The hidden working file stands for the download as the destination does.
    ASSERT_TRUE(open(working, &why)) << why;
    EXPECT_EQ(program.Get().Windows().Windows().size(), windows + 1) << "a window on the download's server";
    ASSERT_EQ(queue.Rows().size(), 1u);
    // Opened again while it runs: refused, as two rows would write the same ranges.
    EXPECT_FALSE(open(destination, &why));
    EXPECT_NE(why.find("is in the queue already"), std::string::npos) << why;
    EXPECT_EQ(queue.Rows().size(), 1u);
    EXPECT_EQ(program.Get().Windows().Windows().size(), windows + 1);
    NMTMRow& row = *queue.Rows().front();
    ASSERT_TRUE(program.Serve([&] { return row.State() == kRowFinished || row.State() == kRowFailed; },
                              std::chrono::duration<double>(enginectltest::kRunLimit).count()));
    ASSERT_EQ(row.State(), kRowFinished);
    EXPECT_TRUE(ReadWhole(destination) == bytes) << "the joined file differs from the server's";
    EXPECT_FALSE(fs::exists(working));
    EXPECT_TRUE(FilesNamed(cache, "part.").empty());
    EXPECT_EQ(SegmentRows(cache).count, 0);
    // It went on from the recorded ranges, over more than one connection.
    std::string lines;
    for (const NMTMRow::STraceLine& line : row.Trace()) lines += line.text.toStdString() + "\n";
    EXPECT_NE(lines.find("REST "), std::string::npos) << lines;
    EXPECT_NE(lines.find("<2> "), std::string::npos) << lines;
    // What the row claimed was not fetched again.
    EXPECT_GT(ReceivedIn(lines), 0u) << lines;
    EXPECT_LE(ReceivedIn(lines), kSize - rows.claimed) << lines;
}

}  // namespace
