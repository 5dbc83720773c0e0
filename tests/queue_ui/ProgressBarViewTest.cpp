/*
 * Exercises the progress bar control alone and as the head of a split row. The first two tests
 * read values and colours back without showing a widget; the other two put bars under a parent
 * widget, hand that to the screenshot helper and assert on pixels, values or child counts. In the
 * split test the segments' places are set first, then the layout, progress and removal go through
 * the manager as messages, in that order.
 */
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QImage>
#include <QLabel>

#include "ViewsFixture.h"
#include "controls/progress/LBProgressBar.h"
#include "core/PortComm.h"
#include "queue/NFTPProgressbarManager.h"
#include "queue/ui/WidgetSegmentBar.h"

namespace {

TEST(ProgressBarView, ABarMadeInCodeHasTheTemplateDefaults) {
    LBProgressBar bar;
    EXPECT_EQ(bar.iRadius(), 3);
    EXPECT_EQ(bar.iColorA1(), QColor(160, 200, 255));
    EXPECT_EQ(bar.iColorA2(), QColor(80, 200, 255));
    EXPECT_EQ(bar.currentColor1(), bar.iColorA1());
    EXPECT_FALSE(bar.isIndeterminate());
    EXPECT_FALSE(bar.iAnimate());
}

TEST(ProgressBarView, ModeSwitchesResetTheValueOnlyOnTheWayBack) {
    LBProgressBar bar;
    bar.setDoubleValue(40);
    // The bar is already determinate, so this call changes no mode and the 40 has to survive it.
    bar.setIndeterminate(false);
    EXPECT_EQ(bar.doubleValue(), 40);
    bar.setIColorAnim1(Qt::red);
    // Going indeterminate keeps the 40 and takes the animation colour set just before; it is the
    // return at the end that puts the value to 0.
    bar.setIndeterminate(true);
    EXPECT_EQ(bar.doubleValue(), 40);
    EXPECT_EQ(bar.currentColor1(), QColor(Qt::red));
    // A pair set in its own mode shows at the next switch only.
    bar.setIColorAnim1(Qt::green);
    EXPECT_EQ(bar.currentColor1(), QColor(Qt::red));
    bar.setIndeterminate(false);
    EXPECT_EQ(bar.doubleValue(), 0);
}

TEST(ProgressBarView, GalleryOfValues) {
    QWidget gallery;
    gallery.setStyleSheet(QStringLiteral("background: white"));
    auto* grid = new QGridLayout(&gallery);
    struct Case {
        const char* label;
        double value;
        bool indeterminate;
    } cases[] = {{"0", 0, false}, {"tiny (0.2)", 0.2, false}, {"50 %", 50, false},
                 {"120 %", 120, false}, {"indeterminate at 60", 60, true}};
    std::vector<LBProgressBar*> bars;
    int row = 0;
    for (const Case& c : cases) {
        grid->addWidget(new QLabel(QString::fromLatin1(c.label)), row, 0);
        // Adding label and bar to the grid makes them children of gallery, which deletes them; the
        // vector merely borrows the pointers.
        auto* bar = new LBProgressBar;
        bar->setFixedSize(220, 20);
        if (c.indeterminate) {
            bar->setIColorAnim1(QColor(200, 200, 200));
            bar->setIColorAnim2(QColor(120, 120, 120));
            bar->setIndeterminate(true);
        }
        bar->setDoubleValue(c.value);
        grid->addWidget(bar, row++, 1);
        bars.push_back(bar);
    }
    gallery.resize(340, 170);
    viewstest::SaveScreenshot(gallery, "progress-bar-gallery");
    // The 50 % bar is blue halfway along and grey past that.
    const QImage half = bars[2]->grab().toImage();
    // The bar is 220 wide, so 50 % ends near x = 110: x = 50 samples the filled part and x = 180
    // the rest.
    EXPECT_GT(half.pixelColor(50, 10).blue(), 200);
    EXPECT_LT(half.pixelColor(50, 10).red(), 170);
    EXPECT_EQ(half.pixelColor(180, 10).red(), half.pixelColor(180, 10).blue());
}

TEST(ProgressBarView, SegmentBarsSplitARowBar) {
    QWidget row;
    row.resize(260, 26);
    row.setStyleSheet(QStringLiteral("background: white"));
    auto* single = new LBProgressBar(&row);
    single->setGeometry(10, 4, 240, 18);
    WidgetSegmentBar head(single, false);
    NFTPProgressbarManager manager;
    manager.SetupProgressbarManagerForMTM({[] { return true; }, [] { return 0.0; }}, &head);
    for (int segment = 1; segment <= 4; ++segment) {
        // The third argument runs 10, 70, 130, 190: steps of 60, a quarter of the single bar's
        // width of 240.
        manager.Segments().SetBar(segment, kBarMake, 10 + (segment - 1) * 60, 61, 1'000'000);
    }
    manager.HandleMessage(kMsgSegmentsLayout, nullptr);
    const double done[] = {1'000'000, 600'000, 250'000, 0};
    for (int segment = 1; segment <= 4; ++segment) {
        const plat::Data payload = PortPayload::SegmentProgress(segment, done[segment - 1]);
        manager.HandleMessage(kMsgSegmentProgress, &payload);
    }
    ASSERT_EQ(manager.SegmentBars().size(), 4u);
    // Segment 3 reported 250,000 of 1,000,000, hence 25.
    EXPECT_EQ(static_cast<WidgetSegmentBar*>(manager.BarOfSegment(3))->Bar()->doubleValue(), 25);
    // Five bars are the single one plus four for the segments; the removal must leave the single
    // one with its starting geometry.
    EXPECT_EQ(row.findChildren<LBProgressBar*>().size(), 5);
    viewstest::SaveScreenshot(row, "segment-bars");
    manager.HandleMessage(kMsgSegmentsRemoveAll, nullptr);
    EXPECT_EQ(row.findChildren<LBProgressBar*>().size(), 1);
    EXPECT_EQ(single->geometry(), QRect(10, 4, 240, 18));
}

}  // namespace
