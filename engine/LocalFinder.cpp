// The local search and permission tree, walked by the one folder walker over
// the local disk: it goes down through open folder handles, so no walk
// depends on the length of a full path, and its depth limit and stop hold.
#include "engine/LocalFinder.h"

#include "engine/FolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <cwctype>
#include <functional>
#include <locale.h>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr std::uint16_t kPermissionMask = 0x1FF;
constexpr char32_t kStar = U'*';

// --- Case folding ---

// A UTF-8 character set for case folding names beyond ASCII; null when the
// system has none (then only ASCII letters fold).
locale_t FoldLocale() {
    static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

char32_t Fold(char32_t c) {
    if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c;
    locale_t locale = FoldLocale();
    if (locale == static_cast<locale_t>(0)) return c;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

std::u32string Folded(const plat::UString& text) {
    std::u32string out;
    const std::u16string& units = text.Units();
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() &&
                    units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
        if (pair) c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        out.push_back(Fold(c));
    }
    return out;
}

// A file name as text: UTF-8, or each byte as the character of its number.
plat::UString NameText(const char* name) {
    if (auto text = plat::UString::FromUTF8(name)) return *text;
    std::u16string units;
    for (const char* p = name; *p != '\0'; ++p) units.push_back(static_cast<unsigned char>(*p));
    return plat::UString(units);
}

// --- Paths ---

std::string ChildPath(const std::string& folder, const char* name) {
    std::string out = folder;
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

// A run (of CLocalLocation::kItemsPerRun at most) shorter than this is looked at on the walker's thread alone.
constexpr std::size_t kSharedRunFrom = 64;
// The entries a thread takes at a time from a shared run.
constexpr std::size_t kEntriesPerTake = 16;

using EStep = CFolderWalk::EStep;

unsigned DefaultStatusHelpers() {
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 1 ? std::min(processors - 1, CMacFSFinder::kMostStatusHelpers) : 0;
}

}  // namespace

// What the search learned of each item of a run.
struct CMacFSFinder::SRun {
    std::vector<char> matches;   // the name matches the pattern
    std::vector<char> statused;  // `status` was read
    struct stat* status = nullptr;  // one for each item, in the folder's kept statuses
};

// An item's status as the search reads it; left unset until then, so that room made for a run
// costs nothing.
struct SStatus {
    SStatus() {}  // NOLINT: nothing set on purpose
    struct stat status;
};

// Threads that share out the entries of a run with the walker's thread and
// are done with them when ForEach returns. They wait for the next run. The
// walker takes entries too and waits only for entries a helper has taken: a
// helper slow to wake (a loaded machine) holds up no run; it finds the run
// done, or helps with a later one.
class CMacFSFinder::CHelpers {
public:
    CHelpers(unsigned count, std::function<void()> onWake) : onWake_(std::move(onWake)) {
        for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { Serve(); });
    }
    ~CHelpers() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }
    CHelpers(const CHelpers&) = delete;
    CHelpers& operator=(const CHelpers&) = delete;

    // Calls each(i) once for every i below count, on this thread and the helpers.
    void ForEach(std::size_t count, const std::function<void(std::size_t)>& each) {
        auto run = std::make_shared<SShared>();
        run->each = &each;
        run->count = count;
        {
            std::lock_guard lock(mutex_);
            current_ = run;
            ++generation_;
        }
        wake_.notify_all();
        Work(*run);
        std::unique_lock lock(run->mutex);
        run->finished.wait(lock, [&] { return run->done == count; });
    }

private:
    // One run as the threads share it; a helper that wakes late may still hold it.
    struct SShared {
        const std::function<void(std::size_t)>* each = nullptr;  // called only while entries are left
        std::size_t count = 0;
        std::atomic<std::size_t> next{0};
        std::mutex mutex;
        std::condition_variable finished;
        std::size_t done = 0;  // under mutex: entries looked at
    };

    static void Work(SShared& run) {
        for (;;) {
            const std::size_t from = run.next.fetch_add(kEntriesPerTake, std::memory_order_relaxed);
            if (from >= run.count) return;
            const std::size_t to = std::min(run.count, from + kEntriesPerTake);
            for (std::size_t i = from; i < to; ++i) (*run.each)(i);
            std::lock_guard lock(run.mutex);
            run.done += to - from;
            if (run.done == run.count) run.finished.notify_one();
        }
    }
    void Serve() {
        std::uint64_t seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
            if (quit_) return;
            seen = generation_;
            std::shared_ptr<SShared> run = current_;
            lock.unlock();
            if (onWake_) onWake_();
            Work(*run);
            lock.lock();
        }
    }

    std::function<void()> onWake_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;                // under mutex_
    std::uint64_t generation_ = 0;     // under mutex_: one more for each run
    std::shared_ptr<SShared> current_;  // under mutex_: the latest run
};

