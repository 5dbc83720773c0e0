// The upkeep the program starts once it runs (outside the widget launch):
// on a thread of its own, the resume tables and synchronisation databases
// of clients that did not end normally go, and the part files of segmented
// downloads killed with their program, old trace files go every 20 days ("ClearDate2")
// and, while offline browsing is on, the offline cache drops its expired
// entries; 10 s after the start the segmented downloads whose parts wait to
// be joined are joined ("Combine Info"). At quit the joining stops at its
// next stop point and the list is saved.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "seams/Scheduler.h"
#include "transfer/SegmentCombiner.h"

namespace plat {
class UserDefaults;
}

class BackgroundUpkeep {
public:
    static constexpr std::chrono::seconds kCombineDelay{10};
    // Trace files are cleared this often, and only those this old.
    static constexpr std::int64_t kClearInterval = 1728000;
    static constexpr const char* kClearDateKey = "ClearDate2";
    static constexpr const char* kTracePrefix = "trace.";

    struct SOptions {
        bool offlineBrowsing = false;  // "OfflineBrws"
        bool shortCacheLife = false;   // "CacheLimit"
    };

    BackgroundUpkeep(plat::UserDefaults& defaults, seams::Scheduler& scheduler, CombineList& list);
    ~BackgroundUpkeep();
    BackgroundUpkeep(const BackgroundUpkeep&) = delete;
    BackgroundUpkeep& operator=(const BackgroundUpkeep&) = delete;

    // Seconds since 1970; tests set their own.
    void SetClock(std::function<double()> now) { fNow = std::move(now); }
    // Where the trace files lie; nothing: the program's cache folder.
    void SetCacheFolder(std::optional<std::string> folder) { fCacheFolder = std::move(folder); }
    // Where the clients' resume tables lie; nothing: the program's client database folder.
    void SetDatabaseFolder(std::optional<std::string> folder) { fDatabaseFolder = std::move(folder); }

    void Start(const SOptions& options);
    // Stops the joining at its next stop point and waits for the cleaning.
    void Quit();

    // The steps, each on the thread that calls it.
    void RemoveOldBDFiles();
    void RemoveLeftResumeTables();
    // The part files of segmented downloads killed with their program, but
    // never those whose join waits.
    void RemoveLeftParts();
    static void FixOfflineIntegrity(bool shortCacheLife);
    SegmentCombiner& Combiner() { return fCombiner; }

private:
    plat::UserDefaults& fDefaults;
    CombineList& fList;
    seams::Scheduler& fScheduler;
    SegmentCombiner fCombiner;
    std::function<double()> fNow;
    std::optional<std::string> fCacheFolder;
    std::optional<std::string> fDatabaseFolder;
    std::thread fCleaning;
    seams::Scheduler::TimerId fCombineTimer = seams::Scheduler::kNoTimer;
};
