/*
 * Makes a uniquely named folder under a test server's root, fills it on request and hands each new
 * item to the uid and gid that own the root. The constructor stores the path only after every
 * setup step succeeded, so an empty local_ marks a failed object, and the methods that change the
 * disk check it first. They work on the local disk through local(), while remote() names the same
 * item as the server sees it. Failures return false and leave the reason in error_.
 */
#include "tests/support/ServerFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace testsupport {
namespace {

constexpr mode_t kFolderMode = 0755;

// Adds a slash only when `relative` lacks one: with base "/x", both "a.txt" and "/a.txt" give
// "/x/a.txt".
std::string Joined(const std::string& base, std::string_view relative) {
    if (relative.empty()) return base;
    std::string path = base;
    if (relative.front() != '/') path += '/';
    path += relative;
    return path;
}

}  // namespace

const std::vector<std::string>& ServerFolder::PreparedItems() {
    // Kept in step with fill_home in scripts/test-servers.sh.
    static const std::vector<std::string> items = {
        "folder with spaces", "sub",           "empty folder",  "readme.txt",
        "file with spaces.txt", "random.bin",  ".hidden folder", "Ünïcödé folder",
        ".hidden file",       "Grüße €.txt",  "link to folder", "link to file",
    };
    return items;
}

ServerFolder::ServerFolder(const TestServer& server, std::string_view label)
    : serverRoot_(server.root) {
    struct stat rootInfo {};
    if (serverRoot_.empty() || ::stat(serverRoot_.c_str(), &rootInfo) != 0) {
        error_ = "no server folder at \"" + serverRoot_ + "\"";
        return;
    }
    owner_ = rootInfo.st_uid;
    group_ = rootInfo.st_gid;
    // Only root may give files to another user, and a root folder owned by 0:0 needs no change.
    giveAway_ = ::geteuid() == 0 && (owner_ != 0 || group_ != 0);

    // mkdtemp makes the name unique and the folder at once, so no two tests can share one.
    std::string pattern = serverRoot_ + "/" + std::string(label) + "-" +
                          std::to_string(::getpid()) + "-XXXXXX";
    // mkdtemp replaces the X's in place, so from here on `pattern` holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        error_ = "mkdtemp " + pattern + ": " + std::strerror(errno);
        return;
    }
    // mkdtemp creates the folder with mode 0700, which would keep out a server running as another
    // user.
    if (::chmod(pattern.c_str(), kFolderMode) != 0 ||
        (giveAway_ && ::lchown(pattern.c_str(), owner_, group_) != 0)) {
        error_ = "preparing " + pattern + ": " + std::strerror(errno);
        ::rmdir(pattern.c_str());
        return;
    }
    // Set last, because ok() and the destructor go by it: after a failure above there is nothing
    // to remove.
    local_ = pattern;
    name_ = fs::path(pattern).filename().string();
}

ServerFolder::~ServerFolder() {
    if (local_.empty()) return;
    std::error_code ignored;  // a folder left behind only costs disk space in a throw-away root
    fs::remove_all(local_, ignored);
}

std::string ServerFolder::remote(std::string_view relative) const {
    return Joined("/" + name_, relative);
}

std::string ServerFolder::local(std::string_view relative) const {
    return Joined(local_, relative);
}

void ServerFolder::giveToServerUser(std::string_view relative) {
    if (!giveAway_ || local_.empty()) return;
    const std::string top = local(relative);
    // Failing here shows later as the server refusing the item, with a clearer message.
    (void)::lchown(top.c_str(), owner_, group_);
    std::error_code error;
    // symlink_status looks at the link itself, so a link to a folder is not walked and its target
    // keeps its owner.
    if (!fs::is_directory(fs::symlink_status(top, error))) return;
    for (fs::recursive_directory_iterator it(top, error), end; !error && it != end;
         it.increment(error)) {
        (void)::lchown(it->path().c_str(), owner_, group_);
    }
}

bool ServerFolder::makeFolder(std::string_view relative) {
    if (local_.empty()) return false;
    std::error_code error;
    fs::path made = local_;
    // relative_path() drops a leading slash; appending an absolute part would replace `made` and
    // leave this folder.
    for (const auto& part : fs::path(relative).relative_path()) {
        made /= part;
        // Returns false without an error when the folder already exists, so only new ones get the
        // mode and owner.
        if (fs::create_directory(made, error)) {
            ::chmod(made.c_str(), kFolderMode);
            giveToServerUser(fs::relative(made, local_).string());
        }
        if (error) {
            error_ = "mkdir " + made.string() + ": " + error.message();
            return false;
        }
    }
    return true;
}

bool ServerFolder::writeFile(std::string_view relative, std::string_view bytes) {
    if (local_.empty()) return false;
    const fs::path path = local(relative);
    const fs::path parent = fs::relative(path.parent_path(), local_);
    // For "a.txt" the parent is "." and nothing is made; for "sub/a.txt" it is "sub".
    if (parent != "." && !makeFolder(parent.string())) return false;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            error_ = "writing " + path.string();
            return false;
        }
    }
    giveToServerUser(relative);
    return true;
}

bool ServerFolder::copyPrepared(const std::vector<std::string>& items) {
    if (local_.empty()) return false;
    for (const auto& item : items) {
        std::error_code error;
        // No overwrite option is given, so a file that already exists here is an error. Items
        // copied before a failure stay.
        fs::copy(fs::path(serverRoot_) / item, fs::path(local_) / item,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
        if (error) {
            error_ = "copying " + item + ": " + error.message();
            return false;
        }
        giveToServerUser(item);
    }
    return true;
}

bool ServerFolder::copyPreparedTree() { return copyPrepared(PreparedItems()); }

}  // namespace testsupport
