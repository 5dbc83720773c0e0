// Where the preview drawer puts a movie.
#include "app/wnd/PreviewLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(PreviewLayout, MovieKeepsItsShapeAndNeverGrows) {
    struct Case {
        QSize content, natural;
        QRect frame;
    };
    const Case cases[] = {
        {{400, 400}, {320, 240}, {40, 135, 320, 240}},
        {{240, 400}, {400, 300}, {20, 180, 200, 150}},   // narrower: scaled to the width
        {{1000, 300}, {320, 240}, {387, 120, 226, 170}},  // lower: scaled to the height
        {{20, 20}, {320, 240}, {20, 120, 0, 0}},          // no room at all
        {{400, 400}, {0, 0}, {20, 120, 0, 0}},            // no movie size yet
    };
    for (const Case& c : cases) EXPECT_EQ(preview::FitMovie(c.content, c.natural), c.frame) << c.content.width();
}

}  // namespace
