// enginectl sync run again and again over the same trees, on FTP, SFTP and
// WebDAV: local files keep their dates, an unchanged file is sent once and
// never again (also when it is older than half a year, so that the listing
// gives only its day, and when the server lists in a zone of its own), and
// both ways what one side removed or both sides changed is not copied over.
// The folder tests also run under de_DE.UTF-8 in other zones (tests/CMakeLists.txt), and
// once in a zone whose date is not the servers' at the hour the test runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/EnginectlRun.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"

namespace {

namespace fs = std::filesystem;
using namespace enginectltest;

constexpr std::time_t kDay = 86400;
const std::time_t kNow = std::time(nullptr);

void Write(const fs::path& path, const std::string& bytes, std::time_t when) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    // Odd seconds: no listing shows them.
    const timespec times[2] = {{when, 123456789}, {when, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// What a run may not touch: a file's bytes, its modification time (set by a
// date change) and its change time (set by any rewrite or replacement).
struct SStamp {
    std::string bytes;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const SStamp&) const = default;
};

std::map<std::string, SStamp> Stamps(const fs::path& top) {
    std::map<std::string, SStamp> stamps;
    for (const auto& item : fs::recursive_directory_iterator(top)) {
        if (!item.is_regular_file()) continue;
        struct stat info {};
        if (::stat(item.path().c_str(), &info) != 0) continue;
        SStamp& stamp = stamps[fs::relative(item.path(), top).string()];
        stamp.bytes = ReadWhole(item.path().string());
        stamp.modifiedNs = std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
        stamp.changedNs = std::int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec;
    }
    return stamps;
}

std::map<std::string, std::string> Contents(const fs::path& top) {
    std::map<std::string, std::string> contents;
    for (const auto& [name, stamp] : Stamps(top)) contents[name] = stamp.bytes;
    return contents;
}

// Recent files with a time of day, older ones listed by their day alone, in folders.
const std::vector<std::pair<std::string, std::time_t>> kTree = {
    {"recent.txt", kNow - 2 * 3600},
    {"folder \xC3\xA4/yesterday.txt", kNow - kDay},
    {"folder \xC3\xA4/old/last year.txt", kNow - 400 * kDay},
    {"old/seven months.txt", kNow - 210 * kDay},
    {"old/deeper/three years.txt", kNow - 1100 * kDay},
};

void PlantTree(const fs::path& top) {
    for (const auto& [name, when] : kTree) Write(top / name, "bytes of " + name, when);
}

class EnginectlSyncMemory : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        OSTREL_REQUIRE_SERVER(GetParam());
        server_ = *testsupport::FindTestServer(GetParam());
        remote_ = std::make_unique<testsupport::ServerFolder>(server_, "enginectl-sync-memory");
        ASSERT_TRUE(remote_->ok()) << remote_->error();
        local_ = fs::path(work_.Path()) / "local";
        fs::create_directories(local_);
    }

    fs::path Served() const { return remote_->local(); }

    // One run of sync in `direction`; every run of a test shares one cache folder, and so one memory.
    SRun Sync(const std::string& direction, const std::string& transcript, const std::vector<std::string>& more = {}) {
        const std::string name = GetParam();
        std::vector<std::string> args{"--transcript", work_.File(transcript)};
        std::string folder = remote_->remote();
        if (name == "sshd") {
            args.insert(args.end(), {"--answer", "FtpSftpIntro=1",
                                     "sftp://" + server_.user + ":" + server_.password + "@" + server_.host + ":" +
                                         std::to_string(server_.port) + "/"});
            folder = remote_->local();
        } else if (name.starts_with("dav")) {
            args.push_back("dav://" + server_.user + ":" + server_.password + "@" + server_.host + ":" +
                           std::to_string(server_.port) + server_.path);
            folder = server_.path + remote_->name();
        } else {
            args.push_back(ServerURL(server_, false));
        }
        args.insert(args.end(), {"sync", local_.string(), folder, "--direction", direction});
        args.insert(args.end(), more.begin(), more.end());
        std::vector<std::string> environment = environment_;
        environment.push_back("XDG_CACHE_HOME=" + cache_.File(memory_));
        return RunEnginectl(args, environment);
    }

    testsupport::TestServer server_;
    std::unique_ptr<testsupport::ServerFolder> remote_;
    TempFolder work_;
    TempFolder cache_;
    std::string memory_ = "memory";  // the cache folder of the runs, below cache_
    std::vector<std::string> environment_;  // more for every run
    fs::path local_;
};

