#include "transfer/SegmentCombiner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/SegmentParts.h"
#include "transfer/SegmentJoin.h"
#include "transfer/SegmentStore.h"

namespace {

constexpr mode_t kNewFileMode = 0644;

// The destination exists afterwards (made empty when it was missing).
bool EnsureFile(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) return S_ISREG(info.st_mode);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    if (fd < 0) return false;
    // Nothing was written yet.
    (void)close(fd);
    return true;
}

// A join that finished a whole download gives the working file the
// destination's name; one whose download still has ranges to fetch (it has
// its segment row) leaves it to the resume.
void FinishWorkingFile(const std::string& working, const std::string& destination, const std::string& database) {
    SegmentStore store;
    const bool open = database.empty() ? store.Open() : store.OpenFile(database);
    if (!open || store.hasFileInfo(destination.c_str())) return;  // a failed open is reported
    if (rename(working.c_str(), destination.c_str()) != 0)
        std::fprintf(stderr, "Segments: the joined %s could not take the name %s: %s\n", working.c_str(),
                     destination.c_str(), std::strerror(errno));
}

}  // namespace

SegmentCombiner::SegmentCombiner(CombineList& list, std::optional<std::string> partsFolder)
    : fList(list), fPartsFolder(std::move(partsFolder)) {}

SegmentCombiner::~SegmentCombiner() { StopCombining(); }

void SegmentCombiner::StartCombining() {
    if (fActive) return;
    if (fThread.joinable()) fThread.join();  // a thread that ended on its own
    {
        std::lock_guard<std::mutex> guard(fList.Mutex());
        if (!fList.LoadLocked() || fList.KeysLocked().empty()) return;
    }
    fActive = true;
    fThread = std::thread([this] { CombineFile(); });
}

void SegmentCombiner::StopCombining() {
    if (fThread.joinable()) {
        fStop.Set(true);
        fThread.join();
    }
    fStop.Set(false);
    std::lock_guard<std::mutex> guard(fList.Mutex());
    // Reported by SaveLocked; there is nothing more to do about it at quit.
    if (fList.LoadedLocked()) (void)fList.SaveLocked();
}

void SegmentCombiner::CombineFile() {
    // Entries whose join failed are tried once per run: a full disk stays full.
    std::vector<std::string> tried;
    bool stopped = false;
    while (!stopped) {
        std::vector<std::string> keys;
        {
            std::lock_guard<std::mutex> guard(fList.Mutex());
            keys = fList.KeysLocked();
        }
        bool any = false;
        for (const std::string& key : keys) {
            if (std::find(tried.begin(), tried.end(), key) != tried.end()) continue;
            any = true;
            tried.push_back(key);
            if (!CombineOne(key) || fStop.Get()) {
                stopped = true;
                break;
            }
        }
        // A pass that found nothing new ends the run; one that did looks again
        // for entries added meanwhile.
        if (!any || fStop.Get()) break;
    }
    {
        std::lock_guard<std::mutex> guard(fList.Mutex());
        (void)fList.SaveLocked();  // reported by SaveLocked
    }
    fActive = false;
}

bool SegmentCombiner::CombineOne(const std::string& destination) {
    const std::optional<std::string> folder = fPartsFolder ? fPartsFolder : segmentjoin::PartsFolder(false);
    if (!folder) {
        std::fprintf(stderr, "Segments: no parts folder; the parts of %s wait\n", destination.c_str());
        return true;
    }
    // A download joins into its working file; entries of before it did so name the file itself.
    const std::string working = segmentparts::WorkingPath(destination);
    struct stat info {};
    const bool intoWorking = lstat(working.c_str(), &info) == 0;
    const std::string target = intoWorking ? working : destination;
    if (!EnsureFile(target)) {
        std::fprintf(stderr, "Segments: %s cannot be made; its parts wait\n", destination.c_str());
        return true;
    }
    CombineList::SEntry entry;
    {
        std::lock_guard<std::mutex> guard(fList.Mutex());
        std::optional<CombineList::SEntry> held = fList.EntryLocked(destination);
        if (!held) return true;
        entry = *held;
        entry.state = CombineList::kCombining;
        fList.PutLocked(destination, entry);
    }
    std::vector<std::string> parts;
    bool named = true;
    for (const std::string& name : entry.parts) {
        if (name.empty()) continue;
        const std::optional<std::string> path = segmentjoin::PartPath(*folder, name);
        if (!path) named = false;
        else parts.push_back(*path);
    }
    if (!named) {
        // A list that names parts outside the parts folder was not written by this program.
        std::fprintf(stderr, "Segments: the parts of %s are not where they belong; the entry is dropped\n",
                     destination.c_str());
        std::lock_guard<std::mutex> guard(fList.Mutex());
        fList.RemoveLocked(destination);
        return true;
    }
    segmentjoin::SJoinHooks hooks;
    hooks.stop = [this] { return fStop.Get(); };
    const int result = segmentjoin::Join(target, parts, hooks);
    if (result == segmentjoin::kJoined && intoWorking) FinishWorkingFile(working, destination, fSegmentDatabase);
    std::lock_guard<std::mutex> guard(fList.Mutex());
    if (result == segmentjoin::kJoined) {
        fList.RemoveLocked(destination);
        return true;
    }
    if (result == segmentjoin::kStopped) return false;  // kept with its mark: taken up at the next start
    std::fprintf(stderr, "Segments: the parts of %s could not be joined (%d); they wait for the next start\n",
                 destination.c_str(), result);
    entry.state = CombineList::kWaiting;
    fList.PutLocked(destination, entry);
    return true;
}
