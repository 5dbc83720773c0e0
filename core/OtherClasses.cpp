/*
 * Reads the wall clock and finds the user's download folder. The folder search first needs a home
 * folder, then tries the configured entry and falls back to the default name below home. Each
 * candidate must be an absolute path to an existing folder before a spec is made from it.
 */
#include "core/OtherClasses.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/MacFS.h"

namespace {

constexpr const char* kUserDirsFile = "/user-dirs.dirs";
constexpr const char* kDownloadKey = "XDG_DOWNLOAD_DIR=\"";
constexpr const char* kHomeVariable = "$HOME";
constexpr const char* kDefaultDownloads = "/Downloads";
constexpr std::size_t kPasswdBufferSize = 16384;

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    // The reentrant form: engine threads may ask at the same time.
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(kPasswdBufferSize);
    // A user without an entry gives a zero result with a null pointer, so both are tested. The
    // entry's strings lie in the buffer and are copied into the returned string before it goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return "";
    }
    return found->pw_dir != nullptr ? found->pw_dir : "";
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && path[0] == '/' && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The download folder named in user-dirs.dirs, or "" when none is named.
std::string ConfiguredDownloadFolder(const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored like an unset one.
    std::string base = config != nullptr && config[0] == '/' ? config : home + "/.config";
    std::ifstream in(base + kUserDirsFile);
    const std::string prefix = kDownloadKey;
    const std::string homeVariable = kHomeVariable;
    std::string line;
    while (std::getline(in, line)) {
        // The match is anchored at the line start, so a commented-out entry does not count. The
        // prefix itself ends with a quote; the length test keeps a line of just the prefix from
        // making the subtraction below wrap around.
        if (line.rfind(prefix, 0) != 0 || line.size() <= prefix.size() || line.back() != '"') continue;
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        // With home "/home/u", "$HOME/Load" becomes "/home/u/Load".
        if (value.rfind(homeVariable, 0) == 0) value = home + value.substr(homeVariable.size());
        return value;
    }
    return "";
}

}  // namespace

double PreciseTime() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1000000.0;
}

bool GetDownloadFolder(plat::FSSpec* spec) {
    const std::string home = HomeFolder();
    if (home.empty()) return false;
    std::string folder = ConfiguredDownloadFolder(home);
    if (!IsFolder(folder)) folder = home + kDefaultDownloads;
    if (!IsFolder(folder)) return false;
    plat::FSSpec made;
    if (!CMacFS::MakeSpecFromPath(folder.c_str(), &made, nullptr)) return false;
    if (spec != nullptr) *spec = made;
    return true;
}