CMacFSFinder::CMacFSFinder() : statusHelpers_(DefaultStatusHelpers()) {}

CMacFSFinder::~CMacFSFinder() = default;

void CMacFSFinder::ResetFinder(std::uint32_t files, std::uint32_t folders) {
    files_ = files;
    folders_ = folders;
}

// --- Search ---

bool CMacFSFinder::FindFileStart(const plat::UString& pattern, FindCallback callback,
                                 void* context, bool recurse) {
    callback_ = callback;
    context_ = context;
    recurse_ = recurse;
    ResetFinder(0, 0);
    searched_ = 0;
    SplitFileName(pattern);
    return true;
}

void CMacFSFinder::SplitFileName(const plat::UString& pattern) {
    pattern_ = pattern;
    parts_.clear();
    std::u32string folded = Folded(pattern);
    leadingStar_ = !folded.empty() && folded.front() == kStar;
    trailingStar_ = !folded.empty() && folded.back() == kStar;
    if (folded.empty()) return;
    std::size_t start = 0;
    for (;;) {
        std::size_t star = folded.find(kStar, start);
        parts_.push_back(folded.substr(start, star == std::u32string::npos ? star : star - start));
        if (star == std::u32string::npos) break;
        start = star + 1;
    }
}

bool CMacFSFinder::SearchingFileMatch(const plat::UString* name) const {
    if (parts_.empty()) return true;
    if (name == nullptr) return false;
    std::u32string folded = Folded(*name);
    std::size_t from = 0;
    bool first = true;
    for (const auto& part : parts_) {
        if (part.empty()) continue;
        std::size_t found = from <= folded.size() ? folded.find(part, from) : std::u32string::npos;
        if (found == std::u32string::npos) return false;
        if (first && !leadingStar_ && found != 0) return false;
        first = false;
        // The next part is searched from just after the start of this one,
        // so consecutive parts may overlap.
        from = found + 1;
    }
    return true;
}

// Each folder's items are looked at a run at a time as it is listed; the hits and the folders to
// go into are kept, in the folder's order. A hit is told when the walk has come to the item: the
// hits before a folder just before it is entered, the rest once the folder's last subfolder is
// done, so a subfolder's hits follow its own entry as in a walk item by item.
class CMacFSFinder::CFindVisitor final : public CFolderWalk::CVisitor {
public:
    explicit CFindVisitor(CMacFSFinder& finder) : fFinder(finder) {}

    CLocation::SListing Listing() const override {
        CLocation::SListing how;
        how.details = false;
        return how;
    }

    void Look(int folder, CLocalLocation::SItemRun& run) {
        if (!fCounted) Count();
        // The statuses are read straight into the folder's own room, where its hits find them.
        const std::size_t base = fPending.statuses.size();
        fPending.statuses.resize(base + run.Size());
        fRun.status = &fPending.statuses[base].status;
        fFinder.LookAtRun(folder, run, fRun);
        for (std::size_t i = 0; i < run.Size(); ++i) {
            // Once per entry, so the caller can count what was looked at.
            if (fStopped || fFinder.callback_(fFinder.context_, nullptr)) {
                fStopped = true;
                return;
            }
            const bool known = run.types[i] != DT_UNKNOWN;
            if (!known && !fRun.statused[i]) continue;
            const bool matches = fRun.matches[i];
            if (matches && !fRun.statused[i]) continue;  // gone, or not to be looked at
            // A link is never a folder here: the search does not follow links.
            const bool isFolder = matches || !known ? S_ISDIR(fRun.status[i].st_mode) : run.types[i] == DT_DIR;
            const bool enters = isFolder && fFinder.recurse_;
            if (!matches && !enters) continue;
            SItem item;
            item.name = fPending.names.size();
            fPending.names.append(run.Name(i));
            fPending.names.push_back('\0');
            item.matches = matches;
            item.enters = enters;
            item.status = base + i;
            fPending.items.push_back(item);
            // Only the folders to go into are listed; the hits wait in their place.
            run.keep[i] = enters;
        }
    }

