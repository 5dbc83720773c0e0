// The desktop's open call: nothing is started for an empty path. (A real
// path would start the desktop's application, which no test may do.)
#include "platform/Workspace.h"

#include <gtest/gtest.h>

TEST(Workspace, AnEmptyPathStartsNothing) { EXPECT_FALSE(plat::OpenWithDefaultApplication("")); }
