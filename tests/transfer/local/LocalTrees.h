// Folders of a test's own on the disk and on tmpfs, items made with exact
// bytes, bits, times and attributes, and a comparison of two trees.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/MacFS.h"
#include "support/FileBytes.h"

namespace localtest {

inline constexpr const char* kDiskBase = "/var/tmp";
inline constexpr const char* kTmpfsBase = "/dev/shm";
inline constexpr long kTmpfsMagic = 0x01021994;

inline bool IsTmpfs(const std::string& path) {
    struct statfs fs;
    return statfs(path.c_str(), &fs) == 0 && fs.f_type == kTmpfsMagic;
}

// Clears the immutable mark a test may have put on an item (root only).
inline void ClearImmutable(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
        flags &= ~FS_IMMUTABLE_FL;
        (void)ioctl(fd, FS_IOC_SETFLAGS, &flags);  // best effort: the removal says if it mattered
    }
    close(fd);
}

// Marks an item immutable: not even root may change, rename or delete it.
// False where the file system or the user cannot.
inline bool SetImmutable(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool set = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags |= FS_IMMUTABLE_FL;
    set = set && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return set;
}

// Opens every folder and lifts immutable marks below `path`, so the removal
// of a test's folder never fails on what the test made.
inline void OpenUp(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    ClearImmutable(path);
    if (!S_ISDIR(st.st_mode)) return;
    chmod(path.c_str(), 0700);
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    for (const auto& name : names) OpenUp(path + "/" + name);
}

// A fresh folder below `base`, removed with everything in it.
class TempFolder {
public:
    explicit TempFolder(const std::string& base) {
        std::string pattern = base + "/ostrel-local-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr) fPath = buffer.data();
    }
    ~TempFolder() {
        if (fPath.empty()) return;
        OpenUp(fPath);
        EXPECT_TRUE(CMacFS::RemoveDirectory(fPath.c_str())) << fPath;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool Ok() const { return !fPath.empty(); }
    const std::string& Path() const { return fPath; }
    std::string operator/(const std::string& relative) const { return fPath + "/" + relative; }

private:
    std::string fPath;
};

inline void WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())) << path;
    ASSERT_EQ(fchmod(fd, mode), 0);
    close(fd);
}

// A file of `length` bytes whose only data are runs of `runBytes` at the
// offsets `runs`; the rest is holes. Written out, so that every copy sees
// the file as the disk holds it.
inline constexpr std::size_t kDataRunBytes = 64 * 1024;
inline void MakeFileWithHoles(const std::string& path, off_t length, const std::vector<off_t>& runs,
                              std::size_t runBytes = kDataRunBytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
    ASSERT_GE(fd, 0) << path;
    unsigned seed = 11;
    for (const off_t at : runs) {
        const std::string bytes = testsupport::PatternBytes(runBytes, ++seed);
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size())) << path;
    }
    ASSERT_EQ(ftruncate(fd, length), 0);
    ASSERT_EQ(fsync(fd), 0);
    ASSERT_EQ(close(fd), 0);
}

inline std::string ReadFile(const std::string& path) {
    std::string bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "<missing>";
    char buffer[65536];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    return bytes;
}

// Bytes that differ from position to position, so a shifted copy shows.
inline std::string Pattern(std::size_t size, unsigned seed = 1) { return testsupport::PatternBytes(size, seed); }

inline void MakeFolder(const std::string& path, mode_t mode = 0755) {
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

inline void SetTimes(const std::string& path, time_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds - 100, nanoseconds / 2}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

inline void SetAttribute(const std::string& path, const std::string& name, const std::string& value) {
    ASSERT_EQ(setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0), 0) << path << " " << name;
}

// The "user." attributes of an item (links have none here).
inline std::map<std::string, std::string> UserAttributes(const std::string& path) {
    std::map<std::string, std::string> out;
    std::vector<char> names(65536);
    const ssize_t length = llistxattr(path.c_str(), names.data(), names.size());
    for (ssize_t at = 0; length > 0 && at < length;) {
        const std::string name = names.data() + at;
        at += static_cast<ssize_t>(name.size()) + 1;
        if (name.rfind("user.", 0) != 0) continue;
        std::vector<char> value(65536);
        const ssize_t got = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (got >= 0) out[name] = std::string(value.data(), static_cast<std::size_t>(got));
    }
    return out;
}

inline std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

inline ino_t Inode(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

inline bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Both trees hold the same names with the same kind, bytes or link target,
// permission bits, modification time (to the nanosecond) and user attributes.
inline void ExpectSameTree(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    ASSERT_EQ(lstat(a.c_str(), &sa), 0) << a;
    ASSERT_EQ(lstat(b.c_str(), &sb), 0) << b;
    EXPECT_EQ(sa.st_mode, sb.st_mode) << b;
    EXPECT_EQ(sa.st_mtim.tv_sec, sb.st_mtim.tv_sec) << b;
    EXPECT_EQ(sa.st_mtim.tv_nsec, sb.st_mtim.tv_nsec) << b;
    EXPECT_TRUE(UserAttributes(a) == UserAttributes(b)) << "user attributes differ: " << b;
    if (S_ISLNK(sa.st_mode)) {
        char ta[4096] = {}, tb[4096] = {};
        EXPECT_EQ(std::string(ta, readlink(a.c_str(), ta, sizeof ta)), std::string(tb, readlink(b.c_str(), tb, sizeof tb)))
            << b;
    } else if (S_ISREG(sa.st_mode)) {
        EXPECT_EQ(sa.st_size, sb.st_size) << b;
        EXPECT_TRUE(ReadFile(a) == ReadFile(b)) << "bytes differ: " << b;
    } else if (S_ISDIR(sa.st_mode)) {
        const auto names = Names(a);
        EXPECT_EQ(names, Names(b)) << b;
        for (const auto& name : names) ExpectSameTree(a + "/" + name, b + "/" + name);
    }
}

}  // namespace localtest