    bool Listed(CFileInfoList&, const XString& folder, int depth) override {
        if (!fCounted) Count();
        if (fLevels.size() <= static_cast<std::size_t>(depth)) fLevels.resize(depth + 1);
        SLevel& level = fLevels[depth];
        // The level's spent room serves the next listing.
        std::swap(level, fPending);
        fPending.Clear();
        level.folder = folder.str();
        return true;
    }
    void Entered(FileInfoClass&, int) override {
        fCounted = false;
        fPending.Clear();  // what a listing that failed part way kept
    }

    EStep File(FileInfoClass&, int) override { return fStopped ? EStep::kStop : EStep::kPassed; }
    EStep Folder(FileInfoClass& entry, int depth) override {
        if (!TellUpTo(fLevels[depth], entry.name.c_str())) return EStep::kStop;
        return EStep::kEnter;
    }
    // A folder that cannot be read or entered has nothing found in it.
    EStep Refused(FileInfoClass&, int) override { return EStep::kPassed; }
    void Leaving(FileInfoClass&, int depth, bool walked) override {
        if (walked && static_cast<std::size_t>(depth) + 1 < fLevels.size()) (void)TellUpTo(fLevels[depth + 1], nullptr);
    }
    EStep Left(FileInfoClass&, int, bool, bool) override { return fStopped ? EStep::kStop : EStep::kDone; }

    // The rest of the top folder's hits, once the walk of it ended.
    void Finish() {
        if (!fLevels.empty()) (void)TellUpTo(fLevels[0], nullptr);
    }
    bool Stopped() const { return fStopped; }

private:
    struct SItem {
        std::size_t name = 0;    // in the level's names
        std::size_t status = 0;  // in the level's statuses (read for a hit)
        bool matches = false;
        bool enters = false;
    };
    // The kept items of a folder being walked, and how far its hits were told.
    struct SLevel {
        std::string folder;
        std::string names;
        std::vector<SItem> items;
        std::vector<SStatus> statuses;
        std::size_t next = 0;
        void Clear() {
            names.clear();
            items.clear();
            statuses.clear();
            next = 0;
        }
    };

    void Count() {
        ++fFinder.searched_;
        fCounted = true;
    }
    // Tells the hits of `level` up to the folder `upTo` (its own hit too), or all when null; false
    // when the search stopped.
    bool TellUpTo(SLevel& level, const char* upTo) {
        while (!fStopped && level.next < level.items.size()) {
            const SItem& item = level.items[level.next++];
            const char* name = level.names.data() + item.name;
            if (item.matches) Tell(level.folder, name, level.statuses[item.status].status);
            if (upTo != nullptr && item.enters && std::strcmp(name, upTo) == 0) break;
        }
        return !fStopped;
    }
    void Tell(const std::string& folder, const char* name, const struct stat& status) {
        plat::FSSpec item{CMacFS::VolumeOfDevice(status.st_dev), ChildPath(folder, name)};
        fFinder.itemStatus_ = &status;
        const bool stop = fFinder.callback_(fFinder.context_, &item);
        fFinder.itemStatus_ = nullptr;
        if (stop) {
            fStopped = true;
            return;
        }
        if (S_ISDIR(status.st_mode)) ++fFinder.folders_;
        else ++fFinder.files_;
    }

    CMacFSFinder& fFinder;
    SRun fRun;
    SLevel fPending;              // the folder being listed
    std::vector<SLevel> fLevels;  // the folders being walked, by depth
    bool fCounted = false;        // the folder being listed was counted as searched
    bool fStopped = false;
};

bool CMacFSFinder::FindFiles(const plat::FSSpec& folder) {
    if (callback_ == nullptr) return false;
    CLocalLocation disk(folder.path);
    CFindVisitor visitor(*this);
    disk.LookAtRuns([&visitor](int handle, CLocalLocation::SItemRun& run) { visitor.Look(handle, run); });
    disk.SetStopTest([&visitor] { return visitor.Stopped(); });
    // The helpers last as long as the walk.
    if (statusHelpers_ > 0) helpers_ = std::make_unique<CHelpers>(statusHelpers_, helperWakes_);
    CFolderWalk walk(disk, visitor);
    const bool walked = walk.WalkHere();
    if (walked) visitor.Finish();
    helpers_.reset();
    notices_ = disk.Warnings();
    if (visitor.Stopped()) return false;
    // A folder that cannot be read has nothing to walk: not a stop, not a failed walk.
    return walked || walk.Count().folders == 0;
}

