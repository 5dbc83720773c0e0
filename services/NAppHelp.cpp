// The program's folders and what it knows of the machine and the user.
#include "services/NAppHelp.h"

#include <dirent.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/DefaultHandler.h"

namespace NAppHelp {

namespace {

// An environment value that is an absolute path; relative ones are ignored,
// as the base-directory rules of the desktop ask.
std::optional<std::string> AbsoluteEnvPath(const char* name) {
    const char* value = std::getenv(name);
    // An empty value starts with '\0' and so counts as unset.
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return std::string(value);
}

std::optional<std::string> PasswordDatabaseHome() {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it knows no limit; 16384 bytes are used then. The strings of `entry`
    // lie in this buffer, so the home path is copied out before it goes.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    if (found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
    return std::string(found->pw_dir);
}

std::optional<std::string> HomeFolder() {
    // HOME goes before the password database, so changing it moves each folder below that has no
    // XDG variable set.
    if (auto home = AbsoluteEnvPath("HOME")) return home;
    return PasswordDatabaseHome();
}

// $<xdgVariable>, else the home folder + `inHome`.
std::optional<std::string> UserBaseFolder(const char* xdgVariable, const char* inHome) {
    if (auto base = AbsoluteEnvPath(xdgVariable)) return base;
    if (auto home = HomeFolder()) return *home + "/" + inHome;
    return std::nullopt;
}

// Only names the folder; nothing is made. Without XDG_DATA_HOME and without a home folder there is
// no answer.
std::optional<std::string> AppDataFolderPath() {
    auto base = UserBaseFolder("XDG_DATA_HOME", ".local/share");
    if (!base) return std::nullopt;
    return *base + "/" + kAppFolderName;
}

std::string TemporaryFolder() {
    if (auto tmp = AbsoluteEnvPath("TMPDIR")) return *tmp;
    return "/tmp";
}

bool IsFolder(const std::string& path) {
    // stat follows links, so a link to a folder counts as a folder.
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// mkdir -p: each missing folder on the way is made with `mode`; folders that
// exist keep their own modes.
bool MakeFolderTree(const std::string& path, mode_t mode) {
    // "/a/b/c" is made as "/a", "/a/b", "/a/b/c". The search starts at 1 to skip the root's slash,
    // and in the last pass npos makes substr return the whole path.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    // EEXIST is passed over above even when a plain file has the name, so the end result is
    // checked here.
    return IsFolder(path);
}

// appSupport is read and written only under the mutex, and is set only when its folder exists.
struct FolderCache {
    std::mutex mutex;
    std::optional<std::string> appSupport;
};

FolderCache& Cache() {
    // Made on first use, which the language keeps to one thread, so there is no start-up order to
    // mind.
    static FolderCache cache;
    return cache;
}

}  // namespace

std::optional<std::string> UserDataBaseFolder() { return UserBaseFolder("XDG_DATA_HOME", ".local/share"); }

std::optional<std::string> UserCachesBaseFolder() { return UserBaseFolder("XDG_CACHE_HOME", ".cache"); }

// Names the folder without making it and falls back to the temporary folder, where
// MainAppSuppFolder would return an empty string.
std::string ApplicationSupportFolder() {
    if (auto path = AppDataFolderPath()) return *path;
    return TemporaryFolder() + "/" + kAppFolderName;
}

std::string MainAppSuppFolder() {
    FolderCache& cache = Cache();
    // Held while the folder is made too, so threads arriving together do the work one after
    // another and the later ones find the path.
    std::lock_guard<std::mutex> lock(cache.mutex);
    // From here on, changes to XDG_DATA_HOME or HOME have no effect until the cache is reset.
    if (cache.appSupport) return *cache.appSupport;
    auto path = AppDataFolderPath();
    if (!path) return std::string();
    // Kept only once made: a folder that could not be made is tried again
    // next time, and the caller's own file operation reports the failure.
    if (MakeFolderTree(*path, kAppFolderMode)) cache.appSupport = *path;
    return *path;
}

std::string GetKWELWorkFolder() { return MainAppSuppFolder(); }

// Not cached, unlike MainAppSuppFolder: each call reads the environment and goes through the
// folder tree again.
std::optional<std::string> MainCacheFolder() {
    auto base = UserBaseFolder("XDG_CACHE_HOME", ".cache");
    if (!base) return std::nullopt;
    std::string path = *base + "/" + kAppFolderName;
    // A folder that cannot be made is still named: its users make their own
    // files in it and report their own failures.
    (void)MakeFolderTree(path, kAppFolderMode);
    return path;
}

void ResetFolderCacheForTesting() {
    FolderCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    // Forgets the path only; the folder stays on disk.
    cache.appSupport.reset();
}

// --- The machine and the user ---

bool GetMyIPAddress(in_addr* address) {
    if (address == nullptr) return false;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    // Stops at the first IPv4 address of an interface that is up and not the loopback. With
    // several such interfaces the system's order decides; with none, `address` is left untouched.
    for (ifaddrs* item = list; item != nullptr && !found; item = item->ifa_next) {
        // An interface without an address has a null ifa_addr, so that is tested before the
        // family.
        if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET) continue;
        if ((item->ifa_flags & IFF_UP) == 0 || (item->ifa_flags & IFF_LOOPBACK) != 0) continue;
        *address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr;
        found = true;
    }
    freeifaddrs(list);
    return found;
}

namespace {

std::string UserName() {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // The USER variable is asked only when the password database has no name for the user id.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != '\0')
        return found->pw_name;
    const char* user = std::getenv("USER");
    return user != nullptr ? user : "";
}

std::string HostName() {
    char name[256] = {};
    // One byte less than the zeroed array is offered, so a cut name still ends in a zero.
    if (gethostname(name, sizeof name - 1) != 0) return std::string();
    return name;
}

}  // namespace

plat::UString GetUserEmail() {
    const char* configured = std::getenv("EMAIL");
    if (configured != nullptr && configured[0] != '\0') {
        // EMAIL is taken as it stands, with no check that it is an address. When it cannot be
        // converted, the user@host form below is used, such as "ann@desk".
        if (auto text = plat::UString::FromUTF8(configured)) return *text;
    }
    std::string user = UserName();
    std::string host = HostName();
    if (user.empty() || host.empty()) return plat::UString();
    return plat::UString::FromUTF8(user + "@" + host).value_or(plat::UString());
}

namespace {

std::optional<std::string> ReadLink(const std::string& path) {
    std::error_code error;
    // The error_code form does not throw: a process that has ended, or whose link may not be read,
    // gives nullopt.
    std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) return std::nullopt;
    return target.string();
}

std::string ProcessShortName(const std::string& pidText) {
    std::FILE* file = std::fopen(("/proc/" + pidText + "/comm").c_str(), "r");
    // The process may have ended since /proc was listed. The empty name then matches nothing,
    // because GetPID turns away an empty `name`.
    if (file == nullptr) return std::string();
    char name[64] = {};
    bool read = std::fgets(name, sizeof name, file) != nullptr;
    std::fclose(file);
    std::string text = read ? name : "";
    // The kernel ends the name with a line feed, which would spoil the comparison.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The kernel keeps only the first 15 bytes of a process name; longer names
// are matched by the program file's name.
bool ProcessHasName(const std::string& pidText, const std::string& name) {
    static constexpr std::size_t kShortNameMax = 15;
    // A name of 16 bytes or more can never equal the short one, so it goes straight to the program
    // file. Shorter names get there too when the short name differs.
    if (name.size() <= kShortNameMax && ProcessShortName(pidText) == name) return true;
    auto program = ReadLink("/proc/" + pidText + "/exe");
    return program && std::filesystem::path(*program).filename() == name;
}

// Picks the process folders of /proc, such as "4321", from entries like "self" and "meminfo".
bool IsNumber(const char* text) {
    if (*text == '\0') return false;
    for (; *text != '\0'; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

}  // namespace

// Returns the first match in the order /proc lists them, even when several processes have the
// name. 0 stands for none, as no process listed there has that id.
pid_t GetPID(const std::string& name) {
    if (name.empty()) return 0;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return 0;
    pid_t found = 0;
    while (dirent* entry = readdir(proc)) {
        if (!IsNumber(entry->d_name) || !ProcessHasName(entry->d_name, name)) continue;
        found = static_cast<pid_t>(std::atol(entry->d_name));
        break;
    }
    closedir(proc);
    return found;
}

bool IsCurrentAppFTPHelper() {
    const std::optional<std::string> handler = plat::DefaultHandlerOf("x-scheme-handler/ftp");
    return handler && *handler == kDesktopEntryName;
}

std::optional<std::string> GetProcessPath(const std::string& name) {
    pid_t pid = GetPID(name);
    if (pid == 0) return std::nullopt;
    // The process may end between the two lookups; the link is then gone and the answer is
    // nullopt.
    return ReadLink("/proc/" + std::to_string(pid) + "/exe");
}

}  // namespace NAppHelp

bool gpGetMyIPAddress(in_addr* address) { return NAppHelp::GetMyIPAddress(address); }

XString gpGetUserMail() { return XString(NAppHelp::GetUserEmail().ToUTF8().c_str()); }

bool gpCreateFolder(const std::string& path) {
    if (path.empty()) return false;
    std::error_code error;
    // Returns false for a folder that already exists, so that result is ignored and the folder
    // itself is checked.
    std::filesystem::create_directories(path, error);
    return !error && NAppHelp::IsFolder(path);
}

bool gpRemoveItem(const std::string& path) {
    if (path.empty()) return false;
    std::error_code error;
    // Takes a folder with everything in it, but removes a link and not its target.
    std::uintmax_t removed = std::filesystem::remove_all(path, error);
    // A missing path is no error but counts 0, so the answer is false. On an error the count is
    // the largest value, so `error` has to be tested as well.
    return !error && removed > 0;
}
