// A local copy walks its trees with the engine's one folder walker: its depth
// limit, its link rule and its stop hold for a copy between two local folders
// as for every other walk, and what ends early never counts as a whole copy.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CopierHarness.h"
#include "LocalTrees.h"
#include "engine/FolderWalk.h"

namespace localtest {
namespace {

// Every item below `root` by its path: a folder as "<folder>", a link as
// "-> target", a file by its bytes; with `modes`, each folder's and file's
// permission bits too (as "<path> mode").
std::map<std::string, std::string> Snapshot(const std::string& root, bool modes = false,
                                            const std::string& prefix = "") {
    std::map<std::string, std::string> items;
    for (const std::string& name : Names(root)) {
        const std::string path = root + "/" + name;
        const std::string shown = prefix + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX] = {};
            const ssize_t length = readlink(path.c_str(), target, sizeof target);
            items[shown] = "-> " + std::string(target, static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
            continue;
        }
        if (modes) items[shown + " mode"] = std::to_string(st.st_mode & 07777);
        if (S_ISDIR(st.st_mode)) {
            items[shown] = "<folder>";
            items.merge(Snapshot(path, modes, shown + "/"));
        } else {
            items[shown] = ReadFile(path);
        }
    }
    return items;
}

// "tree/d/d/.../d" with `levels` folders of d below the tree.
std::string Chain(int levels) {
    std::string path = "tree";
    for (int level = 0; level < levels; ++level) path += "/d";
    return path;
}

struct SWalkCase {
    const char* name;
    bool move;
    // Makes the run's items below the source folder (and what the destination holds before).
    std::function<void(const std::string& from, const std::string& to)> make;
    std::vector<std::string> items;  // the run's items, below the source folder
    std::vector<int> codes;          // the questions asked, in order
    bool sourceKept;                 // a move left the source as it was
    bool arrivesAsItWas;             // the destination holds the source as it was, bits and all
    // What the destination must show afterwards (its snapshot given).
    std::function<void(const std::map<std::string, std::string>& arrived)> check;
};

class CopyWalkTest : public ::testing::TestWithParam<SWalkCase> {
protected:
    TempFolder fFrom{kTmpfsBase};
    TempFolder fTo{kDiskBase};
};

TEST_P(CopyWalkTest, TheWalkersRulesHoldForALocalCopy) {
    const SWalkCase& c = GetParam();
    ASSERT_TRUE(fFrom.Ok() && fTo.Ok());
    c.make(fFrom.Path(), fTo.Path());
    const auto before = Snapshot(fFrom.Path(), true);
    CLocalCopier* copier = nullptr;
    CopierHarness harness([&](const SQuestion& q) {
        // The stop comes while the walk is inside the tree.
        if (q.code == FtpFileExistErr) copier->StopThread();
        return SReply{kAnswerYes};
    });
    copier = &harness.Copier();
    std::vector<std::string> paths;
    for (const std::string& item : c.items) paths.push_back(fFrom / item);
    ASSERT_TRUE(harness.Run(paths, &fTo.Path(), c.move));
    EXPECT_EQ(harness.Receiver().Codes(), c.codes);
    if (c.move) {
        if (c.sourceKept) {
            EXPECT_EQ(Snapshot(fFrom.Path(), true), before);
        } else {
            EXPECT_TRUE(Names(fFrom.Path()).empty());
        }
    }
    const auto arrived = Snapshot(fTo.Path());
    // Nothing half-made stays behind: no temporary of a file.
    for (const auto& [path, bytes] : arrived) EXPECT_EQ(path.find(".ostrel-"), std::string::npos) << path;
    if (c.arrivesAsItWas) {
        EXPECT_EQ(Snapshot(fTo.Path(), true), before);
    }
    c.check(arrived);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CopyWalkTest,
    ::testing::Values(
        // One folder deeper than the walker goes: the copy stops there with its notice, the run
        // ends, and the move keeps every source.
        SWalkCase{"TheDepthLimitEndsTheCopyAndTheMoveKeepsItsSource", true,
                  [](const std::string& from, const std::string&) {
                      std::string path = from + "/tree";
                      MakeFolder(path);
                      for (int level = 0; level < CFolderWalk::kDepthLimit; ++level) {
                          path += "/d";
                          MakeFolder(path);
                          WriteFile(path + "/f", "at " + std::to_string(level + 1));
                      }
                      WriteFile(from + "/after", "the next item of the run");
                  },
                  {"tree", "after"}, {FtpCdListErr}, true, false,
                  [](const std::map<std::string, std::string>& arrived) {
                      const int deepest = CFolderWalk::kDepthLimit - 1;
                      EXPECT_EQ(arrived.at(Chain(deepest)), "<folder>");
                      // The folder past the limit is not left behind empty.
                      EXPECT_EQ(arrived.count(Chain(deepest + 1)), 0u);
                      EXPECT_EQ(arrived.count("after"), 0u);
                  }},
        // Links that lead back up are copied as the links they are, never walked into; a link
        // to a folder given as an item is a link too. The move is whole, so its sources go.
        SWalkCase{"ALoopOfFolderLinksIsCopiedAsLinks", true,
                  [](const std::string& from, const std::string&) {
                      MakeFolder(from + "/tree");
                      MakeFolder(from + "/tree/a");
                      WriteFile(from + "/tree/a/file", "once");
                      ASSERT_EQ(symlink("..", (from + "/tree/a/up").c_str()), 0);
                      ASSERT_EQ(symlink("a", (from + "/tree/b").c_str()), 0);
                      ASSERT_EQ(symlink("tree", (from + "/to-tree").c_str()), 0);
                  },
                  {"tree", "to-tree"}, {}, false, true,
                  [](const std::map<std::string, std::string>& arrived) {
                      const std::map<std::string, std::string> expected{
                          {"to-tree", "-> tree"},    {"tree", "<folder>"},   {"tree/a", "<folder>"},
                          {"tree/a/file", "once"}, {"tree/a/up", "-> .."}, {"tree/b", "-> a"}};
                      EXPECT_EQ(arrived, expected);
                  }},
        // A stop asked inside the tree ends the copy there as a stop: the file being copied
        // keeps its old bytes, and the run's next item is not copied.
        SWalkCase{"AStopInsideTheTreeEndsTheRun", false,
                  [](const std::string& from, const std::string& to) {
                      MakeFolder(from + "/tree");
                      MakeFolder(from + "/tree/sub");
                      WriteFile(from + "/tree/sub/x", "new x");
                      WriteFile(from + "/after", "the next item of the run");
                      MakeFolder(to + "/tree");
                      MakeFolder(to + "/tree/sub");
                      WriteFile(to + "/tree/sub/x", "old x");
                  },
                  {"tree", "after"}, {FtpFileExistErr}, true, false,
                  [](const std::map<std::string, std::string>& arrived) {
                      EXPECT_EQ(arrived.at("tree/sub/x"), "old x");
                      EXPECT_EQ(arrived.count("after"), 0u);
                  }},
        // A link whose target is gone is an item like any other, and a tree nobody may write
        // to arrives with its bits: the move is whole, so its sources go.
        SWalkCase{"ADanglingLinkAndAReadOnlyTreeAreMovedWhole", true,
                  [](const std::string& from, const std::string&) {
                      MakeFolder(from + "/tree");
                      MakeFolder(from + "/tree/sub");
                      WriteFile(from + "/tree/sub/kept", "read only", 0444);
                      WriteFile(from + "/tree/plain", "plain", 0400);
                      ASSERT_EQ(symlink("nowhere", (from + "/tree/gone").c_str()), 0);
                      ASSERT_EQ(symlink("missing", (from + "/top-gone").c_str()), 0);
                      ASSERT_EQ(chmod((from + "/tree/sub").c_str(), 0555), 0);
                      ASSERT_EQ(chmod((from + "/tree").c_str(), 0555), 0);
                  },
                  {"tree", "top-gone"}, {}, false, true,
                  [](const std::map<std::string, std::string>& arrived) {
                      EXPECT_EQ(arrived.at("tree/gone"), "-> nowhere");
                      EXPECT_EQ(arrived.at("top-gone"), "-> missing");
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// Every item below `path` (and itself) given to `user`.
void GiveTo(const std::string& path, uid_t user) {
    ASSERT_EQ(lchown(path.c_str(), user, user), 0) << path;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    for (const std::string& name : Names(path)) GiveTo(path + "/" + name, user);
}

// Root may look at everything: for as long as it lives, the test runs as another user then,
// over the folders given to that user.
class CAsAnotherUser {
public:
    static constexpr uid_t kOtherUser = 65534;
    explicit CAsAnotherUser(const std::vector<std::string>& folders) {
        if (geteuid() != 0) return;
        for (const std::string& folder : folders) GiveTo(folder, kOtherUser);
        fSwitched = setegid(kOtherUser) == 0 && seteuid(kOtherUser) == 0;
        EXPECT_TRUE(fSwitched);
    }
    ~CAsAnotherUser() {
        if (!fSwitched) return;
        EXPECT_EQ(seteuid(0), 0);
        EXPECT_EQ(setegid(0), 0);
    }
    CAsAnotherUser(const CAsAnotherUser&) = delete;
    CAsAnotherUser& operator=(const CAsAnotherUser&) = delete;

private:
    bool fSwitched = false;
};

struct SUnseenCase {
    const char* name;
    bool move;
    // Makes "tree" in the source folder (and what the destination holds before).
    std::function<void(const std::string& from, const std::string& to)> make;
    // The item below the tree that cannot be looked at when the copy comes to it ("": the one of
    // "a" and "b" not asked about), and why.
    std::string unseen;
    int err;
    std::vector<int> codes;  // the questions asked, in order
};

class CopyUnseenItemTest : public ::testing::TestWithParam<SUnseenCase> {
protected:
    TempFolder fFrom{kTmpfsBase};
    TempFolder fTo{kDiskBase};
};

// An item the walk listed and then could not look at is named with the system's reason: the copy
// is not whole, and a move keeps its source.
TEST_P(CopyUnseenItemTest, TheItemIsNamedWithItsReasonAndTheCopyIsNotWhole) {
    const SUnseenCase& c = GetParam();
    ASSERT_TRUE(fFrom.Ok() && fTo.Ok());
    c.make(fFrom.Path(), fTo.Path());
    const auto before = Snapshot(fFrom.Path(), true);
    const std::string tree = fFrom / "tree";
    CopierHarness harness([&](const SQuestion& q) {
        // Asked about one of two clashing files, the other goes from the source.
        if (q.code == FtpFileExistErr) {
            for (const char* other : {"a", "b"})
                if (q.text != other) (void)unlink((tree + "/" + other).c_str());
        }
        return SReply{kAnswerYes};
    });
    {
        CAsAnotherUser user({fFrom.Path(), fTo.Path()});
        ASSERT_TRUE(harness.Run({tree}, &fTo.Path(), c.move));
    }
    EXPECT_EQ(harness.Receiver().Codes(), c.codes);
    const std::vector<SQuestion>& asked = harness.Receiver().Questions();
    ASSERT_FALSE(asked.empty());
    const SQuestion& told = asked.back();
    EXPECT_EQ(told.code, FtpFileReadErr);
    EXPECT_EQ(told.mask, question::kMaskOkCancel);
    const std::string unseen = !c.unseen.empty() ? c.unseen : asked.front().text == "a" ? "b" : "a";
    EXPECT_EQ(told.text, tree + "/" + unseen);
    EXPECT_EQ(told.err, c.err);
    EXPECT_FALSE(harness.Copier().CopyObject()->CopiedWhole());
    if (c.move) {
        EXPECT_EQ(Snapshot(fFrom.Path(), true), before);
    }
    // What could be looked at arrived.
    EXPECT_EQ(ReadFile(fTo / "tree/plain"), "plain");
}

INSTANTIATE_TEST_SUITE_P(
    Items, CopyUnseenItemTest,
    ::testing::Values(
        // A folder that may be read but not searched lists its file, which cannot be looked at.
        SUnseenCase{"AFileThatCannotBeLookedAt", true,
                    [](const std::string& from, const std::string&) {
                        MakeFolder(from + "/tree");
                        WriteFile(from + "/tree/plain", "plain");
                        MakeFolder(from + "/tree/locked");
                        WriteFile(from + "/tree/locked/secret", "secret");
                        ASSERT_EQ(chmod((from + "/tree/locked").c_str(), 0444), 0);
                    },
                    "locked/secret", EACCES, {FtpFileReadErr}},
        // A file listed with its folder and gone before its turn.
        SUnseenCase{"AnItemThatVanished", false,
                    [](const std::string& from, const std::string& to) {
                        MakeFolder(from + "/tree");
                        WriteFile(from + "/tree/plain", "plain");
                        WriteFile(from + "/tree/a", "new a");
                        WriteFile(from + "/tree/b", "new b");
                        MakeFolder(to + "/tree");
                        WriteFile(to + "/tree/a", "old a");
                        WriteFile(to + "/tree/b", "old b");
                    },
                    "", ENOENT, {FtpFileExistErr, FtpFileReadErr}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SGoneCase {
    const char* name;
    bool move;
    bool goneBeforeTheRun;  // else while the run asks about the first item
    std::vector<int> codes;
};

class CopyGoneItemTest : public ::testing::TestWithParam<SGoneCase> {
protected:
    TempFolder fFrom{kTmpfsBase};
    TempFolder fTo{kDiskBase};
};

// One of the run's items gone before its turn is named with the reason, and the run goes on with
// the items after it.
TEST_P(CopyGoneItemTest, TheItemIsNamedAndTheRunGoesOn) {
    const SGoneCase& c = GetParam();
    ASSERT_TRUE(fFrom.Ok() && fTo.Ok());
    WriteFile(fFrom / "first", "first");
    WriteFile(fFrom / "gone", "gone");
    WriteFile(fFrom / "third", "third");
    // The question about the first item's name is where the other one is taken away.
    if (!c.goneBeforeTheRun) WriteFile(fTo / "first", "old first");
    const std::string gone = fFrom / "gone";
    CopierHarness harness([&](const SQuestion& q) {
        if (q.code == FtpFileExistErr) (void)unlink(gone.c_str());
        return SReply{kAnswerYes};
    });
    const auto goNow = [&] {
        if (c.goneBeforeTheRun) {
            ASSERT_EQ(unlink(gone.c_str()), 0);
        }
    };
    ASSERT_TRUE(harness.Run({fFrom / "first", gone, fFrom / "third"}, &fTo.Path(), c.move, {}, goNow));
    EXPECT_EQ(harness.Receiver().Codes(), c.codes);
    const std::vector<SQuestion>& asked = harness.Receiver().Questions();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().text, gone);
    EXPECT_EQ(asked.back().err, ENOENT);
    EXPECT_EQ(ReadFile(fTo / "first"), "first");
    EXPECT_EQ(ReadFile(fTo / "third"), "third");
    EXPECT_FALSE(Exists(fTo / "gone"));
    EXPECT_EQ(Exists(fFrom / "third"), !c.move);
}

INSTANTIATE_TEST_SUITE_P(
    Items, CopyGoneItemTest,
    ::testing::Values(SGoneCase{"GoneBeforeTheRun", true, true, {FtpFileReadErr}},
                      SGoneCase{"GoneDuringTheRun", false, false, {FtpFileExistErr, FtpFileReadErr}}),
    [](const auto& info) { return std::string(info.param.name); });

// A tree whose paths grow longer than a path may be: every item below a folder the walk can list is
// copied through the folders' handles, so a move of it arrives whole and only then lets its
// source go.
TEST(CopyWalkLongPaths, AnItemWhosePathIsTooLongStillArrivesBeforeItsSourceGoes) {
    TempFolder from(kTmpfsBase);
    TempFolder to(kDiskBase);
    ASSERT_TRUE(from.Ok() && to.Ok());
    MakeFolder(from / "deep");
    const std::string level(200, 'n');
    const std::string fileName(200, 'f');
    // Down to the last folder whose own path is still short enough to be listed by it.
    int levels = 0;
    std::string folder = "deep";
    int fd = open((from / folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    while ((from / folder).size() + 1 + level.size() < PATH_MAX - 1) {
        ASSERT_EQ(mkdirat(fd, level.c_str(), 0755), 0);
        const int inner = openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        ASSERT_GE(inner, 0);
        fd = inner;
        folder += "/" + level;
        ++levels;
    }
    ASSERT_GT((from / folder).size() + 1 + fileName.size(), static_cast<std::size_t>(PATH_MAX));
    const int file = openat(fd, fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    close(fd);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, "deep down", 9), 9);
    close(file);

    CopierHarness harness(AnswerAlways(kAnswerYes));
    ASSERT_TRUE(harness.Move({from / "deep"}, to.Path()));
    EXPECT_EQ(harness.Receiver().Codes(), std::vector<int>{});
    // Down the copy by handles, as no path reaches the file.
    fd = open((to / "deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int down = 0; down < levels && fd >= 0; ++down) {
        const int inner = openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = inner;
    }
    ASSERT_GE(fd, 0);
    const int arrived = openat(fd, fileName.c_str(), O_RDONLY | O_CLOEXEC);
    close(fd);
    ASSERT_GE(arrived, 0);
    char bytes[16] = {};
    EXPECT_EQ(read(arrived, bytes, sizeof bytes), 9);
    close(arrived);
    EXPECT_EQ(std::string(bytes), "deep down");
    EXPECT_FALSE(Exists(from / "deep"));
}

}  // namespace
}  // namespace localtest
