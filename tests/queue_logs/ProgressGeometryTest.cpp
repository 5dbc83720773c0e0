/*
 * Checks the rectangles ProgressDrawing returns for a progress bar: whether track and bar are
 * drawn at all, how wide the bar gets for a value, and where both sit in the view.
 */
#include <gtest/gtest.h>

#include "controls/progress/ProgressGeometry.h"

namespace {

using progressbar::ProgressDrawing;

// A 200 x 20 bar, redrawn whole unless a case says otherwise.
TEST(ProgressGeometry, TrackAndBarTable) {
    // The width is the value's share of 200 points less 2: 50 gives 100 - 2 = 98, and 120 gives
    // 238, beyond the view. At 0.5 the result would be -1, so the thinnest bar is used instead.
    struct Case {
        const char* what;
        double value;
        double dirtyHeight;
        bool track;
        bool bar;
        double barWidth;
    } cases[] = {
        {"zero draws the track only", 0, 20, true, false, 0},
        {"half", 50, 20, true, true, 98},
        {"full", 100, 20, true, true, 198},
        {"tiny value gets the thinnest bar", 0.5, 20, true, true, progressbar::kThinnestBar},
        {"past the maximum is not clamped", 120, 20, true, true, 238},
        {"a strip one point high draws nothing", 50, 1, false, false, 0},
    };
    for (const Case& c : cases) {
        const auto drawing = ProgressDrawing(c.value, 0, 100, QSizeF(200, 20), c.dirtyHeight);
        EXPECT_EQ(drawing.track, c.track) << c.what;
        EXPECT_EQ(drawing.bar, c.bar) << c.what;
        if (c.bar) {
            EXPECT_NEAR(drawing.barRect.width(), c.barWidth, 1e-4) << c.what;
            EXPECT_EQ(drawing.barRect.x(), 1) << c.what;
        }
    }
}

TEST(ProgressGeometry, TrackSitsTwoPointsAboveTheBottomWithFiveLess) {
    const auto drawing = ProgressDrawing(50, 0, 100, QSizeF(200, 20), 20);
    // Of the 20 points, 5 are taken off, leaving 15, and the lower edge lies at 20 - 2 = 18, so
    // the track starts at 3.
    EXPECT_EQ(drawing.trackRect, QRectF(0, 3, 200, 15));
    EXPECT_EQ(drawing.barRect.bottom(), drawing.trackRect.bottom());
    EXPECT_EQ(drawing.barRect.height(), 15);
    // A partial redraw lowers the bar to the strip's height.
    EXPECT_EQ(ProgressDrawing(50, 0, 100, QSizeF(200, 20), 6).barRect.height(), 7);
}

}  // namespace
