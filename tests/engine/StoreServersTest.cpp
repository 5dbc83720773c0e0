// Uploads against the real servers: a local tree arrives byte-identical
// (their folders are on this machine), text mode writes CR LF, the
// remembered umask gives SITE CHMOD, a stopped upload resumes, and answers
// to all kept in the resume table hold for a re-run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "engine/RemoteWalkLevel.h"
#include "engine/UploadHarness.h"
#include "platform/TextConverter.h"
#include "platform/UserDefaults.h"
#include "services/NPrefs.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "support/CommandParams.h"

namespace {

namespace fs = std::filesystem;
using retrievetest::Pattern;
using retrievetest::ReadFile;
using retrievetest::WriteFile;
using uploadtest::UploadHarness;

constexpr std::uint64_t kBinary = 2;
constexpr std::uint64_t kText = 3;
constexpr std::uint32_t kWholeFolder = 0x100;
constexpr std::size_t kBigFile = 20 * 1024 * 1024;

// Every regular file below `root`, by relative path, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        files[relative] = entry.is_directory() ? std::string("<folder>") : ReadFile(entry.path().string());
    }
    return files;
}

class StoreServerTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        OSTREL_REQUIRE_SERVER(GetParam());
        server_ = *testsupport::FindTestServer(GetParam());
        folder_.emplace(server_, "upload");
        ASSERT_TRUE(folder_->ok()) << folder_->error();
        workName_ = folder_->name();
        work_ = folder_->local();
        prefsFolder_ = h_.root + "/prefs";
        fs::create_directories(prefsFolder_);
        defaults_ = std::make_unique<plat::UserDefaults>(prefsFolder_ + "/Defaults.plist");
        prefs_ = std::make_unique<NPrefs>(*defaults_);
        toLocal_ = plat::TextConverter::Make(plat::kEncodingUTF8, plat::kEncodingUTF16);
        toServer_ = plat::TextConverter::Make(plat::kEncodingUTF16, plat::kEncodingUTF8);
        h_.client->SetRemoteConverter(toLocal_);
        h_.client->SetLocalConverter(toServer_);
        h_.restartProbe = ZIziClient::kProbeUnknown;
        ASSERT_TRUE(h_.Open(static_cast<std::uint16_t>(server_.port), server_.user, server_.password))
            << h_.TranscriptText();
    }
    void TearDown() override {
        if (h_.client->Connected().Get()) h_.Run([&] { h_.client->Disconnect(); });
        prefs_.reset();
    }

    // The local tree of the acceptance check.
    fs::path MakeTree() {
        const fs::path top = fs::path(h_.root) / "tree";
        fs::create_directories(top / "nested" / "deeper");
        fs::create_directories(top / "folder with spaces");
        fs::create_directories(top / "Ünïcödé folder");
        WriteFile((top / "empty.txt").string(), "");
        WriteFile((top / "nested" / "deeper" / "big.bin").string(), Pattern(kBigFile, 7));
        WriteFile((top / "folder with spaces" / "name with spaces.dat").string(), Pattern(1000, 2));
        WriteFile((top / "Ünïcödé folder" / "façade.txt").string(), "accents\n");
        WriteFile((top / ".hidden").string(), "dot");
        return top;
    }

    bool PutInto(const std::vector<std::string>& paths, std::uint64_t selector = kBinary, bool rerun = false) {
        return h_.Put({workName_, kWholeFolder, selector}, paths, rerun);
    }

    testsupport::TestServer server_;
    std::optional<testsupport::ServerFolder> folder_;
    std::string workName_;
    fs::path work_;
    UploadHarness h_;
    std::string prefsFolder_;
    std::unique_ptr<plat::UserDefaults> defaults_;
    std::unique_ptr<NPrefs> prefs_;
    std::shared_ptr<plat::TextConverter> toLocal_;
    std::shared_ptr<plat::TextConverter> toServer_;
};

