// Copies and moves between folders of the disk and of tmpfs: what a copy
// keeps, what a move on one file system keeps, and the answers about
// names that exist at the destination.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CopierHarness.h"
#include "LocalTrees.h"

namespace localtest {
namespace {

// Builds items in temporary folders on the disk and on tmpfs, runs the copier over them through a
// CopierHarness, and reads the folders back. The harness takes a function that answers the
// copier's questions, and its receiver records them, so a test can check both what was asked and
// what the answer did to the files. Where no question is expected the scripted answer is mostly
// cancel, and the recorded list has to stay empty. The fixture makes the two folders and skips its
// tests where they don't lie on two file systems, because a move takes a different path within one
// than across two.
constexpr time_t kOldTime = 1500000000;  // a July 2017 second, far from now
// The 4099 bytes past a full piece mean that a copy which stops after one piece loses data, and
// the tree comparison sees it.
constexpr std::size_t kLargeBytes = CFSCopyObject::kPieceBytes + 4099;  // more than one piece

// A tree with what a copy has to keep: bits, times to the nanosecond, user
// attributes (one longer than a first read takes), an empty file, a file of
// more than one piece, a link and a folder of its own bits.
void MakeSampleTree(const std::string& root) {
    MakeFolder(root, 0750);
    WriteFile(root + "/plain.txt", "hello\n", 0640);
    SetAttribute(root + "/plain.txt", "user.comment", "a note");
    // Longer than a first read of a value takes; ext4 keeps up to a block.
    SetAttribute(root + "/plain.txt", "user.long", Pattern(3000, 7));
    WriteFile(root + "/run.sh", "#!/bin/sh\necho hi\n", 0755);
    WriteFile(root + "/empty", "", 0600);
    WriteFile(root + "/large.bin", Pattern(kLargeBytes, 3), 0604);
    MakeFolder(root + "/sub", 0700);
    // A file nobody may write to by its bits: a copy that set the bits first and then reopened the
    // file for its 1000 bytes would be refused, unless it ran as root.
    WriteFile(root + "/sub/inner", Pattern(1000, 5), 0444);
    SetAttribute(root + "/sub", "user.folder", "kept");
    // The target is relative, so the link also resolves inside the copied tree. A fatal assertion
    // compiles only in a function that returns void, which is why this helper returns nothing.
    ASSERT_EQ(symlink("plain.txt", (root + "/link").c_str()), 0);
    int n = 0;
    // Times come after all contents, since creating an entry in a folder changes that folder's
    // modification time. Each item gets its own values, so mixed-up times show: /plain.txt gets
    // kOldTime + 1 and 123456790 nanoseconds, /sub as the seventh kOldTime + 7 and 123456796.
    for (const char* item : {"/plain.txt", "/run.sh", "/empty", "/large.bin", "/sub/inner", "/link", "/sub"}) {
        ++n;
        SetTimes(root + item, kOldTime + n, 123456789L + n);
    }
    // Only 5 nanoseconds, so a copy that rounds to micro- or milliseconds gives 0 here and is
    // caught.
    SetTimes(root, kOldTime, 5);
}

class LocalCopierTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure or a skip in SetUp keeps the test body from running, so the tests can
        // use both folders without checking them again.
        ASSERT_TRUE(fDisk.Ok() && fShm.Ok());
        if (!IsTmpfs(fShm.Path())) GTEST_SKIP() << kTmpfsBase << " is no tmpfs here";
        struct stat a, b;
        ASSERT_EQ(stat(fDisk.Path().c_str(), &a), 0);
        ASSERT_EQ(stat(fShm.Path().c_str(), &b), 0);
        // Different device numbers are what make a rename between the folders impossible. On one
        // device the tests named for crossing file systems could pass without a copy being made.
        if (a.st_dev == b.st_dev) GTEST_SKIP() << kDiskBase << " and " << kTmpfsBase << " are one file system";
    }

