// Without a system bus the sleep lock is not taken and nothing fails.
#include "app/LogindSleepInhibitor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "TempHome.h"

namespace {

TEST(LogindSleepInhibitor, WithoutASystemBusNothingIsHeld) {
    testsupport::TempHome home;
    // A bus address where nobody listens: the test never reaches a real bus.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + home.path() + "/no-bus").c_str(), 1);
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    LogindSleepInhibitor inhibitor;
    EXPECT_FALSE(inhibitor.Acquire());
    EXPECT_FALSE(inhibitor.Acquire()) << "asked again, still nothing, said once";
    inhibitor.Release();
}

}  // namespace
