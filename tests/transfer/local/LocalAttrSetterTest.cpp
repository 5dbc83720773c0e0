/*
 * Runs the attribute setter over small trees on disk and compares the permission bits found
 * afterwards. The work is started by one call and polled until finished, and only then are the
 * result and the failed paths read.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "LocalTrees.h"
#include "support/WaitFor.h"
#include "transfer/local/LocalAttrSetter.h"

namespace localtest {
namespace {

// Gives 0 when the item cannot be read, so a missing item fails the comparisons below.
mode_t Bits(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(LocalAttrSetter, WritesTheBitsOfEverythingBelowTheFolder) {
    TempFolder folder(kDiskBase);
    MakeFolder(folder / "tree", 0755);
    WriteFile(folder / "tree/a", "a", 0644);
    MakeFolder(folder / "tree/sub", 0755);
    WriteFile(folder / "tree/sub/b", "b", 0600);
    auto setter = std::make_shared<CLocalAttrSetter>();
    ASSERT_TRUE(setter->ChangeAttr(plat::FSSpec{1, folder / "tree"}, 0750, true));
    ASSERT_TRUE(testsupport::WaitFor([&] { return setter->IsFinished(); }, 30.0));
    EXPECT_TRUE(setter->Succeeded());
    EXPECT_TRUE(setter->FailedPaths().empty());
    for (const char* item : {"tree/a", "tree/sub", "tree/sub/b"}) EXPECT_EQ(Bits(folder / item), 0750u) << item;
    // The folder handed in keeps its own 0755; only what lies below it is changed.
    EXPECT_EQ(Bits(folder / "tree"), 0755u);
}

TEST(LocalAttrSetter, KeepsThePathOfEveryItemThatKeptItsBitsHoweverDeep) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root (immutable files)";
    TempFolder folder(kDiskBase);
    MakeFolder(folder / "tree");
    MakeFolder(folder / "tree/sub");
    WriteFile(folder / "tree/sub/stuck", "x", 0644);
    WriteFile(folder / "tree/free", "x", 0644);
    // Linux refuses a chmod of an immutable file even to root, so this one item has to fail.
    ASSERT_TRUE(SetImmutable(folder / "tree/sub/stuck"));
    auto setter = std::make_shared<CLocalAttrSetter>();
    ASSERT_TRUE(setter->ChangeAttr(plat::FSSpec{1, folder / "tree"}, 0700, true));
    ASSERT_TRUE(testsupport::WaitFor([&] { return setter->IsFinished(); }, 30.0));
    EXPECT_FALSE(setter->Succeeded());
    EXPECT_EQ(setter->FailedPaths(), std::vector<std::string>{folder / "tree/sub/stuck"});
    // The failure deeper in the tree does not keep the other items from getting their new bits.
    EXPECT_EQ(Bits(folder / "tree/free"), 0700u);
}

}  // namespace
}  // namespace localtest
