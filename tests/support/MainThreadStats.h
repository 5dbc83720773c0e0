// Puts the test binary's own stat calls in front of the C library's: each one
// the main thread makes for a path under the folder being watched is noted,
// then passed on; workers may ask freely. A folder on a hung mount would never
// answer such a look, so a noted path is a window that would hang.
// One source file of each test binary defines OSTREL_MAIN_THREAD_STAT_HOOKS
// before including it: that file defines the calls; the others only ask.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

namespace mainthreadstats {

struct Looks {
    std::mutex mutex;
    std::string folder;  // none: nothing is noted
    std::vector<std::string> paths;
    std::thread::id mainThread;
};

inline Looks& Shared() {
    static Looks looks;
    return looks;
}

// Runs before main(), on the main thread.
inline const bool gMainThreadKnown = [] {
    Shared().mainThread = std::this_thread::get_id();
    return true;
}();

inline void Note(const char* path) {
    if (!path) return;
    Looks& looks = Shared();
    std::lock_guard<std::mutex> lock(looks.mutex);
    if (looks.folder.empty() || std::this_thread::get_id() != looks.mainThread) return;
    const std::string asked = path;
    if (asked.compare(0, looks.folder.size(), looks.folder) == 0) looks.paths.push_back(asked);
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace mainthreadstats

inline bool MainThreadKnown() { return mainthreadstats::gMainThreadKnown; }

// Notes the main thread's looks at paths under `prefix` from now on (none: stops), the earlier ones forgotten.
inline void WatchMainThreadStats(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mainthreadstats::Shared().mutex);
    mainthreadstats::Shared().folder = prefix;
    mainthreadstats::Shared().paths.clear();
}

inline std::vector<std::string> MainThreadStatsNoted() {
    std::lock_guard<std::mutex> lock(mainthreadstats::Shared().mutex);
    return mainthreadstats::Shared().paths;
}

}  // namespace testsupport

#ifdef OSTREL_MAIN_THREAD_STAT_HOOKS
extern "C" {

int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* out) noexcept {
    using testsupport::mainthreadstats::Next;
    static const auto next = Next<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
    testsupport::mainthreadstats::Note(path);
    return next(dirfd, path, flags, mask, out);
}

int stat(const char* path, struct stat* out) noexcept {
    using testsupport::mainthreadstats::Next;
    static const auto next = Next<int (*)(const char*, struct stat*)>("stat");
    testsupport::mainthreadstats::Note(path);
    return next(path, out);
}

int stat64(const char* path, struct stat64* out) noexcept {
    using testsupport::mainthreadstats::Next;
    static const auto next = Next<int (*)(const char*, struct stat64*)>("stat64");
    testsupport::mainthreadstats::Note(path);
    return next(path, out);
}

int lstat(const char* path, struct stat* out) noexcept {
    using testsupport::mainthreadstats::Next;
    static const auto next = Next<int (*)(const char*, struct stat*)>("lstat");
    testsupport::mainthreadstats::Note(path);
    return next(path, out);
}

int lstat64(const char* path, struct stat64* out) noexcept {
    using testsupport::mainthreadstats::Next;
    static const auto next = Next<int (*)(const char*, struct stat64*)>("lstat64");
    testsupport::mainthreadstats::Note(path);
    return next(path, out);
}

}  // extern "C"
#endif  // OSTREL_MAIN_THREAD_STAT_HOOKS
