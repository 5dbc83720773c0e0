// Mounted volumes for the volume view, tree sizes and the processor type.
//
// The mount table lists many kernel and system file systems that hold no
// user files (proc, sysfs, cgroups, device nodes, runtime folders). They are
// left out of the volume list, like volumes without size or with a "." name.
#include <dirent.h>
#include <fcntl.h>
#include <mntent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/MacFS.h"
#include "core/XFileInfo.h"
#include "core/XString.h"

namespace {

constexpr const char* kMountTable = "/proc/self/mounts";
// Attributes of a volume entry: a folder that is a volume.
constexpr std::uint32_t kAttrVolume = 0x10;
constexpr std::uint32_t kVolumeEntryAttributes = kAttrFolder | kAttrVolume;
constexpr const char* kUnknownArch = "?";
constexpr std::size_t kArchMax = 127;

// File systems of the kernel and the system that hold no user files.
constexpr std::array<std::string_view, 24> kPseudoTypes = {
    "proc",     "sysfs",      "cgroup",   "cgroup2",    "devpts",      "devtmpfs",
    "securityfs", "debugfs",  "tracefs",  "pstore",     "bpf",         "mqueue",
    "hugetlbfs", "configfs",  "fusectl",  "binfmt_misc", "autofs",     "efivarfs",
    "nsfs",     "rpc_pipefs", "selinuxfs", "ramfs",     "rootfs",      "fuse.portal"};

// System areas whose mounts are not the user's volumes; removable media
// mounted below /run/media stay visible.
constexpr std::array<std::string_view, 5> kSystemAreas = {"/proc", "/sys", "/dev", "/run",
                                                          "/snap"};
constexpr std::string_view kRemovableMediaArea = "/run/media";
constexpr std::array<std::string_view, 3> kRemovableAreas = {"/media", "/run/media", "/mnt"};
constexpr std::array<std::string_view, 10> kNetworkTypes = {
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "afs", "ncpfs", "9p", "fuse.sshfs", "davfs"};

struct SMount {
    std::string root;
    std::string type;
    std::string source;  // the device or the share the volume comes from
};

bool IsBelow(std::string_view path, std::string_view area) {
    return path == area ||
           (path.size() > area.size() && path.substr(0, area.size()) == area &&
            path[area.size()] == '/');
}

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& set, std::string_view value) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

bool IsSystemMount(const SMount& mount) {
    if (Contains(kPseudoTypes, mount.type)) return true;
    if (IsBelow(mount.root, kRemovableMediaArea)) return false;
    return std::any_of(kSystemAreas.begin(), kSystemAreas.end(),
                       [&](std::string_view area) { return IsBelow(mount.root, area); });
}

// The rows of the mount table; false when it cannot be read.
bool ReadMounts(std::vector<SMount>& mounts) {
    FILE* table = setmntent(kMountTable, "r");
    if (table == nullptr) return false;
    while (mntent* row = getmntent(table)) mounts.push_back({row->mnt_dir, row->mnt_type, row->mnt_fsname});
    endmntent(table);  // always returns 1
    return true;
}

std::string VolumeName(const std::string& root) {
    if (root == "/") return root;
    auto slash = root.rfind('/');
    return slash == std::string::npos ? root : root.substr(slash + 1);
}

