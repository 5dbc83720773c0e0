// One version for the whole program, the one the build names.
#include "services/AppVersion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AppVersion, IsTheVersionTheBuildNames) {
    EXPECT_EQ(std::string(AppVersion()), OSTREL_PROJECT_VERSION);
    EXPECT_FALSE(std::string(AppVersion()).empty());
}

}  // namespace