    // Both folders are made with the fixture object, before SetUp runs, so SetUp can only ask
    // afterwards whether that worked.
    TempFolder fDisk{kDiskBase};
    TempFolder fShm{kTmpfsBase};
};

// One run of the across-devices copy. The name becomes part of the test's name, so it may hold
// only letters, digits and underscores.
struct SDirection {
    const char* name;
    bool fromTmpfs;
};

class CopyAcrossTest : public LocalCopierTest, public ::testing::WithParamInterface<SDirection> {};

// The same checks run in both directions, because the file systems at either end may differ in
// what they store. The source is compared directly, as a copy leaves it in place.
TEST_P(CopyAcrossTest, KeepsBytesBitsTimesLinksAndUserAttributes) {
    const bool fromTmpfs = GetParam().fromTmpfs;
    const std::string source = (fromTmpfs ? fShm : fDisk) / "tree";
    const std::string target = (fromTmpfs ? fDisk : fShm).Path();
    MakeSampleTree(source);
    CopierHarness harness(AnswerAlways(kAnswerCancel));
    ASSERT_TRUE(harness.Copy({source}, target));
    EXPECT_TRUE(harness.Receiver().Questions().empty());
    ExpectSameTree(source, target + "/tree");
    // Nothing of the copy's own work is left beside it.
    EXPECT_EQ(Names(target), std::vector<std::string>{"tree"});
}

