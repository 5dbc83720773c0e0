// The horizontal scroller's placard: at the left end of the scroller, its
// width as set, a width of 0 leaving the scroller the whole length, and the
// same width set twice laying out once.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>
#include <QTreeWidget>

#include "ControlsApp.h"
#include "controls/NScroller.h"

TEST(NScroller, PlacardSitsAtTheLeftEndOfTheScroller) {
    App();
    QTreeWidget area;
    area.resize(400, 200);
    auto* placard = new QLabel(QStringLiteral("3 items"));
    NScroller scroller(area);
    EXPECT_EQ(scroller.PlacardSize(), NScroller::kDefaultPlacardWidth);
    EXPECT_TRUE(scroller.SetPlacardSize(80));
    EXPECT_FALSE(scroller.SetPlacardSize(80));
    scroller.SetPlacard(placard);
    area.show();
    QApplication::processEvents();
    const QScrollBar* bar = area.horizontalScrollBar();
    EXPECT_EQ(placard->width(), 80);
    EXPECT_TRUE(placard->isVisible());
    const QPoint placardAt = placard->mapTo(&area, QPoint(0, 0));
    const QPoint barAt = bar->mapTo(&area, QPoint(0, 0));
    EXPECT_LE(placardAt.x() + placard->width(), barAt.x() + 1);
    // Nothing left for the placard: the scroller takes the whole length.
    const int before = bar->width();
    EXPECT_TRUE(scroller.SetPlacardSize(0));
    QApplication::processEvents();
    EXPECT_FALSE(placard->isVisible());
    EXPECT_GT(bar->width(), before);
}
