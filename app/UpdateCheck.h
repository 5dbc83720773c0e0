// The update check without its windows: when a check is due, the version
// file "update.ver" and its comparison with the running level version, the
// fetches over HTTPS (libcurl, the program's trust store: the system's CAs
// and the file OSTREL_EXTRA_CA_FILE names) and the installing step, which
// replaces the program's own installation folder by the one a downloaded
// ".tar.gz" holds. Plain C++: the windows run Fetch on a worker.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plat {
class UserDefaults;
}

namespace upgrade {

// An automatic check runs at most this often (seconds since the last
// version file that came in).
inline constexpr std::int64_t kCheckInterval = 518400;
inline constexpr const char* kCheckDateKey = "CFUdate";
inline constexpr const char* kVersionFileName = "update.ver";
// Only the start of the version file is read.
inline constexpr std::size_t kVersionFileBytes = 1023;
inline constexpr std::size_t kVersionChars = 11;
inline constexpr std::size_t kFileNameChars = 255;
// The number of leading characters that compare two versions.
inline constexpr std::size_t kComparedChars = 5;
// A fetch that receives nothing for this long ends as a failure.
inline constexpr long kFetchTimeoutSeconds = 60;

// The running program's level version (five digits and more).
const char* LevelVersion();
// The download location the build gives (OSTREL_UPDATE_URL, ending in "/");
// empty when the build names none: then no check can run.
std::string BuildLocation();

// Whether an automatic check is due at `now` (seconds since 1970): the
// preference asks for it and no version file came in the last kCheckInterval.
bool CheckDue(bool preference, const plat::UserDefaults& defaults, double now);
// Notes that a version file came in at `now` (written at once).
void NoteChecked(plat::UserDefaults& defaults, double now);

struct SVersionFile {
    std::string version;   // at most kVersionChars characters
    std::string fileName;  // at most kFileNameChars characters
};
// "version:file name" from the first kVersionFileBytes of `bytes`; nothing
// without a version or a file name.
std::optional<SVersionFile> ParseVersionFile(std::string_view bytes);
std::optional<SVersionFile> ReadVersionFile(const std::string& path);
// The integer value of the first five characters (leading digits only).
long ComparedLevel(std::string_view version);
bool IsNewer(const SVersionFile& file, std::string_view running);
// "2.1.5" from "21504", "2.1" when the third character is "0".
std::string ShownVersion(std::string_view version);

// The addresses of a download location ("https://host/download/ostrel/").
std::string VersionFileURL(const std::string& location);
std::string NewsFileURL(const std::string& location, const std::string& language);
// One level up from the location: ".../download/" + the file name.
std::string ArchiveURL(const std::string& location, const std::string& fileName);

enum class EFetch {
    kDone,
    kNoLength,   // the server announced no length
    kHttpError,  // a status of 400 or more
    kFailed,     // the connection failed or the transfer was cut
    kEmpty,      // nothing came
    kStopped,    // the caller asked to stop
    kNoFile,     // the target could not be written
};
struct SFetchResult {
    EFetch outcome = EFetch::kFailed;
    long status = 0;
    std::string message;  // for the log: what went wrong, with the address
};
// Progress: bytes received and announced (the announced one -1 while unknown).
using FetchProgress = std::function<void(double received, double total)>;
// Fetches `url` into the file `target` (created 0600, replaced). Blocking;
// any outcome but kDone removes what was written. `stop` ends it early.
SFetchResult Fetch(const std::string& url, const std::string& target, const FetchProgress& progress = {},
                   const std::atomic<bool>* stop = nullptr);

// Where the running program may install a new version of itself.
struct SInstallPlace {
    bool canInstall = false;
    std::string folder;   // the installation folder (holds bin/<program>)
    std::string program;  // the program's file name
};
// `executable`: the running program's full path. Installable only from a
// folder of the program's own (named after it, not a system or build
// tree) that the user may write, as may its parent folder.
SInstallPlace InstallPlaceOf(const std::string& executable);
// The running program's own path (/proc/self/exe).
std::string RunningExecutable();

// Unpacks the archive beside the installation folder, moves the folder aside
// as "<folder>.<level>" and puts the new one in its place; `relaunch` gets
// the new program's path. False (everything left as it was, with the reason
// in *why) on any failure.
bool AutoInstall(const std::string& archive, const SInstallPlace& place, const std::string& level,
                 std::string* relaunch, std::string* why = nullptr);
// True when there is room for one more file in `folder` (a probe made and removed).
bool CanTakeFile(const std::string& folder);
// The user's downloads folder (~/Downloads).
std::string DownloadsFolder();

}  // namespace upgrade
