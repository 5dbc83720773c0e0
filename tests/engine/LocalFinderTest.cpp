#include "engine/LocalFinder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/MacFS.h"
#include "engine/FolderWalk.h"
#include "support/FileAccessAsUser.h"

using plat::UString;

namespace {

// A fresh folder per test; removed with everything below it, however deep.
class LocalFinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/finder-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // Open every folder again so a failed test cannot block the removal.
        chmod(dir_.c_str(), 0700);
        EXPECT_TRUE(CMacFS::RemoveDirectory(dir_.c_str()));
    }

    // Writes a file of `bytes` bytes below the folder handle.
    static void WriteAt(int folderFd, const char* name, std::size_t bytes) {
        int fd = openat(folderFd, name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        std::string data(bytes, 'x');
        ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
        close(fd);
    }
    void Write(const std::string& name, std::size_t bytes) {
        int fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
        WriteAt(fd, name.c_str(), bytes);
        close(fd);
    }

    // A chain of `levels` folders with long names below the test folder,
    // made through folder handles because its full path is longer than the
    // system's path limit; `deepFile` of `bytes` bytes lies at the bottom.
    std::string MakeDeepTree(int levels, const char* deepFile, std::size_t bytes) {
        std::string component(200, 'd');
        std::string path = dir_;
        int fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < levels; ++i) {
            EXPECT_EQ(mkdirat(fd, component.c_str(), 0755), 0);
            int next = openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY);
            close(fd);
            fd = next;
            path += "/" + component;
        }
        WriteAt(fd, deepFile, bytes);
        close(fd);
        return path + "/" + deepFile;
    }

    std::string dir_;
};

struct Found {
    std::vector<std::string> paths;
    int stopAfter = -1;  // stop when this many were found; -1 never
};

bool Collect(void* context, const plat::FSSpec* item) {
    auto* found = static_cast<Found*>(context);
    if (item != nullptr) found->paths.push_back(item->path);
    return found->stopAfter >= 0 && static_cast<int>(found->paths.size()) >= found->stopAfter;
}

bool NeverStop(void*) { return false; }
bool AlwaysStop(void*) { return true; }

TEST(LocalFinderMatch, PatternPartsMatchCaseInsensitivelyWithUnanchoredEnd) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.txt", "a.TXT", true},       {"*.txt", "a.txt.bak", true},
        {"abc", "abcdef", true},         {"abc", "xabc", false},
        {"ab*b", "ab", true},            {"", "anything", true},
        {"*", "x", true},                {"a*c", "ABC", true},
        {"a*c", "bca", false},           {"*zz*", "abc", false},
        {"ÄPFEL*", "äpfel.txt", true},  {"x**y", "xy", true},
    };
    for (const auto& c : cases) {
        CMacFSFinder finder;
        finder.SplitFileName(UString::Lit(c.pattern));
        UString name = UString::Lit(c.name);
        EXPECT_EQ(finder.SearchingFileMatch(&name), c.match) << c.pattern << " vs " << c.name;
    }
    CMacFSFinder finder;
    finder.SplitFileName(UString::Lit("a"));
    EXPECT_FALSE(finder.SearchingFileMatch(nullptr));
}

// A found item carries the volume number of its device, so it equals the
// spec made from its path.
TEST_F(LocalFinderTest, FoundItemsCarryTheVolumeOfTheirDevice) {
    plat::FSSpec other;
    ASSERT_TRUE(CMacFS::MakeSpecFromPath("/proc", &other, nullptr));  // another device numbered first
    Write("one.txt", 1);
    struct Specs {
        std::vector<plat::FSSpec> items;
    } specs;
    auto keep = [](void* context, const plat::FSSpec* item) {
        if (item != nullptr) static_cast<Specs*>(context)->items.push_back(*item);
        return false;
    };
    CMacFSFinder finder;
    ASSERT_TRUE(finder.FindFileStart(UString::Lit("*.txt"), keep, &specs, false));
    plat::FSSpec folder;
    ASSERT_TRUE(CMacFS::MakeSpecFromPath(dir_.c_str(), &folder, nullptr));
    EXPECT_TRUE(finder.FindFiles(folder));
    ASSERT_EQ(specs.items.size(), 1u);
    plat::FSSpec made;
    ASSERT_TRUE(CMacFS::MakeSpecFromPath(specs.items[0].path.c_str(), &made, nullptr));
    EXPECT_TRUE(CMacFS::EqualFSSpec(specs.items[0], made)) << specs.items[0].volume << " vs " << made.volume;
}

