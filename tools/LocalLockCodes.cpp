/*
 * Reads and changes the owner's write bit and the two stored codes of a local item by path.
 * Locking and code writing both go through ModeOf first, which refuses missing items and links, so
 * the calls after it work on the item itself. Nothing is cached: each call asks the file system
 * again.
 */
#include "tools/LocalLockCodes.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <fcntl.h>

namespace lockcodes {

namespace {

std::optional<mode_t> ModeOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return std::nullopt;
    return st.st_mode;
}

// An attribute longer than kCodeLength makes lgetxattr fail, so it reads as empty, not cut, just
// like a missing one.
std::string ReadAttribute(const std::string& path, const char* name) {
    char buffer[kCodeLength + 1] = {};
    const ssize_t length = lgetxattr(path.c_str(), name, buffer, kCodeLength);
    return length > 0 ? std::string(buffer, std::size_t(length)) : std::string();
}

}  // namespace

std::optional<bool> IsLocked(const std::string& path) {
    const std::optional<mode_t> mode = ModeOf(path);
    if (!mode) return std::nullopt;
    return (*mode & S_IWUSR) == 0;
}

bool SetLocked(const std::string& path, bool locked) {
    const std::optional<mode_t> mode = ModeOf(path);
    if (!mode) return false;
    // Only the owner's bit moves: 0644 locks to 0444, and unlocking gives 0644 again.
    const mode_t wanted = locked ? (*mode & ~mode_t(S_IWUSR)) : (*mode | S_IWUSR);
    // The file type bits of st_mode are masked off, and an item already in the wanted state
    // succeeds without a chmod.
    if ((wanted & 07777) == (*mode & 07777)) return true;
    return fchmodat(AT_FDCWD, path.c_str(), wanted & 07777, 0) == 0;
}

SCodes ReadCodes(const std::string& path) {
    return {ReadAttribute(path, kCreatorAttribute), ReadAttribute(path, kTypeAttribute)};
}

std::string FourCharCode(const std::string& text) {
    std::string code = text.substr(0, kCodeLength);
    code.resize(kCodeLength, ' ');
    return code;
}

bool WriteCodes(const std::string& path, const std::string& creator, const std::string& type) {
    if (creator.empty() || type.empty() || !ModeOf(path)) return false;
    const std::string creatorCode = FourCharCode(creator);
    const std::string typeCode = FourCharCode(type);
    // The type is written only after the creator was stored.
    return lsetxattr(path.c_str(), kCreatorAttribute, creatorCode.data(), kCodeLength, 0) == 0 &&
           lsetxattr(path.c_str(), kTypeAttribute, typeCode.data(), kCodeLength, 0) == 0;
}

}  // namespace lockcodes
