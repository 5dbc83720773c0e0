/*
 * Reads one local folder into a map by name, turning each entry's stat result into kind, size and
 * time. The folder is opened once and its entries are examined relative to that descriptor, so a
 * path renamed meanwhile cannot mix two folders.
 */
#include "transfer/LocalFolderItems.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

constexpr std::int64_t kNanosPerSecond = 1000000000;

struct DirCloser {
    void operator()(DIR* dir) const { (void)closedir(dir); }
};

SLocalItem ItemOf(const struct stat& info, bool link) {
    SLocalItem item;
    item.link = link;
    if (S_ISREG(info.st_mode)) item.kind = SLocalItem::EKind::kFile;
    else if (S_ISDIR(info.st_mode)) item.kind = SLocalItem::EKind::kFolder;
    // Folders and other kinds keep size 0.
    if (item.kind == SLocalItem::EKind::kFile) item.size = static_cast<std::uint64_t>(info.st_size);
    item.modified = plat::UnixToUTCDateTime(info.st_mtim.tv_sec);
    // 2 s and 5 ns become 2000000005.
    item.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNanosPerSecond + info.st_mtim.tv_nsec;
    return item;
}

}  // namespace

std::optional<std::map<std::string, SLocalItem>> ReadLocalFolder(const std::string& folder, bool hidden,
                                                                 bool followLinks) {
    // O_NOFOLLOW makes a folder path that is itself a link fail, whatever followLinks says.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    if (!dir) {
        // Once fdopendir succeeds, closedir closes the descriptor; only after its failure is that
        // left to this function.
        close(fd);
        return std::nullopt;
    }
    std::map<std::string, SLocalItem> items;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!hidden && name.front() == '.') continue;
        struct stat info {};
        // An entry that cannot be examined, such as one deleted since it was read, is left out.
        if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISLNK(info.st_mode)) {
            items.emplace(name, ItemOf(info, false));
            continue;
        }
        SLocalItem item;
        item.link = true;
        struct stat target {};
        // A broken link stays kOther even when links are followed.
        if (followLinks && fstatat(fd, entry->d_name, &target, 0) == 0) item = ItemOf(target, true);
        items.emplace(name, item);
    }
    return items;
}
