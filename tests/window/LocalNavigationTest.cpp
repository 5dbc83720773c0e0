// Going into local folders and out again: a folder row opens it, Alt+Up the
// parent, Back and Forward replay the history, and nothing is queued.
#include "WindowFixture.h"

#include <fstream>

#include "QuietTransfers.h"
#include "support/HeldFolderReads.h"
#include "window/PaneNavigation.h"
#include "window/PaneTransfers.h"

namespace {

using namespace windowtest;
namespace fs = std::filesystem;

class LocalNavigation : public WindowFixture {
protected:
    LocalNavigation() {
        fs::create_directories(fs::path(localFolder) / "inner" / "deepest");
        std::ofstream(fs::path(localFolder) / "inner" / "file.txt") << "x";
        left->ShowLocalFolder(plat::FSSpec{1, localFolder});
        navigation.Attach(*left);
        left->History().AddPath(QString::fromStdString(localFolder));
    }
    QString Shown() const { return QString::fromStdString(left->CurrentDirSpec().path); }

    seams::FakeSound sound;
    AddedItemNotice notice{{clock, settings, strings, sound, {}}};
    CountingQueue queue;
    PaneTransfers transfers{QuietTransfers(queue, notice)};
    PaneNavigation navigation{*layer, transfers};
};

TEST_F(LocalNavigation, FoldersOpenAndTheHistoryReplaysThem) {
    const QString top = QString::fromStdString(localFolder);
    ASSERT_TRUE(navigation.OpenRow(left.get(), left->GetRowNamed("inner")));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Shown(), top + "/inner");
    ASSERT_TRUE(navigation.OpenRow(left.get(), left->GetRowNamed("deepest")));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Shown(), top + "/inner/deepest");
    EXPECT_FALSE(navigation.OpenRow(left.get(), nullptr));

    ASSERT_TRUE(navigation.GoUp(left.get()));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Shown(), top + "/inner");
    EXPECT_NE(left->GetRowNamed("file.txt"), nullptr);
    // A file row of a local pane opens nothing here.
    EXPECT_FALSE(navigation.OpenRow(left.get(), left->GetRowNamed("file.txt")));

    const auto& history = left->History();
    ASSERT_EQ(history.BackStack().size(), 4u);  // top, inner, deepest, inner
    navigation.GoBack(left.get());
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Shown(), top + "/inner/deepest");
    navigation.GoBack(left.get());
    ASSERT_TRUE(Settled());
    navigation.GoBack(left.get());
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Shown(), top);
    EXPECT_FALSE(history.BackEnabled());
    navigation.GoForward(left.get());
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Shown(), top + "/inner");
    EXPECT_EQ(queue.handed, 0);
}

// A folder of the history that is gone by the time it is replayed leaves the
// history; the pane stays where it is and Back goes on to the folder before.
TEST_F(LocalNavigation, AFolderGoneSinceLeavesTheHistory) {
    const QString top = QString::fromStdString(localFolder);
    ASSERT_TRUE(navigation.OpenRow(left.get(), left->GetRowNamed("inner")));
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(navigation.OpenRow(left.get(), left->GetRowNamed("deepest")));
    ASSERT_TRUE(Settled());
    navigation.GoBack(left.get());
    ASSERT_TRUE(Settled());
    ASSERT_EQ(Shown(), top + "/inner");
    fs::remove(fs::path(localFolder) / "inner" / "deepest");
    navigation.GoForward(left.get());
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Shown(), top + "/inner");
    const auto& history = left->History();
    for (const auto* stack : {&history.BackStack(), &history.FwdStack()})
        for (const auto& entry : *stack) EXPECT_NE(entry.pPath(), top + "/inner/deepest");
    EXPECT_FALSE(history.FwdEnabled());
    ASSERT_FALSE(history.BackStack().empty());
    EXPECT_EQ(history.BackStack().back().pPath(), top + "/inner");
}

// A folder still being read when another is opened: the window goes on, the
// later folder shows, the earlier one's listing never does once it ends, and
// only the folder shown enters the history.
TEST_F(LocalNavigation, AFolderStillReadWhenAnotherOpensNeverShowsNorEntersTheHistory) {
    const std::string other = localFolder + "/other";
    fs::create_directories(other);
    std::ofstream(fs::path(other) / "mine.txt") << "m";
    testsupport::HeldFolderReads held;
    left->SetLocalFolderReader(held.Reader());
    ASSERT_TRUE(navigation.OpenRow(left.get(), left->GetRowNamed("inner")));
    ASSERT_TRUE(testsupport::WaitFor([&] { return held.Waiting() == 1; }));
    EXPECT_EQ(Shown(), QString::fromStdString(localFolder)) << "nothing changes before the read ends";
    ASSERT_TRUE(navigation.OpenFolder(left.get(), QString::fromStdString(other)));
    held.Release(other);
    ASSERT_TRUE(WaitFor([&] { return Shown() == QString::fromStdString(other); }));
    held.Release(localFolder + "/inner");
    ASSERT_TRUE(testsupport::WaitFor([&] { return held.Finished() == 2; }));
    EXPECT_FALSE(ServeUntil([&] { return Shown() != QString::fromStdString(other); }, 0.2));
    EXPECT_NE(left->GetRowNamed("mine.txt"), nullptr);
    EXPECT_EQ(left->GetRowNamed("file.txt"), nullptr);
    std::vector<QString> back;
    for (const auto& entry : left->History().BackStack()) back.push_back(entry.pPath());
    EXPECT_EQ(back, (std::vector<QString>{QString::fromStdString(localFolder), QString::fromStdString(other)}));
    EXPECT_EQ(right->CurrentDirSpec().path, localFolder) << "the other pane is left alone";
}

TEST_F(LocalNavigation, LinkedPanesFollowEachOtherIntoFoldersOfTheSameName) {
    const std::string other = localFolder + "/other";
    fs::create_directories(fs::path(other) / "inner" / "deepest");
    fs::create_directories(fs::path(other) / "elsewhere");
    std::ofstream(fs::path(other) / "inner" / "file.txt") << "y";
    right->ShowLocalFolder(plat::FSSpec{1, other});
    navigation.Attach(*right);
    auto shownRight = [&] { return right->CurrentDirSpec().path; };

    // Unlinked, one pane moves alone.
    ASSERT_TRUE(navigation.OpenRow(left.get(), left->GetRowNamed("inner")));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(shownRight(), other);
    ASSERT_TRUE(navigation.GoUp(left.get()));
    ASSERT_TRUE(Settled());

    navigation.SetLinked(true);
    ASSERT_TRUE(navigation.OpenRow(left.get(), left->GetRowNamed("inner")));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(shownRight(), other + "/inner");
    // A file of the same name is never opened by the replay.
    EXPECT_FALSE(navigation.OpenRow(left.get(), left->GetRowNamed("file.txt")));
    ASSERT_TRUE(navigation.GoUp(right.get()));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(shownRight(), other);
    EXPECT_EQ(Shown(), QString::fromStdString(localFolder));
    // A folder the other pane does not have leaves it where it is.
    ASSERT_TRUE(navigation.OpenRow(right.get(), right->GetRowNamed("elsewhere")));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Shown(), QString::fromStdString(localFolder));
    EXPECT_EQ(queue.handed, 0);
}

}  // namespace
