// A copy killed half-way: nothing stands under the file's own name, and the
// temporary it left is removed by the next copy into that folder (and only
// the temporaries of runs that are gone).
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CopierHarness.h"
#include "LocalTrees.h"

extern char** environ;

namespace localtest {
namespace {

// More than two pieces, so the copy is surely caught between two of them.
constexpr std::size_t kBigBytes = 3 * CFSCopyObject::kPieceBytes + 4097;

// A child copying SOURCE into FOLDER (over a file of its name with
// `replace`), stopped once a new file there holds bytes.
class CopyChild {
public:
    CopyChild(const std::string& source, const std::string& folder, bool replace) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<std::string> args{OSTREL_LOCAL_COPY_CHILD};
        if (replace) args.emplace_back("--replace");
        args.insert(args.end(), {source, folder});
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&fPid, argv[0], &actions, nullptr, argv.data(), environ) != 0) fPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        fOut = fdopen(out[0], "r");
    }
    ~CopyChild() {
        Kill();
        if (fOut != nullptr) fclose(fOut);
    }
    CopyChild(const CopyChild&) = delete;
    CopyChild& operator=(const CopyChild&) = delete;

    bool Started() const { return fPid > 0 && fOut != nullptr; }
    // The child's line once a file is half-way, "" when it ended without one.
    std::string WaitForFilling() {
        char line[4096];
        if (fgets(line, sizeof line, fOut) == nullptr) return "";
        std::string text = line;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    // SIGKILL, and the child is reaped; true when the signal ended it.
    bool Kill() {
        if (fPid <= 0) return false;
        (void)kill(fPid, SIGKILL);
        int status = 0;
        const bool reaped = waitpid(fPid, &status, 0) == fPid;
        fPid = -1;
        return reaped && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t fPid = -1;
    FILE* fOut = nullptr;
};

// The id of a process that has ended.
pid_t EndedProcess() {
    pid_t pid = -1;
    char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    (void)waitpid(pid, &status, 0);
    return pid;
}

std::string TemporaryOf(const std::string& name, pid_t pid, int count) {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%x-%x", static_cast<unsigned>(pid), static_cast<unsigned>(count));
    return "." + name + ".ostrel-" + numbers;
}

class InterruptedCopyTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fDisk.Ok() && fShm.Ok()); }

    TempFolder fDisk{kDiskBase};
    TempFolder fShm{kTmpfsBase};
};

TEST_F(InterruptedCopyTest, AKilledCopyLeavesNothingUnderTheNameAndTheNextCopyClearsItsTemporary) {
    struct SCase {
        const char* name;
        bool oldFile;  // a file of the name was there before
    };
    for (const SCase c : {SCase{"new file", false}, SCase{"replacing", true}}) {
        TempFolder to(kDiskBase);
        WriteFile(fShm / "big.bin", Pattern(kBigBytes, 9), 0644);
        if (c.oldFile) WriteFile(to / "big.bin", "the old file");
        std::string filling;
        {
            CopyChild child(fShm / "big.bin", to.Path(), c.oldFile);
            ASSERT_TRUE(child.Started()) << c.name;
            const std::string line = child.WaitForFilling();
            ASSERT_EQ(line.rfind("filling ", 0), 0u) << c.name << ": " << line;
            filling = line.substr(8);
            ASSERT_TRUE(child.Kill()) << c.name;
        }
        // Under its own name: nothing, or the old file whole.
        EXPECT_EQ(ReadFile(to / "big.bin"), c.oldFile ? "the old file" : "<missing>") << c.name;
        EXPECT_NE(filling, "big.bin") << c.name;
        EXPECT_EQ(filling.rfind(".big.bin.ostrel-", 0), 0u) << c.name << ": " << filling;
        EXPECT_TRUE(Exists(to / filling)) << c.name;

        CopierHarness harness(AnswerAlways(kAnswerYes));
        ASSERT_TRUE(harness.Copy({fShm / "big.bin"}, to.Path()));
        EXPECT_EQ(harness.Receiver().Codes(), c.oldFile ? std::vector<int>{FtpFileExistErr} : std::vector<int>{})
            << c.name;
        EXPECT_EQ(Names(to.Path()), std::vector<std::string>{"big.bin"}) << c.name;
        ExpectSameTree(fShm / "big.bin", to / "big.bin");
        ASSERT_EQ(unlink((fShm / "big.bin").c_str()), 0);
    }
}

TEST_F(InterruptedCopyTest, OnlyTheTemporariesOfEndedRunsAreRemoved) {
    const pid_t ended = EndedProcess();
    ASSERT_GT(ended, 0);
    struct SCase {
        std::string name;
        bool removed;
    };
    const std::vector<SCase> cases{
        {TemporaryOf("film.mkv", ended, 1), true},
        {TemporaryOf("a b", ended, 0x1f), true},
        {TemporaryOf("film.mkv", getpid(), 2), false},  // a run still going
        {TemporaryOf("film.mkv", 1, 3), false},         // a live process
        {"film.mkv.ostrel-" + std::to_string(ended) + "-1", false},  // not hidden
        {".ostrel-" + std::to_string(ended) + "-1", false},          // no name of its own
        {".notes.ostrel-backup", false},
        {".notes.ostrel-" + std::to_string(ended), false},
        {".notes.ostrel-" + std::to_string(ended) + "-1x", false},
        {".notes.ostrel-12345678a-1", false},  // more digits than a process id has
        {"plain", false},
    };
    MakeFolder(fShm / "box");
    WriteFile(fShm / "box/new", "copied");
    MakeFolder(fDisk / "box");
    for (const SCase& c : cases) {
        WriteFile(fDisk / c.name, "left " + c.name);
        WriteFile(fDisk / ("box/" + c.name), "left inside " + c.name);
    }
    // A folder named like a temporary is none of ours.
    const std::string folderLike = TemporaryOf("dir", ended, 4);
    MakeFolder(fDisk / folderLike);

    CopierHarness harness(AnswerAlways(kAnswerCancel));
    ASSERT_TRUE(harness.Copy({fShm / "box"}, fDisk.Path()));
    EXPECT_TRUE(harness.Receiver().Questions().empty());
    for (const SCase& c : cases) {
        EXPECT_EQ(Exists(fDisk / c.name), !c.removed) << c.name;
        // The folder merged into is cleared too.
        EXPECT_EQ(Exists(fDisk / ("box/" + c.name)), !c.removed) << "box/" << c.name;
    }
    EXPECT_TRUE(Exists(fDisk / folderLike));
    EXPECT_EQ(ReadFile(fDisk / "box/new"), "copied");
}

}  // namespace
}  // namespace localtest