TEST_F(LocalFinderTest, SearchReachesItemsBelowTheSystemPathLimit) {
    std::string deep = MakeDeepTree(25, "target.txt", 10);
    ASSERT_GT(deep.size(), 4096u);
    Write("top.TXT", 3);
    Write("other.dat", 5);

    CMacFSFinder finder;
    Found found;
    ASSERT_TRUE(finder.FindFileStart(UString::Lit("*.txt"), Collect, &found, true));
    EXPECT_TRUE(finder.FindFiles(plat::FSSpec{1, dir_}));
    ASSERT_EQ(found.paths.size(), 2u);
    EXPECT_NE(std::find(found.paths.begin(), found.paths.end(), deep), found.paths.end());
    EXPECT_EQ(finder.Files(), 2u);
    EXPECT_EQ(finder.Folders(), 0u);
}

TEST_F(LocalFinderTest, SearchWithoutRecursionStaysInTheFolder) {
    MakeDeepTree(2, "target.txt", 1);
    Write("top.txt", 1);
    CMacFSFinder finder;
    Found found;
    finder.FindFileStart(UString::Lit("*"), Collect, &found, false);
    EXPECT_TRUE(finder.FindFiles(plat::FSSpec{1, dir_}));
    EXPECT_EQ(finder.Files(), 1u);
    EXPECT_EQ(finder.Folders(), 1u);
}

TEST_F(LocalFinderTest, SearchStopsWhenTheCallbackAsks) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) Write(name, 1);
    CMacFSFinder finder;
    Found found;
    found.stopAfter = 1;
    finder.FindFileStart(UString::Lit("*.txt"), Collect, &found, true);
    EXPECT_FALSE(finder.FindFiles(plat::FSSpec{1, dir_}));
    EXPECT_EQ(found.paths.size(), 1u);

    CMacFSFinder noCallback;
    noCallback.FindFileStart(UString::Lit("*"), nullptr, nullptr, true);
    EXPECT_FALSE(noCallback.FindFiles(plat::FSSpec{1, dir_}));
}

// The paths a serial walk of the folder meets, each folder's entries in the
// order the folder lists them, a subfolder's right after its own entry.
void ListInWalkOrder(const std::string& folder, std::vector<std::string>& out) {
    DIR* dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        out.push_back(path);
        if (entry->d_type == DT_DIR) ListInWalkOrder(path, out);
    }
    closedir(dir);
}

// Long folders are read a run at a time and shared out among helpers: the
// hits still come in the folder's order, each with its own status, and a stop
// still ends the walk at once, whether a run is shared or not.
TEST_F(LocalFinderTest, HelpersReadingTheStatusesKeepTheWalksOrderAndEachItemsOwnStatus) {
    // File i holds i % 97 bytes; the subfolders sit among the files.
    constexpr std::size_t kTopFiles = 2500;  // more than two runs
    constexpr std::size_t kSubFiles = 40;    // too few to share out
    constexpr std::size_t kSizes = 97;
    int top = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(top, 0);
    for (std::size_t i = 0; i < kTopFiles; ++i) {
        WriteAt(top, ("f-" + std::to_string(i) + ".txt").c_str(), i % kSizes);
        if (i % 1000 == 0) {
            const std::string sub = "sub-" + std::to_string(i) + ".txt";
            ASSERT_EQ(mkdirat(top, sub.c_str(), 0755), 0);
            int fd = openat(top, sub.c_str(), O_RDONLY | O_DIRECTORY);
            for (std::size_t j = 0; j < kSubFiles; ++j) WriteAt(fd, ("f-" + std::to_string(j) + ".txt").c_str(), j);
            close(fd);
        }
    }
    close(top);
    std::vector<std::string> order;
    ListInWalkOrder(dir_, order);

    struct Seen {
        CMacFSFinder* finder = nullptr;
        std::vector<std::string> paths;
        std::vector<std::string> wrong;  // items whose status is not their own
        std::size_t stopAfter = 0;       // 0: never
    };
    auto see = [](void* context, const plat::FSSpec* item) {
        auto* seen = static_cast<Seen*>(context);
        if (item == nullptr) return false;
        seen->paths.push_back(item->path);
        const struct stat* status = seen->finder->ItemStatus();
        struct stat own {};
        if (!status || lstat(item->path.c_str(), &own) != 0 || status->st_ino != own.st_ino ||
            status->st_size != own.st_size || status->st_mode != own.st_mode)
            seen->wrong.push_back(item->path);
        return seen->stopAfter != 0 && seen->paths.size() >= seen->stopAfter;
    };
    struct Case {
        unsigned helpers;
        std::size_t stopAfter;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {3, 0}, {3, 1}, {3, 1500}, {2, kTopFiles + 3 * kSubFiles}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.helpers << " helpers, stop after " << c.stopAfter);
        CMacFSFinder finder;
        finder.SetStatusHelpers(c.helpers);
        Seen seen{&finder, {}, {}, c.stopAfter};
        ASSERT_TRUE(finder.FindFileStart(UString::Lit("*.TXT"), see, &seen, true));
        const bool walked = finder.FindFiles(plat::FSSpec{1, dir_});
        const std::size_t expected = c.stopAfter ? std::min(c.stopAfter, order.size()) : order.size();
        EXPECT_EQ(walked, c.stopAfter == 0 || c.stopAfter > order.size());
        ASSERT_EQ(seen.paths.size(), expected);
        EXPECT_TRUE(std::equal(seen.paths.begin(), seen.paths.end(), order.begin())) << "the walk's order";
        EXPECT_TRUE(seen.wrong.empty()) << seen.wrong.size() << " wrong, first " << seen.wrong.front();
        if (c.stopAfter == 0) {
            EXPECT_EQ(finder.Files() + finder.Folders(), order.size());
        }
    }
}

