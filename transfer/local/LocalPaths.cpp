#include "transfer/local/LocalPaths.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace localpaths {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const {
        // A folder stream opened for reading: nothing to lose on closing.
        if (dir != nullptr) (void)closedir(dir);
    }
};

bool IsDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

std::string Leaf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Parent(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool ReadFolderNames(int folderFd, std::vector<std::string>& names) {
    // A handle of its own: the stream takes it over and moves its position.
    const int fd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    if (!dir) {
        (void)close(fd);  // not read through: nothing to lose
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) return errno == 0;
        if (!IsDotEntry(entry->d_name)) names.emplace_back(entry->d_name);
    }
}

}  // namespace localpaths