// One volume entry, or null for a volume the list hides.
FileInfoClass* MakeVolumeEntry(const SMount& mount,
                               const CMacFS::SVolumeListOptions& options) {
    if (IsSystemMount(mount)) return nullptr;
    std::string name = VolumeName(mount.root);
    if (CMacFS::IsHiddenName(name)) return nullptr;
    struct stat st;
    struct statvfs vfs;
    // A mounted file (a bound single file) is no volume.
    if (lstat(mount.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    if (statvfs(mount.root.c_str(), &vfs) != 0 || vfs.f_blocks == 0) return nullptr;
    plat::FSSpec spec;
    if (!CMacFS::MakeSpecFromPath(mount.root.c_str(), &spec, nullptr)) return nullptr;
    std::uint64_t used = static_cast<std::uint64_t>(vfs.f_blocks - vfs.f_bfree) * vfs.f_frsize;
    std::string permissions;
    if (options.permissionText != nullptr) permissions = options.permissionText(st.st_mode);
    plat::UTCDateTime modified = plat::UnixToUTCDateTime(st.st_mtim.tv_sec);
    auto* entry = new FileInfoClass(&spec, "", used, kVolumeEntryAttributes, &modified,
                                    permissions.c_str(), 0);
    if (auto display = plat::UString::FromUTF8(name)) entry->displayName = *display;
    plat::FSRef root{mount.root};
    entry->SetRef(&root);
    return entry;
}

std::optional<SMount> MountOfVolume(std::int16_t volume) {
    std::vector<SMount> mounts;
    if (!ReadMounts(mounts)) return std::nullopt;
    for (const auto& mount : mounts) {
        plat::FSSpec spec;
        if (CMacFS::MakeSpecFromPath(mount.root.c_str(), &spec, nullptr) &&
            spec.volume == volume) {
            return mount;
        }
    }
    return std::nullopt;
}

}  // namespace

bool CMacFS::GetAllMountedVolumes(CFileInfoList* list, const SVolumeListOptions& options) {
    if (list == nullptr) return false;
    list->RemoveAll();
    std::vector<SMount> mounts;
    if (!ReadMounts(mounts)) return false;
    for (const auto& mount : mounts) {
        FileInfoClass* entry = MakeVolumeEntry(mount, options);
        if (entry == nullptr) continue;
        if (!list->Add(entry)) {
            delete entry;  // the list did not take it
            return false;
        }
    }
    return true;
}

bool CMacFS::GetAllMountedVolumes(CFileInfoList* list) { return GetAllMountedVolumes(list, SVolumeListOptions{}); }

FileInfoClass* CMacFS::GetMountedVolume(std::int16_t volume, const SVolumeListOptions& options) {
    auto mount = MountOfVolume(volume);
    return mount ? MakeVolumeEntry(*mount, options) : nullptr;
}

bool CMacFS::IsEjectable(std::int16_t volume) {
    auto mount = MountOfVolume(volume);
    if (!mount) return false;
    if (Contains(kNetworkTypes, mount->type)) return true;
    return std::any_of(kRemovableAreas.begin(), kRemovableAreas.end(),
                       [&](std::string_view area) { return IsBelow(mount->root, area); });
}

bool CMacFS::GetVolumeMount(std::int16_t volume, std::string& root, std::string& source) {
    auto mount = MountOfVolume(volume);
    if (!mount) return false;
    root = mount->root;
    source = mount->source;
    return true;
}

std::uint64_t CMacFS::GetFtsSize(const char* path, bool /*changeFolder*/) {
    // The walk never changes the working folder, whatever the flag: other
    // threads use relative paths. Each folder is read through a handle opened
    // relative to its parent's, so depth is no limit either.
    if (path == nullptr || path[0] == '\0') return 0;
    const int top = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) return 0;
    struct stat topInfo {};
    if (fstat(top, &topInfo) != 0) {
        close(top);
        return 0;
    }
    std::uint64_t total = 0;
    std::vector<DIR*> folders;  // the folders being read, innermost last
    if (DIR* dir = fdopendir(top)) folders.push_back(dir);
    else close(top);
    while (!folders.empty()) {
        DIR* dir = folders.back();
        dirent* entry = readdir(dir);
        if (entry == nullptr) {
            closedir(dir);  // read only: nothing to report on close
            folders.pop_back();
            continue;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        struct stat info {};
        if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) {
            total += static_cast<std::uint64_t>(info.st_size);  // a link counts itself, not its target
            continue;
        }
        if (!S_ISDIR(info.st_mode) || info.st_dev != topInfo.st_dev) continue;  // stays on one file system
        const int child = openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) continue;
        if (DIR* childDir = fdopendir(child)) folders.push_back(childDir);
        else close(child);
    }
    return total;
}

void CMacFS::GetProcessorArch(XString& arch) {
    struct utsname names;
    if (uname(&names) != 0 || names.machine[0] == '\0') {
        arch = kUnknownArch;
        return;
    }
    arch = std::string(names.machine).substr(0, kArchMax).c_str();
}
