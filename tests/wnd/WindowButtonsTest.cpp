// The refresh and stop/disconnect controls by the current pane's state.
#include "app/wnd/WindowButtons.h"

#include <gtest/gtest.h>

namespace {

// Refresh is off while a pane is busy; disconnect is off for the idle local pane alone. With no
// pane both stay on.
TEST(WindowButtons, FollowTheCurrentPane) {
    struct Case {
        const char* what;
        // The cases fill the pane's flags by position and leave the later ones at their defaults,
        // so a new order of the fields in ButtonPane would change what these rows mean without a
        // compile error.
        std::optional<ButtonPane> pane;
        bool refresh;
        bool disconnect;
        const char* image;
    };
    const Case cases[] = {
        {"no pane", std::nullopt, true, true, "mainDisc"},
        {"idle local", ButtonPane{true}, true, false, "mainStop"},
        {"local copy", ButtonPane{true, true}, false, true, "mainStop"},
        {"local archive", ButtonPane{true, false, true}, false, true, "mainStop"},
        {"idle remote", ButtonPane{false}, true, true, "mainDisc"},
        {"busy remote", ButtonPane{false, false, false, true}, false, true, "mainDisc"},
        {"remote stopping", ButtonPane{false, false, false, true, true}, false, true, "mainStop"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windowbuttons::RefreshEnabled(c.pane), c.refresh) << c.what;
        EXPECT_EQ(windowbuttons::DisconnectEnabled(c.pane), c.disconnect) << c.what;
        EXPECT_EQ(windowbuttons::DisconnectImage(c.pane), QString::fromLatin1(c.image)) << c.what;
    }
}

}  // namespace
