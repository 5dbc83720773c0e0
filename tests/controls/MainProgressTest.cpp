// The slim window progress bar: how its columns divide, which empty column
// each look takes, what redraws it, and a picture of its looks.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "ControlsApp.h"
#include "controls/NProgressMain.h"
#include "controls/logic/MainProgress.h"

namespace {

using namespace mainprogress;

TEST(MainProgress, TheInsetRectangleSplitsIntoFilledAndEmptyColumns) {
    struct Case {
        QRectF bounds;
        double fraction;
        SColumns expected;
    };
    const Case cases[] = {
        // 0 per cent: only empty columns; 100: only filled ones.
        {{0, 0, 102, 10}, 0.0, {1, 1, 1, 101, 9}},
        {{0, 0, 102, 10}, 1.0, {1, 101, 101, 101, 9}},
        {{0, 0, 102, 10}, 0.5, {1, 51, 51, 101, 9}},
        // A split inside a column leaves that column to the empty part.
        {{0, 0, 102, 10}, 0.333, {1, 34, 34, 101, 9}},
        // Out of range fractions are held.
        {{0, 0, 102, 10}, 1.5, {1, 101, 101, 101, 9}},
        {{0, 0, 102, 10}, -0.5, {1, 1, 1, 101, 9}},
        // A taller bar lowers the row, an offset rectangle moves the columns.
        {{10, 0, 52, 16.5}, 0.25, {11, 23, 23, 61, 15}},
    };
    for (const Case& c : cases) {
        const SColumns got = Columns(c.bounds, c.fraction);
        EXPECT_EQ(got.filledFrom, c.expected.filledFrom) << c.fraction;
        EXPECT_EQ(got.filledTo, c.expected.filledTo) << c.fraction;
        EXPECT_EQ(got.emptyFrom, c.expected.emptyFrom) << c.fraction;
        EXPECT_EQ(got.emptyTo, c.expected.emptyTo) << c.fraction;
        EXPECT_EQ(got.row, c.expected.row) << c.fraction;
    }
}

TEST(MainProgress, EachLookHasItsEmptyColumnAndAnUnknownOneDrawsLikeTheNormal) {
    const std::pair<int, const char*> cases[] = {
        {0, "mainProg0"}, {1, "mainProgInact0"}, {2, "mainProgWhite0"}, {3, "mainProg0"}, {-1, "mainProg0"},
    };
    for (const auto& [look, name] : cases) EXPECT_STREQ(EmptyColumn(look), name) << look;
    EXPECT_STREQ(kFilledColumn, "mainProg1");
}

TEST(MainProgressView, OnlyChangesRedrawAndADeterminateBarNeverAnimates) {
    App();
    NProgressMain bar;
    const int before = bar.RedrawRequests();
    bar.setDoubleValue(40);
    bar.setDoubleValue(40);
    EXPECT_EQ(bar.RedrawRequests(), before + 1);
    EXPECT_DOUBLE_EQ(bar.Fraction(), 0.4);
    EXPECT_EQ(bar.value(), 0);  // the platform's own value is left alone
    bar.SetType(2);
    bar.SetType(2);
    EXPECT_EQ(bar.RedrawRequests(), before + 2);
    bar.startAnimation();
    EXPECT_FALSE(bar.IsAnimating());
    bar.setIndeterminate(true);
    bar.startAnimation();
    EXPECT_TRUE(bar.IsAnimating());
    bar.setIndeterminate(false);
    EXPECT_FALSE(bar.IsAnimating());
}

TEST(MainProgressView, AHiddenBarDrawsNothingAndAPictureShowsTheLooks) {
    App();
    // Hidden by its own flag while the widget is still painted by a parent's grab.
    NProgressMain hidden;
    hidden.resize(60, 10);
    hidden.setDoubleValue(50);
    hidden.setVisible(false);
    EXPECT_TRUE(hidden.Hidden());
    QImage canvas(60, 10, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::magenta);
    hidden.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    bool untouched = true;
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 10; ++y) untouched = untouched && canvas.pixelColor(x, y) == QColor(Qt::magenta);
    EXPECT_TRUE(untouched);

    QWidget sheet;
    sheet.setObjectName(QStringLiteral("windowProgress"));
    auto* layout = new QVBoxLayout(&sheet);
    struct Row {
        const char* label;
        int type;
        double percent;
        bool indeterminate;
    };
    const Row rows[] = {{"normal 0 %", 0, 0, false},       {"normal 35 %", 0, 35, false},
                        {"inactive 60 %", 1, 60, false},   {"white 80 %", 2, 80, false},
                        {"normal 100 %", 0, 100, false},   {"busy", 0, 0, true}};
    NProgressMain* full = nullptr;
    for (const Row& row : rows) {
        layout->addWidget(new QLabel(QLatin1String(row.label), &sheet));
        auto* bar = new NProgressMain(&sheet);
        bar->setFixedSize(300, 10);
        bar->SetType(row.type);
        bar->setDoubleValue(row.percent);
        if (row.indeterminate) {
            bar->setIndeterminate(true);
            bar->startAnimation();
        }
        if (row.percent == 100) full = bar;
        layout->addWidget(bar);
    }
    sheet.resize(340, sheet.sizeHint().height());
    sheet.show();
    const QImage picture = sheet.grab().toImage();
    // 100 per cent: the row of the full bar is filled to its last inner column.
    ASSERT_NE(full, nullptr);
    const QPoint last = full->mapTo(&sheet, QPoint(full->width() - 2, full->height() - 3));
    const QPoint first = full->mapTo(&sheet, QPoint(1, full->height() - 3));
    EXPECT_EQ(picture.pixelColor(last), picture.pixelColor(first));
    EXPECT_GT(picture.pixelColor(last).blue(), picture.pixelColor(last).red());
    const QString folder = QStringLiteral(OSTREL_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(picture.save(folder + QStringLiteral("/window-progress.png")));
}

}  // namespace
