// A saved frame comes back on the screens there are now.
#include "app/wnd/FrameOnScreen.h"

#include <gtest/gtest.h>

namespace {

using wndsettings::FrameOnScreens;

// Larger than the 400 by 150 screen of one case below, which sets the minimum size against the
// screen's size.
const QSize kMinimum{450, 180};
const QRect kLaptop{0, 0, 1280, 800};
const QRect kRightScreen{1280, 0, 1920, 1080};

// A frame keeps its size where it can and is moved just far enough to lie inside its screen. From
// x 2000 on the laptop it goes to 1280 - 900 = 380, and from y 300 to 800 - 600 = 200. The frame
// at x 1200 covers 80 columns of the laptop and 820 of the right screen, so it moves to 1280. The
// primary is the first screen of the list, whatever its position. With no screens the frame comes
// back unchanged.
TEST(FrameOnScreen, ASavedFrameIsKeptWholeOnTheScreenItOverlapsMost) {
    const struct {
        const char* name;
        QRect saved;
        std::vector<QRect> screens;
        QRect restored;
    } cases[] = {
        {"fits as it is", {100, 80, 900, 600}, {kLaptop}, {100, 80, 900, 600}},
        {"from a screen since removed", {2000, 300, 900, 600}, {kLaptop}, {380, 200, 900, 600}},
        {"larger than the screen", {-50, -40, 2400, 1500}, {kLaptop}, {0, 0, 1280, 800}},
        {"partly above and left", {-300, -100, 900, 600}, {kLaptop}, {0, 0, 900, 600}},
        {"mostly on the second screen", {1200, 100, 900, 600}, {kLaptop, kRightScreen}, {1280, 100, 900, 600}},
        {"on no screen goes to the primary", {5000, 5000, 900, 600}, {kRightScreen, kLaptop}, {2300, 480, 900, 600}},
        {"never below the minimum", {0, 0, 1000, 700}, {QRect(0, 0, 400, 150)}, {0, 0, 450, 180}},
        {"no screens known", {5000, 5000, 900, 600}, {}, {5000, 5000, 900, 600}},
    };
    for (const auto& c : cases) EXPECT_EQ(FrameOnScreens(c.saved, c.screens, kMinimum), c.restored) << c.name;
}

// The sides are tried in the order right, left, below, above, with a gap of 5. Right of a document
// ending at 600 gives 605; left of one at 650 gives 650 - 5 - 640 = 5; above one at 350 gives 350
// - 5 - 320 = 25. With no room on a side, the window covers the corner at 1280 - 640, 800 - 320.
TEST(FrameOnScreen, AWindowOpensBesideTheDocumentWhereItFitsAndNeverAtTheOrigin) {
    const QSize queue{640, 320};
    const struct {
        const char* name;
        QRect document;
        std::vector<QRect> screens;
        QRect placed;
    } cases[] = {
        {"room on the right", {0, 0, 600, 500}, {kLaptop}, {605, 0, 640, 320}},
        {"room on the left only", {650, 100, 600, 500}, {kLaptop}, {5, 100, 640, 320}},
        {"room below only", {300, 0, 700, 450}, {kLaptop}, {300, 455, 640, 320}},
        {"room above only", {300, 350, 700, 450}, {kLaptop}, {300, 25, 640, 320}},
        {"the screen filled: over the bottom-right corner", {0, 0, 1280, 800}, {kLaptop}, {640, 480, 640, 320}},
        {"on the second screen, beside it there", {1300, 50, 1200, 900}, {kLaptop, kRightScreen},
         {2505, 50, 640, 320}},
        {"no screens known: to the right", {0, 0, 1280, 800}, {}, {1285, 0, 640, 320}},
    };
    for (const auto& c : cases) EXPECT_EQ(wndsettings::FrameBeside(c.document, queue, c.screens, 5), c.placed) << c.name;
}

}  // namespace
