// The update check against a local HTTPS server (Python's http.server with a
// certificate made here and trusted through the program's CA-file setting):
// when a check is due, the version file and its comparison, each way a fetch
// ends, and the installing step in a scratch installation folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "UpdateServer.h"
#include "app/UpdateCheck.h"
#include "engine/TlsLayer.h"
#include "platform/UserDefaults.h"
#include "tools/ChildProcess.h"
#include "tools/ToolEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace updatetest;

// One HTTPS server serves the whole suite, while each test gets its own scratch folder. A file put
// on the server therefore stays there for later tests, so a test puts what it fetches itself
// before the fetch. A server that fails to start is left as a null pointer, which SetUp turns into
// a failure of each test instead of a crash.
class UpdateFetch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new HttpsServer;
        if (!server_->Start()) {
            delete server_;
            server_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so the tests use server_ without looking
        // at it again.
        ASSERT_NE(server_, nullptr) << "the HTTPS server of the tests did not start (python3, openssl)";
        scratch_ = MakeScratch("fetch");
        ASSERT_FALSE(scratch_.empty());
    }
    void TearDown() override { fs::remove_all(scratch_); }

    static HttpsServer* server_;
    std::string scratch_;
};
HttpsServer* UpdateFetch::server_ = nullptr;

// The bound is six days in seconds, 6 * 86400 = 518400, and it is inclusive: a last check 518399
// seconds ago is not due, one 518400 seconds ago is. With no date stored a check is due at once. A
// preference that is off wins over both, even at 600000 seconds.
TEST(UpdateCheck, AnAutomaticCheckIsDueOnlyAfterSixDays) {
    constexpr double kNow = 1'900'000'000;
    struct Case {
        bool preference;
        std::optional<double> last;
        bool due;
    } cases[] = {
        {true, std::nullopt, true},
        {true, kNow - 518399, false},
        {true, kNow - 518400, true},
        {true, kNow - 1, false},
        {false, std::nullopt, false},
        {false, kNow - 600000, false},
    };
    for (const Case& c : cases) {
        plat::UserDefaults defaults{std::string()};
        // A case without a last date stores nothing, which is how a program that never checked
        // looks to CheckDue.
        if (c.last) defaults.Set(upgrade::kCheckDateKey, plat::Value(plat::Date{*c.last}));
        EXPECT_EQ(upgrade::CheckDue(c.preference, defaults, kNow), c.due)
            << "preference " << c.preference << " last " << (c.last ? *c.last : -1);
    }
    plat::UserDefaults defaults{std::string()};
    // NoteChecked has to write the same key and kind of value that CheckDue reads. The two sides
    // of the bound show it: one second short of six days is not due, the full six days are.
    upgrade::NoteChecked(defaults, kNow);
    EXPECT_FALSE(upgrade::CheckDue(true, defaults, kNow + 518399));
    EXPECT_TRUE(upgrade::CheckDue(true, defaults, kNow + 518400));
}

