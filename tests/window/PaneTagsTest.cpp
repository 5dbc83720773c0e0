// Each control's tag names its pane and, for the path selectors, which part.
#include <gtest/gtest.h>

#include "window/PaneTags.h"

namespace {

using window::EPaneControl;
using window::EPaneSide;

// Sides don't follow number order, since left and right tags interleave (12 left, 13 right), so a
// range check could not replace the lookup.
TEST(PaneTags, EachTagNamesItsSide) {
    for (int tag : {1, 4, 5, 12, 16, 18}) EXPECT_EQ(window::SideForTag(tag), EPaneSide::kLeft) << tag;
    for (int tag : {6, 9, 10, 13, 17, 19}) EXPECT_EQ(window::SideForTag(tag), EPaneSide::kRight) << tag;
    // Gaps between used tags, zero, negatives and values past 19 all give kNone.
    for (int tag : {-1, 0, 2, 3, 7, 8, 11, 14, 15, 20, 100}) EXPECT_EQ(window::SideForTag(tag), EPaneSide::kNone) << tag;
}

TEST(PaneTags, PathSelectorsAndTheirPopUpsHaveTheirOwnTags) {
    EXPECT_EQ(window::ControlForTag(16), EPaneControl::kPathSelector);
    EXPECT_EQ(window::ControlForTag(17), EPaneControl::kPathSelector);
    EXPECT_EQ(window::ControlForTag(4), EPaneControl::kPathPopup);
    EXPECT_EQ(window::ControlForTag(9), EPaneControl::kPathPopup);
    // Having a side does not imply a kind: 5 is a left tag, yet kNone here.
    for (int tag : {1, 5, 6, 10, 12, 13, 18, 19, 0}) EXPECT_EQ(window::ControlForTag(tag), EPaneControl::kNone) << tag;
}

}  // namespace