// A helper that does not wake (a loaded machine gives it no processor) holds
// up no run: the walker looks at the entries alone and the walk ends in order,
// whichever helpers are held back.
TEST_F(LocalFinderTest, AWalkNeedsNoHelperToWake) {
    constexpr std::size_t kFolders = 3;
    constexpr std::size_t kFilesPerFolder = 300;  // long enough to share out
    int top = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(top, 0);
    for (std::size_t f = 0; f < kFolders; ++f) {
        const std::string sub = "folder-" + std::to_string(f);
        ASSERT_EQ(mkdirat(top, sub.c_str(), 0755), 0);
        int fd = openat(top, sub.c_str(), O_RDONLY | O_DIRECTORY);
        for (std::size_t i = 0; i < kFilesPerFolder; ++i) WriteAt(fd, ("f-" + std::to_string(i)).c_str(), 1);
        close(fd);
    }
    close(top);
    std::vector<std::string> order;
    ListInWalkOrder(dir_, order);

    struct Held {
        std::mutex mutex;
        std::condition_variable released;
        bool go = false;
        std::size_t holding = 0;  // helpers that must not wake yet
        std::size_t woken = 0;
    };
    struct Seen {
        std::vector<std::string> paths;
        std::size_t expected = 0;
        Held* held = nullptr;
    };
    auto see = [](void* context, const plat::FSSpec* item) {
        auto* seen = static_cast<Seen*>(context);
        if (item == nullptr) return false;
        seen->paths.push_back(item->path);
        if (seen->paths.size() == seen->expected) {
            std::lock_guard lock(seen->held->mutex);
            seen->held->go = true;
            seen->held->released.notify_all();
        }
        return false;
    };
    for (const std::size_t holding : {std::size_t(3), std::size_t(2)}) {
        SCOPED_TRACE(testing::Message() << holding << " of 3 helpers held back");
        Held held;
        held.holding = holding;
        CMacFSFinder finder;
        finder.SetStatusHelpers(3);
        // The first `holding` helpers to wake stay asleep until the walk has shown everything.
        finder.OnHelperWake([&held] {
            std::unique_lock lock(held.mutex);
            if (held.woken++ >= held.holding) return;
            held.released.wait(lock, [&] { return held.go; });
        });
        Seen seen{{}, order.size(), &held};
        ASSERT_TRUE(finder.FindFileStart(UString::Lit("*"), see, &seen, true));
        EXPECT_TRUE(finder.FindFiles(plat::FSSpec{1, dir_}));
        EXPECT_EQ(seen.paths, order);
    }
}

// A link is a hit of its own, at the top as below it, and never gone into.
TEST_F(LocalFinderTest, ALinkToAFolderIsAHitNotAFolderToSearch) {
    ASSERT_EQ(mkdir((dir_ + "/real").c_str(), 0755), 0);
    int fd = open((dir_ + "/real").c_str(), O_RDONLY | O_DIRECTORY);
    WriteAt(fd, "inside.txt", 1);
    ASSERT_EQ(symlinkat("real", fd, "back.txt"), 0);
    close(fd);
    ASSERT_EQ(symlink("real", (dir_ + "/top.txt").c_str()), 0);
    CMacFSFinder finder;
    Found found;
    ASSERT_TRUE(finder.FindFileStart(UString::Lit("*.txt"), Collect, &found, true));
    EXPECT_TRUE(finder.FindFiles(plat::FSSpec{1, dir_}));
    std::sort(found.paths.begin(), found.paths.end());
    EXPECT_EQ(found.paths, (std::vector<std::string>{dir_ + "/real/back.txt", dir_ + "/real/inside.txt", dir_ + "/top.txt"}));
    EXPECT_EQ(finder.Files(), 3u);
    EXPECT_EQ(finder.FoldersSearched(), 2u);
}