TEST_P(StoreServerTest, TreeArrivesByteIdenticalWithDotfilesAsThePreferenceSays) {
    for (const bool showDotNames : {true, false}) {
        SCOPED_TRACE(showDotNames ? "dot names shown" : "dot names hidden");
        prefs_->SetShowPer(showDotNames);
        const fs::path top = MakeTree();
        ASSERT_TRUE(PutInto({top.string()})) << h_.client->fError << h_.TranscriptText();
        std::map<std::string, std::string> expected = Tree(top);
        if (!showDotNames) expected.erase(".hidden");
        EXPECT_TRUE(Tree(work_ / "tree") == expected);
        fs::remove_all(work_ / "tree");
        fs::remove_all(top);
    }
}

TEST_P(StoreServerTest, TextModeWritesCrLf) {
    const std::string path = h_.root + "/lines.txt";
    WriteFile(path, "one\ntwo\rthree\r\n" + std::string(16383, 'x') + "\r\nlast\n");
    ASSERT_TRUE(PutInto({path}, kText)) << h_.TranscriptText();
    // pure-ftpd and ProFTPD store ASCII uploads with their own line ends: then
    // each line end must still be exactly one.
    const std::string end = std::string(GetParam()) == "vsftpd" ? "\r\n" : "\n";
    const std::string expected = "one" + end + "two" + end + "three" + end + std::string(16383, 'x') + end + "last" + end;
    EXPECT_TRUE(ReadFile((work_ / "lines.txt").string()) == expected);
}

