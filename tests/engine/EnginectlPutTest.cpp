// enginectl put against the real vsftpd (its folder is on this machine):
// a local tree arrives identical, existence and size questions follow the
// --answer rules, and a cancelled or impossible upload does not exit 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/EnginectlRun.h"
#include "engine/FtpErrors.h"
#include "enginectl/CtlOptions.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"

namespace {

namespace fs = std::filesystem;
using namespace enginectltest;

constexpr std::size_t kRandomFileBytes = 1024 * 1024;
// Each call of RandomBytes starts again from this seed, so equal counts give equal bytes. The move
// test relies on it when it builds its tree a second time and compares that with the first
// snapshot.
constexpr unsigned kRandomSeed = 20240611;

// The temporary stream closes at the end of the statement, so the bytes are on disk before a run
// starts. An existing file is overwritten; the parent folder must already exist, as a failed open
// is not reported.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string RandomBytes(std::size_t count) {
    std::mt19937 generator(kRandomSeed);
    // The distribution draws int because the standard does not allow character types here; each
    // value is then narrowed to one byte.
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(byte(generator));
    return bytes;
}

// Every item below `root` by relative path: "<folder>" or the file's bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
    // The map sorts by path, so two trees compare equal whatever order the directories are read
    // in. Folders get entries too, which makes a lost empty folder show as a difference.
    std::map<std::string, std::string> items;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        items[relative] = entry.is_directory() ? std::string("<folder>") : ReadWhole(entry.path().string());
    }
    return items;
}

class EnginectlPut : public ::testing::Test {
protected:
    void SetUp() override {
        // This has to come before the lookup below, whose result is dereferenced without a test.
        OSTREL_REQUIRE_SERVER("vsftpd");
        server_ = *testsupport::FindTestServer("vsftpd");
        // TempFolder leaves its path empty when it cannot create the folder. Without this check
        // "tree" would become a relative path, and the tests would write into the current
        // directory.
        ASSERT_FALSE(local_.Path().empty());
        folder_.emplace(server_, "enginectl-put");
        ASSERT_TRUE(folder_->ok()) << folder_->error();
        // Two views of one folder: name_ is the destination given to enginectl, remote_ is where
        // the test reads the result directly from disk.
        name_ = folder_->name();
        remote_ = folder_->local();
    }

    // Everything the last upload left in the test's server folder, gone.
    void EmptyRemoteFolder() {
        // Only the contents go; the folder itself stays, as name_ and remote_ are used again for
        // the next upload.
        for (const auto& entry : fs::directory_iterator(remote_)) fs::remove_all(entry.path());
    }

    // Nested folders, an empty file and an empty folder, names with spaces
    // and non-ASCII letters, a random file of 1 MB.
    fs::path MakeTree() {
        // Can be called again after a move has removed the tree: the path and the contents come
        // out the same.
        const fs::path top = fs::path(local_.Path()) / "tree";
        fs::create_directories(top / "nested" / "deeper" / "deepest");
        fs::create_directories(top / "folder with spaces");
        fs::create_directories(top / "Ünïcödé folder");
        fs::create_directories(top / "empty folder");
        WriteBytes(top / "empty.txt", "");
        WriteBytes(top / "nested" / "deeper" / "random.bin", RandomBytes(kRandomFileBytes));
        WriteBytes(top / "nested" / "deeper" / "deepest" / "leaf.txt", "leaf\n");
        WriteBytes(top / "folder with spaces" / "name with spaces.txt", "spaced\n");
        WriteBytes(top / "Ünïcödé folder" / "façade €.txt", "accents\n");
        return top;
    }

    // Builds the command line in the order options, URL, "put", local items, destination. Flags of
    // put itself, such as "--move", therefore go at the front of `local`, not into `options`.
    SRun Put(std::vector<std::string> options, const std::vector<std::string>& local, bool tls = false) {
        options.push_back(ServerURL(server_, tls));
        options.push_back("put");
        options.insert(options.end(), local.begin(), local.end());
        options.push_back(name_);
        return RunEnginectl(options);
    }

    testsupport::TestServer server_;
    // Optional because the folder needs server_, which is known only once SetUp has looked it up.
    std::optional<testsupport::ServerFolder> folder_;
    TempFolder local_;
    std::string name_;
    fs::path remote_;
};

TEST_F(EnginectlPut, TreeAndFileArriveIdenticalOverPlainAndTls) {
    const fs::path top = MakeTree();
    const fs::path single = fs::path(local_.Path()) / "single file.bin";
    WriteBytes(single, RandomBytes(kRandomFileBytes / 2));
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "ftps" : "ftp");
        // No --answer: the size notice needs none, and nothing exists yet.
        const SRun run = Put({}, {top.string(), single.string()}, tls);
        ASSERT_EQ(run.status, 0) << Describe(run);
        EXPECT_TRUE(Tree(remote_ / "tree") == Tree(top)) << Describe(run);
        EXPECT_EQ(ReadWhole((remote_ / "single file.bin").string()), ReadWhole(single.string()));
        // The comparisons above look only inside "tree" and at the single file. Counting the top
        // level, where exactly these two belong, also catches a stray item beside them.
        std::size_t items = 0;
        for (const auto& entry : fs::directory_iterator(remote_)) {
            (void)entry;
            ++items;
        }
        EXPECT_EQ(items, 2u) << "nothing else arrives";
        // Without this the ftps pass would meet the files of the ftp pass, and the question about
        // them is cancelled by default.
        EmptyRemoteFolder();
    }
}

