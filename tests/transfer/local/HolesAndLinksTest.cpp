// What a copy keeps of how a tree is stored, checked against `cp -a` on the
// same fixture: the holes of a file with holes, and hard links among the
// copied items.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CopierHarness.h"
#include "LocalTrees.h"

extern char** environ;

namespace localtest {
namespace {

constexpr off_t kMiB = 1 << 20;
constexpr off_t kSparseLength = 64 * kMiB;
// The most a file with these few runs of data may take on the disk.
constexpr std::uint64_t kSparseMostAllocated = 2 * kMiB;

// `cp -a SOURCE... TARGET`; its exit status, -1 when it did not run.
int CopyWithCp(const std::vector<std::string>& sources, const std::string& target) {
    std::vector<std::string> args{"cp", "-a"};
    args.insert(args.end(), sources.begin(), sources.end());
    args.push_back(target);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::uint64_t AllocatedBytes(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_blocks) * 512 : ~std::uint64_t{0};
}

// For each path, the first of the paths that names the same item: which
// names are one file.
std::map<std::string, std::string> LinkGroups(const std::string& root, const std::vector<std::string>& paths) {
    std::map<std::string, std::string> groups;
    std::map<ino_t, std::string> first;
    for (const std::string& path : paths) {
        struct stat st;
        if (lstat((root + "/" + path).c_str(), &st) != 0) {
            groups[path] = "<missing>";
            continue;
        }
        groups[path] = first.emplace(st.st_ino, path).first->second;
    }
    return groups;
}

struct SPlace {
    const char* name;
    const char* source;  // the bases of the source and of the copies
    const char* target;
};

class HolesAndLinksTest : public ::testing::TestWithParam<SPlace> {
protected:
    void SetUp() override {
        ASSERT_TRUE(fFrom.Ok() && fTo.Ok());
        if (!IsTmpfs(kTmpfsBase)) GTEST_SKIP() << kTmpfsBase << " is no tmpfs here";
        MakeFolder(fTo / "cp");
        MakeFolder(fTo / "ours");
    }

    // The tree copied by cp -a and by the copier, each into a folder of its own.
    void CopyBoth(const std::string& tree) {
        ASSERT_EQ(CopyWithCp({fFrom / tree}, fTo / "cp"), 0);
        CopierHarness harness(AnswerAlways(kAnswerCancel));
        ASSERT_TRUE(harness.Copy({fFrom / tree}, fTo / "ours"));
        EXPECT_TRUE(harness.Receiver().Questions().empty());
    }

    TempFolder fFrom{GetParam().source};
    TempFolder fTo{GetParam().target};
};

TEST_P(HolesAndLinksTest, HolesStayHoles) {
    MakeFolder(fFrom / "tree");
    struct SFile {
        const char* name;
        std::vector<off_t> runs;
    };
    const std::vector<SFile> files{
        {"data-at-both-ends", {0, kSparseLength - static_cast<off_t>(kDataRunBytes)}},
        {"hole-at-the-end", {0, 20 * kMiB, 40 * kMiB}},
        {"hole-at-the-start", {33 * kMiB + 4096}},
        {"only-a-hole", {}},
    };
    for (const SFile& file : files)
        MakeFileWithHoles(fFrom / ("tree/" + std::string(file.name)), kSparseLength, file.runs);
    CopyBoth("tree");
    ExpectSameTree(fFrom / "tree", fTo / "ours/tree");
    for (const SFile& file : files) {
        const std::string relative = "tree/" + std::string(file.name);
        const std::uint64_t ours = AllocatedBytes(fTo / ("ours/" + relative));
        const std::uint64_t cp = AllocatedBytes(fTo / ("cp/" + relative));
        EXPECT_LE(ours, kSparseMostAllocated) << file.name;
        EXPECT_LE(ours, cp) << file.name << ": cp -a took " << cp;
    }
}

TEST_P(HolesAndLinksTest, HardLinksStayLinked) {
    MakeFolder(fFrom / "tree");
    MakeFolder(fFrom / "tree/sub");
    WriteFile(fFrom / "tree/a", Pattern(CFSCopyObject::kPieceBytes + 7, 2), 0640);
    ASSERT_EQ(link((fFrom / "tree/a").c_str(), (fFrom / "tree/a2").c_str()), 0);
    ASSERT_EQ(link((fFrom / "tree/a").c_str(), (fFrom / "tree/sub/a3").c_str()), 0);
    WriteFile(fFrom / "tree/b", "b's bytes");
    ASSERT_EQ(link((fFrom / "tree/b").c_str(), (fFrom / "tree/sub/b2").c_str()), 0);
    WriteFile(fFrom / "tree/single", "alone");
    ASSERT_EQ(symlink("a", (fFrom / "tree/to-a").c_str()), 0);
    ASSERT_EQ(link((fFrom / "tree/to-a").c_str(), (fFrom / "tree/sub/to-a2").c_str()), 0);
    // A name outside the copied tree: its file is copied once, as any other.
    ASSERT_EQ(link((fFrom / "tree/single").c_str(), (fFrom / "outside").c_str()), 0);
    SetTimes(fFrom / "tree/a", 1500000000, 77);
    CopyBoth("tree");

    const std::vector<std::string> paths{"tree/a", "tree/a2", "tree/sub/a3", "tree/b", "tree/sub/b2",
                                         "tree/single", "tree/to-a", "tree/sub/to-a2"};
    const auto ours = LinkGroups(fTo / "ours", paths);
    EXPECT_EQ(ours, LinkGroups(fTo / "cp", paths));
    EXPECT_EQ(ours, LinkGroups(fFrom.Path(), paths));
    struct stat st;
    ASSERT_EQ(lstat((fTo / "ours/tree/a").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 3u);
    ASSERT_EQ(lstat((fTo / "ours/tree/single").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    ExpectSameTree(fFrom / "tree", fTo / "ours/tree");
}

TEST_P(HolesAndLinksTest, HardLinksAmongTheItemsOfOneRunStayLinked) {
    WriteFile(fFrom / "x", "one file, two names");
    ASSERT_EQ(link((fFrom / "x").c_str(), (fFrom / "y").c_str()), 0);
    ASSERT_EQ(CopyWithCp({fFrom / "x", fFrom / "y"}, fTo / "cp"), 0);
    CopierHarness harness(AnswerAlways(kAnswerCancel));
    ASSERT_TRUE(harness.Copy({fFrom / "x", fFrom / "y"}, fTo / "ours"));
    EXPECT_TRUE(harness.Receiver().Questions().empty());
    EXPECT_EQ(Inode(fTo / "cp/x"), Inode(fTo / "cp/y"));
    EXPECT_EQ(Inode(fTo / "ours/x"), Inode(fTo / "ours/y"));
    EXPECT_EQ(ReadFile(fTo / "ours/y"), "one file, two names");
}

INSTANTIATE_TEST_SUITE_P(Places, HolesAndLinksTest,
                         ::testing::Values(SPlace{"WithinTheDisk", kDiskBase, kDiskBase},
                                           SPlace{"TmpfsToDisk", kTmpfsBase, kDiskBase},
                                           SPlace{"DiskToTmpfs", kDiskBase, kTmpfsBase}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace localtest