INSTANTIATE_TEST_SUITE_P(Directions, CopyAcrossTest,
                         ::testing::Values(SDirection{"TmpfsToDisk", true}, SDirection{"DiskToTmpfs", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalCopierTest, MoveOnOneFileSystemIsARenameThatKeepsTheInode) {
    MakeFolder(fDisk / "to");
    WriteFile(fDisk / "file", "bytes");
    MakeSampleTree(fDisk / "folder");
    // The inode numbers are read before the move, while the old paths still exist. A copy would
    // have new inodes, so equal numbers afterwards show a rename, and the one of sub/inner shows
    // that the folder went over whole and was not rebuilt.
    const ino_t file = Inode(fDisk / "file");
    const ino_t folder = Inode(fDisk / "folder");
    const ino_t inner = Inode(fDisk / "folder/sub/inner");
    CopierHarness harness(AnswerAlways(kAnswerCancel));
    ASSERT_TRUE(harness.Move({fDisk / "file", fDisk / "folder"}, fDisk / "to"));
    EXPECT_TRUE(harness.Receiver().Questions().empty());
    EXPECT_EQ(Inode(fDisk / "to/file"), file);
    EXPECT_EQ(Inode(fDisk / "to/folder"), folder);
    EXPECT_EQ(Inode(fDisk / "to/folder/sub/inner"), inner);
    EXPECT_FALSE(Exists(fDisk / "file"));
    EXPECT_FALSE(Exists(fDisk / "folder"));
}

TEST_F(LocalCopierTest, MoveAcrossFileSystemsCopiesThenDeletesTheSource) {
    MakeSampleTree(fShm / "tree");
    // The move deletes its source, so a second tree from the same helper is kept to compare with.
    // MakeSampleTree uses fixed contents, bits and times, which makes the two alike, and the extra
    // folder lets both be called "tree".
    MakeFolder(fShm / "reference");
    MakeSampleTree(fShm / "reference/tree");
    CopierHarness harness(AnswerAlways(kAnswerCancel));
    ASSERT_TRUE(harness.Move({fShm / "tree"}, fDisk.Path()));
    EXPECT_TRUE(harness.Receiver().Questions().empty());
    EXPECT_FALSE(Exists(fShm / "tree"));
    ExpectSameTree(fShm / "reference/tree", fDisk / "tree");
}

// The names run x, x copy, x copy 1, x copy 2 and so on. With a last number of 98 that is 100
// names: the original and 99 duplicates made without a question.
TEST_F(LocalCopierTest, DuplicatesInTheirOwnFolderFollowTheNamingRuleToItsLimit) {
    WriteFile(fDisk / "x", "original");
    CopierHarness harness(AnswerAlways(kAnswerNo));
    std::vector<std::string> expected{"x", "x copy"};
    for (int n = 1; n <= CFSCopyObject::kLastDuplicateNumber; ++n) expected.push_back("x copy " + std::to_string(n));
    // Starts at 1 because the first expected name is the original, which needs no run.
    for (std::size_t run = 1; run < expected.size(); ++run) {
        ASSERT_TRUE(harness.Duplicate({fDisk / "x"}));
        ASSERT_TRUE(harness.Receiver().Questions().empty()) << "run " << run;
    }
    std::vector<std::string> sorted = expected;
    // The list was built in number order, but the comparison needs string order, where "x copy 10"
    // comes before "x copy 2".
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Names(fDisk.Path()), sorted);
    EXPECT_EQ(ReadFile(fDisk / "x copy 98"), "original");

    // The hundredth copy finds every name taken and asks.
    ASSERT_TRUE(harness.Duplicate({fDisk / "x"}));
    ASSERT_EQ(harness.Receiver().Codes(), std::vector<int>{FtpFileExistErr});
    EXPECT_EQ(harness.Receiver().Questions()[0].mask, question::kMaskAllButtons);
    EXPECT_EQ(Names(fDisk.Path()).size(), expected.size());
}

TEST_F(LocalCopierTest, CopyIntoTheSameFolderGivesFoldersACopyNameToo) {
    MakeSampleTree(fDisk / "tree");
    CopierHarness harness(AnswerAlways(kAnswerCancel));
    ASSERT_TRUE(harness.Copy({fDisk / "tree"}, fDisk.Path()));
    EXPECT_TRUE(harness.Receiver().Questions().empty());
    EXPECT_EQ(Names(fDisk.Path()), (std::vector<std::string>{"tree", "tree copy"}));
    // The same contents under the new name (the folders' own names differ).
    for (const auto& name : Names(fDisk / "tree")) ExpectSameTree(fDisk / ("tree/" + name), fDisk / ("tree copy/" + name));
}

// Covers a copy into the folder itself, and a copy and a move into its subfolder. Even the answer
// yes doesn't start the copy; it only lets the run pass on to the next item.
TEST_F(LocalCopierTest, AFolderCopiedOrMovedIntoItselfAsksAndNothingOfItIsCopied) {
    struct SCase {
        const char* destination;
        bool move;
    };
    for (const SCase c : {SCase{"tree", false}, SCase{"tree/sub", false}, SCase{"tree/sub", true}}) {
        // Each case gets a new folder, since "other" lands inside the tree and the move case takes
        // it from its old place.
        TempFolder folder(kDiskBase);
        MakeSampleTree(folder / "tree");
        WriteFile(folder / "other", "copied after the question");
        MakeFolder(folder / "elsewhere");
        CopierHarness harness(AnswerAlways(kAnswerYes));
        const std::string destination = folder / c.destination;
        ASSERT_TRUE(harness.Run({folder / "tree", folder / "other"}, &destination, c.move));
        ASSERT_EQ(harness.Receiver().Codes(), std::vector<int>{MsgDirSubDir}) << c.destination;
        EXPECT_EQ(harness.Receiver().Questions()[0].mask, question::kMaskOkCancel);
        EXPECT_EQ(harness.Receiver().Questions()[0].text, "tree");
        // The folder is where it was, and nothing of it arrived.
        EXPECT_FALSE(Exists(destination + "/tree")) << c.destination;
        EXPECT_TRUE(Exists(folder / "tree/sub/inner"));
        // The run went on with the next item.
        EXPECT_TRUE(Exists(destination + "/other")) << c.destination;
    }
}

TEST_F(LocalCopierTest, AnExistingFileIsAskedAboutWithItsDetails) {
    WriteFile(fShm / "a", "new bytes");
    WriteFile(fDisk / "a", "old");
    CopierHarness harness(AnswerAlways(kAnswerNo));
    ASSERT_TRUE(harness.Copy({fShm / "a"}, fDisk.Path()));
    ASSERT_EQ(harness.Receiver().Codes(), std::vector<int>{FtpFileExistErr});
    const SQuestion& asked = harness.Receiver().Questions()[0];
    EXPECT_EQ(asked.mask, question::kMaskAllButtons);
    // Fatal, because the lines below index into the details and would read past the end of a
    // shorter list.
    ASSERT_EQ(asked.details.size(), 7u);
    EXPECT_EQ(asked.details[0], "a");
    EXPECT_EQ(asked.details[5], "L");  // a local copy
    EXPECT_EQ(asked.details[6], fDisk.Path());  // the folder it already is in
}

// An answer code that no button of the question gives.
constexpr int kAnswerOfNoButton = 32;

// Three files whose names exist at the destination and one whose name does
// not, answered in turn by the table's answers.
struct SAnswerCase {
    const char* name;
    std::vector<SReply> replies;  // to the questions, in order
    std::vector<std::string> expected;  // the destination's a, b, c and d afterwards
    std::size_t questions;
    std::vector<std::string> extraNames;  // further names the destination holds
};

// Takes the folders and the skip rule from LocalCopierTest and GetParam from the parameter
// interface, so each row of the table starts with its own pair of folders.
class ExistingAnswersTest : public LocalCopierTest, public ::testing::WithParamInterface<SAnswerCase> {};

TEST_P(ExistingAnswersTest, DecideWhatIsReplaced) {
    const SAnswerCase& c = GetParam();
    for (const char* name : {"a", "b", "c", "d"}) WriteFile(fShm / name, std::string("new ") + name);
    for (const char* name : {"a", "b", "c"}) WriteFile(fDisk / name, std::string("old ") + name);
    std::size_t asked = 0;
    // Hands out the row's replies one by one. A question beyond them gets cancel, so the run ends
    // instead of reading past the replies, and the surplus shows in the question count.
    CopierHarness harness([&](const SQuestion&) { return asked < c.replies.size() ? c.replies[asked++] : SReply{kAnswerCancel}; });
    ASSERT_TRUE(harness.Copy({fShm / "a", fShm / "b", fShm / "c", fShm / "d"}, fDisk.Path()));
    EXPECT_EQ(harness.Receiver().Questions().size(), c.questions);
    std::vector<std::string> found;
    for (const char* name : {"a", "b", "c", "d"}) found.push_back(ReadFile(fDisk / name));
    EXPECT_EQ(found, c.expected);
    std::vector<std::string> names{"a", "b", "c"};
    // ReadFile's result for a file that isn't there is matched against "<missing>", so the same
    // entry also decides whether d belongs in the folder listing.
    if (c.expected[3] != "<missing>") names.push_back("d");
    names.insert(names.end(), c.extraNames.begin(), c.extraNames.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Names(fDisk.Path()), names);
}

// In ANewName the first question is about a, which is written as "a renamed" while the old a
// stays. The second is about b, and no to all covers c too, so there are two questions. The name d
// is free, so it is copied without asking, even after no to all; only a run that has ended leaves
// it out.
INSTANTIATE_TEST_SUITE_P(
    Answers, ExistingAnswersTest,
    ::testing::Values(
        SAnswerCase{"ReplaceSkipReplace", {{kAnswerYes}, {kAnswerNo}, {kAnswerYes}}, {"new a", "old b", "new c", "new d"}, 3, {}},
        SAnswerCase{"SkipAll", {{kAnswerNoToAll}}, {"old a", "old b", "old c", "new d"}, 1, {}},
        SAnswerCase{"ReplaceAll", {{kAnswerNo}, {kAnswerYesToAll}}, {"old a", "new b", "new c", "new d"}, 2, {}},
        SAnswerCase{"CancelEndsTheRun", {{kAnswerYes}, {kAnswerCancel}}, {"new a", "old b", "old c", "<missing>"}, 2, {}},
        SAnswerCase{"ANewName", {{kAnswerNewName, "a renamed"}, {kAnswerNoToAll}}, {"old a", "old b", "old c", "new d"}, 2,
                    {"a renamed"}},
        // An answer no button gives puts nothing over an existing file: the run ends.
        SAnswerCase{"AnAnswerOfNoButtonEndsTheRun", {{kAnswerOfNoButton}}, {"old a", "old b", "old c", "<missing>"}, 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Yes is answered both times, yet neither item is replaced, so agreeing here only means going on.
// Two codes in the order of the items show that the first clash didn't end the run.
TEST_F(LocalCopierTest, AFileOverAFolderAndAFolderOverAFileAreLeftAlone) {
    WriteFile(fShm / "thing", "a file");
    MakeFolder(fShm / "place");
    MakeFolder(fDisk / "thing");
    WriteFile(fDisk / "place", "kept");
    CopierHarness harness(AnswerAlways(kAnswerYes));
    ASSERT_TRUE(harness.Copy({fShm / "thing", fShm / "place"}, fDisk.Path()));
    EXPECT_EQ(harness.Receiver().Codes(), (std::vector<int>{MsgFileOverDir, MsgDirOverFile}));
    for (const auto& q : harness.Receiver().Questions()) EXPECT_EQ(q.mask, question::kMaskOkCancel);
    struct stat st;
    ASSERT_EQ(lstat((fDisk / "thing").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(ReadFile(fDisk / "place"), "kept");
}

// Folders are merged without a question: "old" survives beside the new items. The existing folders
// start with other bits, 0777 against 0750 and 0755 against 0701, so bits left untouched would
// fail the comparison.
TEST_F(LocalCopierTest, AFolderOverAFolderIsCopiedIntoItAndTakesTheSourcesBitsAndTimes) {
    MakeFolder(fShm / "box", 0750);
    WriteFile(fShm / "box/new", "new");
    MakeFolder(fShm / "box/sub", 0701);
    WriteFile(fShm / "box/sub/inner", "inner");
    MakeFolder(fDisk / "box", 0777);
    WriteFile(fDisk / "box/old", "old");
    MakeFolder(fDisk / "box/sub", 0755);
    // Set after the contents are written, as adding entries would change the times again. The
    // copier is held to the same order: a folder's time must be put on after its contents have
    // arrived.
    SetTimes(fShm / "box/sub", kOldTime + 1, 111);
    SetTimes(fShm / "box", kOldTime, 222);
    CopierHarness harness(AnswerAlways(kAnswerCancel));
    ASSERT_TRUE(harness.Copy({fShm / "box"}, fDisk.Path()));
    EXPECT_TRUE(harness.Receiver().Questions().empty());
    EXPECT_EQ(Names(fDisk / "box"), (std::vector<std::string>{"new", "old", "sub"}));
    EXPECT_EQ(ReadFile(fDisk / "box/sub/inner"), "inner");
    for (const char* folder : {"box", "box/sub"}) {
        struct stat source, copy;
        ASSERT_EQ(lstat((fShm / folder).c_str(), &source), 0);
        ASSERT_EQ(lstat((fDisk / folder).c_str(), &copy), 0);
        EXPECT_EQ(copy.st_mode, source.st_mode) << folder;
        EXPECT_EQ(copy.st_mtim.tv_sec, source.st_mtim.tv_sec) << folder;
        EXPECT_EQ(copy.st_mtim.tv_nsec, source.st_mtim.tv_nsec) << folder;
    }
}

// Unlike a copy, a move onto an existing folder asks, and yes replaces that folder instead of
// merging into it: only "new" is left inside. After no, both the source and the old item stay.
// Each of the four cases runs within one file system and across two.
TEST_F(LocalCopierTest, AMoveOntoAnExistingItemAsksFirst) {
    struct SCase {
        const char* name;
        bool folders;
        int answer;
        bool replaced;
    };
    for (const SCase c : {SCase{"file yes", false, kAnswerYes, true}, SCase{"file no", false, kAnswerNo, false},
                          SCase{"folder yes", true, kAnswerYes, true}, SCase{"folder no", true, kAnswerNo, false}}) {
        for (const bool acrossDevices : {false, true}) {
            TempFolder from(acrossDevices ? kTmpfsBase : kDiskBase);
            TempFolder to(kDiskBase);
            const std::string source = from / "item";
            if (c.folders) {
                MakeFolder(source);
                WriteFile(source + "/new", "new");
                MakeFolder(to / "item");
                WriteFile(to / "item/old", "old");
            } else {
                WriteFile(source, "new");
                WriteFile(to / "item", "old");
            }
            CopierHarness harness(AnswerAlways(c.answer));
            ASSERT_TRUE(harness.Move({source}, to.Path()));
            const std::string what = std::string(c.name) + (acrossDevices ? " across" : " within");
            EXPECT_EQ(harness.Receiver().Codes(), std::vector<int>{c.folders ? FtpDirExistErr : FtpFileExistErr}) << what;
            EXPECT_EQ(Exists(source), !c.replaced) << what;
            if (c.folders) {
                EXPECT_EQ(Names(to / "item"), std::vector<std::string>{c.replaced ? "new" : "old"}) << what;
            } else {
                EXPECT_EQ(ReadFile(to / "item"), c.replaced ? "new" : "old") << what;
            }
            // Whatever the answer, the destination holds just the one item, so nothing the
            // replacement needed on the way may remain.
            EXPECT_EQ(Names(to.Path()), std::vector<std::string>{"item"}) << what;
        }
    }
}

TEST_F(LocalCopierTest, AStopEndsTheRunWithItsEndMessage) {
    WriteFile(fShm / "a", "new a");
    WriteFile(fShm / "b", "new b");
    WriteFile(fDisk / "a", "old a");
    // The answering function needs the copier, but the copier exists only once the harness has
    // been built with that function. The pointer is captured by reference and filled in before
    // Copy, which is when questions are asked.
    CLocalCopier* copier = nullptr;
    CopierHarness harness([&](const SQuestion&) {
        copier->StopThread();
        return SReply{kAnswerYes};
    });
    copier = &harness.Copier();
    ASSERT_TRUE(harness.Copy({fShm / "a", fShm / "b"}, fDisk.Path()));
    EXPECT_TRUE(harness.Receiver().Ended());
    // The stop comes during the question about a, so b must not be started although its name is
    // free. What became of a is not checked.
    EXPECT_FALSE(Exists(fDisk / "b"));
    EXPECT_TRUE(harness.Copier().IsFinished());
}

TEST_F(LocalCopierTest, EachFileIsNamedAsItStarts) {
    WriteFile(fShm / "first", "1");
    CopierHarness harness(AnswerAlways(kAnswerCancel));
    ASSERT_TRUE(harness.Copy({fShm / "first"}, fDisk.Path()));
    EXPECT_EQ(harness.Receiver().Names(), std::vector<std::string>{"first"});
}

// Stands outside the fixture, so it also runs where there is no second file system. Refused paths
// return false and add nothing, hence the count of 1 after four calls; ".." is refused although it
// exists.
TEST(LocalCopierItems, AddItemLeavesOutWhatCannotBeCopied) {
    TempFolder folder(kDiskBase);
    WriteFile(folder / "file", "12345");
    CFileInfoList items;
    EXPECT_TRUE(CLocalCopier::AddItem(items, folder / "file"));
    EXPECT_FALSE(CLocalCopier::AddItem(items, folder / ".."));
    EXPECT_FALSE(CLocalCopier::AddItem(items, folder / "missing"));
    EXPECT_FALSE(CLocalCopier::AddItem(items, ""));
    ASSERT_EQ(items.GetCount(), 1);
    FileInfoClass* entry = nullptr;
    int index = 0;
    ASSERT_TRUE(items.Get(entry, index));
    EXPECT_EQ(entry->spec->path, folder / "file");
    EXPECT_EQ(entry->size, 5u);
    EXPECT_EQ(entry->displayName.ToUTF8(), "file");
}

}  // namespace
}  // namespace localtest
