// The back and forward stacks of a pane, their limits, the removal of folders
// that turned out not to exist, and the menus of visited folders.
#include <gtest/gtest.h>

#include "browser/NBackFwd.h"

namespace {

using browser::NBackFwd;
using browser::NBackFwdObject;

// Checks the history without any widgets, by comparing its two stacks and the moves reported to a
// recording delegate. The back stack ends with the current folder and the forward stack with the
// nearest one ahead, so a step moves one entry from the end of one stack to the end of the other.
// Action takes either a step tag or the tag of a menu item, negative for back and positive for
// forward. Most tests share a fixture that sets the delegate first, because removing a folder
// depends on it.
class RecordingPane : public browser::BackFwdDelegate {
public:
    void BackFwdAction(int tag, const NBackFwdObject& entry) override { shown.emplace_back(tag, entry.pPath()); }
    std::vector<std::pair<int, QString>> shown;
};

// Keeps the stored order, oldest entry first, so a comparison checks the order as well as the
// content; open rows and scroll position are left out.
QStringList Paths(const std::vector<NBackFwdObject>& stack) {
    QStringList paths;
    for (const auto& e : stack) paths << e.pPath();
    return paths;
}

class BackFwd : public testing::Test {
protected:
    void SetUp() override { history.SetDelegate(&pane); }
    void Visit(const QStringList& paths) {
        for (const auto& p : paths) history.AddPath(p);
    }
    // Declared before the history so that it is destroyed after it, as the history refers to it.
    RecordingPane pane;
    NBackFwd history;
};

TEST_F(BackFwd, OpeningAFolderAfterGoingBackDropsTheForwardStack) {
    Visit({"A", "B", "C"});
    history.Action(NBackFwd::kBackTag);
    history.Action(NBackFwd::kBackTag);
    // Each folder left is put at the end: leaving C and then B gives C, B.
    EXPECT_EQ(Paths(history.FwdStack()), (QStringList{"C", "B"}));
    EXPECT_TRUE(history.FwdEnabled());
    EXPECT_FALSE(history.BackEnabled());
    history.AddPath("D");
    EXPECT_EQ(Paths(history.BackStack()), (QStringList{"A", "D"}));
    EXPECT_TRUE(history.FwdStack().empty());
    EXPECT_TRUE(history.BackEnabled());
    EXPECT_FALSE(history.FwdEnabled());
    // The pane was shown B, then A.
    ASSERT_EQ(pane.shown.size(), 2u);
    EXPECT_EQ(pane.shown[0], std::make_pair(NBackFwd::kBackTag, QString("B")));
    EXPECT_EQ(pane.shown[1], std::make_pair(NBackFwd::kBackTag, QString("A")));
}

TEST_F(BackFwd, ForwardReturnsToTheNearestFolderLeft) {
    Visit({"A", "B", "C"});
    history.Action(NBackFwd::kBackTag);
    history.Action(NBackFwd::kBackTag);
    history.Action(NBackFwd::kFwdTag);
    EXPECT_EQ(Paths(history.BackStack()), (QStringList{"A", "B"}));
    EXPECT_EQ(Paths(history.FwdStack()), (QStringList{"C"}));
    EXPECT_EQ(pane.shown.back(), std::make_pair(NBackFwd::kFwdTag, QString("B")));
}

TEST_F(BackFwd, MovesThatCannotHappenChangeNothing) {
    history.AddPath("A");
    history.Action(NBackFwd::kBackTag);
    history.Action(NBackFwd::kFwdTag);
    history.Action(0);
    // The only entry is the current folder, so there is nothing to go back to; a step needs at
    // least two.
    EXPECT_FALSE(history.GoBack());
    EXPECT_EQ(Paths(history.BackStack()), (QStringList{"A"}));
    EXPECT_TRUE(pane.shown.empty());
}

TEST_F(BackFwd, TheSameFolderTwiceInARowIsOneEntry) {
    // Only neighbours are merged. A folder visited again after another one gets a second entry, as
    // X does in the test of a missing folder.
    Visit({"A", "A", "B", "B"});
    EXPECT_EQ(Paths(history.BackStack()), (QStringList{"A", "B"}));
}

TEST_F(BackFwd, TheBackStackKeepsTheLastTwentyFive) {
    // Thirty folders, /f0 to /f29, exceed the limit by five, so /f0 to /f4 fall off the old end.
    for (int i = 0; i < 30; ++i) history.AddPath(QString("/f%1").arg(i));
    ASSERT_EQ(history.BackStack().size(), 25u);
    EXPECT_EQ(history.BackStack().front().pPath(), "/f5");
    EXPECT_EQ(history.BackStack().back().pPath(), "/f29");
}

TEST_F(BackFwd, ABackMenuItemDropsTheFoldersSkipped) {
    Visit({"A", "B", "C", "D", "E"});
    // A back tag is the negated position counted from the oldest, starting at 1, so -2 is B. E,
    // the folder left, goes forward, while C and D are lost from both stacks.
    history.Action(-2);  // B
    EXPECT_EQ(Paths(history.BackStack()), (QStringList{"A", "B"}));
    EXPECT_EQ(Paths(history.FwdStack()), (QStringList{"E"}));
    // A move chosen from a menu is reported with tag 0, not with the item's own tag.
    EXPECT_EQ(pane.shown.back(), std::make_pair(0, QString("B")));
}

TEST_F(BackFwd, AForwardMenuItemDropsTheNearerFolders) {
    Visit({"A", "B", "C", "D"});
    for (int i = 0; i < 3; ++i) history.Action(NBackFwd::kBackTag);
    ASSERT_EQ(Paths(history.FwdStack()), (QStringList{"D", "C", "B"}));
    // Forward tags count from the farthest folder, so 1 is the first element of D, C, B. The
    // nearer B and C are dropped.
    history.Action(1);  // D, the farthest
    EXPECT_EQ(Paths(history.BackStack()), (QStringList{"A", "D"}));
    EXPECT_TRUE(history.FwdStack().empty());
    EXPECT_EQ(pane.shown.back(), std::make_pair(0, QString("D")));
}

TEST_F(BackFwd, AFolderThatDoesNotExistLeavesBothStacks) {
    Visit({"A", "X", "B", "C", "X"});
    history.Action(NBackFwd::kBackTag);  // X now waits forward
    // X is now in the middle of the back stack and alone on the forward stack; one call removes
    // both entries.
    history.SetFolderAsNotValid("X");
    EXPECT_EQ(Paths(history.BackStack()), (QStringList{"A", "B", "C"}));
    EXPECT_TRUE(history.FwdStack().empty());
    EXPECT_FALSE(history.FwdEnabled());
}

TEST(BackFwdAlone, WithoutAPaneOrAPathNothingIsRemoved) {
    NBackFwd history;
    history.AddPath("A");
    history.AddPath("B");
    // A is on the stack, yet it stays, because no delegate is set.
    history.SetFolderAsNotValid("A");
    EXPECT_EQ(history.BackStack().size(), 2u);
    history.Action(NBackFwd::kBackTag);  // no pane to tell: the stacks still move
    EXPECT_EQ(history.FwdStack().size(), 1u);
}

TEST_F(BackFwd, UpdatingAFolderKeepsItsOpenRowsAndScroll) {
    Visit({"A", "B"});
    history.UpdatePath("A", {"A/x"}, QPoint(0, 40));
    const auto& a = history.BackStack().front();
    ASSERT_TRUE(a.pExpanded().has_value());
    EXPECT_EQ(*a.pExpanded(), QStringList{"A/x"});
    EXPECT_EQ(a.iSPoint(), QPoint(0, 40));
    // B was never updated, so its open rows are unset, which is different from an empty list.
    EXPECT_FALSE(history.BackStack().back().pExpanded().has_value());
}

TEST_F(BackFwd, ButtonsFollowTheStacksAndTheEnabledFlag) {
    int changes = 0;
    history.SetButtonsChanged([&] { ++changes; });
    Visit({"A", "B"});
    EXPECT_TRUE(history.BackEnabled());
    history.SetEnabled(false);
    EXPECT_FALSE(history.BackEnabled());
    history.SetEnabled(true);
    EXPECT_TRUE(history.BackEnabled());
    history.Clear();
    EXPECT_FALSE(history.BackEnabled());
    // Two visits, two changes of the flag and one clearing make five; the lower bound allows
    // further notifications.
    EXPECT_GE(changes, 5);
}

TEST_F(BackFwd, MenusListTheFoldersNewestFirstWithTheirTags) {
    Visit({"/a", "/b", "/c"});
    EXPECT_TRUE(history.GetButtonMenuFor(NBackFwd::kFwdTag, false, "Disks").empty());
    auto back = history.GetButtonMenuFor(NBackFwd::kBackTag, false, "Disks");
    // The current folder /c is not listed. The tags are stack positions, so they hold only while
    // the stacks stay as they were when the menu was built.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].text, "/b");
    EXPECT_EQ(back[0].tag, -2);
    EXPECT_EQ(back[1].text, "/a");
    EXPECT_EQ(back[1].tag, -1);
    EXPECT_TRUE(back[0].iconPath.isEmpty());  // a remote pane shows the folder icon

    history.Action(NBackFwd::kBackTag);
    history.Action(NBackFwd::kBackTag);
    auto fwd = history.GetButtonMenuFor(NBackFwd::kFwdTag, false, "Disks");
    ASSERT_EQ(fwd.size(), 2u);
    EXPECT_EQ(fwd[0].text, "/b");
    EXPECT_EQ(fwd[0].tag, 2);
    EXPECT_EQ(fwd[1].text, "/c");
    EXPECT_EQ(fwd[1].tag, 1);
    // Choosing an item moves there.
    history.Action(fwd[1].tag);
    EXPECT_EQ(history.BackStack().back().pPath(), "/c");
}

struct MenuCase {
    const char* name;
    QString path;
    bool local;
    NBackFwd::MenuItem::Kind kind;
    QString text;
    QString icon;
};

class BackFwdMenuText : public testing::TestWithParam<MenuCase> {};

TEST_P(BackFwdMenuText, EntriesShowAsThePersonKnowsThem) {
    const auto& c = GetParam();
    NBackFwd history;
    history.AddPath(c.path);
    // The current folder is never in the back menu, so a second one is needed to make the tested
    // path its single item.
    history.AddPath("/current");
    auto items = history.GetButtonMenuFor(NBackFwd::kBackTag, c.local, "Disks");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, c.kind);
    EXPECT_EQ(items[0].text, c.text);
    EXPECT_EQ(items[0].iconPath, c.icon);
}