// The file holds a level, a ":" and a file name. The cases cover a newer, an equal and an older
// level, a trailing newline and a second ":", both of which end the name, and the forms that give
// no version: no ":", nothing before or after it, or a name that would leave the downloads folder.
TEST(UpdateCheck, TheVersionFileComparesItsFirstFiveCharacters) {
    struct Case {
        std::string file;
        std::string running;
        bool parsed;
        bool newer;
        std::string name;
    } cases[] = {
        {"21504:ostrel-2.1.5.tar.gz", "21503", true, true, "ostrel-2.1.5.tar.gz"},
        {"21504:ostrel-2.1.5.tar.gz", "21504", true, false, "ostrel-2.1.5.tar.gz"},
        {"21504:ostrel-2.1.5.tar.gz\n", "21505", true, false, "ostrel-2.1.5.tar.gz"},
        // Only the first five characters count.
        {"2150499:ostrel.tar.gz", "21504", true, false, "ostrel.tar.gz"},
        {"21504:ostrel.tar.gz:more", "01000", true, true, "ostrel.tar.gz"},
        {"21504", "01000", false, false, ""},
        {"21504:", "01000", false, false, ""},
        {":ostrel.tar.gz", "01000", false, false, ""},
        {"", "01000", false, false, ""},
        // The name is a file name of the downloads folder, never a path.
        {"21504:../../.bashrc", "01000", false, false, ""},
        {"21504:sub/ostrel.tar.gz", "01000", false, false, ""},
        {"21504:..", "01000", false, false, ""},
    };
    for (const Case& c : cases) {
        const auto parsed = upgrade::ParseVersionFile(c.file);
        // This has to be fatal: when the parse result is not the expected one, the checks below
        // would read an empty optional or be skipped without a word.
        ASSERT_EQ(parsed.has_value(), c.parsed) << c.file;
        if (!parsed) continue;
        EXPECT_EQ(parsed->fileName, c.name) << c.file;
        // IsNewer is strict, so 21504 against a running 21504 is no update. "2150499" is cut to
        // "21504" and so counts as equal too; compared as a whole number it would have looked
        // newer.
        EXPECT_EQ(upgrade::IsNewer(*parsed, c.running), c.newer) << c.file << " against " << c.running;
    }
    // The first three digits become the parts of the shown version and the last two are not shown,
    // so 21504 gives 2.1.5. A third part of zero is dropped, so 21004 gives 2.1 and not 2.1.0.
    EXPECT_EQ(upgrade::ShownVersion("21504"), "2.1.5");
    EXPECT_EQ(upgrade::ShownVersion("21004"), "2.1");
    // The last folder of the location is dropped: the archive lies one level above the version
    // file. That is why the tests put update.ver in download/ostrel/ but the archives in
    // download/.
    EXPECT_EQ(upgrade::ArchiveURL("https://h/download/ostrel/", "a.tar.gz"), "https://h/download/a.tar.gz");
}

// The three files place the ":" well inside the limit, just past it and on its last byte.
TEST(UpdateCheck, AVersionFileIsReadOnlyUpToItsFirst1023Bytes) {
    const std::string scratch = MakeScratch("long");
    ASSERT_FALSE(scratch.empty());
    // The name runs past the limit: it is cut there.
    const std::string head = "21504:";
    // 6 bytes of head and 2000 of name make 2006, well over the limit. The name is expected to be
    // cut to kFileNameChars, not refused.
    const std::string longName = head + std::string(2000, 'n');
    ASSERT_TRUE(WriteFile(scratch + "/long.ver", longName));
    auto parsed = upgrade::ReadVersionFile(scratch + "/long.ver");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->fileName, std::string(upgrade::kFileNameChars, 'n'));
    // A ":" only after the limit is never seen: no version at all.
    ASSERT_TRUE(WriteFile(scratch + "/late.ver", std::string(1023, '2') + ":ostrel.tar.gz"));
    // 1023 digits fill the limit, so the ":" is byte 1024 and is not read.
    EXPECT_FALSE(upgrade::ReadVersionFile(scratch + "/late.ver"));
    ASSERT_TRUE(WriteFile(scratch + "/edge.ver", std::string(1022, '2') + ":ostrel.tar.gz"));
    // Here the ":" is byte 1023, the last one read. The name after it is empty, which is refused
    // just as "21504:" is.
    EXPECT_FALSE(upgrade::ReadVersionFile(scratch + "/edge.ver")) << "the name begins after the limit";
    fs::remove_all(scratch);
}

