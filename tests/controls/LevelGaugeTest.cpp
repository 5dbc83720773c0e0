// The level gauge: where its columns, parts and ruler labels go, and a
// picture of it at the burning window's levels.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "ControlsApp.h"
#include "controls/NProgress.h"
#include "controls/logic/LevelGauge.h"

namespace {

using namespace levelgauge;

// The burning window's gauge: critical at 100.1 per cent.
constexpr float kBurnCritical = 100.1f;
const QRectF kBounds(0, 0, 200, 34);

TEST(LevelGauge, ColumnsFillToTheLevelAndTurnPastTheCriticalMark) {
    struct Case {
        float percent;
        int filledTo;
        EColumnImage filled;
        int emptyFrom;
    };
    const Case cases[] = {
        {0, 0, EColumnImage::kBelowCritical, 0},
        {50, 100, EColumnImage::kBelowCritical, 100},
        {100, 200, EColumnImage::kBelowCritical, 200},
        {100.1f, 200, EColumnImage::kAtOrAboveCritical, 200},  // the filled part is held to the width
        {150, 200, EColumnImage::kAtOrAboveCritical, 200},
    };
    for (const Case& c : cases) {
        const SColumnRow row = ImageColumns({c.percent, kBurnCritical}, kBounds);
        EXPECT_EQ(row.filled.from, 0) << c.percent;
        EXPECT_EQ(row.filled.to, c.filledTo) << c.percent;
        EXPECT_EQ(row.filled.image, c.filled) << c.percent;
        EXPECT_EQ(row.empty.from, c.emptyFrom) << c.percent;
        EXPECT_EQ(row.empty.to, 200) << c.percent;
        EXPECT_EQ(row.empty.image, EColumnImage::kEmpty);
        // The column row runs along the bottom edge.
        EXPECT_DOUBLE_EQ(row.top, 34 - kColumnHeight) << c.percent;
    }
    EXPECT_STREQ(ColumnImageName(EColumnImage::kBelowCritical), "LIg");
    EXPECT_STREQ(ColumnImageName(EColumnImage::kAtOrAboveCritical), "LIy");
    EXPECT_STREQ(ColumnImageName(EColumnImage::kEmpty), "LIs");
}

TEST(LevelGauge, TheDefaultCriticalLevelOfZeroPutsEveryValueAtOrAboveIt) {
    EXPECT_TRUE(AtOrAboveCritical({0, 0}));
    EXPECT_TRUE(AtOrAboveCritical({40, 40}));
    EXPECT_FALSE(AtOrAboveCritical({39.9f, 40}));
    EXPECT_EQ(Swatch({0, 0}, false, kBounds).fill, ESwatchFill::kRed);
    EXPECT_EQ(Swatch({10, 50}, false, kBounds).fill, ESwatchFill::kGreen);
    const SSwatch automatic = Swatch({50, 100}, true, kBounds);
    EXPECT_EQ(automatic.fill, ESwatchFill::kAuto);
    EXPECT_DOUBLE_EQ(automatic.autoBrightness, 0.75);
    // The swatch divides the rectangle inset by one point.
    EXPECT_EQ(automatic.parts.filled, QRectF(1, 1, 99, 32));
    EXPECT_EQ(automatic.parts.empty, QRectF(100, 1, 99, 32));
}

TEST(LevelGauge, TheNumberedRulerOfTenPositionsCountsInItsStep) {
    struct Case {
        float step;
        QStringList texts;  // left, right, then the inner positions
    };
    const Case cases[] = {
        {100, {"0", "900", "100", "200", "300", "400", "500", "600", "700", "800"}},  // the CD scale, MiB
        {1.0f, {"0", "9", "1", "2", "3", "4", "5", "6", "7", "8"}},                   // the DVD scale, GiB
        {0, {"0", "0"}},                                                              // no step: the ends alone
    };
    const QRectF wide(0, 0, 270, 34);
    for (const Case& c : cases) {
        const std::vector<SRulerLabel> labels = NumberedRuler(10, 0, c.step, wide);
        ASSERT_EQ(int(labels.size()), int(c.texts.size())) << c.step;
        for (int i = 0; i < int(labels.size()); ++i) EXPECT_EQ(labels[i].text, c.texts[i]) << c.step << " " << i;
        EXPECT_EQ(labels[0].align, EAlign::kLeft);
        EXPECT_EQ(labels[1].align, EAlign::kRight);
        // Inner labels are centred one point right of i × w ÷ (n − 1).
        for (int i = 2; i < int(labels.size()); ++i) {
            EXPECT_EQ(labels[i].align, EAlign::kCentre);
            EXPECT_NEAR(labels[i].anchorX, (i - 1) * 30.0 + 1, 1e-9) << i;
        }
    }
    // A centred label's rectangle is four text widths around its anchor, in the strip above.
    const QRectF place = NumberedLabelRect({"100", EAlign::kCentre, 31}, 12, wide);
    EXPECT_EQ(place, QRectF(7, -kRulerTextLift, 48, 34));
    // The left minimum shows on its own while the others count from 0.
    EXPECT_EQ(NumberedRuler(10, 5, 100, wide)[0].text, QStringLiteral("5"));
    EXPECT_EQ(NumberedRuler(10, 5, 100, wide)[2].text, QStringLiteral("100"));
}

TEST(LevelGauge, RulerKindsAndTheCriticalTicks) {
    EXPECT_EQ(RulerKind(0), ERulerKind::kNone);
    EXPECT_EQ(RulerKind(1), ERulerKind::kCritical);
    EXPECT_EQ(RulerKind(2), ERulerKind::kNumbered);
    EXPECT_EQ(RulerKind(10), ERulerKind::kNumbered);
    for (int few : {0, 1, 2}) EXPECT_TRUE(NumberedRuler(few, 0, 100, kBounds).empty()) << few;
    auto longTicks = [](const std::vector<STick>& ticks) {
        int count = 0;
        for (const STick& tick : ticks) count += tick.isLong;
        return count;
    };
    EXPECT_EQ(longTicks(CriticalRulerTicks(kBounds, 0.5)), 9);
    EXPECT_EQ(longTicks(CriticalRulerTicks(kBounds, 0)), 6);  // no critical ticks at 0 or 1
    EXPECT_EQ(longTicks(CriticalRulerTicks(kBounds, 1)), 6);
    const std::vector<STick> ticks = CriticalRulerTicks(kBounds, 0.5);
    std::vector<double> shorts;
    for (const STick& tick : ticks)
        if (!tick.isLong) shorts.push_back(tick.x);
    ASSERT_FALSE(shorts.empty());
    EXPECT_DOUBLE_EQ(shorts.front(), 8);
    EXPECT_DOUBLE_EQ(shorts[1], 14);
    EXPECT_LT(shorts.back(), 202);
}

TEST(LevelGaugeView, TheImageStyleKeepsItsImagesAndAPictureShowsTheLevels) {
    App();
    QWidget sheet;
    sheet.setObjectName(QStringLiteral("levelGauges"));
    auto* layout = new QVBoxLayout(&sheet);
    for (float percent : {0.0f, 50.0f, 100.0f, 100.1f, 150.0f}) {
        layout->addWidget(new QLabel(QString::number(double(percent)) + QStringLiteral(" %"), &sheet));
        auto* gauge = new NProgress(&sheet);
        gauge->setFixedSize(420, 34);
        gauge->SetLIStyle(true);
        gauge->SetLIStyle(true);
        EXPECT_TRUE(gauge->ImagesLoaded());
        gauge->SetCritical(kBurnCritical);
        gauge->SetValueRulerType(10);
        gauge->SetRulerValueMin(0, percent > 100 ? 1.0f : 100);
        gauge->SetValue(percent);
        EXPECT_EQ(gauge->AtOrAboveCritical(), percent > 100) << percent;
        layout->addWidget(gauge);
    }
    // The swatch style and the critical ruler, for comparison.
    auto* swatch = new NProgress(&sheet);
    swatch->setFixedSize(420, 20);
    swatch->SetCritical(80);
    swatch->SetValue(60);
    layout->addWidget(swatch);
    auto* marked = new NProgress(&sheet);
    marked->setFixedSize(420, 34);
    marked->SetLIStyle(true);
    marked->SetCritical(70);
    marked->SetShowCritical(true);
    marked->SetValue(40);
    layout->addWidget(marked);
    marked->SetLIStyle(false);
    EXPECT_FALSE(marked->ImagesLoaded());
    marked->SetLIStyle(true);
    sheet.resize(460, sheet.sizeHint().height());
    sheet.show();
    const QString folder = QStringLiteral(OSTREL_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(sheet.grab().save(folder + QStringLiteral("/level-gauge.png")));
}

}  // namespace
