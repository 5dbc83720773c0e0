#include "transfer/local/ExtendedAttributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Most items have no attributes or a few short ones: one read of the list
// into this many bytes serves them without asking for the size first.
constexpr std::size_t kFirstListBytes = 1024;
constexpr std::size_t kFirstValueBytes = 1024;
constexpr std::string_view kUserNamespace = "user.";

bool IsUserAttribute(std::string_view name) { return name.substr(0, kUserNamespace.size()) == kUserNamespace; }

// The names, NUL-separated; false when they cannot be read.
bool ReadNames(int fd, std::vector<char>& names) {
    names.resize(kFirstListBytes);
    for (;;) {
        const ssize_t length = flistxattr(fd, names.data(), names.size());
        if (length >= 0) {
            names.resize(static_cast<std::size_t>(length));
            return true;
        }
        // No attributes at all on this file system reads as an empty list.
        if (errno == ENOTSUP) {
            names.clear();
            return true;
        }
        if (errno != ERANGE) return false;
        const ssize_t needed = flistxattr(fd, nullptr, 0);
        if (needed < 0) return false;
        names.resize(static_cast<std::size_t>(needed) + 1);
    }
}

bool ReadValue(int fd, const char* name, std::vector<char>& value) {
    value.resize(kFirstValueBytes);
    for (;;) {
        const ssize_t length = fgetxattr(fd, name, value.data(), value.size());
        if (length >= 0) {
            value.resize(static_cast<std::size_t>(length));
            return true;
        }
        if (errno != ERANGE) return false;
        const ssize_t needed = fgetxattr(fd, name, nullptr, 0);
        if (needed < 0) return false;
        value.resize(static_cast<std::size_t>(needed) + 1);
    }
}

}  // namespace

bool CopyExtendedAttributes(int from, int to) {
    std::vector<char> names;
    if (!ReadNames(from, names)) return false;
    bool whole = true;
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        const std::size_t length = strnlen(name, names.size() - at);
        at += length + 1;
        if (length == 0) continue;
        const bool copied = ReadValue(from, name, value) && fsetxattr(to, name, value.data(), value.size(), 0) == 0;
        if (!copied && IsUserAttribute(std::string_view(name, length))) whole = false;
    }
    return whole;
}
