#include "platform/Trash.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace plat {
namespace {

constexpr mode_t kPrivateFolder = 0700;
constexpr mode_t kPrivateFile = 0600;
// Names tried in one Trash before it counts as unusable ("name", "name.2", ...).
constexpr int kMostNames = 100000;

struct STrashFolder {
    std::string root;      // holds "files" and "info"
    std::string pathBase;  // the info's paths are relative to it; empty: absolute
};

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return {};
}

std::string DataHome() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') return data;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.local/share";
}

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Makes the folder and any missing parents; the ones made are private.
bool MakeFolders(const std::string& folder, int* error) {
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return true;
        *error = ENOTDIR;
        return false;
    }
    if (errno != ENOENT) {
        *error = errno;
        return false;
    }
    const std::string parent = ParentOf(folder);
    if (parent != folder && !MakeFolders(parent, error)) return false;
    if (mkdir(folder.c_str(), kPrivateFolder) != 0 && errno != EEXIST) {
        *error = errno;
        return false;
    }
    return true;
}

// A folder of ours: made when missing, refused when it is a link or someone else's.
bool OwnFolder(const std::string& folder, int* error) {
    if (mkdir(folder.c_str(), kPrivateFolder) != 0 && errno != EEXIST) {
        *error = errno;
        return false;
    }
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) {
        *error = errno;
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
        *error = EACCES;
        return false;
    }
    return true;
}

bool MakeTrashFolders(const std::string& root, int* error) {
    return OwnFolder(root, error) && OwnFolder(root + "/files", error) && OwnFolder(root + "/info", error);
}

// The device of the folder, or of its nearest parent that exists.
std::optional<dev_t> DeviceOf(std::string folder) {
    for (;;) {
        struct stat info {};
        if (stat(folder.c_str(), &info) == 0) return info.st_dev;
        if (folder == "/" || folder == ".") return std::nullopt;
        folder = ParentOf(folder);
    }
}

// The top folder of the mount that holds `folder` (on device `device`).
std::string TopFolderOf(std::string folder, dev_t device) {
    while (folder != "/") {
        const std::string parent = ParentOf(folder);
        struct stat info {};
        if (stat(parent.c_str(), &info) != 0 || info.st_dev != device) break;
        folder = parent;
    }
    return folder;
}

std::optional<STrashFolder> TrashFor(const std::string& item, dev_t device, int* error) {
    const std::string data = DataHome();
    if (!data.empty()) {
        const std::string home = data + "/Trash";
        if (DeviceOf(home) == device) {
            if (!MakeFolders(data, error) || !MakeTrashFolders(home, error)) return std::nullopt;
            return STrashFolder{home, {}};
        }
    }
    const std::string top = TopFolderOf(ParentOf(item), device);
    const std::string uid = std::to_string(getuid());
    // A shared ".Trash" counts only as a sticky folder that is no link.
    const std::string shared = Join(top, ".Trash");
    struct stat info {};
    if (lstat(shared.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0) {
        int ignored = 0;
        const std::string mine = shared + "/" + uid;
        if (MakeTrashFolders(mine, &ignored)) return STrashFolder{mine, top};
    }
    const std::string own = Join(top, ".Trash-" + uid);
    if (!MakeTrashFolders(own, error)) return std::nullopt;
    return STrashFolder{own, top};
}

std::string DeletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char here[4096];
    if (!getcwd(here, sizeof here)) return path;
    return Join(here, path);
}

// Trailing slashes name the same item; "a/b/" is trashed as "a/b".
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::string TrashInfoPathText(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // As the desktop's own trash writes them: letters, digits, "-._~" and the path's "/".
    static constexpr char kKept[] = "-._~/";
    std::string text;
    text.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                          (byte != 0 && std::char_traits<char>::find(kKept, sizeof kKept - 1, c) != nullptr);
        if (kept) {
            text += c;
        } else {
            text += '%';
            text += kHex[byte >> 4];
            text += kHex[byte & 0xF];
        }
    }
    return text;
}

STrashResult MoveToTrash(const std::string& given) {
    STrashResult result;
    const std::string path = WithoutTrailingSlashes(Absolute(given));
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.empty() || name == "." || name == "..") {
        result.error = EINVAL;
        return result;
    }
    // The item itself, a link as a link: a dangling one is trashed too.
    struct stat item {};
    if (lstat(path.c_str(), &item) != 0) {
        result.error = errno;
        return result;
    }
    const std::optional<STrashFolder> trash = TrashFor(path, item.st_dev, &result.error);
    if (!trash) return result;
    if (path == trash->root || path.compare(0, trash->root.size() + 1, trash->root + "/") == 0) {
        result.error = EINVAL;  // the Trash, or something already in it
        return result;
    }
    std::string original = path;
    if (!trash->pathBase.empty() && trash->pathBase != "/" && path.size() > trash->pathBase.size())
        original = path.substr(trash->pathBase.size() + 1);
    const std::string info = "[Trash Info]\nPath=" + TrashInfoPathText(original) +
                             "\nDeletionDate=" + DeletionDate() + "\n";
    for (int attempt = 1; attempt <= kMostNames; ++attempt) {
        const std::string chosen = attempt == 1 ? name : name + "." + std::to_string(attempt);
        const std::string infoPath = trash->root + "/info/" + chosen + ".trashinfo";
        const std::string filesPath = trash->root + "/files/" + chosen;
        // The info file is made first and alone: it claims the name.
        const int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFile);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            result.error = errno;
            return result;
        }
        struct stat taken {};
        if (lstat(filesPath.c_str(), &taken) == 0) {
            // An item without its info: the name is not free.
            close(fd);
            unlink(infoPath.c_str());
            continue;
        }
        const bool written = WriteAll(fd, info);
        const int writeError = errno;
        if (close(fd) != 0 || !written) {
            result.error = written ? errno : writeError;
            unlink(infoPath.c_str());
            return result;
        }
        if (rename(path.c_str(), filesPath.c_str()) != 0) {
            result.error = errno;
            unlink(infoPath.c_str());
            return result;
        }
        result.ok = true;
        result.trashedPath = filesPath;
        return result;
    }
    result.error = EEXIST;
    return result;
}

}  // namespace plat
