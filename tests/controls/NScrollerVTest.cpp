// The vertical scroller's button sits above the scroller at its own height,
// and a press on an arrow held for a while scrolls exactly one line, down or
// up, while the track still pages as it always does.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

#include "ControlsApp.h"
#include "controls/NScrollerV.h"

namespace {

// The middle of an arrow or of the track, where a person would press.
QPoint PartOf(const QScrollBar& bar, QStyle::SubControl part) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, part, &bar).center();
}

}  // namespace

TEST(NScrollerV, TheButtonSitsAboveTheScrollerAndAHeldArrowScrollsOneLine) {
    App();
    QPlainTextEdit text;
    QString lines;
    for (int i = 0; i < 200; ++i) lines += QStringLiteral("line %1\n").arg(i);
    text.setPlainText(lines);
    text.resize(300, 200);
    NScrollerV scroller(text);
    auto* button = new QPushButton;
    scroller.SetButton(button);
    scroller.SetDocument(&text);
    text.show();
    QApplication::processEvents();
    QScrollBar* bar = text.verticalScrollBar();
    EXPECT_EQ(button->height(), NScrollerV::kButtonHeight);
    const QPoint buttonAt = button->mapTo(&text, QPoint(0, 0));
    const QPoint barAt = bar->mapTo(&text, QPoint(0, 0));
    EXPECT_LE(buttonAt.y() + button->height(), barAt.y() + 1) << "the button is above the scroller";
    EXPECT_NEAR(buttonAt.x(), barAt.x(), 1);

    struct SCase {
        const char* what;
        QStyle::SubControl part;
        int lines;  // lines moved by one held press; -1 for "a page or more"
    };
    const SCase cases[] = {
        {"down arrow", QStyle::SC_ScrollBarAddLine, 1},
        {"down arrow again", QStyle::SC_ScrollBarAddLine, 1},
        {"up arrow", QStyle::SC_ScrollBarSubLine, -1},
    };
    bar->setValue(10);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = bar->value();
        const QPoint at = PartOf(*bar, c.part);
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, at);
        // Held well past the bar's repeat delay.
        QTest::qWait(600);
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(bar->value() - before, c.lines * bar->singleStep());
    }
    // The track below the knob pages, as before.
    const int before = bar->value();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, PartOf(*bar, QStyle::SC_ScrollBarAddPage));
    EXPECT_GT(bar->value(), before + bar->singleStep());
}