TEST_F(EnginectlPut, RelativePathWithTrailingSlashArrivesUnderItsName) {
    const fs::path top = MakeTree();
    const fs::path before = fs::current_path();
    // The child inherits the current directory, so "tree/" resolves inside the temporary folder.
    // The old directory is restored before the ASSERT can leave the test, since later tests share
    // this process and the temporary folder is removed.
    fs::current_path(local_.Path());
    const SRun run = Put({}, {"tree/"});
    fs::current_path(before);
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_TRUE(Tree(remote_ / "tree") == Tree(top));
}

TEST_F(EnginectlPut, ExistingFileFollowsTheAnswers) {
    const fs::path file = fs::path(local_.Path()) / "taken.txt";
    WriteBytes(file, "fresh");
    const fs::path copy = remote_ / "taken.txt";
    // A question can be named or given by its code: "FtpFileExistErr=16" and "37=1" address the
    // same one. The contents tell a skip from a replacement, as both exit with 0.
    struct Case {
        std::vector<std::string> options;
        int status;
        const char* contents;
    } cases[] = {
        {{}, FtpUserErr, "old"},                                    // default answer: cancel
        {{"--answer", "FtpFileExistErr=16"}, 0, "old"},             // no to all: skipped, not an error
        {{"--answer", "37=1"}, 0, "fresh"},                         // replace, by code
        {{"--answer", "1"}, 0, "fresh"},                            // every question: yes
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& option : c.options) joined += option + " ";
        SCOPED_TRACE(joined);
        // Reset for each case, because a replacing answer leaves "fresh" behind and the next case
        // could not tell old from new.
        WriteBytes(copy, "old");
        folder_->giveToServerUser(copy.filename().string());
        const SRun run = Put(c.options, {file.string()});
        EXPECT_EQ(run.status, c.status) << Describe(run);
        // The question must appear on standard error in every case, also when --answer has settled
        // it beforehand.
        EXPECT_NE(run.err.find("question FtpFileExistErr (37)"), std::string::npos) << Describe(run);
        EXPECT_EQ(ReadWhole(copy.string()), c.contents) << Describe(run);
    }
}

// A move removes each local item once everything of it arrived, and keeps one a skipped file belongs to.
TEST_F(EnginectlPut, AMoveRemovesEachLocalItemOnlyOnceEverythingOfItArrived) {
    const fs::path top = MakeTree();
    const fs::path single = fs::path(local_.Path()) / "single file.bin";
    WriteBytes(single, "single\n");
    // Taken before the move, which deletes the source; both halves of the test compare against it.
    const auto tree = Tree(top);
    {
        const SRun run = Put({}, {"--move", top.string(), single.string()});
        ASSERT_EQ(run.status, 0) << Describe(run);
        EXPECT_TRUE(Tree(remote_ / "tree") == tree) << Describe(run);
        EXPECT_EQ(ReadWhole((remote_ / "single file.bin").string()), "single\n");
        EXPECT_FALSE(fs::exists(top)) << Describe(run);
        EXPECT_FALSE(fs::exists(single)) << Describe(run);
    }
    // Otherwise every file of the second upload would already exist and be skipped, not just the
    // one prepared below.
    EmptyRemoteFolder();
    MakeTree();
    WriteBytes(single, "single\n");
    // One file four folders deep is enough to test that a skip at the bottom keeps the whole local
    // item.
    const fs::path taken = remote_ / "tree" / "nested" / "deeper" / "deepest" / "leaf.txt";
    fs::create_directories(taken.parent_path());
    WriteBytes(taken, "old");
    // Names the top folder rather than the leaf, as the folders above the leaf were also made by
    // this process and the upload still has to add files to them.
    folder_->giveToServerUser("tree");
    const SRun run = Put({"--answer", "FtpFileExistErr=8"}, {"--move", top.string(), single.string()});
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(ReadWhole(taken.string()), "old");
    // The unit is the item named on the command line: random.bin and the others stay too, though
    // only leaf.txt was skipped. The single file is an item of its own, so it is still removed.
    EXPECT_TRUE(Tree(top) == tree) << "the tree with the skipped file stays whole " << Describe(run);
    EXPECT_FALSE(fs::exists(single)) << Describe(run);
    EXPECT_EQ(ReadWhole((remote_ / "single file.bin").string()), "single\n");
}

TEST_F(EnginectlPut, SizeNoticeAnsweredCancelSendsNothing) {
    const fs::path top = MakeTree();
    // The same notice passes without an answer in the first test; here the answer 2 turns it into
    // a cancel, before even the remote "tree" folder is made.
    const SRun run = Put({"--answer", "FtpSetSize=2"}, {top.string()});
    EXPECT_EQ(run.status, FtpUserErr) << Describe(run);
    EXPECT_NE(run.err.find("FtpUserErr"), std::string::npos) << Describe(run);
    EXPECT_FALSE(fs::exists(remote_ / "tree")) << Describe(run);
}

TEST_F(EnginectlPut, MissingItemsAndFoldersFail) {
    const fs::path file = fs::path(local_.Path()) / "here.txt";
    WriteBytes(file, "here");
    // A local item that cannot be read stops the run before anything is sent.
    const SRun missing = Put({}, {file.string(), local_.File("not here.txt")});
    EXPECT_EQ(missing.status, enginectl::kExitUsage) << Describe(missing);
    EXPECT_NE(missing.err.find("not here.txt"), std::string::npos) << Describe(missing);
    EXPECT_FALSE(fs::exists(remote_ / "here.txt"));
    // A remote folder that cannot be entered is the server's refusal.
    const SRun noFolder = RunEnginectl({ServerURL(server_, false), "put", file.string(), name_ + "/no such folder"});
    EXPECT_EQ(noFolder.status, FtpReplyErr) << Describe(noFolder);
    EXPECT_FALSE(fs::exists(remote_ / "no such folder"));
}

}  // namespace
