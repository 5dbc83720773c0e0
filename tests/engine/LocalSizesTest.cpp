// Local folder sizes through the folder walker: each file of several names
// once when asked, links never followed, trees longer than a path may be,
// and the walk's depth and loop limits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "core/MacFS.h"
#include "engine/FolderWalk.h"
#include "engine/LocalSizes.h"
#include "engine/RemoteWalkLevel.h"

namespace {

class LocalSizesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ostrel-sizes-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    // Removed through folder handles, however long its paths.
    void TearDown() override { EXPECT_TRUE(CMacFS::RemoveDirectory(root_.c_str())); }

    static void WriteAt(int folder, const char* name, std::size_t bytes) {
        const int file = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(file, 0);
        const std::string data(bytes, 'x');
        ASSERT_EQ(::write(file, data.data(), data.size()), static_cast<ssize_t>(data.size()));
        ::close(file);
    }
    void Write(const std::string& name, std::size_t bytes) {
        const int folder = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY);
        WriteAt(folder, name.c_str(), bytes);
        ::close(folder);
    }
    void Folder(const std::string& name) { ASSERT_EQ(::mkdir((root_ + "/" + name).c_str(), 0755), 0); }
    // `levels` nested folders named `component` below `top` (made through handles, as their
    // whole path may be longer than the system takes), a file of `bytes` in the deepest.
    void Chain(const std::string& top, int levels, const std::string& component, std::size_t bytes) {
        int folder = ::open((root_ + "/" + top).c_str(), O_RDONLY | O_DIRECTORY);
        for (int level = 0; level < levels; ++level) {
            ASSERT_EQ(::mkdirat(folder, component.c_str(), 0755), 0);
            const int next = ::openat(folder, component.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(folder);
            folder = next;
        }
        WriteAt(folder, "deep.bin", bytes);
        ::close(folder);
    }
    std::string root_;
};

TEST_F(LocalSizesTest, RegularFilesAtAnyDepthAddUpAndALinkAddsNothing) {
    Folder("tree");
    Chain("tree", 25, "level", 1000);
    Write("top.bin", 24);
    ASSERT_EQ(::symlink("/usr/bin", (root_ + "/link").c_str()), 0);

    CLocalSizes sizes;
    EXPECT_EQ(sizes.FolderSize(root_), 1024u);
    EXPECT_EQ(sizes.Folders(), 26u);
    EXPECT_EQ(sizes.Files(), 3u);  // the link is met as an item of its own
}

TEST_F(LocalSizesTest, EachFileCountsByTheSizeRule) {
    Write("a.bin", 1000);
    Folder("sub");
    Write("sub/b.bin", 5000);
    struct stat a {}, b {};
    ASSERT_EQ(::stat((root_ + "/a.bin").c_str(), &a), 0);
    ASSERT_EQ(::stat((root_ + "/sub/b.bin").c_str(), &b), 0);
    const std::uint64_t physical = static_cast<std::uint64_t>(a.st_blocks + b.st_blocks) * 512;
    const struct {
        ESizeCalcSize rule;
        std::uint64_t expected;
    } cases[] = {
        {kSizeNone, 0},           {kSizeDataLogical, 6000}, {kSizeBothLogical, 6000},
        {kSizeBothPhysical, physical}, {kSizeRsrcSmaller, 0},  // no resource part here
    };
    for (const auto& c : cases) {
        CLocalSizes sizes;
        sizes.SetSizeRule(c.rule);
        EXPECT_EQ(sizes.FolderSize(root_), c.expected) << c.rule;
        EXPECT_EQ(sizes.PhysicalSize(), physical) << c.rule;
    }
}