TEST_P(StoreServerTest, RememberedUmaskGivesEachFileSiteChmod755) {
    const fs::path top = fs::path(h_.root) / "perm";
    fs::create_directories(top / "sub");
    WriteFile((top / "a.txt").string(), "a");
    WriteFile((top / "sub" / "b.txt").string(), "b");
    h_.client->SetUmask(022);
    ASSERT_TRUE(PutInto({top.string()})) << h_.TranscriptText();
    const std::string transcript = h_.TranscriptText();
    EXPECT_NE(transcript.find("SITE CHMOD 755 a.txt"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("SITE CHMOD 755 b.txt"), std::string::npos) << transcript;
}

TEST_P(StoreServerTest, AUmaskRememberedOnOneConnectionIsGoneAfterANewLogIn) {
    bool set = false;
    h_.Run([&] {
        testsupport::LoadText(*h_.client, cmdDefPerm, "000");
        set = h_.client->DefPerm();
    });
    // vsftpd takes SITE UMASK; a server without it has nothing to remember.
    if (!set && std::string(GetParam()) != "vsftpd") GTEST_SKIP() << GetParam() << " refuses SITE UMASK";
    ASSERT_TRUE(set) << h_.TranscriptText();
    ASSERT_EQ(h_.client->Umask(), 0);
    ASSERT_TRUE(h_.Open(static_cast<std::uint16_t>(server_.port), server_.user, server_.password))
        << h_.TranscriptText();
    EXPECT_EQ(h_.client->Umask(), -1);
    const std::string path = h_.root + "/plain.txt";
    WriteFile(path, "plain");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    const std::size_t before = h_.TranscriptText().size();
    ASSERT_TRUE(PutInto({path})) << h_.TranscriptText();
    EXPECT_EQ(h_.TranscriptText().find("SITE CHMOD", before), std::string::npos) << h_.TranscriptText();
    struct stat info {};
    ASSERT_EQ(stat((work_ / "plain.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << std::oct << (info.st_mode & 0777);
}

TEST_P(StoreServerTest, StoppedUploadResumesAndEndsByteIdentical) {
    const std::string path = h_.root + "/resume.bin";
    const std::string bytes = Pattern(8 * 1024 * 1024, 3);
    WriteFile(path, bytes);
    h_.client->fStopAfter = bytes.size() / 2;
    PutInto({path});
    const fs::path remote = work_ / "resume.bin";
    // What arrived lies beside the file under its part name; nothing shows under the file's own.
    const fs::path part = work_ / ".ostrel-part.resume.bin";
    EXPECT_FALSE(fs::exists(remote));
    ASSERT_TRUE(fs::exists(part)) << h_.TranscriptText();
    const auto partial = fs::file_size(part);
    ASSERT_LT(partial, bytes.size());
    EXPECT_EQ(h_.rows->Find(path), ResumeTableService::kStopped);
    // The re-run finds the record unfinished and goes on where the server's copy ends.
    h_.client->fStopAfter = 0;
    h_.client->fDataSent = 0;
    ASSERT_TRUE(PutInto({path}, kBinary, true)) << h_.TranscriptText();
    // Compared whole, without printing 8 MB of bytes: the transcript says what happened.
    EXPECT_TRUE(ReadFile(remote.string()) == bytes) << h_.TranscriptText();
    EXPECT_FALSE(fs::exists(part));
    EXPECT_EQ(h_.rows->Find(path), ResumeTableService::kDone);
    EXPECT_LE(h_.client->fDataSent, bytes.size() - partial + 1);
}

// A part of ours with no file beside it that cannot go on (longer than the local file) is
// nobody's: the upload replaces it without a question.
TEST_P(StoreServerTest, AnOwnPartThatCannotGoOnIsReplacedWithoutAQuestion) {
    const std::string path = h_.root + "/own.bin";
    const std::string bytes = Pattern(30000, 4);
    WriteFile(path, bytes);
    WriteFile((work_ / ".ostrel-part.own.bin").string(), std::string(bytes.size() + 10, 'x'));
    folder_->giveToServerUser(".ostrel-part.own.bin");
    h_.asked.clear();
    ASSERT_TRUE(PutInto({path})) << h_.TranscriptText();
    for (const auto& asked : h_.asked) EXPECT_NE(asked.code, FtpFileExistErr) << h_.TranscriptText();
    EXPECT_TRUE(ReadFile((work_ / "own.bin").string()) == bytes) << h_.TranscriptText();
    EXPECT_FALSE(fs::exists(work_ / ".ostrel-part.own.bin"));
}

TEST_P(StoreServerTest, YesAndNoToAllKeptInTheResumeTableHoldForARerun) {
    for (const auto& [answer, replaced] : {std::pair{kAnswerYesToAll, true}, std::pair{kAnswerNoToAll, false}}) {
        SCOPED_TRACE(answer);
        for (const char* name : {"x1.txt", "x2.txt", "x3.txt"}) {
            WriteFile((work_ / name).string(), "old");
            folder_->giveToServerUser(name);
            WriteFile(h_.root + "/" + name, "fresh");
        }
        h_.rows->rows.clear();
        h_.asked.clear();
        h_.answers = {{kAnswerYes, ""}, {static_cast<int>(answer), ""}};
        ASSERT_TRUE(PutInto({h_.root + "/x1.txt", h_.root + "/x2.txt"})) << h_.TranscriptText();
        ASSERT_EQ(h_.asked.size(), 2u);
        EXPECT_EQ(h_.asked[1].code, FtpFileExistErr);
        // A re-run of a further file asks nothing more: the table answers for it.
        h_.asked.clear();
        ASSERT_TRUE(PutInto({h_.root + "/x3.txt"}, kBinary, true)) << h_.TranscriptText();
        ASSERT_EQ(h_.asked.size(), 1u);
        EXPECT_EQ(h_.asked[0].code, FtpSetSize2);
        for (const char* name : {"x1.txt", "x2.txt", "x3.txt"})
            EXPECT_EQ(ReadFile((work_ / name).string()), replaced ? "fresh" : "old") << name;
    }
}

// Two folders linked to each other: with links followed each is sent once and
// the link back into a folder already sent is refused, wherever the walk starts.
TEST_P(StoreServerTest, MutuallyLinkedFoldersUploadOnceEach) {
    prefs_->SetLocalLinks(true);
    const fs::path top = fs::path(h_.root) / "linked";
    fs::create_directories(top / "A");
    fs::create_directories(top / "B");
    WriteFile((top / "A" / "a.txt").string(), "in A");
    WriteFile((top / "B" / "b.txt").string(), "in B");
    fs::create_directory_symlink("../B", top / "A" / "l1");
    fs::create_directory_symlink("../A", top / "B" / "l2");
    ASSERT_TRUE(PutInto({top.string()})) << h_.client->fError << h_.TranscriptText();
    std::map<std::string, int> copies;
    std::size_t deepest = 0;
    for (const auto& entry : fs::recursive_directory_iterator(work_ / "linked")) {
        const fs::path relative = fs::relative(entry.path(), work_ / "linked");
        deepest = std::max(deepest, static_cast<std::size_t>(std::distance(relative.begin(), relative.end())));
        if (entry.is_regular_file()) ++copies[entry.path().filename().string()];
    }
    EXPECT_EQ(copies, (std::map<std::string, int>{{"a.txt", 1}, {"b.txt", 1}}));
    EXPECT_LE(deepest, 3u);  // linked/A/l1/b.txt at most
}

// A link to a folder inside the tree: sent as the folder it leads to with the links
// preference, left out without it.
TEST_P(StoreServerTest, LinksInsideATreeAreSentAsWhatTheyPointAtOnlyWithTheLinksPreference) {
    const fs::path outside = fs::path(h_.root) / "outside";
    fs::create_directories(outside / "inner");
    WriteFile((outside / "inner" / "far.txt").string(), "far away");
    WriteFile((outside / "single.txt").string(), "one file");
    const fs::path top = fs::path(h_.root) / "links";
    fs::create_directories(top / "sub");
    WriteFile((top / "sub" / "own.txt").string(), "own");
    fs::create_directory_symlink(outside, top / "sub" / "to folder");
    fs::create_symlink(outside / "single.txt", top / "sub" / "to file");
    for (const bool follow : {true, false}) {
        SCOPED_TRACE(follow ? "links followed" : "links left out");
        prefs_->SetLocalLinks(follow);
        ASSERT_TRUE(PutInto({top.string()})) << h_.client->fError << h_.TranscriptText();
        std::map<std::string, std::string> expected{{"sub", "<folder>"}, {"sub/own.txt", "own"}};
        if (follow) {
            expected["sub/to folder"] = "<folder>";
            expected["sub/to folder/inner"] = "<folder>";
            expected["sub/to folder/inner/far.txt"] = "far away";
            expected["sub/to folder/single.txt"] = "one file";
            // A link to a file arrives as its target's bytes, whole, with the target's mode.
            expected["sub/to file"] = "one file";
        }
        EXPECT_TRUE(Tree(work_ / "links") == expected);
        if (follow) {
            EXPECT_EQ(fs::status(work_ / "links" / "sub" / "to file").permissions() & fs::perms::others_write,
                      fs::perms::none);
        }
        fs::remove_all(work_ / "links");
    }
}

// A local tree deeper than the walk's limit: the upload ends there with the limit's own error
// and warning, and nothing below the limit is made on the server.
TEST_P(StoreServerTest, ATreeDeeperThanTheWalkLimitEndsThereWithItsOwnError) {
    fs::path deepest = fs::path(h_.root) / "deep";
    for (int level = 0; level <= CRemoteWalkLevel::kDepthLimit + 1; ++level) deepest /= "d";
    fs::create_directories(deepest);
    WriteFile((deepest / "bottom.txt").string(), "never sent");
    EXPECT_FALSE(PutInto({(fs::path(h_.root) / "deep").string()}));
    EXPECT_EQ(h_.client->fError, FtpCdListErr) << h_.TranscriptText();
    EXPECT_NE(h_.TranscriptText().find(CRemoteWalkLevel::kTooDeepLine), std::string::npos);
    // The upload's top folder, then the limit's levels below it.
    int depth = 0;
    for (fs::path folder = work_ / "deep"; fs::is_directory(folder / "d"); folder /= "d") ++depth;
    EXPECT_EQ(depth, CRemoteWalkLevel::kDepthLimit);
}

INSTANTIATE_TEST_SUITE_P(Servers, StoreServerTest, ::testing::ValuesIn(testsupport::kFtpServerNames),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
