// What the controls decide, without a display: field checks, the hold
// timings of the delayed button, button rules and the drawn geometry.
#include <gtest/gtest.h>

#include "seams/ManualScheduler.h"
#include "controls/logic/ButtonRules.h"
#include "controls/logic/Geometry.h"
#include "controls/logic/HoldButtonLogic.h"
#include "services/ui/logic/NumberField.h"

namespace {

using namespace std::chrono_literals;

// Checks the decisions behind the controls without building a widget. Field checks, title sizes
// and geometry are functions of their arguments, so the tests compare their results with worked
// values. The hold button, the two-state images and the show/hide state keep state between calls,
// so their tests make calls in sequence and check after the steps. Hold times run on a manual
// clock inside HeldButton, which also counts the menus and actions the logic asks for through its
// callbacks.
TEST(FieldCheck, ReadsTheTextAsStrtolDoesAndColoursByRange) {
    struct Case {
        const char* text;
        bool octal;
        // Both bounds belong to the range: octal "17" is 15 and passes with a maximum of 15.
        long long minimum, maximum;
        bool white;
    };
    // "12 " and "1x" fail although their numbers are in range, because characters are left over. A
    // lone "-" fails too, while an empty text counts as 0. In the last row 0777 is a C++ octal
    // literal, 511, and "755" reads as 493.
    const Case cases[] = {
        {"", false, 0, 10, true},      // empty reads 0
        {"", false, 1, 10, false},
        {"12", false, 1, 10, false},
        {"12 ", false, 1, 20, false},  // something after the number
        {" 12", false, 1, 20, true},   // leading blanks are read over
        {"-3", false, -5, 5, true},
        {"+3", false, -5, 5, true},
        {"-", false, -5, 5, false},
        {"1x", false, 0, 100, false},
        {"17", true, 0, 15, true},     // octal 17 is 15
        {"18", true, 0, 15, false},    // 8 is no octal digit
        {"20", true, 0, 15, false},    // 16
        {"755", true, 0, 0777, true},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        const bool white = c.octal ? OctalFieldAccepts(text, c.minimum, c.maximum)
                                   : NumberFieldAccepts(text, c.minimum, c.maximum);
        EXPECT_EQ(white, c.white) << '"' << c.text << '"' << (c.octal ? " octal" : "");
    }
}

// A delayed button over the manual clock, counting what it did.
struct HeldButton {
    // Declared before `logic`, which is built on it and so must be destroyed first.
    seams::ManualScheduler clock;
    bool hasMenu = true;
    int menus = 0, actions = 0;
    bool highlighted = false;
    // The first callback reports whether a menu was shown: without one, `&&` stops before the
    // count and gives false. The callbacks capture `this`, so a HeldButton has to stay where it
    // was made.
    HoldButtonLogic logic{clock, {[this] { return hasMenu && ++menus; }, [this] { ++actions; },
                                  [this](bool on) { highlighted = on; }}};
};

TEST(HoldButton, AShortClickActsAndAHalfSecondHoldShowsTheMenuInstead) {
    HeldButton quick;
    quick.logic.MouseDown();
    EXPECT_TRUE(quick.highlighted);
    // One millisecond short of the 500 ms hold, so the release still counts as a click.
    quick.clock.advance(499ms);
    quick.logic.MouseUp(true);
    EXPECT_EQ(quick.actions, 1);
    EXPECT_EQ(quick.menus, 0);
    EXPECT_FALSE(quick.highlighted);
    quick.clock.advance(10s);
    EXPECT_EQ(quick.menus, 0) << "the hold timer was cancelled on release";

    HeldButton held;
    held.logic.MouseDown();
    held.clock.advance(500ms);
    EXPECT_EQ(held.menus, 1);
    held.logic.MouseUp(true);
    EXPECT_EQ(held.actions, 0) << "no action once the menu was shown";
}

TEST(HoldButton, LeavingCancelsAndComingBackRearmsWithTheShorterWait) {
    HeldButton b;
    b.logic.MouseDown();
    b.clock.advance(300ms);
    b.logic.MouseDragged(false);
    EXPECT_FALSE(b.highlighted);
    // Far beyond the hold time: leaving cancelled the wait instead of pausing it.
    b.clock.advance(5s);
    EXPECT_EQ(b.menus, 0);
    b.logic.MouseDragged(true);
    EXPECT_TRUE(b.highlighted);
    // The wait after coming back is 400 ms instead of 500, counted from the return; the 300 ms
    // held earlier are not credited.
    b.clock.advance(399ms);
    EXPECT_EQ(b.menus, 0);
    b.logic.MouseDragged(true);  // still inside: the pending wait is not restarted
    b.clock.advance(1ms);
    EXPECT_EQ(b.menus, 1);

    HeldButton outside;
    outside.logic.MouseDown();
    outside.logic.MouseDragged(false);
    outside.logic.MouseUp(false);
    EXPECT_EQ(outside.actions, 0);
    EXPECT_EQ(outside.menus, 0);
}

TEST(HoldButton, WithoutAMenuTheHoldStillEndsInTheAction) {
    HeldButton b;
    b.hasMenu = false;
    b.logic.MouseDown();
    b.clock.advance(2s);
    // The menu callback was asked during the hold but gave false, so the release inside is treated
    // as a click.
    b.logic.MouseUp(true);
    EXPECT_EQ(b.actions, 1);
    EXPECT_EQ(b.menus, 0);
}

TEST(ButtonRules, ColourTitleSizeComesFromTheAlternateTitle) {
    struct Case {
        const char* alternate;
        bool square;
        SColorTitle look;
    };
    // The size is 12 plus the number in the alternate title: "-2" gives 10, "10" gives 22 and
    // "-10" gives 2. "11" is out of range and falls back to 12, as do an empty text and "ab". With
    // the square flag the 3 is not added, and the flag is passed on in the result.
    for (const Case& c : {Case{"", false, {12, false}}, Case{"-2", false, {10, false}}, Case{"10", false, {22, false}},
                          Case{"11", false, {12, false}}, Case{"ab", false, {12, false}},
                          Case{"-10", false, {2, false}}, Case{"3", true, {12, true}}})
        EXPECT_EQ(ColorButtonTitle(QString::fromLatin1(c.alternate), c.square), c.look) << c.alternate;
}

TEST(ButtonRules, ControlClickNeverAsksForTheMenu) {
    int asked = 0;
    // Would agree to a menu if called, so a count of 0 shows that the first two presses were
    // decided without asking.
    const auto ask = [&] { return ++asked > 0; };
    EXPECT_EQ(MenuButtonPress(true, true, ask), EMenuButtonPress::kContextMenu);
    EXPECT_EQ(MenuButtonPress(false, false, ask), EMenuButtonPress::kPlatform);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(MenuButtonPress(true, false, ask), EMenuButtonPress::kPopUpMenu);
    EXPECT_EQ(MenuButtonPress(true, false, [] { return false; }), EMenuButtonPress::kPlatform);
    // The menu opens 1 to the right and 4 below the button's lower edge: 20 + 4 = 24.
    EXPECT_EQ(MenuPlacement(QSize(30, 20)), QPoint(1, 24));
}

TEST(ButtonRules, TwoStateSwapsAndHideTwiceShowOnceIsShown) {
    TwoStateImages images(1, 2);
    EXPECT_TRUE(images.Revert());
    // The object starts on the first image; Revert swaps and returns true when the second is now
    // in use.
    EXPECT_EQ(images.Image(), 2);
    EXPECT_FALSE(images.Revert());
    EXPECT_EQ(images.Image(), 1);

    // Hides are not counted: a repeated Hide changes nothing and returns false, and a single Show
    // undoes both.
    ShowHideState state;
    EXPECT_TRUE(state.Hide());
    EXPECT_FALSE(state.Hide());
    EXPECT_TRUE(state.Show());
    EXPECT_TRUE(state.IsDisplayed());
    EXPECT_FALSE(state.Show());
}

TEST(Geometry, NinePartsTileTheViewAndMissingImagesCountAsNothing) {
    NinePartSizes sizes;
    sizes.fill(QSize(8, 8));
    // The corners take 8 at each end, which leaves 100 - 16 = 84 by 50 - 16 = 34 for the middle.
    NinePartRects r = NinePartLayout(sizes, QSize(100, 50));
    EXPECT_EQ(r[kLT], QRect(0, 0, 8, 8));
    EXPECT_EQ(r[kRB], QRect(92, 42, 8, 8));
    EXPECT_EQ(r[kMM], QRect(8, 8, 84, 34));
    EXPECT_EQ(r[kMT], QRect(8, 0, 84, 8));
    sizes[kLB] = QSize(0, 0);  // a missing image
    // With no lower left corner, its neighbours grow into the gap: the left edge reaches the
    // bottom, 50 - 8 = 42 high, and the bottom edge starts at 0, 100 - 8 = 92 wide.
    r = NinePartLayout(sizes, QSize(100, 50));
    EXPECT_EQ(r[kLM], QRect(0, 8, 8, 42));
    EXPECT_EQ(r[kMB], QRect(0, 42, 92, 8));
    // Smaller than the corners: middle parts of no or negative size.
    r = NinePartLayout(sizes, QSize(10, 10));
    EXPECT_TRUE(r[kMM].isEmpty());
}

TEST(Geometry, DarkScrollerStacksBothArrowsAtTheBottom) {
    const SScrollerImages images{{15, 6}, {15, 15}, {15, 15}, {13, 6}, {13, 4}, {13, 6}};
    // Stacked from the bottom up: the down arrow starts at 200 - 15 = 185, the 1 high divider at
    // 184 and the up arrow at 184 - 15 = 169.
    const SScrollerArrows a = DarkScrollerArrows(images, QSize(15, 200));
    EXPECT_EQ(a.down, QRect(0, 185, 15, 15));
    EXPECT_EQ(a.divider, QRect(0, 184, 15, 1));
    EXPECT_EQ(a.up, QRect(0, 169, 15, 15));
    // The knob spans 20 to 70. The top cap starts 2 inside, at 22, and the bottom cap ends 4
    // inside, at 66. The middle fills 28 to 60. Caps 13 wide in a width of 15 start at x = 1.
    const SScrollerKnob k = DarkScrollerKnob(images, QRect(0, 20, 15, 50));
    EXPECT_EQ(k.top, QRect(1, 22, 13, 6));
    EXPECT_EQ(k.bottom, QRect(1, 60, 13, 6));
    EXPECT_EQ(k.middle, QRect(1, 28, 13, 32));
    EXPECT_EQ(DarkScrollerKnob(images, QRect(0, 0, 15, 10)).middle.height(), 0) << "a short knob has no middle";
}

TEST(Geometry, CellTitleAndIconFollowTheRowKind) {
    const SCellMetrics server = CellMetrics(ECellKind::kServer);
    EXPECT_EQ(CellTitleRect(server, QRectF(0, 0, 200, 30), 22), QRectF(30, 0, 175, 30));
    EXPECT_EQ(CellIconOrigin(server, QRectF(0, 0, 200, 30), QSizeF(22, 22)), QPointF(3, 6));
    const SCellMetrics group = CellMetrics(ECellKind::kGroup);
    EXPECT_EQ(CellTitleRect(group, QRectF(0, 0, 100, 22), 0), QRectF(8, 1, 97, 18));
    // The lines stop 5 short of both ends, and the white one lies directly below the blue one.
    const SSeparatorLines lines = SeparatorLines(QRectF(0, 0, 100, 10));
    EXPECT_EQ(lines.blue, QRectF(5, 4.5, 90, 1));
    EXPECT_EQ(lines.white, QRectF(5, 5.5, 90, 1));
}

TEST(Geometry, DraggedPanelsStayReachable) {
    // Dragging moves the frame by the pointer's travel, then limits y. The first drag would give
    // 100 - 150 = -50 and is held at 24; the second would give 1950 and stops at 800 - 25 = 775.
    const QRect frame(100, 100, 200, 150);
    // Up past the top: held at the top.
    EXPECT_EQ(PanelDragOrigin(frame, {150, 150}, {150, 0}, 24, 800), QPoint(100, 24));
    // Down past the bottom: 25 points stay visible.
    EXPECT_EQ(PanelDragOrigin(frame, {150, 150}, {150, 2000}, 24, 800), QPoint(100, 775));
    // Sideways there is no limit: 100 - 650 = -550.
    EXPECT_EQ(PanelDragOrigin(frame, {150, 150}, {-500, 160}, 24, 800), QPoint(-550, 110));
    // An image window is held at the top, where -5 becomes 0, but not at the bottom: 3000 - 10 =
    // 2990 is kept.
    EXPECT_EQ(ImageWindowDragOrigin({10, 10}, {5, 5}, 0), QPoint(-5, 0));
    EXPECT_EQ(ImageWindowDragOrigin({10, 10}, {5, 3000}, 0), QPoint(-5, 2990));
}

TEST(Geometry, CentringKeepsSmallDocumentsCentredAndLargeOnesAtTheirSpot) {
    // Smaller: centred whatever is asked.
    EXPECT_EQ(ConstrainAxis(100, 300, 50).position, -100);
    // (100 - 300) / 2 = -100: the negative position is the margin before the document.
    EXPECT_EQ(ConstrainAxis(100, 300, -70).position, -100);
    // Larger: clamped and rounded; the remembered spot follows.
    const SCenteredAxis scrolled = ConstrainAxis(1000, 200, 400.4);
    EXPECT_EQ(scrolled.position, 400);
    // The spot is the view's centre as a fraction of the document: (400 + 100) / 1000.
    EXPECT_DOUBLE_EQ(scrolled.lookingAt, 0.5);
    // The furthest position still filling the view is 1000 - 200 = 800.
    EXPECT_EQ(ConstrainAxis(1000, 200, 5000).position, 800);
    // Resized: the same spot stays at the centre.
    EXPECT_EQ(CenterAxis(1000, 400, 0.5).position, 300);
    // The spot comes back unchanged, so repeated resizing does not make it drift.
    EXPECT_DOUBLE_EQ(CenterAxis(1000, 400, 0.5).lookingAt, 0.5);
}

}  // namespace