TEST_P(EnginectlSyncMemory, AnUnchangedTreeIsSentOnceAndLocalDatesStay) {
    for (const char* direction : {"up", "both"}) {
        SCOPED_TRACE(direction);
        memory_ = direction;  // each direction starts with no memory
        fs::remove_all(local_);
        for (const auto& item : fs::directory_iterator(Served())) fs::remove_all(item.path());
        PlantTree(local_);
        const std::map<std::string, SStamp> local = Stamps(local_);

        const SRun first = Sync(direction, std::string("first-") + direction);
        ASSERT_EQ(first.status, 0) << Describe(first);
        EXPECT_EQ(Stamps(local_), local) << "the upload changed local files";
        EXPECT_EQ(Contents(Served()), Contents(local_));
        const std::map<std::string, SStamp> served = Stamps(Served());

        for (const char* run : {"second-", "third-"}) {
            SCOPED_TRACE(run);
            const SRun again = Sync(direction, run + std::string(direction));
            ASSERT_EQ(again.status, 0) << Describe(again);
            EXPECT_NE(again.out.find("to download (bytes files): 0 0"), std::string::npos) << again.out;
            EXPECT_EQ(Stamps(local_), local) << "a local file was rewritten or redated";
            EXPECT_EQ(Stamps(Served()), served) << "a file was sent again";
        }

        // The server's copies dated as the local files (as a mirror does): still nothing moves.
        for (const auto& [name, when] : kTree) {
            const timespec times[2] = {{when, 0}, {when, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, (Served() / name).c_str(), times, 0), 0) << name;
        }
        const std::map<std::string, SStamp> redated = Stamps(Served());
        const SRun redatedRun = Sync(direction, std::string("redated-") + direction);
        ASSERT_EQ(redatedRun.status, 0) << Describe(redatedRun);
        EXPECT_NE(redatedRun.out.find("to download (bytes files): 0 0"), std::string::npos) << redatedRun.out;
        EXPECT_EQ(Stamps(local_), local) << "a local file was rewritten or redated";
        EXPECT_EQ(Stamps(Served()), redated) << "a file was sent again";
    }
}

TEST_P(EnginectlSyncMemory, ATreeMirroredBeforeIsComparedAtThePrecisionOfTheListing) {
    // Both sides alike from before, dated alike to the second: no run sends anything, the first neither.
    PlantTree(local_);
    PlantTree(Served());
    remote_->giveToServerUser("");
    const std::map<std::string, SStamp> local = Stamps(local_);
    const std::map<std::string, SStamp> served = Stamps(Served());
    for (const char* direction : {"up", "both", "down"}) {
        SCOPED_TRACE(direction);
        const SRun run = Sync(direction, std::string("mirrored-") + direction);
        ASSERT_EQ(run.status, 0) << Describe(run);
        EXPECT_NE(run.out.find("to download (bytes files): 0 0"), std::string::npos) << run.out;
        EXPECT_EQ(Stamps(local_), local);
        EXPECT_EQ(Stamps(Served()), served);
    }
    // Told the server's zone, a run without memory asks no file's time.
    if (std::string(GetParam()) == "vsftpd") {
        memory_ = "told";
        struct tm here {};
        (void)localtime_r(&kNow, &here);
        const SRun told = Sync("up", "told", {"--listing-offset", std::to_string(-here.tm_gmtoff / 60)});
        ASSERT_EQ(told.status, 0) << Describe(told);
        EXPECT_NE(told.out.find("to download (bytes files): 0 0"), std::string::npos) << told.out;
        const std::string transcript = ReadWhole(work_.File("told"));
        EXPECT_EQ(transcript.find("MDTM"), std::string::npos);
        EXPECT_EQ(transcript.find("STOR"), std::string::npos);
        EXPECT_EQ(Stamps(Served()), served);
    }
    // vsftpd lists in UTC: away from UTC its zone is learned (and said) in every run without memory.
    struct tm here {};
    (void)localtime_r(&kNow, &here);
    if (std::string(GetParam()) == "vsftpd" && here.tm_gmtoff != 0) {
        EXPECT_NE(ReadWhole(work_.File("mirrored-up")).find("The server lists its times"), std::string::npos);
    }
}

