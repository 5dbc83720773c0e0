// The Trash move: into the Trash of the data home, made when it is missing,
// with the ".trashinfo" that names where the item was, percent-encoded byte
// by byte as the desktop's own trash writes it; never into a folder "files"
// of the current folder. Names that are no UTF-8, names with a line feed and
// dangling links go like any other item.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/Trash.h"

namespace {

namespace fs = std::filesystem;

class Trash : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ostrel-trash-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        setenv("HOME", base.c_str(), 1);
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        fs::create_directory(base + "/work");
        fs::create_directory(base + "/cwd");
        oldCwd = fs::current_path();
        fs::current_path(base + "/cwd");
    }
    void TearDown() override {
        fs::current_path(oldCwd);
        std::error_code ignored;  // a leftover folder in /tmp harms no later test
        fs::remove_all(base, ignored);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The "Path=" line of the item's info file.
    std::string InfoPath(const std::string& trashedName) const {
        const std::string info = Read(base + "/data/Trash/info/" + trashedName + ".trashinfo");
        const std::size_t at = info.find("\nPath=");
        if (at == std::string::npos) return {};
        return info.substr(at + 6, info.find('\n', at + 6) - at - 6);
    }

    std::string base;
    fs::path oldCwd;
};

TEST_F(Trash, AMissingDataHomeIsMadeAndTheItemLandsInItsTrash) {
    ASSERT_FALSE(fs::exists(base + "/data"));
    std::ofstream(base + "/work/gone.txt") << "bytes";
    const plat::STrashResult moved = plat::MoveToTrash(base + "/work/gone.txt");
    ASSERT_TRUE(moved.ok) << std::strerror(moved.error);
    EXPECT_FALSE(fs::exists(base + "/work/gone.txt"));
    EXPECT_EQ(moved.trashedPath, base + "/data/Trash/files/gone.txt");
    EXPECT_EQ(Read(base + "/data/Trash/files/gone.txt"), "bytes");
    const std::string info = Read(base + "/data/Trash/info/gone.txt.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + base + "/work/gone.txt\nDeletionDate=", 0), 0u) << info;
    EXPECT_FALSE(fs::exists(base + "/cwd/files")) << "nothing goes to the current folder";
    EXPECT_EQ(fs::status(base + "/data/Trash").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(Trash, AFolderGoesWholeAndASecondItemOfTheSameNameKeepsTheFirst) {
    fs::create_directories(base + "/work/dir/inner");
    std::ofstream(base + "/work/dir/inner/a.txt") << "a";
    ASSERT_TRUE(plat::MoveToTrash(base + "/work/dir").ok);
    EXPECT_TRUE(fs::exists(base + "/data/Trash/files/dir/inner/a.txt"));
    fs::create_directory(base + "/work/dir");
    const plat::STrashResult second = plat::MoveToTrash(base + "/work/dir/");
    ASSERT_TRUE(second.ok);
    EXPECT_NE(second.trashedPath, base + "/data/Trash/files/dir");
    EXPECT_TRUE(fs::exists(base + "/data/Trash/files/dir/inner/a.txt")) << "the first stays";
    EXPECT_EQ(InfoPath(fs::path(second.trashedPath).filename().string()), base + "/work/dir");
}

TEST_F(Trash, AnItemThatIsNotThereAnswersWhy) {
    const plat::STrashResult moved = plat::MoveToTrash(base + "/work/none.txt");
    EXPECT_FALSE(moved.ok);
    EXPECT_EQ(moved.error, ENOENT);
    EXPECT_TRUE(moved.trashedPath.empty());
}

TEST_F(Trash, ADataHomeThatCannotBeMadeMovesNothing) {
    // A file where the data home's parent should be: the Trash cannot be set up.
    std::ofstream(base + "/blocker") << "x";
    setenv("XDG_DATA_HOME", (base + "/blocker/data").c_str(), 1);
    std::ofstream(base + "/work/stays.txt") << "s";
    EXPECT_FALSE(plat::MoveToTrash(base + "/work/stays.txt").ok);
    EXPECT_TRUE(fs::exists(base + "/work/stays.txt"));
    EXPECT_FALSE(fs::exists(base + "/cwd/files"));
}

TEST_F(Trash, NamesOfEveryKindAreTrashedAndTheirPathsEncodedByteByByte) {
    struct Case {
        std::string name;
        std::string encoded;
    } cases[] = {
        {"sp ace.txt", "sp%20ace.txt"},
        {"per%cent.txt", "per%25cent.txt"},
        {"\xFF\xFE-latin.txt", "%FF%FE-latin.txt"},
        {"line\nfeed.txt", "line%0Afeed.txt"},
        {"caf\xC3\xA9 & (more)!.txt", "caf%C3%A9%20%26%20%28more%29%21.txt"},
        {"hash#and?query", "hash%23and%3Fquery"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::TrashInfoPathText(c.name));
        const std::string path = base + "/work/" + c.name;
        std::ofstream(path) << "x";
        const plat::STrashResult moved = plat::MoveToTrash(path);
        ASSERT_TRUE(moved.ok) << std::strerror(moved.error);
        EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
        EXPECT_EQ(moved.trashedPath, base + "/data/Trash/files/" + c.name);
        EXPECT_EQ(InfoPath(c.name), plat::TrashInfoPathText(base + "/work/") + c.encoded);
    }
}

TEST_F(Trash, ADanglingLinkGoesAsALink) {
    fs::create_symlink(base + "/work/missing-target", base + "/work/dangling");
    const plat::STrashResult moved = plat::MoveToTrash(base + "/work/dangling");
    ASSERT_TRUE(moved.ok) << std::strerror(moved.error);
    EXPECT_TRUE(fs::is_symlink(moved.trashedPath));
    EXPECT_EQ(fs::read_symlink(moved.trashedPath), base + "/work/missing-target");
    EXPECT_FALSE(fs::exists(fs::symlink_status(base + "/work/dangling")));
}

TEST_F(Trash, ANameTooLongForItsInfoFileStaysAndLeavesNoInfo) {
    const std::string name(250, 'n');  // the info file's name would pass the system's limit
    std::ofstream(base + "/work/" + name) << "k";
    const plat::STrashResult moved = plat::MoveToTrash(base + "/work/" + name);
    EXPECT_FALSE(moved.ok);
    EXPECT_EQ(moved.error, ENAMETOOLONG);
    EXPECT_TRUE(fs::exists(base + "/work/" + name));
    EXPECT_TRUE(fs::is_empty(base + "/data/Trash/info"));
    EXPECT_TRUE(fs::is_empty(base + "/data/Trash/files"));
}

TEST_F(Trash, AnItemThatCannotBeMovedStaysAndLeavesNoInfo) {
    fs::create_directory(base + "/work/locked");
    std::ofstream(base + "/work/locked/kept.txt") << "k";
    fs::permissions(base + "/work/locked", fs::perms::owner_read | fs::perms::owner_exec);
    const plat::STrashResult moved = plat::MoveToTrash(base + "/work/locked/kept.txt");
    fs::permissions(base + "/work/locked", fs::perms::owner_all);
    if (geteuid() == 0) GTEST_SKIP() << "root may write any folder";
    EXPECT_FALSE(moved.ok);
    EXPECT_EQ(moved.error, EACCES);
    EXPECT_TRUE(fs::exists(base + "/work/locked/kept.txt"));
    EXPECT_TRUE(fs::is_empty(base + "/data/Trash/info"));
}

// An item on another file system goes to that volume's own Trash, with its path relative to
// the volume's top folder.
TEST_F(Trash, AnItemOnAnotherVolumeGoesToThatVolumesTrash) {
    const std::string volume = "/dev/shm";
    struct stat there {}, here {};
    if (stat(volume.c_str(), &there) != 0 || stat(base.c_str(), &here) != 0 || there.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system to try";
    char pattern[] = "/dev/shm/ostrel-trash-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string name = fs::path(folder).filename().string() + "-item";
    std::ofstream(folder + "/" + name) << "v";
    const plat::STrashResult moved = plat::MoveToTrash(folder + "/" + name);
    ASSERT_TRUE(moved.ok) << std::strerror(moved.error);
    const std::string trash = volume + "/.Trash-" + std::to_string(getuid());
    EXPECT_EQ(moved.trashedPath, trash + "/files/" + name);
    const std::string info = Read(trash + "/info/" + name + ".trashinfo");
    EXPECT_NE(info.find("\nPath=" + fs::path(folder).filename().string() + "/" + name + "\n"), std::string::npos) << info;
    std::error_code ignored;
    fs::remove(moved.trashedPath, ignored);
    fs::remove(trash + "/info/" + name + ".trashinfo", ignored);
    fs::remove_all(folder, ignored);
}

// The desktop's own trash (gio) writes the same "Path=" for the same names.
TEST_F(Trash, TheInfoPathIsWhatTheDesktopsTrashWrites) {
    if (access("/usr/bin/gio", X_OK) != 0) GTEST_SKIP() << "gio is not installed";
    const std::string names[] = {"sp ace.txt", "per%cent.txt", "\xFF\xFE-latin.txt", "line\nfeed.txt",
                                 "caf\xC3\xA9 & (more)!.txt", "hash#and?query"};
    fs::create_directory(base + "/theirs");
    for (const std::string& name : names) {
        SCOPED_TRACE(plat::TrashInfoPathText(name));
        std::ofstream(base + "/work/" + name) << "x";
        ASSERT_TRUE(plat::MoveToTrash(base + "/work/" + name).ok);
        const std::string ours = InfoPath(name);
        fs::remove(base + "/data/Trash/info/" + name + ".trashinfo");
        fs::remove(base + "/data/Trash/files/" + name);
        std::ofstream(base + "/work/" + name) << "x";
        const pid_t child = fork();
        if (child == 0) {
            const std::string path = base + "/work/" + name;
            execl("/usr/bin/gio", "gio", "trash", path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(InfoPath(name), ours);
    }
}

// The trash's own address of a trashed name: every byte but the unreserved
// ones percent-encoded.
std::string TrashURI(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "trash:///";
    for (const unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += char(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

// Runs `script` with `arguments` under a session bus of its own (the trash's
// daemon lives on it); true when it exits 0.
bool RunOnOwnBus(const std::string& script, const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"dbus-run-session", "--", "sh", "-c", script, "sh"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (std::string& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv("/usr/bin/dbus-run-session", argv.data());
        _exit(127);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The desktop's trash restores what we trashed exactly as what it trashed
// itself: the same names (its restore writes a name with bytes beyond ASCII or
// a line feed in escaped form, for its own items too), the same bytes, the
// link, the folder made again. Its restore needs gvfs.
TEST_F(Trash, TheDesktopsTrashRestoresWhatWeTrashedAsItsOwn) {
    if (access("/usr/bin/gio", X_OK) != 0 || access("/usr/bin/dbus-run-session", X_OK) != 0 ||
        access("/usr/libexec/gvfsd-trash", X_OK) != 0)
        GTEST_SKIP() << "gio, dbus-run-session or gvfs's trash is not installed";
    const std::vector<std::string> names = {"sp ace.txt", "per%cent.txt", "\xFF\xFE-latin.txt", "line\nfeed.txt",
                                            "caf\xC3\xA9 & (more)!.txt", "dangling"};
    const std::string sub = base + "/work/sub";
    std::vector<std::string> uris;
    for (const std::string& name : names) uris.push_back(TrashURI(name));
    // Each name and what it holds (a link's target), as the folder holds them after a restore.
    const auto restored = [&](bool ours) {
        fs::create_directory(sub);
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            paths.push_back(sub + "/" + name);
            if (name == "dangling")
                fs::create_symlink(base + "/work/missing-target", paths.back());
            else
                std::ofstream(paths.back()) << "bytes of " << name;
        }
        if (ours) {
            for (const std::string& path : paths) EXPECT_TRUE(plat::MoveToTrash(path).ok) << path;
        } else {
            EXPECT_TRUE(RunOnOwnBus("for path; do gio trash \"$path\" || exit 1; done", paths));
        }
        fs::remove(sub);
        EXPECT_TRUE(RunOnOwnBus("for uri; do gio trash --restore \"$uri\" || exit 1; done", uris));
        std::map<std::string, std::string> held;
        for (const fs::directory_entry& entry : fs::directory_iterator(sub))
            held[entry.path().filename().string()] =
                entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string() : Read(entry.path().string());
        EXPECT_TRUE(fs::is_empty(base + "/data/Trash/info"));
        fs::remove_all(sub);
        return held;
    };
    const std::map<std::string, std::string> ours = restored(true);
    const std::map<std::string, std::string> theirs = restored(false);
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(ours.size(), names.size());
    for (const char* name : {"sp ace.txt", "per%cent.txt"})
        EXPECT_EQ(ours.count(name) ? ours.at(name) : "", std::string("bytes of ") + name) << name;
    EXPECT_EQ(ours.count("dangling") ? ours.at("dangling") : "", "-> " + base + "/work/missing-target");
}

}  // namespace