// A tree deeper than the walk goes: the search and the permission walk stop at the limit with its
// notice, and nothing below it is reached.
TEST_F(LocalFinderTest, ATreeDeeperThanTheWalkGoesStopsBothWalksWithTheNotice) {
    const int levels = CFolderWalk::kDepthLimit + 4;
    int fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
        int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
    }
    WriteAt(fd, "deep.txt", 1);
    close(fd);
    const std::string notice = std::string(CRemoteWalkLevel::kTooDeepLine) + "\n";

    CMacFSFinder finder;
    Found found;
    ASSERT_TRUE(finder.FindFileStart(UString::Lit("*.txt"), Collect, &found, true));
    EXPECT_FALSE(finder.FindFiles(plat::FSSpec{1, dir_}));
    EXPECT_TRUE(found.paths.empty());
    EXPECT_EQ(finder.Notices(), notice);

    CMacFSFinder attr;
    attr.ResetSetDirectoryAttr(0700);
    EXPECT_FALSE(attr.SetDirectoryAttr(plat::FSRef{dir_}, NeverStop, nullptr, nullptr));
    EXPECT_EQ(attr.Notices(), notice);
}

struct AttrErrors {
    std::vector<std::string> paths;
};

void RecordAttrError(void* context, const plat::FSRef& item) {
    static_cast<AttrErrors*>(context)->paths.push_back(item.path);
}

TEST_F(LocalFinderTest, SetDirectoryAttrWritesEveryItemBelowButNotTheFolder) {
    Write("a", 1);
    ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0755), 0);
    int fd = open((dir_ + "/sub").c_str(), O_RDONLY | O_DIRECTORY);
    WriteAt(fd, "b", 1);
    close(fd);
    struct stat before;
    ASSERT_EQ(stat(dir_.c_str(), &before), 0);

    CMacFSFinder finder;
    finder.ResetSetDirectoryAttr(0750);
    AttrErrors errors;
    EXPECT_TRUE(finder.SetDirectoryAttr(plat::FSRef{dir_}, NeverStop, &errors, RecordAttrError));
    EXPECT_TRUE(errors.paths.empty());
    for (const char* item : {"/a", "/sub", "/sub/b"}) {
        struct stat st;
        ASSERT_EQ(stat((dir_ + item).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0750u) << item;
    }
    struct stat after;
    ASSERT_EQ(stat(dir_.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

TEST_F(LocalFinderTest, SetDirectoryAttrReachesItemsBelowTheSystemPathLimit) {
    const std::string deep = MakeDeepTree(25, "target", 1);
    ASSERT_GT(deep.size(), std::size_t(PATH_MAX));
    CMacFSFinder finder;
    finder.ResetSetDirectoryAttr(0700);
    AttrErrors errors;
    EXPECT_TRUE(finder.SetDirectoryAttr(plat::FSRef{dir_}, NeverStop, &errors, RecordAttrError));
    EXPECT_TRUE(errors.paths.empty()) << errors.paths.front();
    // The bottom file, reached through the folders' handles.
    const std::string component(200, 'd');
    int fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 25; ++i) {
        struct stat folder;
        ASSERT_EQ(fstatat(fd, component.c_str(), &folder, 0), 0);
        EXPECT_EQ(folder.st_mode & 0777, 0700u) << "level " << i;
        int next = openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
    }
    struct stat file;
    ASSERT_EQ(fstatat(fd, "target", &file, 0), 0);
    close(fd);
    EXPECT_EQ(file.st_mode & 0777, 0700u);
}

TEST_F(LocalFinderTest, SetDirectoryAttrFailsForAnUnreadableSubfolderAndWhenStopped) {
    FileAccessAsUser asUser;
    ASSERT_TRUE(asUser.Active());
    ASSERT_EQ(mkdir((dir_ + "/closed").c_str(), 0000), 0);
    CMacFSFinder finder;
    finder.ResetSetDirectoryAttr(0700);
    EXPECT_FALSE(finder.SetDirectoryAttr(plat::FSRef{dir_}, NeverStop, nullptr, nullptr));
    EXPECT_FALSE(finder.SetDirectoryAttr(plat::FSRef{dir_}, AlwaysStop, nullptr, nullptr));
    EXPECT_FALSE(finder.SetDirectoryAttr(plat::FSRef{dir_ + "/missing"}, NeverStop, nullptr,
                                         nullptr));
}

}  // namespace