TEST_P(EnginectlSyncMemory, BothWaysARemovalStaysAndAFileChangedOnBothSidesIsKeptOnEach) {
    const std::vector<std::string> names = {"kept.txt",         "removed here.txt", "removed there.txt",
                                            "changed here.txt", "changed there.txt", "changed on both.txt",
                                            "removed folder/inside.txt"};
    for (const std::string& name : names) Write(local_ / name, "first " + name, kNow - kDay);
    const SRun first = Sync("both", "first");
    ASSERT_EQ(first.status, 0) << Describe(first);
    ASSERT_EQ(Contents(Served()), Contents(local_));

    fs::remove(local_ / "removed here.txt");
    fs::remove_all(local_ / "removed folder");
    fs::remove(Served() / "removed there.txt");
    Write(local_ / "changed here.txt", "changed here, longer", kNow - 60);
    Write(Served() / "changed there.txt", "changed there, longer", kNow - 60);
    Write(local_ / "changed on both.txt", "the local change", kNow - 120);
    Write(Served() / "changed on both.txt", "the server's change, newer", kNow - 60);
    remote_->giveToServerUser("");

    const std::map<std::string, std::string> localWanted = {
        {"kept.txt", "first kept.txt"},
        {"removed there.txt", "first removed there.txt"},
        {"changed here.txt", "changed here, longer"},
        {"changed there.txt", "changed there, longer"},
        {"changed on both.txt", "the local change"},
    };
    const std::map<std::string, std::string> servedWanted = {
        {"kept.txt", "first kept.txt"},
        {"removed here.txt", "first removed here.txt"},
        {"removed folder/inside.txt", "first removed folder/inside.txt"},
        {"changed here.txt", "changed here, longer"},
        {"changed there.txt", "changed there, longer"},
        {"changed on both.txt", "the server's change, newer"},
    };
    for (const char* run : {"second", "third"}) {
        SCOPED_TRACE(run);
        const SRun again = Sync("both", run);
        ASSERT_EQ(again.status, 0) << Describe(again);
        EXPECT_EQ(Contents(local_), localWanted);
        EXPECT_EQ(Contents(Served()), servedWanted);
        EXPECT_FALSE(fs::exists(local_ / "removed folder"));
    }
    EXPECT_NE(ReadWhole(work_.File("second")).find("Changed on both sides"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Servers, EnginectlSyncMemory, testing::Values("vsftpd", "sshd", "davbasic"));

// A zone whose date is not the UTC date at this moment (ahead of it from 11:00 UTC, behind it
// before), so that an old file's day there is not its day where the servers list in UTC.
std::string ZoneOfAnotherDay() {
    struct tm utc {};
    (void)gmtime_r(&kNow, &utc);
    return utc.tm_hour >= 11 ? "TZ=<+14>-14" : "TZ=<-11>+11";
}

class EnginectlSyncZones : public EnginectlSyncMemory {};

TEST_P(EnginectlSyncZones, AnOldFileListedByItsDayIsAlikeWhereTheLocalDateIsNotTheServers) {
    // The first files compared are listed by their day alone, in folders below the one recent file.
    environment_.push_back(ZoneOfAnotherDay());
    PlantTree(local_);
    PlantTree(Served());
    remote_->giveToServerUser("");
    const std::map<std::string, SStamp> local = Stamps(local_);
    const std::map<std::string, SStamp> served = Stamps(Served());
    for (const char* direction : {"up", "both", "down"}) {
        SCOPED_TRACE(direction);
        memory_ = direction;  // each run without memory: the dates alone decide
        const SRun run = Sync(direction, std::string("zoned-") + direction);
        ASSERT_EQ(run.status, 0) << Describe(run);
        EXPECT_NE(run.out.find("plan (downloads uploads deletions): 0 0 0"), std::string::npos) << run.out;
        EXPECT_EQ(Stamps(local_), local);
        EXPECT_EQ(Stamps(Served()), served);
    }
}

TEST_P(EnginectlSyncZones, ATreeOfOldFilesAloneIsComparedByTheServersOwnTimes) {
    // No file shows its time of day, so no listing tells the server's zone; a copy dated two days
    // later (another day in either zone) is still no copy of the same file.
    environment_.push_back(ZoneOfAnotherDay());
    const std::vector<std::pair<std::string, std::time_t>> tree = {
        {"old/last year.txt", kNow - 400 * kDay},
        {"seven months.txt", kNow - 210 * kDay},
        {"three years.txt", kNow - 1100 * kDay},
    };
    const std::string moved = "two days later.txt";
    for (const char* direction : {"up", "both"}) {
        SCOPED_TRACE(direction);
        memory_ = direction;
        fs::remove_all(local_);
        for (const auto& item : fs::directory_iterator(Served())) fs::remove_all(item.path());
        for (const auto& [name, when] : tree) {
            Write(local_ / name, "bytes of " + name, when);
            Write(Served() / name, "bytes of " + name, when);
        }
        Write(local_ / moved, "same bytes", kNow - 398 * kDay);
        Write(Served() / moved, "same bytes", kNow - 400 * kDay);
        remote_->giveToServerUser("");
        std::map<std::string, SStamp> served = Stamps(Served());
        served.erase(moved);
        const SRun run = Sync(direction, std::string("old-") + direction);
        ASSERT_EQ(run.status, 0) << Describe(run);
        EXPECT_NE(run.out.find("plan (downloads uploads deletions): 0 1 0"), std::string::npos) << run.out;
        std::map<std::string, SStamp> after = Stamps(Served());
        after.erase(moved);
        EXPECT_EQ(after, served);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, EnginectlSyncZones,
                         testing::Values("vsftpd", "pureftpd", "proftpd", "sshd", "davbasic"));

}  // namespace
