// The privileged commands and the login-password check, as a user and a
// group this test makes (and removes at the end; named after the test's
// process, so parallel runs never meet): PAM refuses a wrong password and
// accepts the right one; authtool changes an item's owner or group and
// refuses links, bad ids and anything else; PerformSuperCommand starts it
// from an argument list.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "services/DesktopOwner.h"
#include "services/PrivilegedCommand.h"

namespace {

namespace fs = std::filesystem;

// Runs a program from an argument list, `input` on its standard input; its exit status.
int RunTool(std::vector<std::string> argv, const std::string& input = std::string()) {
    int in[2] = {-1, -1};
    if (pipe(in) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], 0);
        close(in[0]);
        close(in[1]);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        std::vector<char*> pointers;
        for (std::string& text : argv) pointers.push_back(text.data());
        pointers.push_back(nullptr);
        execvp(pointers[0], pointers.data());
        _exit(127);
    }
    close(in[0]);
    if (!input.empty()) (void)!write(in[1], input.data(), input.size());
    close(in[1]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A user and a group of this test alone.
class TestAccount : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "making a test user needs root";
        name_ = "ostrel-t" + std::to_string(getpid());
        group_ = name_ + "g";
        ASSERT_EQ(RunTool({"groupadd", group_}), 0);
        ASSERT_EQ(RunTool({"useradd", "-M", "-N", "-s", "/bin/false", name_}), 0);
        ASSERT_EQ(RunTool({"chpasswd"}, name_ + ":" + kPassword + "\n"), 0);
        const passwd* user = getpwnam(name_.c_str());
        const group* grp = getgrnam(group_.c_str());
        ASSERT_TRUE(user && grp);
        uid_ = user->pw_uid;
        gid_ = grp->gr_gid;
        char pattern[] = "/tmp/ostrel-auth.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        file_ = folder_ + "/item";
        const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    void TearDown() override {
        if (!folder_.empty()) fs::remove_all(folder_);
        if (!name_.empty()) (void)RunTool({"userdel", name_});
        if (!group_.empty()) (void)RunTool({"groupdel", group_});
    }
    static struct stat Lstat(const std::string& path) {
        struct stat info {};
        (void)lstat(path.c_str(), &info);
        return info;
    }

    static constexpr const char* kPassword = "Right-pass-4711";
    std::string name_, group_, folder_, file_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

TEST_F(TestAccount, TheSystemRefusesAWrongPasswordAndAcceptsTheRightOne) {
    EXPECT_EQ(CheckLoginPassword(name_, "wrong password"), EPasswordCheck::kRefused);
    EXPECT_EQ(CheckLoginPassword(name_, ""), EPasswordCheck::kRefused);
    EXPECT_EQ(CheckLoginPassword(name_, kPassword), EPasswordCheck::kAccepted);
}

TEST_F(TestAccount, AuthtoolChangesTheGroupAndTheOwnerOfAnItem) {
    ASSERT_EQ(RunTool({OSTREL_AUTHTOOL, kAuthChoiceGroup, file_, std::to_string(gid_)}), 0);
    EXPECT_EQ(Lstat(file_).st_gid, gid_);
    ASSERT_EQ(RunTool({OSTREL_AUTHTOOL, kAuthChoiceOwner, file_, std::to_string(uid_)}), 0);
    EXPECT_EQ(Lstat(file_).st_uid, uid_);
    EXPECT_EQ(Lstat(file_).st_gid, gid_) << "the owner change keeps the group";
}

TEST_F(TestAccount, AuthtoolRefusesLinksBadIdsAndAnythingElse) {
    const std::string link = folder_ + "/link";
    ASSERT_EQ(symlink(file_.c_str(), link.c_str()), 0);
    const std::string gid = std::to_string(gid_);
    const std::vector<std::vector<std::string>> refused = {
        {kAuthChoiceGroup, link, gid},                 // a link: neither it nor its target changes
        {kAuthChoiceGroup, file_, gid + "x"},          // not a number
        {kAuthChoiceGroup, file_, "-" + gid},          // a sign
        {kAuthChoiceGroup, file_, " " + gid},          // a space
        {kAuthChoiceGroup, file_, ""},                 // nothing
        {kAuthChoiceGroup, file_, "4294967295"},       // the "unchanged" id
        {kAuthChoiceGroup, file_, "99999999"},         // no such group
        {kAuthChoiceOwner, file_, "99999999"},         // no such user
        {"3", file_, gid},                             // no such choice
        {"12", file_, gid},
        {kAuthChoiceGroup, "item", gid},               // not absolute
        {kAuthChoiceGroup, folder_ + "/missing", gid}, // nothing there
        {kAuthChoiceGroup, file_},                     // too few
        {kAuthChoiceGroup, file_, gid, gid},           // too many
    };
    const struct stat before = Lstat(file_);
    const struct stat linkBefore = Lstat(link);
    for (const auto& arguments : refused) {
        std::vector<std::string> argv{OSTREL_AUTHTOOL};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::string shown;
        for (const auto& a : arguments) shown += "[" + a + "]";
        EXPECT_EQ(RunTool(argv), 1) << shown;
        EXPECT_EQ(Lstat(file_).st_gid, before.st_gid) << shown;
        EXPECT_EQ(Lstat(file_).st_uid, before.st_uid) << shown;
        EXPECT_EQ(Lstat(link).st_gid, linkBefore.st_gid) << shown;
    }
}

TEST_F(TestAccount, PerformSuperCommandStartsTheToolAndTellsItsEnd) {
    std::mutex mutex;
    std::condition_variable done;
    std::vector<int> statuses;
    const auto ended = [&](int status) {
        std::lock_guard<std::mutex> lock(mutex);
        statuses.push_back(status);
        done.notify_all();
    };
    ASSERT_EQ(PerformSuperCommand({kAuthChoiceGroup, file_, std::to_string(gid_)}, ended, OSTREL_AUTHTOOL), 0);
    ASSERT_EQ(PerformSuperCommand({kAuthChoiceGroup, file_, "bad"}, ended, OSTREL_AUTHTOOL), 0);
    {
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [&] { return statuses.size() == 2; });
    }
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<int>{0, 1}));
    EXPECT_EQ(Lstat(file_).st_gid, gid_);
    // A path holding a NUL would reach the tool as another path: refused before anything starts.
    std::string cut = file_;
    cut.push_back('\0');
    cut += "/etc/passwd";
    EXPECT_EQ(PerformSuperCommand({kAuthChoiceGroup, cut, std::to_string(gid_)}, {}, OSTREL_AUTHTOOL), -1);
    // A missing or non-executable tool starts nothing.
    EXPECT_EQ(PerformSuperCommand({kAuthChoiceGroup, file_, "0"}, {}, folder_ + "/no-tool"), -1);
    EXPECT_EQ(PerformSuperCommand({kAuthChoiceGroup, file_, "0"}, {}, file_), -1);
}

TEST(PrivilegedCommand, TheToolIsLookedForBesideTheRunningProgram) {
    // The test program has no authtool beside it; a name with a folder is never taken.
    EXPECT_EQ(PathForTool("authtool"), std::string());
    EXPECT_EQ(PathForTool("../app/authtool"), std::string());
    EXPECT_EQ(PathForTool(""), std::string());
}

}  // namespace
