// The staging of items added to an archive: the folder chain, the mirrored
// items and the list entries.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "window/ArchiveStaging.h"

namespace {

namespace fs = std::filesystem;
using namespace archivestaging;

// Each test works in a real folder below the system's temporary one, because links and inodes can
// only be checked on a file system. MakeStagingFolder comes first and its result goes to
// MakeFolderStructure, which extends the staging path in place and returns the part it added.
// LinkObject then mirrors a small source tree, and ListEntries is given plain paths that need not
// exist.
class ArchiveStaging : public testing::Test {
protected:
    ArchiveStaging() : root(fs::temp_directory_path() / ("ostrel-staging-" + std::to_string(getpid()) + "-" +
                                                         testing::UnitTest::GetInstance()->current_test_info()->name())) {
        // A process id can come round again, so whatever an earlier run left under the same name
        // is cleared first.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~ArchiveStaging() override { fs::remove_all(root); }
    fs::path root;
};

struct SChain {
    const char* zipFolder;
    const char* row;  // null: none
    const char* relative;  // null: refused
};

TEST_F(ArchiveStaging, TheChainRepeatsTheArchiveLevelAndTheRow) {
    const SChain chains[] = {
        {"", nullptr, ""},
        {"a/b/", nullptr, "a/b/"},
        {"a/", "row", "a/row/"},
        {"", "row", "row/"},
        {"a//b/", nullptr, "a/b/"},
        {"a/../../x/", nullptr, nullptr},
        {"", "..", nullptr},
    };
    for (const SChain& c : chains) {
        SCOPED_TRACE(std::string(c.zipFolder) + " + " + (c.row ? c.row : "(none)"));
        const std::string top = MakeStagingFolder(root.string());
        ASSERT_FALSE(top.empty());
        // rfind with position 0 can match only at the start, which makes this a test for the
        // prefix.
        EXPECT_EQ(fs::path(top).filename().string().rfind(kStagingPrefix, 0), 0u);
        std::string staging = top;
        const std::string row = c.row ? c.row : "";
        // The row goes in as a pointer so that no row (null) stays distinct from a row with a
        // name. On success staging no longer equals top unless the chain is empty.
        const auto relative = MakeFolderStructure(staging, c.zipFolder, c.row ? &row : nullptr);
        ASSERT_EQ(relative.has_value(), c.relative != nullptr);
        // A refused chain ends here, as there is no value to read below.
        if (!relative) continue;
        EXPECT_EQ(*relative, c.relative);
        // The returned part ends in a slash and the staging path does not: "a/row/" gives top +
        // "/a/row". An empty part is handled apart, since size() - 1 would wrap round.
        EXPECT_EQ(staging, relative->empty() ? top : top + "/" + relative->substr(0, relative->size() - 1));
        EXPECT_TRUE(fs::is_directory(staging));
    }
    std::string none;
    EXPECT_FALSE(MakeFolderStructure(none, "a/", nullptr)) << "no staging folder";
}

TEST_F(ArchiveStaging, ItemsAreMirroredAsLinksAndFolders) {
    fs::create_directories(root / "src" / "folder" / "deeper");
    std::ofstream(root / "src" / "file.txt") << "file";
    std::ofstream(root / "src" / "folder" / "deeper" / "inner.txt") << "inner";
    // The target is relative to the link's own folder, which holds no file.txt, so the link
    // dangles. Mirroring it works only if it is not followed.
    fs::create_symlink("file.txt", root / "src" / "folder" / "link");
    fs::create_directories(root / "stage");

    ASSERT_TRUE(LinkObject((root / "src" / "file.txt").string(), (root / "stage" / "file.txt").string()));
    struct stat original, mirrored;
    ASSERT_EQ(stat((root / "src" / "file.txt").c_str(), &original), 0);
    ASSERT_EQ(stat((root / "stage" / "file.txt").c_str(), &mirrored), 0);
    // Inode numbers compare only within one file system, which holds here because source and stage
    // share the same root.
    EXPECT_EQ(original.st_ino, mirrored.st_ino) << "a hard link, not a copy";

    ASSERT_TRUE(LinkObject((root / "src" / "folder").string(), (root / "stage" / "folder").string()));
    EXPECT_TRUE(fs::is_directory(root / "stage" / "folder" / "deeper"));
    EXPECT_TRUE(fs::exists(root / "stage" / "folder" / "deeper" / "inner.txt"));
    EXPECT_TRUE(fs::is_symlink(root / "stage" / "folder" / "link")) << "a link stays a link";

    EXPECT_FALSE(LinkObject((root / "src" / "gone").string(), (root / "stage" / "gone").string()));
}

TEST_F(ArchiveStaging, ListEntriesNameEachItemOnce) {
    // The slash at the end of a folder's path is dropped before its last name is taken, so
    // "/y/folder/" gives "dir/folder".
    EXPECT_EQ(ListEntries({"/x/a.txt", "/y/folder/"}, "dir/"),
              (std::vector<std::string>{"dir/a.txt", "dir/folder"}));
    // A leading dash and shell characters come through unchanged, with nothing quoted or escaped.
    EXPECT_EQ(ListEntries({"/x/-rf", "/x/$(id)"}, ""), (std::vector<std::string>{"-rf", "$(id)"}));
    EXPECT_FALSE(ListEntries({"/x/same", "/y/same"}, "")) << "two items named alike";
    EXPECT_FALSE(ListEntries({"/x/line\nfeed"}, ""));
}

}  // namespace
