// The upkeep after the start: the resume tables and synchronisation databases of ended clients go, old
// trace files go once "ClearDate2" is 20 days old, the offline cache is looked at only while offline browsing is
// on, the joins left by segmented downloads start 10 s after the start, and
// the program's start and quit run all of it.
#include "app/BackgroundUpkeep.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TempHome.h"
#include "app/IdleSleepInhibitor.h"
#include "app/NMain.h"
#include "engine/SegmentParts.h"
#include "platform/UserDefaults.h"
#include "seams/ManualScheduler.h"
#include "support/EndedProcess.h"
#include "transfer/CombineList.h"
#include "transfer/DBOfflineBrowser.h"
#include "transfer/ResumeTable.h"
#include "transfer/SegmentJoin.h"
#include "transfer/SynchroDatabase.h"

namespace {

namespace fs = std::filesystem;
constexpr double kNow = 1'700'000'000;
constexpr double kDay = 86400;

void Touch(const std::string& path, double when) {
    std::ofstream(path) << "x";
    const utimbuf times{static_cast<time_t>(when), static_cast<time_t>(when)};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

struct Upkeep : testing::Test {
    testsupport::TempHome home;
    plat::UserDefaults defaults{home.defaultsFile()};
    seams::ManualScheduler clock;
    CombineList list{home.path() + "/Ostrel TM.plist"};
    std::string cache = home.path() + "/cache/Ostrel";

    void SetUp() override { fs::create_directories(cache); }
    std::unique_ptr<BackgroundUpkeep> Make() {
        auto upkeep = std::make_unique<BackgroundUpkeep>(defaults, clock, list);
        upkeep->SetClock([] { return kNow; });
        upkeep->SetCacheFolder(cache);
        return upkeep;
    }
};

TEST_F(Upkeep, OldTraceFilesGoOnlyOnceTheLastClearingIsTwentyDaysOld) {
    struct SCase {
        const char* what;
        std::optional<double> lastClearing;
        bool cleared;
    };
    const SCase cases[] = {
        {"never cleared: the date is noted", std::nullopt, false},
        {"19 days ago", kNow - 19 * kDay, false},
        {"21 days ago", kNow - 21 * kDay, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        Touch(cache + "/trace.old111", kNow - 30 * kDay);
        Touch(cache + "/trace.new222", kNow - 1 * kDay);
        Touch(cache + "/other.file", kNow - 30 * kDay);
        if (c.lastClearing) defaults.Set(BackgroundUpkeep::kClearDateKey, plat::Value(plat::Date{*c.lastClearing}));
        else defaults.Remove(BackgroundUpkeep::kClearDateKey);
        Make()->RemoveOldBDFiles();
        EXPECT_EQ(fs::exists(cache + "/trace.old111"), !c.cleared);
        // A trace written since is a row's that may still show it; other files are not ours to clear.
        EXPECT_TRUE(fs::exists(cache + "/trace.new222"));
        EXPECT_TRUE(fs::exists(cache + "/other.file"));
        const std::optional<plat::Date> stamp = defaults.GetDate(BackgroundUpkeep::kClearDateKey);
        ASSERT_TRUE(stamp);
        EXPECT_EQ(stamp->seconds, c.cleared || !c.lastClearing ? kNow : *c.lastClearing);
    }
}

// Clients killed with the program leave their resume tables and synchronisation databases:
// the start removes those of ended processes and keeps a running instance's.
TEST_F(Upkeep, TheStartRemovesTheClientDatabasesOfEndedClientsAndKeepsARunningOnes) {
    const std::string tables = home.path() + "/tables";
    fs::create_directories(tables);
    const pid_t ended = testsupport::EndedProcessId();
    ASSERT_GT(ended, 0);
    std::vector<std::string> dead, live;
    for (const char* prefix : {ResumeTable::kFilePrefix, SynchroDatabase::kFilePrefix}) {
        dead.push_back(tables + "/" + prefix + std::to_string(ended) + ".Ab12Cd");
        live.push_back(tables + "/" + prefix + std::to_string(getppid()) + ".Ef34Gh");  // the test's parent runs
    }
    for (const std::vector<std::string>* kind : {&dead, &live})
        for (const std::string& table : *kind)
            for (const char* suffix : {"", "-wal", "-shm"}) std::ofstream(table + suffix) << "x";
    auto upkeep = Make();
    upkeep->SetDatabaseFolder(tables);
    upkeep->Start({});
    upkeep->Quit();  // waits for the cleaning
    for (std::size_t i = 0; i < dead.size(); ++i) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            EXPECT_FALSE(fs::exists(dead[i] + suffix)) << dead[i] << suffix;
            EXPECT_TRUE(fs::exists(live[i] + suffix)) << live[i] << suffix;
        }
    }
}

// A segmented download killed with the program leaves its parts: the start removes those of
// ended processes, but never a running instance's or those whose join waits in the list.
TEST_F(Upkeep, TheStartRemovesThePartsOfKilledDownloadsOnly) {
    const std::string parts = cache + "/" + segmentjoin::kPartsFolderName;
    fs::create_directories(parts);
    const pid_t ended = testsupport::EndedProcessId();
    ASSERT_GT(ended, 0);
    const std::string prefix = segmentjoin::kPartPrefix;
    const std::string dead = prefix + std::to_string(ended) + ".Ab12Cd";
    const std::string waiting = prefix + std::to_string(ended) + ".Ef34Gh";
    const std::string live = prefix + std::to_string(getppid()) + ".Ij56Kl";  // the test's parent runs
    const std::string unnamed = prefix + "Mn78Op";  // named before names carried their owner
    for (const std::string& name : {dead, waiting, live, unnamed, std::string("other.txt")})
        std::ofstream(parts + "/" + name) << "x";
    list.Record(home.path() + "/file.bin", {{waiting, "", "", ""}, CombineList::kWaiting});
    auto upkeep = Make();
    upkeep->Start({});
    upkeep->Quit();  // waits for the cleaning
    EXPECT_FALSE(fs::exists(parts + "/" + dead));
    EXPECT_FALSE(fs::exists(parts + "/" + unnamed));
    EXPECT_TRUE(fs::exists(parts + "/" + waiting));
    EXPECT_TRUE(fs::exists(parts + "/" + live));
    EXPECT_TRUE(fs::exists(parts + "/other.txt"));
}

TEST_F(Upkeep, TheOfflineCacheIsLookedAtOnlyWhileOfflineBrowsingIsOn) {
    const std::string index = cache + "/" + DBOfflineBrowser::kFolderName + "/" + DBOfflineBrowser::kIndexName;
    auto off = Make();
    off->Start({false, false});
    off->Quit();
    EXPECT_FALSE(fs::exists(index));
    auto on = Make();
    on->Start({true, true});
    on->Quit();
    EXPECT_TRUE(fs::exists(index));
}

TEST_F(Upkeep, JoiningStartsTenSecondsAfterTheStart) {
    const std::string parts = cache + "/" + segmentjoin::kPartsFolderName;
    fs::create_directories(parts);
    {
        std::ofstream part(parts + "/part.one", std::ios::binary);
        unsigned char header[segmentparts::kHeaderSize];
        segmentparts::EncodeHeader(0, 5, header);
        part.write(reinterpret_cast<const char*>(header), sizeof header);
        part << "whole";
    }
    const std::string destination = home.path() + "/file.bin";
    list.Record(destination, {{"part.one", "", "", ""}, CombineList::kWaiting});
    auto upkeep = Make();
    upkeep->Start({});
    clock.advance(std::chrono::seconds(9));
    EXPECT_FALSE(fs::exists(destination));
    clock.advance(std::chrono::seconds(1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (upkeep->Combiner().Active() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    upkeep->Quit();
    std::ifstream joined(destination);
    std::string text;
    joined >> text;
    EXPECT_EQ(text, "whole");
}

class NoSleep final : public IdleSleepInhibitor {
public:
    bool Acquire() override { return true; }
    void Release() override {}
};

TEST_F(Upkeep, TheProgramStartsItExceptForTheWidgetAndStopsItAtQuit) {
    NoSleep inhibitor;
    for (const ELaunchMode mode : {kLaunchNormal, kLaunchWidget}) {
        SCOPED_TRACE(mode);
        defaults.Remove(BackgroundUpkeep::kClearDateKey);
        NMain main({defaults, clock, inhibitor}, mode);
        const std::size_t before = clock.pendingCount();
        main.ApplicationDidStarted();
        // The joining waits its 10 s; the clearing noted its first date.
        EXPECT_EQ(clock.pendingCount(), before + (mode == kLaunchNormal ? 1 : 0));
        main.ApplicationWillTerminate();
        EXPECT_EQ(defaults.GetDate(BackgroundUpkeep::kClearDateKey).has_value(), mode == kLaunchNormal);
        EXPECT_EQ(clock.pendingCount(), before);
    }
}

}  // namespace
