// The local disk as a location: each primitive does what the interface
// promises, links are listed and removed as themselves and never followed,
// and a failure leaves its error key.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/LocalLocation.h"

namespace {

namespace fs = std::filesystem;

// Runs the location class against a real folder on disk, made fresh for a test and removed after
// it. A test builds its files, folders and links, partly through the location and partly with
// plain system calls, then calls the primitives and checks the result from both sides: by what the
// location returns and by what the disk holds. A location keeps a current folder, an open transfer
// and its last error between calls, so the order of calls within a test matters, and an error is
// read right after the call that left it.
class LocalLocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/ostrel-location-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        // With an error code passed in, remove_all reports a failure there instead of throwing, so
        // a cleanup that fails does not fail the test.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::string Read(const std::string& relative) {
        std::ifstream in(root_ + "/" + relative, std::ios::binary);
        // The empty braces make the end-of-stream iterator. A file that cannot be opened reads as
        // an empty string, so a missing file shows up as a mismatch in the caller's comparison.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string root_;
};

TEST_F(LocalLocationTest, AFileIsWrittenAndReadFromAnOffset) {
    CLocalLocation place(root_);
    // Starts at a value other than the expected 0, so the check below proves that OpenWrite stored
    // the offset.
    std::uint64_t start = 1;
    ASSERT_TRUE(place.OpenWrite("f.bin", 0, &start));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(place.WriteBlock("abcdef", 6), 6);
    EXPECT_TRUE(place.EndWrite(true));
    // Going on from an offset keeps what is before it.
    ASSERT_TRUE(place.OpenWrite("f.bin", 3, &start));
    EXPECT_EQ(start, 3u);
    // Four bytes written from offset 3 replace "def" and run one past the old end: "abc" + "XYZ!"
    // makes the 7 bytes that Stat reports further down.
    EXPECT_EQ(place.WriteBlock("XYZ!", 4), 4);
    EXPECT_TRUE(place.EndWrite(true));
    EXPECT_EQ(Read("f.bin"), "abcXYZ!");
    ASSERT_TRUE(place.OpenRead("f.bin", 2, &start));
    EXPECT_EQ(start, 2u);
    char buffer[16] = {};
    // From offset 2 of 7 bytes, 5 are left, so a larger buffer gets a short count; the next read
    // gives 0, which marks the end and is not an error.
    EXPECT_EQ(place.ReadBlock(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "cXYZ!");
    EXPECT_EQ(place.ReadBlock(buffer, sizeof buffer), 0);
    EXPECT_TRUE(place.EndRead(true));
    FileInfoClass entry;
    ASSERT_TRUE(place.Stat("f.bin", entry));
    EXPECT_EQ(entry.size, 7u);
    EXPECT_EQ(entry.attributes & (kFileAttrFolder | kFileAttrLink), 0u);
}

TEST_F(LocalLocationTest, FoldersAreMadeEnteredLeftRenamedAndRemoved) {
    CLocalLocation place(root_);
    ASSERT_TRUE(place.MakeFolder("a"));
    EXPECT_FALSE(place.MakeFolder("a"));
    EXPECT_EQ(place.Error(), FtpDirExistErr);
    ASSERT_TRUE(place.Enter("a"));
    XString here;
    ASSERT_TRUE(place.Here(here));
    EXPECT_EQ(here.str(), root_ + "/a");
    EXPECT_EQ(place.PathOf("x"), root_ + "/a/x");
    ASSERT_TRUE(place.Up());
    ASSERT_TRUE(place.Here(here));
    EXPECT_EQ(here.str(), root_);
    ASSERT_TRUE(place.Rename("a", "b", true));
    EXPECT_TRUE(fs::is_directory(root_ + "/b"));
    ASSERT_TRUE(place.RemoveFolder("b"));
    EXPECT_FALSE(fs::exists(root_ + "/b"));
    // A file is no folder to enter.
    std::ofstream(root_ + "/file") << "x";
    // A refused Enter must leave the current folder as it was, which the Here call after it
    // checks.
    EXPECT_FALSE(place.Enter("file"));
    EXPECT_EQ(place.Error(), FtpCdListErr);
    ASSERT_TRUE(place.Here(here));
    EXPECT_EQ(here.str(), root_);
}

TEST_F(LocalLocationTest, ALinkIsListedAndDeletedAsItselfAndItsTargetStays) {
    fs::create_directories(root_ + "/target");
    // The file inside the target is the witness: had Delete gone through the link, it would be
    // gone at the end of the test.
    std::ofstream(root_ + "/target/kept") << "kept";
    fs::create_directory_symlink(root_ + "/target", root_ + "/link");
    std::ofstream(root_ + "/.hidden") << "h";
    CLocalLocation place(root_);
    CFileInfoList all;
    ASSERT_TRUE(place.List(all, {}));
    const FileInfoClass* link = all.FileExist("link");
    ASSERT_NE(link, nullptr);
    EXPECT_NE(link->attributes & kFileAttrLink, 0u);
    EXPECT_NE(link->attributes & kFileAttrFolder, 0u) << "a link to a folder lists as one";
    EXPECT_NE(all.FileExist(".hidden"), nullptr);
    CLocation::SListing visible;
    visible.hidden = kSwitchOff;
    CFileInfoList shown;
    ASSERT_TRUE(place.List(shown, visible));
    EXPECT_EQ(shown.FileExist(".hidden"), nullptr);
    ASSERT_TRUE(place.Delete("link"));
    // symlink_status looks at the link itself. A plain exists on the path would follow it, and
    // would also call a link with a missing target absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_ + "/link")));
    EXPECT_EQ(Read("target/kept"), "kept");
}

TEST_F(LocalLocationTest, TimesAndModesAreSetAsAsked) {
    std::ofstream(root_ + "/f") << "x";
    CLocalLocation place(root_);
    EXPECT_TRUE(place.Features().settableTimes);
    EXPECT_TRUE(place.Features().modes);
    ASSERT_TRUE(place.SetTime("f", 1000000000));
    ASSERT_TRUE(place.SetMode("f", 0640));
    struct stat info {};
    ASSERT_EQ(::stat((root_ + "/f").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_FALSE(place.SetMode("missing", 0600));
    EXPECT_EQ(place.Error(), FtpFileWriteErr);
}

// A look at runs sees every item by its name and kind before anything is looked at, in runs no
// longer than promised, and only what it keeps is listed.
TEST_F(LocalLocationTest, ALookAtRunsListsOnlyTheItemsItKeeps) {
    constexpr int kFiles = 2500;  // more than two runs
    // Even numbers get ".drop" and odd ones ".keep", as in f0.drop and f1.keep, so the 2500 files
    // split into 1250 of each.
    for (int i = 0; i < kFiles; ++i) std::ofstream(root_ + "/f" + std::to_string(i) + (i % 2 ? ".keep" : ".drop")) << "";
    ASSERT_EQ(::mkdir((root_ + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("sub", (root_ + "/link").c_str()), 0);
    CLocalLocation place(root_);
    std::size_t seen = 0;
    std::size_t longest = 0;
    std::vector<unsigned char> kinds;
    // The callback holds references to the counters above and is called while List runs, so they
    // have to outlive that call.
    place.LookAtRuns([&](int folder, CLocalLocation::SItemRun& run) {
        EXPECT_GE(folder, 0);
        seen += run.Size();
        longest = std::max(longest, run.Size());
        for (std::size_t i = 0; i < run.Size(); ++i) {
            const std::string name = run.Name(i);
            if (name == "sub" || name == "link") kinds.push_back(run.types[i]);
            // The decision is stored by index, in step with the name and type at the same index of
            // the run.
            run.keep[i] = name.ends_with(".keep") || name == "sub" || name == "link";
        }
    });
    CFileInfoList list;
    CLocation::SListing how;
    how.details = false;
    ASSERT_TRUE(place.List(list, how));
    // Counts the dropped items too: 2500 files plus the folder and the link make 2502.
    EXPECT_EQ(seen, std::size_t(kFiles + 2));
    EXPECT_LE(longest, CLocalLocation::kItemsPerRun);
    EXPECT_EQ(kinds.size(), 2u);
    // 1250 ".keep" files plus "sub" and "link" make 1252.
    ASSERT_EQ(list.GetCount(), kFiles / 2 + 2);
    FileInfoClass* entry = nullptr;
    // The loop has no step of its own: Get takes i, moves it on and returns false after the last
    // entry.
    for (int i = 0; list.Get(entry, i);) {
        const std::string name = entry->name.c_str();
        if (name == "sub") EXPECT_EQ(entry->attributes & (kFileAttrFolder | kFileAttrLink), kFileAttrFolder);
        else if (name == "link") EXPECT_EQ(entry->attributes & (kFileAttrFolder | kFileAttrLink), kFileAttrFolder | kFileAttrLink);
        else EXPECT_TRUE(name.ends_with(".keep")) << name;
    }
}

// Items of a folder entered by name are read, written, looked at and set through its handle,
// however long the folder's path.
TEST_F(LocalLocationTest, EveryPrimitiveWorksBelowTheSystemPathLimit) {
    // Made through folder handles: the full path is longer than the system takes.
    const std::string component(200, 'd');
    // 25 levels of 200 characters and a slash add 5025 bytes to the root's path, more than the
    // 4096 of PATH_MAX on Linux.
    constexpr int kLevels = 25;
    int folder = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < kLevels; ++level) {
        ASSERT_EQ(::mkdirat(folder, component.c_str(), 0755), 0);
        // The child is opened relative to its parent's handle, so the parent may be closed only
        // after this.
        const int next = ::openat(folder, component.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = next;
    }
    ASSERT_EQ(::mkdirat(folder, "x", 0755), 0);
    ::close(folder);
    CLocalLocation place(root_);
    for (int level = 0; level < kLevels; ++level) ASSERT_TRUE(place.Enter(component.c_str()));
    // Guards the test's premise: with a shorter path, the calls below would pass without reaching
    // the case meant here.
    ASSERT_GT(place.PathOf("x").size(), std::size_t(PATH_MAX));
    ASSERT_TRUE(place.SetMode("x", 0701));
    struct stat status {};
    ASSERT_TRUE(place.Status("x", status));
    EXPECT_EQ(status.st_mode & 0777, 0701u);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_FALSE(place.Status("missing", status));
    ASSERT_TRUE(place.SetMode("x", 0755));  // so the folder can be removed again

    // Every primitive on an item there: a file written, read from an offset, dated, renamed,
    // looked at and removed, and a folder made and removed.
    ASSERT_TRUE(place.OpenWrite("f", 0, nullptr));
    ASSERT_EQ(place.WriteBlock("abcdef", 6), 6);
    ASSERT_TRUE(place.EndWrite(true));
    std::uint64_t start = 0;
    ASSERT_TRUE(place.OpenRead("f", 2, &start));
    // Zero-filled and larger than the 4 bytes read, so the text is terminated for the string
    // comparison.
    char bytes[8] = {};
    EXPECT_EQ(place.ReadBlock(bytes, sizeof bytes), 4);
    EXPECT_STREQ(bytes, "cdef");
    EXPECT_TRUE(place.EndRead(true));
    ASSERT_TRUE(place.SetTime("f", 1000000000));
    ASSERT_TRUE(place.Rename("f", "g", false));
    FileInfoClass entry;
    ASSERT_TRUE(place.Stat("g", entry));
    EXPECT_STREQ(entry.name.c_str(), "g");
    EXPECT_EQ(entry.size, 6u);
    ASSERT_TRUE(place.Status("g", status));
    EXPECT_EQ(status.st_mtim.tv_sec, 1000000000);
    EXPECT_TRUE(place.Delete("g"));
    // Absence is checked through the location as well, since a system call given the full path
    // would fail for its length whether or not the item exists.
    EXPECT_FALSE(place.Status("g", status));
    ASSERT_TRUE(place.MakeFolder("y"));
    // The mode is looked at only if Status succeeded; otherwise the structure could still hold an
    // earlier item's values.
    EXPECT_TRUE(place.Status("y", status) && S_ISDIR(status.st_mode));
    EXPECT_TRUE(place.RemoveFolder("y"));
    EXPECT_FALSE(place.Status("y", status));
}

TEST_F(LocalLocationTest, AStopAskedForShowsAsTheUsersStop) {
    CLocalLocation place(root_);
    // Checked before the request too, so the true below can only come from RequestStop.
    EXPECT_FALSE(place.Stopped());
    place.RequestStop();
    EXPECT_TRUE(place.Stopped());
    EXPECT_EQ(place.Error(), FtpUserErr);
}

}  // namespace
