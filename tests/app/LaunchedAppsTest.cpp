// Go > Go to Application on a desktop it cannot reach: with no display to
// ask, no program is listed and none is brought forward, without a wait.
#include "app/LaunchedApps.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LaunchedApps, NoDisplayToReachListsNothingAndBringsNothingForward) {
    // A display number no server takes, and an empty name without DISPLAY set.
    qunsetenv("DISPLAY");
    for (const std::string display : {":65000", ""}) {
        SCOPED_TRACE(display);
        EXPECT_TRUE(launchedapps::Launched(0, display).empty());
        EXPECT_FALSE(launchedapps::BringToFront(1, display));
    }
}

}  // namespace
