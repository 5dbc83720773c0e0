/*
 * Checks that a folder's size sums the files at every depth below it and the bytes added to it
 * directly.
 */
#include <gtest/gtest.h>

#include "transfer/local/FolderCounter.h"

namespace {

TEST(FolderCounter, AFolderCountsItselfAndWhatIsBelowItButNoSiblingOfALongerName) {
    CFolderCounter counter;
    counter.AddFile("/a/b/file", 1);
    counter.AddFile("/a/b/sub/file", 2);
    counter.AddFile("/a/bc/file", 4);
    counter.AddFile("/a/b-c/file", 8);
    counter.AddFile("/a/file", 16);
    counter.AddFile("top", 32);
    counter.IncreaseDirSize("/a/b", 64);
    struct SCase {
        const char* folder;
        std::uint64_t size;
    };
    // Each size is its own power of two, so a wrong sum shows which entry was miscounted: "/a"
    // gives 95, and the root's 127 adds the 32 of "top".
    for (const SCase c : {SCase{"/a/b", 1 + 2 + 64}, SCase{"/a/b/", 1 + 2 + 64}, SCase{"/a/b/sub", 2},
                          SCase{"/a/bc", 4}, SCase{"/a", 1 + 2 + 4 + 8 + 16 + 64}, SCase{"/a/x", 0},
                          SCase{"", 127}, SCase{"/", 127}})
        EXPECT_EQ(counter.SizeFor(c.folder), c.size) << c.folder;
    counter.Clear();
    EXPECT_EQ(counter.SizeFor("/a"), 0u);
}

}  // namespace
