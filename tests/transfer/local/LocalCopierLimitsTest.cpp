// What only root can set up: a destination too small for the copy (a small
// tmpfs of the test's own) and items that cannot be deleted (immutable).
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CopierHarness.h"
#include "LocalTrees.h"

namespace localtest {
namespace {

constexpr const char* kSmallTmpfsOptions = "size=256k,mode=0755";
constexpr std::size_t kTooLargeBytes = 1u << 20;

// A tmpfs of 256 KiB mounted on a folder of the test's own.
class SmallFileSystem {
public:
    SmallFileSystem() : fFolder(kDiskBase) {
        if (!fFolder.Ok()) return;
        fMounted = mount("tmpfs", fFolder.Path().c_str(), "tmpfs", 0, kSmallTmpfsOptions) == 0;
        if (!fMounted) fError = std::string("mount: ") + strerror(errno);
    }
    ~SmallFileSystem() {
        if (fMounted) {
            EXPECT_EQ(umount2(fFolder.Path().c_str(), MNT_DETACH), 0);
        }
    }
    bool Mounted() const { return fMounted; }
    const std::string& Error() const { return fError; }
    const std::string& Path() const { return fFolder.Path(); }
    std::string operator/(const std::string& relative) const { return fFolder / relative; }

private:
    TempFolder fFolder;
    bool fMounted = false;
    std::string fError;
};

#define REQUIRE_ROOT()                                                                        \
    do {                                                                                      \
        if (geteuid() != 0) GTEST_SKIP() << "needs root (a tmpfs to mount, immutable files)"; \
    } while (false)

TEST(LocalCopierLimits, ADestinationWithoutTheRoomAsksBeforeTheCopy) {
    REQUIRE_ROOT();
    SmallFileSystem small;
    ASSERT_TRUE(small.Mounted()) << small.Error();
    TempFolder source(kTmpfsBase);
    WriteFile(source / "big", Pattern(kTooLargeBytes));
    WriteFile(source / "small", "fits");
    CopierHarness harness(AnswerAlways(kAnswerNo));
    ASSERT_TRUE(harness.Copy({source / "big", source / "small"}, small.Path()));
    ASSERT_EQ(harness.Receiver().Codes(), std::vector<int>{FtpDiskFullErr});
    EXPECT_EQ(harness.Receiver().Questions()[0].mask, question::kMaskOkCancelNo);
    EXPECT_EQ(harness.Receiver().Questions()[0].text, "big");
    // "No" leaves the item out; the run goes on.
    EXPECT_EQ(Names(small.Path()), std::vector<std::string>{"small"});
}

TEST(LocalCopierLimits, TheRoomNeededIsWhatTheItemsTakeNotTheirLength) {
    REQUIRE_ROOT();
    constexpr off_t kLongerThanTheDisk = 64 << 20;
    SmallFileSystem small;
    ASSERT_TRUE(small.Mounted()) << small.Error();
    TempFolder source(kTmpfsBase);
    // 64 KiB of data each, in files 256 times longer than the whole disk.
    MakeFileWithHoles(source / "holes.img", kLongerThanTheDisk, {0});
    MakeFolder(source / "box");
    MakeFileWithHoles(source / "box/inner.img", kLongerThanTheDisk, {kLongerThanTheDisk / 2});
    CopierHarness harness(AnswerAlways(kAnswerNo));
    ASSERT_TRUE(harness.Copy({source / "holes.img", source / "box"}, small.Path()));
    EXPECT_TRUE(harness.Receiver().Questions().empty());
    ExpectSameTree(source / "holes.img", small / "holes.img");
    ExpectSameTree(source / "box", small / "box");
}

TEST(LocalCopierLimits, ACopyThatFillsTheDiskKeepsTheFileItWouldHaveReplaced) {
    REQUIRE_ROOT();
    SmallFileSystem small;
    ASSERT_TRUE(small.Mounted()) << small.Error();
    TempFolder source(kTmpfsBase);
    WriteFile(source / "big", Pattern(kTooLargeBytes));
    WriteFile(small / "big", "the old, good file");
    // Copy anyway, and replace the old file.
    CopierHarness harness(AnswerAlways(kAnswerYes));
    ASSERT_TRUE(harness.Copy({source / "big"}, small.Path()));
    EXPECT_EQ(harness.Receiver().Codes(), (std::vector<int>{FtpDiskFullErr, FtpFileExistErr, FtpDiskFullErr}));
    ASSERT_EQ(harness.Receiver().Questions().size(), 3u);
    // The second disk-full question is the notice of the disk filling up.
    EXPECT_EQ(harness.Receiver().Questions()[2].mask, question::kMaskOk);
    EXPECT_EQ(ReadFile(small / "big"), "the old, good file");
    EXPECT_EQ(Names(small.Path()), std::vector<std::string>{"big"});
}

TEST(LocalCopierLimits, ASourceThatCannotBeDeletedAfterAMoveGoesToTheTrashOrIsAskedAbout) {
    REQUIRE_ROOT();
    for (const bool withTrash : {true, false}) {
        TempFolder from(kDiskBase);
        TempFolder to(kTmpfsBase);
        MakeFolder(from / "item");
        WriteFile(from / "item/stuck", "cannot go");
        ASSERT_TRUE(SetImmutable(from / "item/stuck"));
        std::vector<std::string> trashed;
        CFSCopyObject::TrashHandler trash;
        if (withTrash) {
            trash = [&](const std::string& path) {
                trashed.push_back(path);
                return true;
            };
        }
        CopierHarness harness(AnswerAlways(kAnswerYes), trash);
        ASSERT_TRUE(harness.Move({from / "item"}, to.Path()));
        EXPECT_EQ(ReadFile(to / "item/stuck"), "cannot go");
        if (withTrash) {
            EXPECT_TRUE(harness.Receiver().Questions().empty());
            EXPECT_EQ(trashed, std::vector<std::string>{from / "item"});
        } else {
            EXPECT_EQ(harness.Receiver().Codes(), std::vector<int>{FtpDelErr});
            EXPECT_EQ(ReadFile(from / "item/stuck"), "cannot go");  // both copies stay
        }
    }
}

TEST(LocalCopierLimits, AMoveWhoseCopySkippedAnItemKeepsItsSource) {
    REQUIRE_ROOT();
    TempFolder from(kTmpfsBase);
    TempFolder to(kDiskBase);
    MakeFolder(from / "box");
    WriteFile(from / "box/keep", "new keep");
    WriteFile(from / "box/other", "new other");
    MakeFolder(to / "box");
    WriteFile(to / "box/keep", "old keep");
    ASSERT_TRUE(SetImmutable(to / "box/keep"));
    // Replace the folder (its undeletable file stays: go on), then leave
    // that file as it is.
    CopierHarness harness([](const SQuestion& q) { return SReply{q.code == FtpFileExistErr ? int{kAnswerNo} : int{kAnswerYes}}; });
    ASSERT_TRUE(harness.Move({from / "box"}, to.Path()));
    EXPECT_EQ(harness.Receiver().Codes(), (std::vector<int>{FtpDirExistErr, FtpDirOverErr, FtpFileExistErr}));
    EXPECT_EQ(ReadFile(to / "box/keep"), "old keep");
    EXPECT_EQ(ReadFile(to / "box/other"), "new other");
    // What did not arrive is still at the source.
    EXPECT_EQ(ReadFile(from / "box/keep"), "new keep");
}

// A folder moved onto a disk that fills up inside it: the disk-full notice ends the run, no part of
// a file stays under its name, what arrived is whole, and every source stays.
TEST(LocalCopierLimits, AFolderMoveThatFillsTheDiskKeepsEverySource) {
    REQUIRE_ROOT();
    SmallFileSystem small;
    ASSERT_TRUE(small.Mounted()) << small.Error();
    TempFolder source(kTmpfsBase);
    MakeFolder(source / "box");
    MakeFolder(source / "box/a");
    WriteFile(source / "box/a/first", "small and first");
    MakeFolder(source / "box/a/b");
    WriteFile(source / "box/a/b/big", Pattern(kTooLargeBytes));
    WriteFile(source / "box/a/b/last", "after the big one");
    // Copy anyway when asked about the room.
    CopierHarness harness(AnswerAlways(kAnswerYes));
    ASSERT_TRUE(harness.Move({source / "box"}, small.Path()));
    EXPECT_EQ(harness.Receiver().Codes(), (std::vector<int>{FtpDiskFullErr, FtpDiskFullErr}));
    EXPECT_EQ(ReadFile(source / "box/a/b/big"), Pattern(kTooLargeBytes));
    EXPECT_EQ(ReadFile(source / "box/a/b/last"), "after the big one");
    EXPECT_EQ(ReadFile(source / "box/a/first"), "small and first");
    // Only whole files arrived (in the order the folders hold them); the one that did not fit
    // left nothing.
    for (const std::string& name : Names(small / "box/a/b")) {
        EXPECT_EQ(name, "last");
        EXPECT_EQ(ReadFile(small / ("box/a/b/" + name)), "after the big one");
    }
    for (const std::string& name : Names(small / "box/a")) {
        if (name == "b") continue;
        EXPECT_EQ(ReadFile(small / ("box/a/" + name)), "small and first") << name;
    }
}

// A destination folder nothing may be written into: each item asks once (go on), nothing is
// half made there, and the move keeps every source.
TEST(LocalCopierLimits, AFolderMoveIntoAnUnwritableFolderAsksAndKeepsEverySource) {
    REQUIRE_ROOT();
    TempFolder from(kTmpfsBase);
    TempFolder to(kDiskBase);
    MakeFolder(from / "box");
    WriteFile(from / "box/file", "file");
    MakeFolder(from / "box/sub");
    WriteFile(from / "box/sub/inner", "inner");
    MakeFolder(to / "box");
    WriteFile(to / "box/file", "old file");
    ASSERT_TRUE(SetImmutable(to / "box"));
    CopierHarness harness(AnswerAlways(kAnswerYes));
    ASSERT_TRUE(harness.Move({from / "box"}, to.Path()));
    // Replace the folder (it cannot go: go on into it), its folder cannot be made, its file
    // cannot be replaced, and the folder keeps its own bits.
    EXPECT_EQ(harness.Receiver().Codes(), (std::vector<int>{FtpDirExistErr, FtpDirOverErr, FtpDirCreateErr,
                                                            FtpFileExistErr, FtpFileCreateErr, FtpSetInfo}));
    ClearImmutable(to / "box");
    EXPECT_EQ(Names(to / "box"), std::vector<std::string>{"file"});
    EXPECT_EQ(ReadFile(to / "box/file"), "old file");
    EXPECT_EQ(ReadFile(from / "box/file"), "file");
    EXPECT_EQ(ReadFile(from / "box/sub/inner"), "inner");
}

}  // namespace
}  // namespace localtest
