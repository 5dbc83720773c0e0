/*
 * Runs the cleaning steps one after another on a worker thread, while the joining of segmented
 * downloads is started by a scheduler timer. Start sets both going and Quit ends both; the
 * destructor calls Quit, so the thread never outlives the object it works on. The steps read the
 * clock and folder settings without a lock, so these must be set before Start.
 */
#include "app/BackgroundUpkeep.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/UserDefaults.h"
#include "services/NAppHelp.h"
#include "transfer/DBOfflineBrowser.h"
#include "transfer/ResumeTable.h"
#include "transfer/SegmentJoin.h"
#include "transfer/SynchroDatabase.h"

namespace {

double SecondsSince1970() { return static_cast<double>(std::time(nullptr)); }

}  // namespace

BackgroundUpkeep::BackgroundUpkeep(plat::UserDefaults& defaults, seams::Scheduler& scheduler, CombineList& list)
    : fDefaults(defaults), fList(list), fScheduler(scheduler), fCombiner(list), fNow(SecondsSince1970) {}

BackgroundUpkeep::~BackgroundUpkeep() { Quit(); }

void BackgroundUpkeep::Start(const SOptions& options) {
    // The thread stays joinable after its work is done, until Quit joins it, so a second Start
    // before then repeats no cleaning and merely restarts the timer below.
    if (!fCleaning.joinable()) {
        // The options are copied, because the thread may run on after Start has returned.
        fCleaning = std::thread([this, options] {
            RemoveLeftResumeTables();
            RemoveLeftParts();
            RemoveOldBDFiles();
            if (options.offlineBrowsing) FixOfflineIntegrity(options.shortCacheLife);
        });
    }
    fScheduler.cancel(fCombineTimer);
    fCombineTimer = fScheduler.after(kCombineDelay, [this] {
        // The timer has fired, so its id is forgotten and a later cancel cannot name it.
        fCombineTimer = seams::Scheduler::kNoTimer;
        fCombiner.StartCombining();
    });
}

void BackgroundUpkeep::Quit() {
    // The timer goes first, so that it cannot start a new joining after the stop.
    fScheduler.cancel(fCombineTimer);
    fCombineTimer = seams::Scheduler::kNoTimer;
    fCombiner.StopCombining();
    if (fCleaning.joinable()) fCleaning.join();
}

void BackgroundUpkeep::RemoveOldBDFiles() {
    const double now = fNow();
    const std::optional<plat::Date> last = fDefaults.GetDate(kClearDateKey);
    // The first run removes nothing and just sets the date from which the interval counts.
    if (!last) {
        fDefaults.Set(kClearDateKey, plat::Value(plat::Date{now}));
        return;
    }
    // With the last clearing at second 1000000, the next is due from second 2728000.
    if (now - last->seconds < static_cast<double>(kClearInterval)) return;
    const std::optional<std::string> folder = fCacheFolder ? fCacheFolder : NAppHelp::MainCacheFolder();
    // The date is left as it is, so the next start tries again.
    if (!folder) return;
    if (DIR* listing = opendir(folder->c_str())) {
        while (const dirent* item = readdir(listing)) {
            // Only a name that begins with the prefix matches; "old.trace.1" is passed over.
            if (std::string_view(item->d_name).rfind(kTracePrefix, 0) != 0) continue;
            const std::string path = *folder + "/" + item->d_name;
            struct stat info {};
            // A trace written since the last clearing belongs to a row that may still show it.
            if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
            if (now - static_cast<double>(info.st_mtime) < static_cast<double>(kClearInterval)) continue;
            if (unlink(path.c_str()) != 0)
                std::fprintf(stderr, "Ostrel: the old trace file %s could not be removed: %s\n", path.c_str(),
                             std::strerror(errno));
        }
        closedir(listing);
    }
    fDefaults.Set(kClearDateKey, plat::Value(plat::Date{now}));
}

void BackgroundUpkeep::RemoveLeftResumeTables() {
    const std::optional<std::string> folder = fDatabaseFolder ? fDatabaseFolder : ResumeTable::DatabaseFolder(false);
    if (!folder) return;
    // Each failure is told on standard error.
    (void)ResumeTable::RemoveLeftOver(*folder);
    (void)ResumeTable::RemoveLeftOver(*folder, SynchroDatabase::kFilePrefix);
}

void BackgroundUpkeep::RemoveLeftParts() {
    const std::optional<std::string> folder = fCacheFolder
                                                  ? std::optional<std::string>(*fCacheFolder + "/" +
                                                                               segmentjoin::kPartsFolderName)
                                                  : segmentjoin::PartsFolder(false);
    // The names of parts still waiting to be joined are handed over so that they are spared;
    // removing them would lose the download.
    if (folder) (void)segmentjoin::RemoveLeftParts(*folder, fList.PartNames());
}

void BackgroundUpkeep::FixOfflineIntegrity(bool shortCacheLife) {
    DBOfflineBrowser cache;
    // A cache that cannot be opened is left alone.
    if (!cache.initializeOfflineBrowser()) return;
    cache.removeAllOfflineInfo(shortCacheLife);
}
