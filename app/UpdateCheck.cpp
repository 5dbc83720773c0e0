/*
 * Finds, fetches and installs newer releases of the program. A small text file fetched from the
 * update location names a version and an archive; its leading digits are compared with the running
 * level, and the archive is fetched from one level above that location. Installing unpacks the
 * archive beside the installation folder and swaps the two folders by renames, which needs a place
 * that InstallPlaceOf has accepted. Results travel as return values, small structs and optional
 * message strings. The fetch blocks its caller and reports through libcurl callbacks that share
 * one state struct.
 */
#include "app/UpdateCheck.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/ssl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "engine/TlsLayer.h"
#include "platform/UserDefaults.h"
#include "tools/ChildProcess.h"
#include "tools/ToolEnvironment.h"

#ifndef OSTREL_LEVEL_VERSION
#define OSTREL_LEVEL_VERSION "00000"
#endif
#ifndef OSTREL_UPDATE_URL
#define OSTREL_UPDATE_URL ""
#endif

namespace upgrade {
namespace {

// The 4xx and 5xx answers begin here. Fetch makes this test itself because it leaves
// CURLOPT_FAILONERROR off.
constexpr long kFirstErrorStatus = 400;
constexpr const char* kArchiveExtension = ".tar.gz";

// libcurl's global setup has to precede the first easy handle. call_once makes a second thread
// that starts a fetch at the same moment wait until the setup is finished.
void GlobalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { (void)curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Shared by Fetch and its two callbacks. It lives on Fetch's stack, which is enough because
// curl_easy_perform returns only after the last callback. A total of -1 means that the length is
// not known.
struct SFetchState {
    int fd = -1;
    bool writeFailed = false;
    double received = 0;
    double total = -1;
    const FetchProgress* progress = nullptr;
    const std::atomic<bool>* stop = nullptr;
    CURL* easy = nullptr;
};

// Writes one block of the body to the target file. Returning fewer bytes than libcurl handed over
// makes it abort the transfer, and writeFailed then lets Fetch tell a disk failure from a network
// one.
std::size_t Write(char* bytes, std::size_t size, std::size_t count, void* data) {
    auto* state = static_cast<SFetchState*>(data);
    const std::size_t length = size * count;
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(state->fd, bytes + done, length - done);
        // A signal arrived before anything was written, so the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as a failure too; otherwise the loop could spin without getting further.
        if (n <= 0) {
            state->writeFailed = true;
            return 0;
        }
        done += static_cast<std::size_t>(n);
    }
    state->received += static_cast<double>(length);
    // The length is known once the headers came, before any body byte.
    curl_off_t announced = -1;
    // Asked only while the total is unknown. An answer of 0 or -1 leaves it at -1, so the progress
    // callback can tell that there is no total.
    if (state->total < 0 && curl_easy_getinfo(state->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
        announced > 0)
        state->total = static_cast<double>(announced);
    // The caller may pass an empty callback, hence the second test.
    if (state->progress && *state->progress) (*state->progress)(state->received, state->total);
    return length;
}

// libcurl calls this regularly, even while no data arrives, so a stop request also ends a stalled
// transfer. A non-zero return aborts it. Progress is reported to the caller from Write, not from
// here.
int Progress(void* data, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
    auto* state = static_cast<SFetchState*>(data);
    if (total > 0) state->total = static_cast<double>(total);
    return state->stop && state->stop->load() ? 1 : 0;
}

// libcurl runs this for a new TLS context before the handshake. The set1 call takes its own
// reference to the store, so either context can be freed first. Without a shared context, the
// store libcurl set up stays in use.
CURLcode TrustContext(CURL*, void* context, void*) {
    // The program's trust: the system's store and the CA files added to it.
    if (SSL_CTX* shared = TlsSharedContext())
        SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(context), SSL_CTX_get_cert_store(shared));
    return CURLE_OK;
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string Parent(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// lstat does not follow links, so a symbolic link to a folder is not taken for one.
bool IsFolder(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

void SetWhy(std::string* why, std::string text) {
    if (why) *why = std::move(text);
}

// Used for cleaning up: what cannot be removed stays behind, and the caller's own result stands.
// Symbolic links inside the tree are removed, not followed.
void RemoveTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// Runs tar and waits for it to end. The folder given as into must exist already, since -C changes
// to it and does not create it.
bool Unpack(const std::string& archive, const std::string& into, std::string* why) {
    CChildProcess tar;
    const SToolEnvironment environment = SToolEnvironment::FromProcess();
    // Owners are not taken from the archive: the files belong to the user.
    if (!tar.Start({"tar", "-x", "-z", "--no-same-owner", "-f", archive, "-C", into}, environment, std::string(),
                   CChildProcess::SPipes{})) {
        SetWhy(why, "tar could not be started");
        return false;
    }
    const int code = tar.Wait();
    if (code != 0) {
        SetWhy(why, "tar could not unpack " + archive);
        return false;
    }
    return true;
}

}  // namespace

const char* LevelVersion() { return OSTREL_LEVEL_VERSION; }

// The closing "/" lets VersionFileURL and NewsFileURL simply append a file name.
std::string BuildLocation() {
    std::string location = OSTREL_UPDATE_URL;
    if (!location.empty() && location.back() != '/') location += '/';
    return location;
}

// A check that was never noted is due at once; otherwise it is due as soon as the full interval
// has passed. `now` must count seconds from the same origin as the stored date, which NoteChecked
// writes.
bool CheckDue(bool preference, const plat::UserDefaults& defaults, double now) {
    if (!preference) return false;
    const std::optional<plat::Date> last = defaults.GetDate(kCheckDateKey);
    if (!last) return true;
    return now - last->seconds >= static_cast<double>(kCheckInterval);
}

void NoteChecked(plat::UserDefaults& defaults, double now) {
    defaults.Set(kCheckDateKey, plat::Value(plat::Date{now}));
    std::string error;
    if (!defaults.Synchronize(&error))
        std::fprintf(stderr, "Ostrel: the time of the update check could not be saved: %s\n", error.c_str());
}

// Reads "version:name", optionally followed by ":" and more text that is ignored. For example
// "120:ostrel.tar.gz:x" gives the file name "ostrel.tar.gz". An empty version, an empty name or a
// missing colon gives nothing.
std::optional<SVersionFile> ParseVersionFile(std::string_view bytes) {
    bytes = bytes.substr(0, kVersionFileBytes);
    // The text ends at its first zero byte, as a C text would.
    bytes = bytes.substr(0, bytes.find('\0'));
    const std::size_t colon = bytes.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string_view name = bytes.substr(colon + 1);
    name = name.substr(0, name.find(':'));
    // A line end after the name is no part of it.
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.remove_suffix(1);
    if (name.empty()) return std::nullopt;
    // The name becomes a file of the downloads folder: never a path elsewhere.
    if (name.find('/') != std::string_view::npos || name == "." || name == "..") return std::nullopt;
    SVersionFile file;
    // Parts that are too long are cut to their limits, not refused.
    file.version = std::string(bytes.substr(0, std::min(colon, kVersionChars)));
    file.fileName = std::string(name.substr(0, kFileNameChars));
    return file;
}

std::optional<SVersionFile> ReadVersionFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(kVersionFileBytes, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer sets the stream's fail bit, yet its bytes are there; gcount
    // tells how many to keep.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.empty()) return std::nullopt;
    return ParseVersionFile(bytes);
}

// The copy gives strtol the closing zero byte that a string_view lacks. Base 10 keeps leading
// zeros from meaning octal, so "012" is 12. Text that does not start with a number counts as 0.
long ComparedLevel(std::string_view version) {
    const std::string head(version.substr(0, kComparedChars));
    return std::strtol(head.c_str(), nullptr, 10);
}

// Strictly greater: the same level is not offered again, nor is a version that differs only after
// the compared characters.
bool IsNewer(const SVersionFile& file, std::string_view running) {
    return ComparedLevel(file.version) > ComparedLevel(running);
}

// The first three characters become the parts, and a third part of "0" is dropped: "12000" shows
// as "1.2" and "12300" as "1.2.3". Shorter texts are shown as they are.
std::string ShownVersion(std::string_view version) {
    if (version.size() < 3) return std::string(version);
    std::string shown{version[0], '.', version[1]};
    if (version[2] != '0') shown += std::string{'.', version[2]};
    return shown;
}

std::string VersionFileURL(const std::string& location) { return location + kVersionFileName; }

std::string NewsFileURL(const std::string& location, const std::string& language) {
    return location + language + ".html";
}

std::string ArchiveURL(const std::string& location, const std::string& fileName) {
    std::string parent = location;
    if (!parent.empty() && parent.back() == '/') parent.pop_back();
    const std::size_t slash = parent.find_last_of('/');
    // A location without a path of its own has no level above it.
    const std::size_t schemeEnd = parent.find("://");
    if (slash != std::string::npos && (schemeEnd == std::string::npos || slash > schemeEnd + 2))
        parent.resize(slash);
    return parent + "/" + fileName;
}

// Blocks until the transfer ends. Whatever the target held before is lost once it has been opened,
// and the file remains only when the outcome is kDone.
SFetchResult Fetch(const std::string& url, const std::string& target, const FetchProgress& progress,
                   const std::atomic<bool>* stop) {
    SFetchResult result;
    GlobalInitOnce();
    SFetchState state;
    state.progress = &progress;
    state.stop = stop;
    // O_NOFOLLOW makes the open fail if the target is a symbolic link, so a file elsewhere is not
    // overwritten through it. The mode applies only when the file is created.
    state.fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (state.fd < 0) {
        result.outcome = EFetch::kNoFile;
        result.message = target + ": " + std::strerror(errno);
        return result;
    }
    CURL* easy = curl_easy_init();
    if (!easy) {
        ::close(state.fd);
        ::unlink(target.c_str());
        result.message = "no connection could be made (" + url + ")";
        return result;
    }
    state.easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https,http");
    // Keeps libcurl from using signals for its time-outs, which would not suit a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kFetchTimeoutSeconds);
    // Nothing received for the whole time-out ends the fetch.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kFetchTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &TrustContext);
    // No cached copy: the version file is asked for afresh each time.
    struct curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
    // Despite its name this switches progress on; without it Progress would not be called and a
    // stop request would go unnoticed.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 0L);
    const CURLcode code = curl_easy_perform(easy);
    long status = 0;
    curl_off_t announced = -1;
    // Both values belong to the handle and have to be read before it is cleaned up.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    // Some file systems report a failed write only on closing, so this result counts as part of
    // the writing.
    const bool closed = ::close(state.fd) == 0;
    result.status = status;
    // The order matters: a stop or a failed write also makes libcurl return an error code, so both
    // are tested before the code to give the real cause. A stop set just as the transfer completes
    // still counts as stopped.
    if (status >= kFirstErrorStatus) {
        result.outcome = EFetch::kHttpError;
        result.message = "HTTP " + std::to_string(status) + " (" + url + ")";
    } else if (stop && stop->load()) {
        result.outcome = EFetch::kStopped;
        result.message = "stopped (" + url + ")";
    } else if (state.writeFailed || !closed) {
        result.outcome = EFetch::kNoFile;
        result.message = target + ": the file could not be written";
    } else if (code != CURLE_OK) {
        result.outcome = EFetch::kFailed;
        result.message = std::string(curl_easy_strerror(code)) + " (" + url + ")";
    } else if (announced < 0) {
        // libcurl gives -1 when the server sent no Content-Length, as with a chunked answer. Such
        // an answer is refused even if a body arrived.
        result.outcome = EFetch::kNoLength;
        result.message = "no length announced (" + url + ")";
    } else if (state.received <= 0) {
        result.outcome = EFetch::kEmpty;
        result.message = "nothing received (" + url + ")";
    } else {
        result.outcome = EFetch::kDone;
    }
    if (result.outcome != EFetch::kDone) ::unlink(target.c_str());
    return result;
}

// Decides whether the running copy may be replaced. "/opt/ostrel-1.2/bin/ostrel" gives the program
// "ostrel" and the folder "/opt/ostrel-1.2", whose name must start with the program's. An early
// return fills in the program name only.
SInstallPlace InstallPlaceOf(const std::string& executable) {
    SInstallPlace place;
    place.program = BaseName(executable);
    const std::string bin = Parent(executable);
    if (BaseName(bin) != "bin") return place;
    const std::string folder = Parent(bin);
    const std::string name = BaseName(folder);
    // Only a folder of the program's own is ever moved: never a shared
    // prefix such as /usr, /usr/local or ~/.local.
    if (name.rfind(place.program, 0) != 0 || folder.rfind("/usr/", 0) == 0) return place;
    std::error_code ignored;
    // CMake leaves this file in a build tree, which must not be swapped for a release.
    if (std::filesystem::exists(folder + "/CMakeCache.txt", ignored)) return place;
    // The parent must be writable as well, because the scratch folder is made there and the
    // renames change its entries.
    if (access(folder.c_str(), W_OK) != 0 || access(Parent(folder).c_str(), W_OK) != 0) return place;
    place.folder = folder;
    place.canInstall = true;
    return place;
}

// The kernel resolves this link to the file's present path, so after AutoInstall has moved the
// folder it names the copy set aside. AutoInstall's relaunch path is the one that leads to the new
// version.
std::string RunningExecutable() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

// Everything that can be checked is checked before the first rename, so up to then a failure
// leaves the installation untouched. The old folder is kept under its name plus "." and the level:
// "/opt/ostrel-1.2" with "120" becomes "/opt/ostrel-1.2.120". Both output pointers may be null.
bool AutoInstall(const std::string& archive, const SInstallPlace& place, const std::string& level,
                 std::string* relaunch, std::string* why) {
    if (archive.empty() || !place.canInstall || place.folder.empty()) {
        SetWhy(why, "nothing to install");
        return false;
    }
    // The length is tested first because the subtraction would wrap around for a shorter name.
    if (archive.size() < std::strlen(kArchiveExtension) ||
        archive.compare(archive.size() - std::strlen(kArchiveExtension), std::string::npos, kArchiveExtension) != 0) {
        SetWhy(why, archive + " is no .tar.gz archive");
        return false;
    }
    // Unpacked beside the folder, so the new one moves into place by a rename.
    std::string scratch = Parent(place.folder) + "/." + place.program + "-update.XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer with a closing zero byte.
    std::vector<char> name(scratch.begin(), scratch.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        SetWhy(why, std::string("no scratch folder: ") + std::strerror(errno));
        return false;
    }
    scratch = name.data();
    if (!Unpack(archive, scratch, why)) {
        RemoveTree(scratch);
        return false;
    }
    // The archive holds one installation folder with the program in bin/.
    std::string unpacked;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(scratch, error)) {
        const std::string candidate = entry.path().string();
        if (!IsFolder(candidate) || !IsExecutableFile(candidate + "/bin/" + place.program)) continue;
        // A second match makes the choice ambiguous. Clearing the name lets it end in the same
        // refusal as no match at all.
        if (!unpacked.empty()) {
            unpacked.clear();
            break;
        }
        unpacked = candidate;
    }
    if (unpacked.empty()) {
        SetWhy(why, archive + " holds no single installation folder with bin/" + place.program);
        RemoveTree(scratch);
        return false;
    }
    const std::string aside = place.folder + "." + level;
    // symlink_status also finds a dangling link. The test is needed because rename would silently
    // replace an empty folder of that name.
    if (std::filesystem::exists(std::filesystem::symlink_status(aside, error))) {
        SetWhy(why, aside + " exists already");
        RemoveTree(scratch);
        return false;
    }
    // From here until the second rename succeeds, nothing stands at the installation's path.
    if (::rename(place.folder.c_str(), aside.c_str()) != 0) {
        SetWhy(why, place.folder + " could not be moved aside: " + std::strerror(errno));
        RemoveTree(scratch);
        return false;
    }
    if (::rename(unpacked.c_str(), place.folder.c_str()) != 0) {
        // The message is built before the old folder is moved back, since that rename could change
        // errno.
        SetWhy(why, std::string("the new version could not be put in place: ") + std::strerror(errno));
        (void)::rename(aside.c_str(), place.folder.c_str());
        RemoveTree(scratch);
        return false;
    }
    // The new folder has already left the scratch folder, so only leftovers go.
    RemoveTree(scratch);
    if (relaunch) *relaunch = place.folder + "/bin/" + place.program;
    return true;
}

// Tries it out with a real file and one byte, because a full disk shows only when something is
// written. mkstemp picks an unused name, so no existing file is touched.
bool CanTakeFile(const std::string& folder) {
    if (!IsFolder(folder)) return false;
    std::string probe = folder + "/.ostrel-probe.XXXXXX";
    std::vector<char> name(probe.begin(), probe.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) return false;
    const bool written = ::write(fd, "x", 1) == 1;
    ::close(fd);
    ::unlink(name.data());
    return written;
}

// An unset or empty HOME gives an empty string. Whether the folder exists is not tested here;
// CanTakeFile can tell.
std::string DownloadsFolder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::string();
    return std::string(home) + "/Downloads";
}

}  // namespace upgrade
