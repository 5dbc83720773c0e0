// The path selector's entries for local folders, remote paths in Unix, DOS
// and VMS syntax and folders inside archives, and the reading and trimming
// operations the panes use.
#include "browser/PathSelectorModel.h"

#include <stdlib.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "core/XString.h"

namespace {

// One path with its server type and the entries expected from it. The name becomes part of the
// test's name, so it must be unique and use only letters, digits and underscores.
struct RemoteCase {
    const char* name;
    std::string path;
    int type;
    std::vector<std::pair<QString, QString>> rootFirst;  // title, represented path
};

class RemotePaths : public ::testing::TestWithParam<RemoteCase> {};

// RemotePathEntries gives the root first, whereas the model's own Entries start with the deepest
// folder. The size check comes first because the loop indexes both lists.
TEST_P(RemotePaths, GiveTheirEntriesFromTheRootEnd) {
    const RemoteCase& c = GetParam();
    const std::vector<PathEntry> entries = RemotePathEntries(c.path, c.type);
    ASSERT_EQ(entries.size(), c.rootFirst.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].title, c.rootFirst[i].first) << i;
        // A fatal check, since the next line dereferences the optional.
        ASSERT_TRUE(entries[i].remotePath) << i;
        EXPECT_EQ(*entries[i].remotePath, c.rootFirst[i].second) << i;
    }
}

