// authtool: the program's small privileged helper, run through pkexec (or
// directly by root). It changes the owner or the group of one item and
// nothing else:
//   authtool CHOICE PATH ID
// CHOICE "1" gives the item the user ID, "2" the group ID. PATH is absolute
// and never a symbolic link (the link itself would be changed by lchown,
// which is never what the Get Info window asked); ID is decimal and names an
// existing account. Exit status 0 when the change was made, 1 otherwise,
// with the reason on standard error.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kRefused = 1;

int Refuse(const char* why) {
    std::fprintf(stderr, "authtool: %s\n", why);
    return kRefused;
}

// Decimal digits only, no sign, no spaces, within the id type.
bool ParseId(const char* text, unsigned long* id) {
    if (!text || !*text || std::strlen(text) > 10) return false;
    unsigned long value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + static_cast<unsigned long>(*c - '0');
    }
    // (id_t)-1 means "leave unchanged" to lchown: never a target.
    if (value >= 0xFFFFFFFFul) return false;
    *id = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return Refuse("usage: authtool CHOICE PATH ID");
    const std::string choice = argv[1];
    if (choice != "1" && choice != "2") return Refuse("the choice is 1 (owner) or 2 (group)");
    const char* path = argv[2];
    if (path[0] != '/') return Refuse("the path is not absolute");
    unsigned long id = 0;
    if (!ParseId(argv[3], &id)) return Refuse("the id is not a decimal number");
    if (choice == "1" ? getpwuid(static_cast<uid_t>(id)) == nullptr : getgrgid(static_cast<gid_t>(id)) == nullptr)
        return Refuse("the id names no account");
    struct stat info {};
    if (fstatat(AT_FDCWD, path, &info, AT_SYMLINK_NOFOLLOW) != 0) return Refuse(std::strerror(errno));
    if (S_ISLNK(info.st_mode)) return Refuse("the path is a symbolic link");
    // lchown never follows a link, should one replace the item meanwhile.
    const int changed = choice == "1" ? lchown(path, static_cast<uid_t>(id), static_cast<gid_t>(-1))
                                      : lchown(path, static_cast<uid_t>(-1), static_cast<gid_t>(id));
    if (changed != 0) return Refuse(std::strerror(errno));
    return 0;
}
