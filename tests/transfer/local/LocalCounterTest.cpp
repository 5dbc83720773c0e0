// Sizing on the worker thread: a folder tree, a list of items, and what
// cannot be sized.
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>

#include "LocalTrees.h"
#include "support/WaitFor.h"
#include "transfer/local/LocalCounter.h"

namespace localtest {
namespace {

// Starts counters on small trees whose totals are known, waits for the worker and compares bytes,
// files and folders. CalculateSize only starts the job, so a test calls Finish before it reads the
// results. Finish polls until the counter is done or the limit runs out; false then fails the test
// instead of letting it hang. A folder sized by itself is left out of the folder count, while a
// folder in a list is counted.
bool Finish(CLocalCounter& counter) {
    return testsupport::WaitFor([&] { return counter.IsFinished(); }, 30.0);
}

TEST(LocalCounter, SizesAFolderTreeAndCountsWhatIsInIt) {
    TempFolder folder(kDiskBase);
    WriteFile(folder / "a", std::string(10, 'a'));
    MakeFolder(folder / "sub");
    WriteFile(folder / "sub/b", std::string(20, 'b'));
    WriteFile(folder / "sub/c", std::string(4096 * 3, 'c'));
    ASSERT_EQ(symlink("a", (folder / "link").c_str()), 0);
    auto counter = std::make_shared<CLocalCounter>();
    ASSERT_TRUE(counter->CalculateSize(plat::FSSpec{1, folder.Path()}, kSizeBothLogical));
    ASSERT_TRUE(Finish(*counter));
    // 10 + 20 + 12288 gives 12318 bytes. Following the link to a would add another 10.
    EXPECT_EQ(counter->Size(), 10u + 20u + 4096u * 3);
    EXPECT_EQ(counter->Folders(), 1u);
    EXPECT_EQ(counter->Files(), 4u);  // the link counts as an item, adding no bytes
    // Only a lower bound, since the space small files take depends on the file system. Disk use is
    // counted in units of 512 bytes, so the total must divide evenly by that.
    EXPECT_GE(counter->PhysicalSize(), 4096u * 3);
    EXPECT_EQ(counter->PhysicalSize() % 512, 0u);
}

TEST(LocalCounter, AListOfThreeFilesAndTwoFoldersCountsThemAndWhatTheFoldersHold) {
    TempFolder folder(kDiskBase);
    for (const char* name : {"one", "two", "three"}) WriteFile(folder / name, name);
    MakeFolder(folder / "f1");
    MakeFolder(folder / "f2");
    WriteFile(folder / "f2/inside", "12345");
    CFileInfoList items;
    // "gone" is never created, and it must neither fail the job nor count. The rest gives 3 + 3 +
    // 5 bytes for the named files and 5 for f2/inside, so four files and two folders.
    for (const char* name : {"one", "two", "three", "f1", "f2", "gone"}) {
        const plat::FSSpec spec{1, folder / name};
        items.Add(new FileInfoClass(&spec, name, 0, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, 0));
    }
    auto counter = std::make_shared<CLocalCounter>();
    ASSERT_TRUE(counter->CalculateSize(items, kSizeBothLogical));
    ASSERT_TRUE(Finish(*counter));
    EXPECT_EQ(counter->Size(), 3u + 3u + 5u + 5u);
    EXPECT_EQ(counter->Folders(), 2u);
    EXPECT_EQ(counter->Files(), 4u);
}

TEST(LocalCounter, AFileOfSeveralNamesAddsItsBytesOnceInAFolderAndAcrossAList) {
    // shared (700 bytes) is also f/shared.again and f/deeper/shared.third;
    // own (5 bytes) has one name; sym is a link to shared.
    TempFolder folder(kDiskBase);
    MakeFolder(folder / "f");
    MakeFolder(folder / "f/deeper");
    WriteFile(folder / "shared", std::string(700, 's'));
    WriteFile(folder / "f/own", "12345");
    // Hard links: three names for one inode, so the 700 bytes exist once on disk however many
    // names are met.
    ASSERT_EQ(link((folder / "shared").c_str(), (folder / "f/shared.again").c_str()), 0);
    ASSERT_EQ(link((folder / "shared").c_str(), (folder / "f/deeper/shared.third").c_str()), 0);
    ASSERT_EQ(symlink("shared", (folder / "sym").c_str()), 0);
    struct SCase {
        std::vector<const char*> items;  // one item: the folder itself
        std::uint64_t bytes;
        std::uint32_t files;
        std::uint32_t folders;
    };
    // Every name counts as a file, but the bytes only once: 700 + 5 is 705, where adding per name
    // would give 1405 for f alone. The last two rows meet "shared" before and after the folder, so
    // the order must not matter. Alone, f counts only deeper; in a list, f counts as well.
    const SCase cases[] = {
        {{"f"}, 705, 3, 1},
        {{"shared", "f", "sym"}, 705, 5, 2},
        {{"f", "shared"}, 705, 4, 2},
    };
    for (const SCase& c : cases) {
        auto counter = std::make_shared<CLocalCounter>();
        if (c.items.size() == 1) {
            ASSERT_TRUE(counter->CalculateSize(plat::FSSpec{1, folder / c.items[0]}, kSizeBothLogical));
        } else {
            CFileInfoList items;
            for (const char* name : c.items) {
                const plat::FSSpec spec{1, folder / name};
                items.Add(new FileInfoClass(&spec, name, 0, 0, static_cast<const plat::UTCDateTime*>(nullptr),
                                            nullptr, 0));
            }
            ASSERT_TRUE(counter->CalculateSize(items, kSizeBothLogical));
        }
        ASSERT_TRUE(Finish(*counter));
        EXPECT_EQ(counter->Size(), c.bytes) << c.items.size() << " " << c.items[0];
        EXPECT_EQ(counter->Files(), c.files) << c.items.size() << " " << c.items[0];
        EXPECT_EQ(counter->Folders(), c.folders) << c.items.size() << " " << c.items[0];
    }
}

// A missing item doesn't make CalculateSize fail: the job starts and finishes as usual, and only
// the size, kSizeUnknown, tells that there was nothing to measure.
TEST(LocalCounter, WhatCannotBeSizedSaysSoAndAFileIsItsOwnSize) {
    TempFolder folder(kDiskBase);
    WriteFile(folder / "file", "123");
    struct SCase {
        const char* item;
        std::uint64_t size;
    };
    for (const SCase c : {SCase{"missing", CLocalCounter::kSizeUnknown}, SCase{"file", 3}}) {
        auto counter = std::make_shared<CLocalCounter>();
        ASSERT_TRUE(counter->CalculateSize(plat::FSSpec{1, folder / c.item}, kSizeBothLogical));
        ASSERT_TRUE(Finish(*counter));
        EXPECT_EQ(counter->Size(), c.size) << c.item;
    }
}

}  // namespace
}  // namespace localtest