void CMacFSFinder::LookAtRun(int folderFd, const CLocalLocation::SItemRun& items, SRun& run) {
    const std::size_t count = items.Size();
    run.matches.assign(count, 0);
    run.statused.assign(count, 0);
    const std::function<void(std::size_t)> look = [&](std::size_t i) {
        const plat::UString name = NameText(items.Name(i));
        run.matches[i] = SearchingFileMatch(&name);
        // The folder's own entry types say what is a folder; only a match, or an
        // entry of a file system that gives no type, is asked about further.
        if (run.matches[i] || items.types[i] == DT_UNKNOWN)
            run.statused[i] = fstatat(folderFd, items.Name(i), &run.status[i], AT_SYMLINK_NOFOLLOW) == 0;
    };
    if (helpers_ && count >= kSharedRunFrom) {
        helpers_->ForEach(count, look);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) look(i);
}

// --- Permissions ---

// Writes the bits to each item below the folder, a folder's own once what it holds is done (so
// bits that close it do not keep the walk out); links are left alone.
class CMacFSFinder::CAttrVisitor final : public CFolderWalk::CVisitor {
public:
    CAttrVisitor(CLocalLocation& disk, std::uint16_t bits, StopCallback stop, void* context,
                 AttrErrorCallback onError)
        : fDisk(disk), fBits(bits), fStop(stop), fContext(context), fOnError(onError) {}

    CLocation::SListing Listing() const override {
        CLocation::SListing how;
        how.details = false;
        return how;
    }
    // Each item as it is listed: a link has no permissions of its own here, and changing its
    // target could reach outside the tree; one that cannot be looked at kept its bits.
    bool Look(const char* name, const struct stat& status) {
        if (status.st_mode == 0) {
            Failed(name);
            return false;
        }
        return !S_ISLNK(status.st_mode);
    }
    bool Stopped() { return fStop != nullptr && fStop(fContext); }

    EStep File(FileInfoClass& entry, int) override { return Write(entry.name, true) ? EStep::kDone : EStep::kFailed; }
    // A folder that cannot be entered or read counts as failed: what it holds kept its bits.
    EStep Refused(FileInfoClass& entry, int) override {
        (void)Write(entry.name, false);
        return EStep::kFailed;
    }
    EStep Left(FileInfoClass& entry, int, bool walked, bool) override {
        return Write(entry.name, walked) ? EStep::kDone : EStep::kFailed;
    }

    bool Failures() const { return fFailures; }

private:
    // Writes the bits to `name` of the working folder and reads them back; the item is reported
    // unless both went well and `fine`.
    bool Write(const XString& name, bool fine) {
        struct stat status {};
        const bool written = fDisk.SetMode(name, fBits);
        const bool readBack = fDisk.Status(name, status) && (status.st_mode & kPermissionMask) == fBits;
        if (fine && written && readBack) return true;
        Failed(name.c_str());
        return false;
    }
    void Failed(const char* name) {
        fFailures = true;
        if (fOnError != nullptr) fOnError(fContext, plat::FSRef{fDisk.PathOf(XString(name))});
    }

    CLocalLocation& fDisk;
    std::uint16_t fBits;
    StopCallback fStop;
    void* fContext;
    AttrErrorCallback fOnError;
    bool fFailures = false;
};

bool CMacFSFinder::SetDirectoryAttr(const plat::FSRef& folder, StopCallback stop, void* context,
                                    AttrErrorCallback onError) {
    CLocalLocation disk(folder.path);
    CAttrVisitor visitor(disk, attribute_, stop, context, onError);
    disk.LookAtItems([&visitor](const char* name, const struct stat& status) { return visitor.Look(name, status); });
    disk.SetStopTest([&visitor] { return visitor.Stopped(); });
    CFolderWalk walk(disk, visitor);
    const bool walked = walk.WalkHere();
    notices_ = disk.Warnings();
    return walked && walk.Count().Whole() && !visitor.Failures() && !visitor.Stopped();
}