TEST_F(UpdateFetch, TheVersionFileComesOverHttpsWithTheCertificateChecked) {
    ASSERT_TRUE(server_->Put("download/ostrel/update.ver", "21504:ostrel-2.1.5.tar.gz"));
    const std::string target = scratch_ + "/update.ver";
    // VersionFileURL has to lead to the same place that Put wrote to, download/ostrel/update.ver
    // below the server's root.
    const upgrade::SFetchResult result = upgrade::Fetch(upgrade::VersionFileURL(server_->Location()), target);
    ASSERT_EQ(result.outcome, upgrade::EFetch::kDone) << result.message;
    const auto file = upgrade::ReadVersionFile(target);
    ASSERT_TRUE(file);
    EXPECT_TRUE(upgrade::IsNewer(*file, "21503"));
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries. What is left must be read and
    // write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The callback gets the bytes received so far and the total. Only the last call is kept, and at
// the end both numbers must equal the 300000 bytes served.
TEST_F(UpdateFetch, TheArchiveReportsDeterminateProgress) {
    const std::string bytes(300000, 'z');
    ASSERT_TRUE(server_->Put("download/ostrel-2.1.5.tar.gz", bytes));
    const std::string target = scratch_ + "/ostrel-2.1.5.tar.gz";
    double lastReceived = 0;
    // Starting at -1, a value no real total has, makes the test fail if the callback is not called
    // at all.
    double lastTotal = -1;
    const upgrade::SFetchResult result =
        upgrade::Fetch(upgrade::ArchiveURL(server_->Location(), "ostrel-2.1.5.tar.gz"), target,
                       [&](double received, double total) {
                           lastReceived = received;
                           lastTotal = total;
                       });
    ASSERT_EQ(result.outcome, upgrade::EFetch::kDone) << result.message;
    EXPECT_EQ(lastReceived, static_cast<double>(bytes.size()));
    EXPECT_EQ(lastTotal, static_cast<double>(bytes.size()));
    EXPECT_EQ(ReadAll(target), bytes);
}

// The first folder of the path picks how the server answers: "nolength/" without a length, "cut/"
// with a body that ends early. missing.ver is put by no test, so it gives a plain 404.
TEST_F(UpdateFetch, EachFailedFetchEndsAsSaidAndRemovesThePartialFile) {
    ASSERT_TRUE(server_->Put("download/ostrel/big.bin", std::string(200000, 'b')));
    struct Case {
        std::string path;
        upgrade::EFetch outcome;
        long status;
    } cases[] = {
        {"download/ostrel/missing.ver", upgrade::EFetch::kHttpError, 404},
        {"nolength/download/ostrel/big.bin", upgrade::EFetch::kNoLength, 200},
        {"cut/download/ostrel/big.bin", upgrade::EFetch::kFailed, 200},
    };
    for (const Case& c : cases) {
        const std::string target = scratch_ + "/partial";
        const upgrade::SFetchResult result = upgrade::Fetch(server_->Base() + c.path, target);
        EXPECT_EQ(result.outcome, c.outcome) << c.path << ": " << result.message;
        // The status is reported apart from the outcome: a transfer cut in its body still had its
        // headers, so it fails with status 200.
        EXPECT_EQ(result.status, c.status) << c.path;
        EXPECT_FALSE(result.message.empty()) << c.path;
        EXPECT_FALSE(fs::exists(target)) << c.path << " leaves its partial file";
    }
}

TEST_F(UpdateFetch, AServerWithAnUntrustedCertificateIsRefused) {
    // The same server by a name its certificate does not hold.
    const std::string base = server_->Base();
    const std::string byName = "https://localhost" + base.substr(base.rfind(':'));
    const std::string target = scratch_ + "/update.ver";
    // The file is really there, so the fetch cannot fail for a missing file and only the
    // certificate is left as the reason.
    ASSERT_TRUE(server_->Put("download/ostrel/update.ver", "21504:x.tar.gz"));
    const upgrade::SFetchResult result = upgrade::Fetch(byName + "download/ostrel/update.ver", target);
    EXPECT_EQ(result.outcome, upgrade::EFetch::kFailed) << result.message;
    // The message has to name SSL; a refused connection would also end as kFailed, and this tells
    // the two apart.
    EXPECT_NE(result.message.find("SSL"), std::string::npos) << result.message;
    EXPECT_FALSE(fs::exists(target));
}

// Each test starts with an old installation in scratch_/ostrel and an archive of the new one
// beside it. The two programs are scripts that differ in one word, so reading bin/ostrel tells
// which version is in place.
class UpdateInstall : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_ = MakeScratch("install");
        ASSERT_FALSE(scratch_.empty());
        prefix_ = scratch_ + "/ostrel";
        fs::create_directories(prefix_ + "/bin");
        ASSERT_TRUE(WriteFile(prefix_ + "/bin/ostrel", "#!/bin/sh\necho old\n", 0755));
        // The new version, packed as its own installation folder.
        const std::string build = scratch_ + "/build";
        fs::create_directories(build + "/ostrel-2.1.5/bin");
        ASSERT_TRUE(WriteFile(build + "/ostrel-2.1.5/bin/ostrel", "#!/bin/sh\necho new\n", 0755));
        archive_ = scratch_ + "/ostrel-2.1.5.tar.gz";
        // tar runs inside the build folder so that the names in the archive begin with
        // "ostrel-2.1.5/" and not with the scratch path.
        ASSERT_EQ(RunTool({"tar", "-c", "-z", "-f", archive_, "ostrel-2.1.5"}, build), 0);
    }
    void TearDown() override { fs::remove_all(scratch_); }

    std::string scratch_;
    std::string prefix_;
    std::string archive_;
};

