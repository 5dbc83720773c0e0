// The synchronisation memory: a private file whose pairs outlive the process
// that wrote them, kept apart by account, and forgotten or found below a
// folder by its path (names may hold the pattern characters "%" and "_").
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "transfer/SynchroMemory.h"

namespace {

namespace fs = std::filesystem;
using SPair = SynchroMemory::SPair;

// Gives both sides the same size, so a test varies just the two times: the local one in
// nanoseconds, the listed one in whole seconds or absent.
SPair PairOf(std::uint64_t size, std::int64_t ns, std::optional<std::int64_t> listed) {
    SPair pair;
    pair.local.size = size;
    pair.local.modifiedNs = ns;
    pair.remote.size = size;
    pair.remote.date = listed;
    return pair;
}

// Each test gets a folder of its own, and a memory opened in a test body is destroyed before
// TearDown removes that folder.
class SynchroMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/synchromemorytest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
    }
    void TearDown() override {
        // With an error code remove_all reports a failure instead of throwing, so a failed cleanup
        // does not fail the test.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string folder_;
};

TEST_F(SynchroMemoryTest, PairsOutliveTheFileThatWroteThemAndStayWithTheirAccount) {
    {
        // The inner scope destroys this object before the second one opens the same folder, so the
        // finds below can only be answered from what was stored.
        SynchroMemory memory;
        ASSERT_TRUE(memory.Open(folder_));
        memory.Remember("ftp a", "/r/x.txt", "/l/x.txt", PairOf(5, 1700000000123456789, 1700000000));
        memory.Remember("ftp a", "/r/sent.txt", "/l/sent.txt", PairOf(7, 42, std::nullopt));
        struct stat info {};
        ASSERT_EQ(::stat(memory.Path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    SynchroMemory memory;
    ASSERT_TRUE(memory.Open(folder_));
    const std::optional<SPair> dated = memory.Find("ftp a", "/r/x.txt", "/l/x.txt");
    ASSERT_TRUE(dated);
    // The time is compared to the last digit: held in a double, a value of this size would be
    // rounded to a multiple of 256. The extra parentheses keep the comma in the braces from
    // splitting the macro's arguments.
    EXPECT_EQ(dated->local, (SynchroMemory::SLocalState{5, 1700000000123456789}));
    EXPECT_EQ(dated->remote.date, std::optional<std::int64_t>(1700000000));
    const std::optional<SPair> sent = memory.Find("ftp a", "/r/sent.txt", "/l/sent.txt");
    ASSERT_TRUE(sent);
    EXPECT_FALSE(sent->remote.date) << "an upload's copy has no listed date yet";
    // Each of these two lookups changes one part of the key and keeps the rest, so neither the
    // account nor the local path may be ignored.
    EXPECT_FALSE(memory.Find("ftp b", "/r/x.txt", "/l/x.txt"));
    EXPECT_FALSE(memory.Find("ftp a", "/r/x.txt", "/l/other.txt"));
}

TEST_F(SynchroMemoryTest, AFolderIsForgottenAndFoundByItsPathNotAsAPattern) {
    SynchroMemory memory;
    ASSERT_TRUE(memory.Open(folder_));
    // Read as a pattern, "a_b" would also take "axb", and "a%" would take all four names. "a_bc"
    // catches a plain prefix match that forgets the separator.
    for (const char* name : {"a_b", "axb", "a%", "a_bc"})
        memory.Remember("s", std::string("/r/") + name + "/f", std::string("/l/") + name + "/f", PairOf(1, 1, 1));
    memory.Remember("t", "/r/a_b/f", "/l/a_b/f", PairOf(1, 1, 1));

    EXPECT_TRUE(memory.HoldsBelow("s", "/l/a_b", false));
    EXPECT_TRUE(memory.HoldsBelow("s", "/l/a_b/", false));
    // "/l/a_" and "/l/a" begin stored paths but end inside a folder's name, so they hold nothing.
    EXPECT_FALSE(memory.HoldsBelow("s", "/l/a_", false));
    EXPECT_FALSE(memory.HoldsBelow("s", "/l/a", false));
    EXPECT_FALSE(memory.HoldsBelow("s", "/r/a_b", false)) << "a remote path is no local one";

    // The last argument picks the side the path is matched on: true for the remote path, false for
    // the local one.
    memory.ForgetBelow("s", "/r/a_b", true);
    memory.ForgetBelow("s", "/l/a%", false);
    EXPECT_FALSE(memory.Find("s", "/r/a_b/f", "/l/a_b/f"));
    EXPECT_FALSE(memory.Find("s", "/r/a%/f", "/l/a%/f"));
    EXPECT_TRUE(memory.Find("s", "/r/axb/f", "/l/axb/f"));
    EXPECT_TRUE(memory.Find("s", "/r/a_bc/f", "/l/a_bc/f"));
    EXPECT_TRUE(memory.Find("t", "/r/a_b/f", "/l/a_b/f"));
}

TEST_F(SynchroMemoryTest, ALocalStateIsAFilesSizeAndNanosecondTime) {
    const std::string file = folder_ + "/f";
    { std::ofstream(file) << "12345"; }
    // The second entry is the modification time: 1600000000 s and 987654321 ns make
    // 1600000000987654321. It is set after the stream has closed, as a later write would replace
    // it.
    const timespec times[2] = {{1600000000, 987654321}, {1600000000, 987654321}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(SynchroMemory::LocalStateOf(file), (SynchroMemory::SLocalState{5, 1600000000987654321}));
    EXPECT_FALSE(SynchroMemory::LocalStateOf(folder_)) << "a folder is no file";
    EXPECT_FALSE(SynchroMemory::LocalStateOf(folder_ + "/missing"));
}

}  // namespace
