// How often a comparison looks at the local disk: each local file once, when
// its folder is read, whatever rules then need its size, date or kind (the
// date rule, the memory of the last run, the pair remembered as alike). A
// tree of thousands of files is otherwise stat'ed several times a file.
//
// The stat calls are counted by this binary's own stat, lstat and fstatat,
// which stand in for the C library's and pass every call to the kernel.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "transfer/SynchroHarness.h"

namespace {

// While set, each stat of an item below this folder is counted by its path.
std::mutex gLock;
std::string gCounted;
std::map<std::string, int> gLooks;

void Count(int folder, const char* path) {
    std::lock_guard<std::mutex> guard(gLock);
    if (gCounted.empty() || !path) return;
    std::string full = path;
    if (full.empty() || full.front() != '/') {
        if (folder == AT_FDCWD) return;
        char where[PATH_MAX] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(folder);
        const ssize_t length = readlink(link.c_str(), where, sizeof where - 1);
        if (length <= 0) return;
        full = std::string(where, static_cast<std::size_t>(length)) + "/" + full;
    }
    if (full.rfind(gCounted + "/", 0) == 0) ++gLooks[full];
}

int CountedStat(int folder, const char* path, struct stat* info, int flags) {
    Count(folder, path);
    return static_cast<int>(syscall(SYS_newfstatat, folder, path, info, flags));
}

}  // namespace

extern "C" {
int stat(const char* path, struct stat* info) noexcept { return CountedStat(AT_FDCWD, path, info, 0); }
int lstat(const char* path, struct stat* info) noexcept {
    return CountedStat(AT_FDCWD, path, info, AT_SYMLINK_NOFOLLOW);
}
int fstatat(int folder, const char* path, struct stat* info, int flags) noexcept {
    return CountedStat(folder, path, info, flags);
}
int stat64(const char* path, struct stat64* info) noexcept {
    return CountedStat(AT_FDCWD, path, reinterpret_cast<struct stat*>(info), 0);
}
int lstat64(const char* path, struct stat64* info) noexcept {
    return CountedStat(AT_FDCWD, path, reinterpret_cast<struct stat*>(info), AT_SYMLINK_NOFOLLOW);
}
int fstatat64(int folder, const char* path, struct stat64* info, int flags) noexcept {
    return CountedStat(folder, path, reinterpret_cast<struct stat*>(info), flags);
}
}

namespace {

namespace fs = std::filesystem;
using synchrotest::SyncHarness;
using EDirection = SSynchroOptions::EDirection;

constexpr int kFolders = 3;
constexpr int kFilesPerFolder = 20;

// A day old: the listing shows the time of day, and both sides compare as the same.
const std::time_t kBase = std::time(nullptr) - 86400;

void SetTime(const std::string& path, std::time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The same tree on both sides; the first file of each folder is newer on the server.
void Plant(testsupport::ServerFolder& remote, const std::string& local) {
    for (int folder = 0; folder < kFolders; ++folder) {
        for (int file = 0; file < kFilesPerFolder; ++file) {
            const std::string relative = "folder " + std::to_string(folder) + "/file " + std::to_string(file);
            const bool changed = file == 0;
            ASSERT_TRUE(remote.writeFile(relative, changed ? "changed" : "bytes")) << remote.error();
            SetTime(remote.local(relative), changed ? kBase + 3600 : kBase);
            const fs::path path = fs::path(local) / relative;
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << "bytes";
            SetTime(path.string(), kBase);
        }
    }
}

// The stat calls of one comparison on each local file, by path.
std::map<std::string, int> CountedCompare(SyncHarness& h, const std::string& remote, const SSynchroOptions& options,
                                          bool* compared) {
    // The harness's folder as a real path: what the comparison reads is named below it. (Worked
    // out before the count starts: the count's lock is not taken again by its own stat calls.)
    const std::string root = fs::canonical(h.local).string();
    {
        std::lock_guard<std::mutex> guard(gLock);
        gLooks.clear();
        gCounted = root;
    }
    *compared = h.Compare(remote, options);
    std::map<std::string, int> looks;
    {
        std::lock_guard<std::mutex> guard(gLock);
        gCounted.clear();
        looks.swap(gLooks);
    }
    std::map<std::string, int> files;
    for (const auto& [path, count] : looks)
        if (fs::is_regular_file(fs::symlink_status(path))) files[fs::relative(path, root).string()] = count;
    return files;
}

// Every planted file, looked at once.
std::map<std::string, int> OnceEach() {
    std::map<std::string, int> files;
    for (int folder = 0; folder < kFolders; ++folder)
        for (int file = 0; file < kFilesPerFolder; ++file)
            files["folder " + std::to_string(folder) + "/file " + std::to_string(file)] = 1;
    return files;
}

class FolderSyncLocalReads : public ::testing::TestWithParam<const char*> {};

// By dates on the first run, by the memory on the next: each local file is looked at once.
TEST_P(FolderSyncLocalReads, EachLocalFileIsLookedAtOncePerComparison) {
    OSTREL_REQUIRE_SERVER(GetParam());
    const testsupport::TestServer server = *testsupport::FindTestServer(GetParam());
    testsupport::ServerFolder remote(server, "sync-reads");
    ASSERT_TRUE(remote.ok()) << remote.error();
    SyncHarness h;
    Plant(remote, h.local);
    ASSERT_TRUE(h.Open(server)) << h.TranscriptText();
    const SSynchroOptions options = SSynchroOptions::For(EDirection::kDownload, false);

    bool compared = false;
    const std::map<std::string, int> first = CountedCompare(h, remote.remote(), options, &compared);
    ASSERT_TRUE(compared) << h.TranscriptText();
    EXPECT_EQ(h.Plan().size(), static_cast<std::size_t>(kFolders)) << "the changed file of each folder";
    EXPECT_EQ(first, OnceEach()) << "by dates";

    ASSERT_TRUE(h.Execute()) << h.TranscriptText();
    const std::map<std::string, int> next = CountedCompare(h, remote.remote(), options, &compared);
    ASSERT_TRUE(compared) << h.TranscriptText();
    EXPECT_TRUE(h.Plan().empty()) << "the memory knows every pair as alike";
    EXPECT_EQ(next, OnceEach()) << "by the memory";
}

INSTANTIATE_TEST_SUITE_P(Servers, FolderSyncLocalReads, ::testing::Values("pureftpd", "vsftpd"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