TEST_F(UpdateInstall, AnInstallationFolderIsReplacedAndTheOldOneKeptAside) {
    const upgrade::SInstallPlace place = upgrade::InstallPlaceOf(prefix_ + "/bin/ostrel");
    ASSERT_TRUE(place.canInstall);
    // The folder to replace is two levels above the executable: bin/ostrel is taken off the path.
    EXPECT_EQ(place.folder, prefix_);
    std::string relaunch;
    std::string why;
    ASSERT_TRUE(upgrade::AutoInstall(archive_, place, "21503", &relaunch, &why)) << why;
    // The program to restart is at the old path, since the new folder takes the name of the old
    // one.
    EXPECT_EQ(relaunch, prefix_ + "/bin/ostrel");
    EXPECT_EQ(ReadAll(prefix_ + "/bin/ostrel"), "#!/bin/sh\necho new\n");
    // The old folder is renamed with the running level added, ostrel to ostrel.21503, and stays
    // complete.
    EXPECT_EQ(ReadAll(scratch_ + "/ostrel.21503/bin/ostrel"), "#!/bin/sh\necho old\n");
    // No scratch folder of the unpacking stays behind.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(scratch_)) left.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no fixed order, so they are sorted before the
    // comparison.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"build", "ostrel", "ostrel-2.1.5.tar.gz", "ostrel.21503"}));
    // A second install of the same level finds the aside name taken and changes nothing.
    EXPECT_FALSE(upgrade::AutoInstall(archive_, place, "21503", &relaunch, &why));
    EXPECT_EQ(ReadAll(prefix_ + "/bin/ostrel"), "#!/bin/sh\necho new\n");
}

// One archive unpacks well but holds no program, another is not gzip at all. Each must be refused
// with a reason, before the old folder is moved.
TEST_F(UpdateInstall, AnArchiveWithoutTheProgramLeavesEverythingAsItWas) {
    const std::string other = scratch_ + "/other";
    fs::create_directories(other + "/stuff");
    ASSERT_TRUE(WriteFile(other + "/stuff/readme", "nothing here"));
    const std::string bad = scratch_ + "/bad.tar.gz";
    ASSERT_EQ(RunTool({"tar", "-c", "-z", "-f", bad, "stuff"}, other), 0);
    const std::string notArchive = scratch_ + "/plain.tar.gz";
    ASSERT_TRUE(WriteFile(notArchive, "not gzip at all"));
    const upgrade::SInstallPlace place = upgrade::InstallPlaceOf(prefix_ + "/bin/ostrel");
    for (const std::string& archive : {bad, notArchive, std::string()}) {
        std::string relaunch;
        std::string why;
        EXPECT_FALSE(upgrade::AutoInstall(archive, place, "21503", &relaunch, &why)) << archive;
        EXPECT_FALSE(why.empty()) << archive;
        EXPECT_EQ(ReadAll(prefix_ + "/bin/ostrel"), "#!/bin/sh\necho old\n") << archive;
        // The aside folder must not appear even for a moment that outlasts the call: left behind,
        // it would block a later install of the same level.
        EXPECT_FALSE(fs::exists(scratch_ + "/ostrel.21503")) << archive;
    }
}

TEST_F(UpdateInstall, ABuildTreeOrASharedPrefixIsNeverReplaced) {
    // The running test program lies in a build tree.
    EXPECT_FALSE(upgrade::InstallPlaceOf(upgrade::RunningExecutable()).canInstall);
    // The two system paths need not exist on the machine; the answer has to come from the path
    // alone or from what lies there, and be no in both cases.
    EXPECT_FALSE(upgrade::InstallPlaceOf("/usr/bin/ostrel").canInstall);
    EXPECT_FALSE(upgrade::InstallPlaceOf("/usr/local/bin/ostrel").canInstall);
    fs::create_directories(scratch_ + "/shared/bin");
    EXPECT_FALSE(upgrade::InstallPlaceOf(scratch_ + "/shared/bin/ostrel").canInstall) << "not a folder of its own";
    // The same folder is accepted in AnInstallationFolderIsReplacedAndTheOldOneKeptAside, so the
    // CMakeCache.txt alone makes the difference here.
    ASSERT_TRUE(WriteFile(prefix_ + "/CMakeCache.txt", ""));
    EXPECT_FALSE(upgrade::InstallPlaceOf(prefix_ + "/bin/ostrel").canInstall) << "a build tree";
}

}  // namespace
