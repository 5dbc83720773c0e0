// Folder sizes asked one after another, failures and a stop shown as "-".
#include <gtest/gtest.h>

#include "browser/FolderSizeQueue.h"

namespace {

using Sizes = std::vector<std::pair<QString, QString>>;

// Each entry pairs a remote path with a row name: "/pub/a" comes back as what to ask next, "a" as
// the key of its size.
FolderSizeQueue Four() {
    FolderSizeQueue queue;
    for (const char* name : {"a", "b", "c", "d"}) queue.Add({std::string("/pub/") + name, QString::fromLatin1(name)});
    return queue;
}

TEST(FolderSizeQueue, FourFoldersAreAskedOneAfterAnother) {
    auto queue = Four();
    // Finished() names only the folder after the one that ended, so the first is taken from
    // First() beforehand.
    std::vector<std::string> asked{queue.First()->remoteName};
    Sizes shown;
    for (int i = 0; i < 4; ++i) {
        auto step = queue.Finished(QString("%1 KB").arg(i), false);
        shown.insert(shown.end(), step.sizes.begin(), step.sizes.end());
        // The fourth round has no next, so one first plus three nexts make four.
        if (step.next) asked.push_back(*step.next);
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"/pub/a", "/pub/b", "/pub/c", "/pub/d"}));
    EXPECT_EQ(shown, (Sizes{{"a", "0 KB"}, {"b", "1 KB"}, {"c", "2 KB"}, {"d", "3 KB"}}));
    EXPECT_TRUE(queue.Empty());
}

TEST(FolderSizeQueue, AStopDuringTheSecondMarksTheLastTwo) {
    auto queue = Four();
    EXPECT_EQ(*queue.Finished(QString("1 KB"), false).next, "/pub/b");
    auto step = queue.Finished(std::nullopt, true);  // b stopped: no size
    EXPECT_EQ(step.sizes, (Sizes{{"b", "-"}, {"c", "-"}, {"d", "-"}}));
    EXPECT_FALSE(step.next);
    // Four less the finished a and b: c and d got their dash but still count.
    EXPECT_EQ(queue.Size(), 2u);
}

TEST(FolderSizeQueue, AFailedSizeShowsADashAndTheRunGoesOn) {
    auto queue = Four();
    auto step = queue.Finished(std::nullopt, false);
    EXPECT_EQ(step.sizes, (Sizes{{"a", "-"}}));
    EXPECT_EQ(*step.next, "/pub/b");
    // With nothing queued, a size handed in belongs to no folder and yields no entry.
    FolderSizeQueue empty;
    EXPECT_TRUE(empty.Finished(QString("x"), false).sizes.empty());
}

}  // namespace
