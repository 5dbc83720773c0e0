/*
 * Builds on disk the folders that added items will have inside an archive, and the list of names
 * that goes with them. MakeFolderStructure extends the staging path and returns the matching
 * relative folder, which ListEntries puts before each item's name, while LinkObject mirrors the
 * items themselves. The functions keep no state, so the paths are carried from one call to the
 * next by the caller.
 */
#include "window/ArchiveStaging.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <system_error>

namespace archivestaging {

namespace {

namespace fs = std::filesystem;

// mkdtemp needs its template to end in six X characters and replaces them in place.
constexpr const char* kRandomSuffix = "XXXXXX";
// The staged folders: the archive tool reads them, the user's umask applies.
constexpr mode_t kStagedFolderMode = 0777;

// Trailing slashes go first, so "/a/b/" gives "b"; the root "/" gives an empty string, which
// ListEntries refuses.
std::string LastComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// A symbolic link is copied as a link, not followed. No overwrite option is set, so an existing
// target fails.
bool MirrorFile(const std::string& source, const std::string& target) {
    if (link(source.c_str(), target.c_str()) == 0) return true;
    std::error_code error;
    fs::copy(source, target, fs::copy_options::copy_symlinks, error);
    return !error;
}

}  // namespace

std::string MakeStagingFolder(const std::string& folder) {
    std::string name = folder + "/" + kStagingPrefix + kRandomSuffix;
    return mkdtemp(name.data()) ? name : std::string();
}

std::optional<std::string> MakeFolderStructure(std::string& staging, const std::string& zipFolder,
                                               const std::string* rowName) {
    if (staging.empty()) return std::nullopt;
    std::string chain = zipFolder;
    // "a/b/" with the row "row" becomes "a/b//row"; the loop skips the empty part, and the result
    // is "a/b/row/".
    if (rowName && !rowName->empty()) chain += "/" + *rowName;
    std::string relative;
    std::size_t start = 0;
    while (start <= chain.size()) {
        std::size_t end = chain.find('/', start);
        if (end == std::string::npos) end = chain.size();
        const std::string part = chain.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        // A level named ".." would stage outside the folder.
        if (part == "." || part == "..") return std::nullopt;
        staging += "/" + part;
        relative += part + "/";
        // A level that already exists is reused. After a failure `staging` already names the level
        // that could not be made.
        if (mkdir(staging.c_str(), kStagedFolderMode) != 0 && errno != EEXIST) return std::nullopt;
    }
    return relative;
}

bool LinkObject(const std::string& source, const std::string& target) {
    struct stat info;
    // lstat does not follow links, so a link to a folder is mirrored as a link and never walked
    // into.
    if (lstat(source.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) return MirrorFile(source, target);
    std::error_code error;
    fs::create_directories(target, error);
    if (error) return false;
    for (const fs::directory_entry& entry : fs::directory_iterator(source, error)) {
        const std::string name = entry.path().filename().string();
        if (!LinkObject(entry.path().string(), target + "/" + name)) return false;
    }
    // A source folder that cannot be opened skips the loop with `error` set, so it is not mistaken
    // for an empty one.
    return !error;
}

std::optional<std::vector<std::string>> ListEntries(const std::vector<std::string>& paths,
                                                   const std::string& relativeFolder) {
    std::set<std::string> seen;
    std::vector<std::string> entries;
    for (const std::string& path : paths) {
        const std::string name = LastComponent(path);
        if (name.empty() || name == "/" || name.find('\n') != std::string::npos) return std::nullopt;
        // "/x/a" and "/y/a" would both become the entry "a", so the whole list is refused.
        if (!seen.insert(name).second) return std::nullopt;
        entries.push_back(relativeFolder + name);
    }
    return entries;
}

}  // namespace archivestaging
