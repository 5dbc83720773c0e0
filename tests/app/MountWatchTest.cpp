// The mount table watch: a file system mounted and unmounted while the
// program runs is told each time. The test mounts a tmpfs in a mount
// namespace of its own (a child process in a new user namespace), so it
// needs no rights and changes nothing outside; where user namespaces are
// not allowed it skips.
#include <QCoreApplication>

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/MountWatch.h"

namespace {

constexpr int kNoNamespace = 77;

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return bool(out.flush());
}

// Child: the watch counts the changes of a mount and an unmount.
int WatchAMountAndAnUnmount(const std::string& point) {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return kNoNamespace;
    WriteFile("/proc/self/setgroups", "deny");
    if (!WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
        return kNoNamespace;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kNoNamespace;
    int argc = 1;
    char name[] = "mountwatch";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    int changes = 0;
    MountWatch watch([&] { ++changes; });
    if (!watch.Watching()) return 2;
    auto serveUntil = [&](int count) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (changes < count && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return changes >= count;
    };
    // Nothing changed yet: nothing told.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    if (changes != 0) return 3;
    if (mount("tmpfs", point.c_str(), "tmpfs", 0, nullptr) != 0) return kNoNamespace;
    if (!serveUntil(1)) return 4;
    if (umount(point.c_str()) != 0) return 5;
    if (!serveUntil(2)) return 6;
    return 0;
}

TEST(MountWatch, AMountAndAnUnmountAreEachTold) {
    char folder[] = "/tmp/ostrel-mountwatch-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(WatchAMountAndAnUnmount(folder));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    rmdir(folder);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "user and mount namespaces are not allowed here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1 none, 2 no watch, 3 told without a change, 4 mount not told, "
                                         "5 unmount failed, 6 unmount not told";
}

}  // namespace