TEST_F(LocalSizesTest, CountingOnceAddsAFileOfSeveralNamesOnceAndNeverFollowsALink) {
    // tree: a.bin and sub/a.again are one file of 1000 bytes; b.bin and b.again one of 300 in one
    // folder; c.bin shares its file (50 bytes) with a name outside the tree; sym is a link to
    // a.bin and up a link to the tree's own parent.
    Folder("tree");
    Folder("tree/sub");
    Write("tree/a.bin", 1000);
    Write("tree/b.bin", 300);
    Write("outside.bin", 50);
    ASSERT_EQ(::link((root_ + "/tree/a.bin").c_str(), (root_ + "/tree/sub/a.again").c_str()), 0);
    ASSERT_EQ(::link((root_ + "/tree/b.bin").c_str(), (root_ + "/tree/b.again").c_str()), 0);
    ASSERT_EQ(::link((root_ + "/outside.bin").c_str(), (root_ + "/tree/c.bin").c_str()), 0);
    ASSERT_EQ(::symlink("a.bin", (root_ + "/tree/sym").c_str()), 0);
    ASSERT_EQ(::symlink("..", (root_ + "/tree/up").c_str()), 0);
    std::uint64_t onDisk = 0;  // the blocks of the three files, each once
    for (const char* name : {"/tree/a.bin", "/tree/b.bin", "/outside.bin"}) {
        struct stat st {};
        ASSERT_EQ(::stat((root_ + name).c_str(), &st), 0);
        onDisk += static_cast<std::uint64_t>(st.st_blocks) * 512;
    }
    const struct {
        bool once;
        std::uint64_t bytes;
    } cases[] = {{true, 1000 + 300 + 50}, {false, 2 * 1000 + 2 * 300 + 50}};
    const std::string tree = root_ + "/tree";
    for (const auto& c : cases) {
        CLocalSizes sizes;
        sizes.SetSizeRule(kSizeBothLogical);
        sizes.SetCountEachFileOnce(c.once);
        EXPECT_EQ(sizes.FolderSize(tree), c.bytes) << c.once;
        EXPECT_EQ(sizes.Files(), 7u) << c.once;  // every name is an item, the links too
        EXPECT_EQ(sizes.Folders(), 1u) << c.once;
        EXPECT_EQ(sizes.Notices(), "") << c.once;
        // A second walk of the same count finds every file counted already; a count started
        // over adds them again.
        if (c.once) {
            EXPECT_EQ(sizes.PhysicalSize(), onDisk);
            EXPECT_EQ(sizes.FolderSize(tree), 0u);
            sizes.Reset();
            EXPECT_EQ(sizes.FolderSize(tree), c.bytes);
        }
    }
}

// The walk goes down through folder handles, so a tree whose paths are longer than the system
// takes is sized whole; deeper than the walk's limit, what lies above it is counted and the
// limit's notice says why the rest is not; a loop of folder links is never followed.
TEST_F(LocalSizesTest, LongPathsAreSizedWholeAndTheDepthAndLoopLimitsHold) {
    const std::string tooDeep = std::string(CRemoteWalkLevel::kTooDeepLine) + "\n";
    const struct {
        const char* name;
        std::function<void()> make;
        std::uint64_t bytes;
        std::uint32_t folders;
        std::string notice;
    } cases[] = {
        {"long paths", [&] { Chain("t", 25, std::string(200, 'd'), 1000); }, 1000 + 24, 25, ""},
        {"deeper than the limit",
         [&] { Chain("t", 300, "n", 1000); },
         24,
         static_cast<std::uint32_t>(CFolderWalk::kDepthLimit),
         tooDeep},
        {"a loop of folder links",
         [&] {
             Folder("t/a");
             Folder("t/b");
             ASSERT_EQ(::symlink("../b", (root_ + "/t/a/to-b").c_str()), 0);
             ASSERT_EQ(::symlink("../a", (root_ + "/t/b/to-a").c_str()), 0);
             ASSERT_EQ(::symlink(".", (root_ + "/t/self").c_str()), 0);
         },
         24, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder("t");
        Write("t/top.bin", 24);
        c.make();
        CLocalSizes sizes;
        EXPECT_EQ(sizes.FolderSize(root_ + "/t"), c.bytes);
        EXPECT_EQ(sizes.Folders(), c.folders);
        EXPECT_EQ(sizes.Notices(), c.notice);
        ASSERT_TRUE(CMacFS::RemoveDirectory((root_ + "/t").c_str()));
    }
}

TEST_F(LocalSizesTest, AStoppedWalkSaysSoAndAFolderThatCannotBeListedCountsNothing) {
    Write("a.bin", 7);
    CLocalSizes sizes;
    EXPECT_EQ(sizes.FolderSize(root_), 7u);
    sizes.SetStopTest([] { return true; });
    EXPECT_EQ(sizes.FolderSize(root_), CLocalSizes::kStopped);
    sizes.SetStopTest(nullptr);
    EXPECT_EQ(sizes.FolderSize(root_ + "/missing"), 0u);
    EXPECT_EQ(sizes.FolderSize(""), 0u);
}

}  // namespace
