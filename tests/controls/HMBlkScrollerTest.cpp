// The dark scroller under QTest's mouse: a press lands on what is drawn at
// that place, held arrows repeat, and a dragged knob stays under the mouse.
#include <QApplication>
#include <QDir>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include "ControlsApp.h"

#include "controls/HMBlkScroller.h"

namespace {

// GoogleTest builds a new fixture for each test, so a value or knob position left by one test does
// not reach the next. The start at 50 of 0 to 100 leaves room to step both ways.
class DarkScroller : public ::testing::Test {
protected:
    void SetUp() override {
        scroller.setRange(0, 100);
        scroller.setPageStep(20);
        scroller.setSingleStep(1);
        scroller.setValue(50);
        scroller.resize(kDarkScrollerWidth, 200);
        scroller.show();
        QCoreApplication::processEvents();
        // The arrow rectangles are worked out from the widget's size, so this has to follow the
        // resize. A test that resizes the scroller must compute them again.
        arrows = DarkScrollerArrows(HMBlkScroller::Images(), scroller.size());
    }
    // Asks the style which part lies under a point, with an option filled by hand from the
    // widget's present state. The range, position and page step must match the widget, or the
    // style would look for the knob in another place.
    QStyle::SubControl PartAt(const QPoint& point) {
        QStyleOptionSlider option;
        option.initFrom(&scroller);
        option.orientation = Qt::Vertical;
        option.minimum = scroller.minimum();
        option.maximum = scroller.maximum();
        option.sliderPosition = scroller.sliderPosition();
        option.sliderValue = scroller.value();
        option.pageStep = scroller.pageStep();
        option.singleStep = scroller.singleStep();
        return scroller.style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, point, &scroller);
    }
    // The wait runs the event loop, which a plain sleep would not, so repeat timers can fire while
    // the button is down.
    void Hold(const QPoint& at, int milliseconds) {
        QTest::mousePress(&scroller, Qt::LeftButton, {}, at);
        QTest::qWait(milliseconds);
        QTest::mouseRelease(&scroller, Qt::LeftButton, {}, at);
    }

    // The application comes before the first widget.
    struct AppFirst {
        AppFirst() { App(); }
    } appFirst;
    // Members are constructed in the order they are declared, so this must stay below appFirst.
    HMBlkScroller scroller;
    SScrollerArrows arrows;
};

TEST_F(DarkScroller, EachPlaceIsThePartDrawnThere) {
    EXPECT_EQ(PartAt(arrows.cap.center()), QStyle::SC_None) << "the cap at the top is no arrow";
    EXPECT_EQ(PartAt(arrows.up.center()), QStyle::SC_ScrollBarSubLine);
    EXPECT_EQ(PartAt(arrows.down.center()), QStyle::SC_ScrollBarAddLine);
    EXPECT_EQ(PartAt(scroller.KnobRect().center()), QStyle::SC_ScrollBarSlider);
    // The three clicks share one value: 50 stays 50 on the cap, drops to 49 on the up arrow and
    // returns to 50 on the down arrow.
    QTest::mouseClick(&scroller, Qt::LeftButton, {}, arrows.cap.center());
    EXPECT_EQ(scroller.value(), 50) << "a press on the cap scrolls nothing";
    QTest::mouseClick(&scroller, Qt::LeftButton, {}, arrows.up.center());
    EXPECT_EQ(scroller.value(), 49);
    QTest::mouseClick(&scroller, Qt::LeftButton, {}, arrows.down.center());
    EXPECT_EQ(scroller.value(), 50);
}

TEST_F(DarkScroller, AHeldArrowRepeats) {
    Hold(arrows.up.center(), 900);
    // One step from 50 gives 49, so a value below 48 takes at least three steps.
    EXPECT_LT(scroller.value(), 48) << "more than one step while held";
    const int after = scroller.value();
    Hold(arrows.down.center(), 900);
    EXPECT_GT(scroller.value(), after + 2);
}

TEST_F(DarkScroller, ADraggedKnobStaysUnderTheMouse) {
    scroller.setValue(0);
    QCoreApplication::processEvents();
    const QRect start = scroller.KnobRect();
    const QRect groove = DarkScrollerGroove(arrows, scroller.size());
    EXPECT_EQ(start.top(), groove.top()) << "at the top of the slot, below the cap";
    const QPoint grab = start.center();
    QTest::mousePress(&scroller, Qt::LeftButton, {}, grab);
    for (int dy : {10, 25, 40, 55}) {
        QTest::mouseMove(&scroller, grab + QPoint(0, dy));
        QCoreApplication::processEvents();
        // Offsets count from the press point, not from the last move: at 40 the knob's top belongs
        // 40 below its start, give or take a pixel for rounding.
        EXPECT_NEAR(scroller.KnobRect().top(), start.top() + dy, 1) << "moved by " << dy;
    }
    QTest::mouseRelease(&scroller, Qt::LeftButton, {}, grab + QPoint(0, 55));
    EXPECT_GT(scroller.value(), 0);
    scroller.setValue(scroller.maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(scroller.KnobRect().bottom(), groove.bottom()) << "at the end, just above the arrows";

    // A picture of the scroller with its up arrow held.
    QTest::mousePress(&scroller, Qt::LeftButton, {}, arrows.up.center());
    const QString folder = QStringLiteral(OSTREL_SCREENSHOT_DIR);
    // An existing folder also counts as success, so repeated runs pass.
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(scroller.grab().save(folder + QStringLiteral("/dark-scroller-up-pressed.png")));
    QTest::mouseRelease(&scroller, Qt::LeftButton, {}, arrows.up.center());
}

}  // namespace
