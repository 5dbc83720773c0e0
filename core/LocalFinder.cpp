// The local folder walker over open folder handles (openat/fstatat), so no
// walk depends on the length of a full path.
#include "core/LocalFinder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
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

// --- Folder handles ---

bool IsDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::string ChildPath(const std::string& folder, const char* name) {
    std::string out = folder;
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

// A folder below `parentFd` (never through a link), or -1.
int OpenFolderAt(int parentFd, const char* name) {
    return openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A folder stream owning its handle; closes on every way out.
struct DirCloser {
    void operator()(DIR* dir) const {
        // closedir of a stream we opened only fails on a bad stream.
        if (dir != nullptr) (void)closedir(dir);
    }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// Takes over `fd` (closed when the stream cannot be made).
DirPtr StreamOf(int fd) {
    if (fd < 0) return DirPtr();
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) close(fd);
    return DirPtr(dir);
}

// The next entry other than "." and ".."; null at the end or on a read error
// (errno then says which: 0 at the end).
dirent* NextEntry(DIR* dir) {
    for (;;) {
        errno = 0;
        dirent* entry = readdir(dir);
        if (entry == nullptr || !IsDotEntry(entry->d_name)) return entry;
    }
}

// The entries of a folder a search reads before it looks at them: enough that
// sharing them out pays, few enough that a stop is not kept waiting.
constexpr std::size_t kRunEntries = 1024;
// A run shorter than this is looked at on the walker's thread alone.
constexpr std::size_t kSharedRunFrom = 64;
// The entries a thread takes at a time from a shared run.
constexpr std::size_t kEntriesPerTake = 16;

unsigned DefaultStatusHelpers() {
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 1 ? std::min(processors - 1, CMacFSFinder::kMostStatusHelpers) : 0;
}

}  // namespace

// A run of a folder's entries: their names (one buffer), types, and what the walk learned of each.
struct CMacFSFinder::SRun {
    std::string names;                 // each name followed by its terminator
    std::vector<std::size_t> starts;   // where each name begins in `names`
    std::vector<unsigned char> types;  // d_type
    std::vector<char> matches;         // the name matches the pattern
    std::vector<char> statused;        // `status` was read
    std::vector<struct stat> status;

    std::size_t Size() const { return starts.size(); }
    const char* Name(std::size_t i) const { return names.data() + starts[i]; }
    void Clear() {
        names.clear();
        starts.clear();
        types.clear();
    }
    void Add(const char* name, unsigned char type) {
        starts.push_back(names.size());
        names.append(name);
        names.push_back('\0');
        types.push_back(type);
    }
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

bool CMacFSFinder::FindFiles(const plat::FSSpec& folder) {
    if (callback_ == nullptr) return false;
    int fd = open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;  // nothing to walk: not a stop, not a failed recursion
    // The helpers last as long as the walk.
    if (statusHelpers_ > 0) helpers_ = std::make_unique<CHelpers>(statusHelpers_, helperWakes_);
    const bool walked = FindInFolder(fd, folder.path);
    helpers_.reset();
    return walked;
}

void CMacFSFinder::LookAtRun(int folderFd, SRun& run) {
    const std::size_t count = run.Size();
    run.matches.assign(count, 0);
    run.statused.assign(count, 0);
    run.status.resize(count);
    const std::function<void(std::size_t)> look = [&](std::size_t i) {
        const plat::UString name = NameText(run.Name(i));
        run.matches[i] = SearchingFileMatch(&name);
        // The folder's own entry types say what is a folder; only a match, or an
        // entry of a file system that gives no type, is asked about further.
        if (run.matches[i] || run.types[i] == DT_UNKNOWN)
            run.statused[i] = fstatat(folderFd, run.Name(i), &run.status[i], AT_SYMLINK_NOFOLLOW) == 0;
    };
    if (helpers_ && count >= kSharedRunFrom) {
        helpers_->ForEach(count, look);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) look(i);
}

bool CMacFSFinder::FindInFolder(int folderFd, const std::string& path) {
    DirPtr dir = StreamOf(folderFd);
    if (!dir) return true;  // unreadable folder: nothing found in it
    ++searched_;
    SRun run;
    for (bool more = true; more;) {
        run.Clear();
        while (run.Size() < kRunEntries) {
            dirent* entry = NextEntry(dir.get());
            if (entry == nullptr) {  // the end, or a read error that ends the walk
                more = false;
                break;
            }
            run.Add(entry->d_name, entry->d_type);
        }
        LookAtRun(dirfd(dir.get()), run);
        for (std::size_t i = 0; i < run.Size(); ++i) {
            // Once per entry, so the caller can count what was looked at.
            if (callback_(context_, nullptr)) return false;
            const bool known = run.types[i] != DT_UNKNOWN;
            if (!known && !run.statused[i]) continue;
            bool isFolder = known ? run.types[i] == DT_DIR : S_ISDIR(run.status[i].st_mode);
            if (run.matches[i]) {
                if (!run.statused[i]) continue;
                const struct stat& st = run.status[i];
                isFolder = S_ISDIR(st.st_mode);
                plat::FSSpec item{CMacFS::VolumeOfDevice(st.st_dev), ChildPath(path, run.Name(i))};
                itemStatus_ = &st;
                const bool stop = callback_(context_, &item);
                itemStatus_ = nullptr;
                if (stop) return false;
                if (isFolder) ++folders_;
                else ++files_;
            }
            if (isFolder && recurse_) {
                int child = OpenFolderAt(dirfd(dir.get()), run.Name(i));
                if (child >= 0 && !FindInFolder(child, ChildPath(path, run.Name(i)))) return false;
            }
        }
    }
    return true;
}

// --- Permissions ---

bool CMacFSFinder::SetDirectoryAttr(const plat::FSRef& folder, StopCallback stop, void* context,
                                    AttrErrorCallback onError) {
    int fd = open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    return SetAttrInFolder(fd, folder.path, stop, context, onError);
}

bool CMacFSFinder::SetAttrInFolder(int folderFd, const std::string& path, StopCallback stop,
                                   void* context, AttrErrorCallback onError) {
    DirPtr dir = StreamOf(folderFd);
    if (!dir) return false;
    bool result = true;
    for (;;) {
        if (stop != nullptr && stop(context)) return false;
        dirent* entry = NextEntry(dir.get());
        if (entry == nullptr) break;
        int fd = dirfd(dir.get());
        struct stat st;
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            result = false;
            if (onError != nullptr) onError(context, plat::FSRef{ChildPath(path, entry->d_name)});
            continue;
        }
        // A link has no permissions of its own here, and changing its target
        // could reach outside the tree: links are left alone.
        if (S_ISLNK(st.st_mode)) continue;
        // A folder that cannot be opened counts as failed: what it holds kept its bits.
        bool failed = false;
        if (S_ISDIR(st.st_mode)) {
            int child = OpenFolderAt(fd, entry->d_name);
            failed = child < 0;
            // Failures deep in the tree are reported too: a caller that keeps
            // them wants every item that kept its old bits.
            if (child >= 0 &&
                !SetAttrInFolder(child, ChildPath(path, entry->d_name), stop, context, onError)) {
                result = false;
            }
        }
        bool written = fchmodat(fd, entry->d_name, attribute_, AT_SYMLINK_NOFOLLOW) == 0;
        bool readBack = fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                        (st.st_mode & kPermissionMask) == attribute_;
        if (failed || !written || !readBack) {
            result = false;
            if (onError != nullptr) onError(context, plat::FSRef{ChildPath(path, entry->d_name)});
        }
    }
    return result;
}
