// The temporary copies of edited remote files and the record of their origin.
#include "transfer/EditedFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Checks where copies of remote files are created and how they are removed, and that the record of
// a copy's origin keeps its own data. Each test of the copies first makes a Root, a fresh folder
// that is deleted with its contents when the test ends, so numbered folders from one test never
// affect another. createFileSpec fills in a spec, and RemoveCopy is later given that spec's path.
// The record test creates no Root and passes in fixed paths.
class Root {
public:
    Root() {
        std::string pattern = (fs::temp_directory_path() / "ostrel-edit-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so the pattern must be a writable
        // string. If it fails, fPath stays empty, which the destructor checks before removing
        // anything.
        if (mkdtemp(pattern.data())) fPath = pattern;
    }
    ~Root() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        if (!fPath.empty()) fs::remove_all(fPath, ignored);
    }
    const std::string& path() const { return fPath; }
    std::string operator/(const std::string& name) const { return fPath + "/" + name; }

private:
    std::string fPath;
};

}  // namespace

TEST(TemporaryCopy, NamesGoDirectlyThenIntoTheFirstFreshNumberedFolder) {
    Root root;
    ASSERT_FALSE(root.path().empty());
    // A numbered folder made by someone else is never reused.
    ASSERT_EQ(mkdir((root / "OstrelTmp0").c_str(), 0700), 0);
    struct Case {
        const char* name;
        const char* expected;  // relative to the root
    };
    // The order matters, as all cases share one root: the second notes.txt finds the plain name
    // taken and OstrelTmp0 present, so it gets OstrelTmp1, and the third gets OstrelTmp2.
    const Case cases[] = {
        {"notes.txt", "notes.txt"},
        {"notes.txt", "OstrelTmp1/notes.txt"},
        {"other.txt", "other.txt"},
        {"notes.txt", "OstrelTmp2/notes.txt"},
        {"été 2.txt", "été 2.txt"},
    };
    for (const Case& c : cases) {
        plat::FSSpec spec;
        ASSERT_TRUE(BBEditTemporaryFile::createFileSpec(c.name, &spec, root.path())) << c.name;
        EXPECT_EQ(spec.path, root / c.expected) << c.name;
        struct stat st;
        ASSERT_EQ(stat(spec.path.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;
    }
    EXPECT_TRUE(fs::is_empty(root / "OstrelTmp0"));
}

TEST(TemporaryCopy, ANameThatCouldLeaveTheFolderIsRefused) {
    Root root;
    // The explicit length 10 (3 + 1 + 6) keeps the bytes after the embedded NUL, which a plain
    // literal would lose.
    for (const std::string& name :
         {std::string(), std::string("."), std::string(".."), std::string("../escape.txt"), std::string("a/b.txt"),
          std::string("/etc/passwd"), std::string("nul\0inside", 10)}) {
        plat::FSSpec spec;
        EXPECT_FALSE(BBEditTemporaryFile::createFileSpec(name, &spec, root.path())) << name;
        EXPECT_TRUE(spec.path.empty()) << name;
    }
    EXPECT_TRUE(fs::is_empty(root.path()));
    // Root's parent is where "../escape.txt" would have landed.
    EXPECT_FALSE(fs::exists(fs::path(root.path()).parent_path() / "escape.txt"));
}

TEST(TemporaryCopy, RemovingACopyTakesItsNumberedFolderOnlyWhenEmpty) {
    Root root;
    plat::FSSpec first, second, third;
    ASSERT_TRUE(BBEditTemporaryFile::createFileSpec("a.txt", &first, root.path()));
    ASSERT_TRUE(BBEditTemporaryFile::createFileSpec("a.txt", &second, root.path()));
    ASSERT_TRUE(BBEditTemporaryFile::createFileSpec("b.txt", &third, root.path()));
    ASSERT_EQ(second.path, root / "OstrelTmp0/a.txt");
    // This was the only file in OstrelTmp0, so the folder goes too.
    EXPECT_TRUE(BBEditTemporaryFile::RemoveCopy(second.path));
    EXPECT_FALSE(fs::exists(root / "OstrelTmp0"));
    EXPECT_TRUE(BBEditTemporaryFile::RemoveCopy(first.path));
    // The temporary folder itself stays.
    EXPECT_TRUE(fs::is_directory(root.path()));
    EXPECT_TRUE(fs::exists(third.path));
}

TEST(EditRecord, KeepsCopiesOfWhatItWasGivenAndLetsTheServerGo) {
    CServerInfo server;
    server.addr = "host:21";
    server.user = "u";
    const plat::FSSpec copy{1, "/tmp/x/notes.txt"};
    std::string folder = "/pub";
    BBEditInfo info(&copy, &server, folder.c_str(), "ftp://u@host:21/pub/notes.txt", 2);
    // Changing the originals after construction shows whether the record still refers to them.
    server.user = "changed";
    folder = "changed";
    ASSERT_NE(info.Server(), nullptr);
    EXPECT_EQ(std::string(info.Server()->user.c_str()), "u");
    EXPECT_EQ(info.Directory(), "/pub");
    EXPECT_TRUE(info.IsRemoteCopy());
    info.setInfo(nullptr);
    EXPECT_EQ(info.Server(), nullptr);
    EXPECT_FALSE(info.IsRemoteCopy());
    const BBEditInfo empty;
    EXPECT_EQ(empty.Server(), nullptr);
    EXPECT_TRUE(empty.LocalCopy().path.empty());
    const BBEditInfo local(&copy, nullptr, "", "/tmp/x/notes.txt", 0);
    EXPECT_FALSE(local.IsRemoteCopy());
}