// Each entry's path must be complete in its own syntax: VMS closes the bracket at each level,
// giving DISK$USER:[JOE] and then DISK$USER:[JOE.WEB], with no entry for the disk alone. A
// trailing slash adds no entry, and a guessed type follows the form of the path, as does a Unix
// path on a VMS server.
INSTANTIATE_TEST_SUITE_P(
    Syntaxes, RemotePaths,
    ::testing::Values(
        RemoteCase{"Unix", "/home/user/site", kSrvTypeUnix,
                   {{"/", "/"}, {"home", "/home"}, {"user", "/home/user"}, {"site", "/home/user/site"}}},
        RemoteCase{"UnixTrailingSlash", "/pub/", kSrvTypeUnix, {{"/", "/"}, {"pub", "/pub"}}},
        RemoteCase{"UnixGuessed", "/a/b", kSrvTypeGuess, {{"/", "/"}, {"a", "/a"}, {"b", "/a/b"}}},
        RemoteCase{"Dos", "C:\\data\\x", kSrvTypeDOS, {{"C:\\", "C:\\"}, {"data", "C:\\data"}, {"x", "C:\\data\\x"}}},
        RemoteCase{"DosGuessed", "C:\\data", kSrvTypeGuess, {{"C:\\", "C:\\"}, {"data", "C:\\data"}}},
        RemoteCase{"Vms", "DISK$USER:[JOE.WEB]", kSrvTypeVMS,
                   {{"JOE", "DISK$USER:[JOE]"}, {"WEB", "DISK$USER:[JOE.WEB]"}}},
        RemoteCase{"VmsWithUnixPath", "/x", kSrvTypeVMS, {{"/", "/"}, {"x", "/x"}}},
        RemoteCase{"Other", "/srv", kSrvTypeOther, {{"/", "/"}, {"srv", "/srv"}}},
        RemoteCase{"BareName", "home", kSrvTypeUnix, {{"home", "home"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PathSelector, VmsPathWithoutBracketsLeavesTheSelectorEmpty) {
    PathSelectorModel model;
    // Starts with one entry, so that the count of 0 below shows the old content was cleared. The
    // call still returns true; the empty list and the selection of -1 tell that nothing could be
    // shown.
    model.SetRootItem();
    EXPECT_TRUE(model.SetRemotePath("DISK$USER:JOE.WEB", kSrvTypeVMS));
    EXPECT_EQ(model.Count(), 0);
    EXPECT_EQ(model.Selected(), -1);
}

TEST(PathSelector, ShowsTheCurrentFolderOnTopAndReadsItsParent) {
    PathSelectorModel model;
    ASSERT_TRUE(model.SetRemotePath("/home/user/site", kSrvTypeUnix));
    // The entries are "site", "user", "home" and "/", at indexes 0 to 3; the indexes below rely on
    // this order.
    ASSERT_EQ(model.Count(), 4);
    EXPECT_EQ(model.Entries()[0].title, "site");
    EXPECT_EQ(model.Selected(), 0);
    QString title;
    // Returns entry 1, the parent, while the title receives entry 0, the folder being left.
    const PathEntry* up = model.GetUpFolder(&title);
    ASSERT_TRUE(up);
    EXPECT_EQ(*up->remotePath, "/home/user");
    EXPECT_EQ(title, "site");

    // Selecting alone changes no entries. Index 2 is "home", and the title comes from the entry
    // one step deeper, index 1.
    model.Select(2);
    int index = -1;
    const PathEntry* chosen = model.GetSelectedFolder(&title, &index);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen->remotePath, "/home");
    EXPECT_EQ(index, 2);
    EXPECT_EQ(title, "user");  // the child the user came from

    // Removal starts at the deepest end: "site" and "user" go, and "home" moves to index 0.
    model.RemoveLastFolders(2);
    EXPECT_EQ(model.Entries()[0].title, "home");
    model.RemoveLastFolder();
    model.RemoveLastFolder();  // the root stays: a single entry is never removed
    ASSERT_EQ(model.Count(), 1);
    // With only the root left there is no parent. The title still holds "user" from the earlier
    // call and must be reset to null.
    EXPECT_FALSE(model.GetUpFolder(&title));
    EXPECT_TRUE(title.isNull());
}

TEST(PathSelector, RootAndComputerEntriesHaveNoObject) {
    PathSelectorModel model(QStringLiteral("Disks"));
    model.SetRootItem();
    ASSERT_EQ(model.Count(), 1);
    EXPECT_EQ(model.Entries()[0].title, "/");
    EXPECT_FALSE(model.Entries()[0].HasObject());

    // A spec of 0 with an empty path stands for the computer itself: its entry takes the title
    // given to the constructor and replaces the "/" entry.
    model.SetLocalSpec(plat::FSSpec{0, {}});
    ASSERT_EQ(model.Count(), 1);
    EXPECT_EQ(model.Entries()[0].title, "Disks");
    EXPECT_EQ(model.Entries()[0].icon, PathEntry::kIconComputer);
    EXPECT_FALSE(model.Entries()[0].HasObject());
    EXPECT_EQ(model.Selected(), 0);
}

// Gives each test a folder of its own with site/docs inside, and removes it afterwards.
class LocalFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp overwrites the X's in place; fBase copies the name
        // only after that.
        char pattern[] = "/tmp/ostrel-wnd-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        fBase = pattern;
        std::filesystem::create_directories(fBase + "/site/docs");
    }
    void TearDown() override {
        std::error_code ignored;  // a leftover folder in /tmp harms no later test
        std::filesystem::remove_all(fBase, ignored);
    }
    std::string fBase;
};

TEST_F(LocalFolders, ListTheFolderItsParentsAndTheComputer) {
    PathSelectorModel model(QStringLiteral("Disks"));
    ASSERT_TRUE(model.SetLocalFolder(fBase + "/site/docs"));
    // A lower bound, since the number of entries depends on the folders above the base. The checks
    // use only the two deepest entries and the last one.
    ASSERT_GE(model.Count(), 4);
    EXPECT_EQ(model.Entries()[0].title, "docs");
    EXPECT_EQ(model.Entries()[0].spec->path, fBase + "/site/docs");
    EXPECT_EQ(model.Entries()[1].title, "site");
    EXPECT_EQ(model.Entries().back().title, "Disks");
    EXPECT_FALSE(model.Entries().back().HasObject());
}

TEST_F(LocalFolders, ArchiveFoldersCarryTheirInnerPathAndGiveTheDisplayPath) {
    const std::string archive = fBase + "/site/pack.zip";
    PathSelectorModel model(QStringLiteral("Disks"));
    const plat::FSSpec archiveSpec{1, archive};
    // SetUp makes no pack.zip, so the entries here come from the given strings and not from an
    // archive that was read.
    model.FillZipFolder(archive, "a/b/", &archiveSpec);
    ASSERT_GE(model.Count(), 4);
    // "a/b/" gives "b" and "a", then the archive's own entry, then the folders around it. The
    // archive's entry still has a zipPath, while "site" at index 3 has none; this is what
    // separates the inside of an archive from the disk.
    EXPECT_EQ(model.Entries()[0].title, "b");
    EXPECT_EQ(*model.Entries()[0].zipPath, "a/b/");
    EXPECT_TRUE(model.Entries()[0].packed);
    EXPECT_EQ(*model.Entries()[1].zipPath, "a/");
    EXPECT_EQ(model.Entries()[2].title, "pack.zip");
    EXPECT_EQ(*model.Entries()[2].zipPath, "");
    EXPECT_EQ(model.Entries()[3].title, "site");
    EXPECT_FALSE(model.Entries()[3].zipPath);
    // The display path joins the archive's path, a slash and the inner path of the deepest entry.
    EXPECT_EQ(model.GetZipPath(QStringLiteral("pack.zip")),
              QString::fromStdString(fBase + "/site/pack.zip/a/b/"));

    // A plain folder replaces the archive's entries, so the same question now gives an empty
    // string.
    model.SetLocalFolder(fBase + "/site");
    EXPECT_EQ(model.GetZipPath(QStringLiteral("pack.zip")), QString());
}

}  // namespace