// An empty path stands for the volumes and takes the label passed in. In an archive path the
// marker *_&_* becomes a slash, or vanishes when nothing follows it. An icon path is given only
// for a local folder or the archive itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackFwdMenuText,
    testing::Values(MenuCase{"Volumes", "", true, NBackFwd::MenuItem::kVolumes, "Disks", ""},
                    MenuCase{"InsideArchive", "/x/y.zip*_&_*a/b", true, NBackFwd::MenuItem::kArchive, "/x/y.zip/a/b", ""},
                    MenuCase{"ArchiveTop", "/x/y.zip*_&_*", true, NBackFwd::MenuItem::kArchive, "/x/y.zip", "/x/y.zip"},
                    MenuCase{"LocalFolder", "/home/u", true, NBackFwd::MenuItem::kFolder, "/home/u", "/home/u"},
                    MenuCase{"RemoteFolder", "/pub", false, NBackFwd::MenuItem::kFolder, "/pub", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BackFwdArchive, AFolderInsideAnArchiveJoinsBothPaths) {
    NBackFwd history;
    history.AddPath(QString(), "");  // no archive: nothing
    EXPECT_TRUE(history.BackStack().empty());
    history.AddPath("a/b", "/x/y.zip");
    // The top of an archive is an entry of its own, with the marker kept at its end.
    history.AddPath(QString(), "/x/y.zip");
    EXPECT_EQ(Paths(history.BackStack()), (QStringList{"/x/y.zip*_&_*a/b", "/x/y.zip*_&_*"}));
    EXPECT_EQ(NBackFwdObject::ObjectWithPath(QString()).pPath(), "");
}

}  // namespace
