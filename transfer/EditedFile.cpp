#include "transfer/EditedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/MacFS.h"
#include "services/NAppHelp.h"

namespace {

constexpr mode_t kCopyMode = 0600;
constexpr mode_t kFolderMode = 0700;
// Far more numbered folders than anyone keeps; past this the search gives up.
constexpr int kMaxFolderNumber = 100000;

std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A private folder, made with its missing parents; false when it is not one of ours.
bool MakePrivateFolder(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (mkdir(prefix.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat info {};
    return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid();
}

// 0 made, else the errno of the failure.
int CreateEmpty(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kCopyMode);
    if (fd < 0) return errno;
    close(fd);
    return 0;
}

}  // namespace

BBEditInfo::BBEditInfo(const plat::FSSpec* copy, const CServerInfo* server, const char* directory,
                       const char* name, short kind)
    : fKind(kind) {
    if (copy) fLocalCopy = *copy;
    setInfo(server);
    setDirectory(directory);
    if (name) fName = name;
}

void BBEditInfo::setInfo(const CServerInfo* server) {
    if (!server) {
        fServer.reset();
        return;
    }
    if (fServer) *fServer = *server;
    else fServer = std::make_unique<CServerInfo>(*server);
}

void BBEditInfo::setDirectory(const char* directory) {
    if (directory) fDirectory = directory;
}

bool BBEditTemporaryFile::IsSafeName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool BBEditTemporaryFile::createFileSpec(const std::string& name, plat::FSSpec* spec,
                                         const std::optional<std::string>& root) {
    if (!spec || !IsSafeName(name)) return false;
    const std::optional<std::string> folder = root ? root : EditedCopiesFolder();
    if (!folder) return false;
    std::string path = Join(*folder, name);
    int error = CreateEmpty(path);
    if (error == 0) {
        *spec = plat::FSSpec{1, path};
        return true;
    }
    if (error != EEXIST) return false;
    // The name is taken: a numbered folder of its own, never one that exists already.
    for (int k = 0; k < kMaxFolderNumber; ++k) {
        const std::string numbered = Join(*folder, kFolderPrefix + std::to_string(k));
        if (mkdir(numbered.c_str(), kFolderMode) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        path = Join(numbered, name);
        if (CreateEmpty(path) != 0) return false;
        *spec = plat::FSSpec{1, path};
        return true;
    }
    return false;
}

std::optional<std::string> BBEditTemporaryFile::EditedCopiesFolder() {
    // Kept in the cache folder, not the runtime folder, which the system empties at log-out:
    // a copy whose upload failed is all there is of the user's changes.
    if (const std::optional<std::string> cache = NAppHelp::MainCacheFolder()) {
        const std::string folder = Join(*cache, kEditedFolderName);
        if (MakePrivateFolder(folder)) return folder;
    }
    return CMacFS::TempFolderPath();
}

bool BBEditTemporaryFile::RemoveCopy(const std::string& path) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return false;
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return true;
    const std::string folder = path.substr(0, slash);
    const auto parentSlash = folder.find_last_of('/');
    const std::string folderName = parentSlash == std::string::npos ? folder : folder.substr(parentSlash + 1);
    // Only a numbered folder of ours goes, and only when empty (rmdir refuses otherwise).
    if (folderName.rfind(kFolderPrefix, 0) == 0) (void)rmdir(folder.c_str());
    return true;
}
