// Whose file a name says it is: this process, one that ended, or nobody named.
#include <gtest/gtest.h>

#include <unistd.h>

#include "core/OwnedFiles.h"
#include "support/EndedProcess.h"

namespace {

TEST(OwnedFiles, TheNameSaysWhoseFileItIs) {
    const pid_t ended = testsupport::EndedProcessId();
    ASSERT_GT(ended, 0);
    const std::string mine = std::to_string(getpid());
    struct SCase {
        std::string name;
        EFileOwner owner;
    } const cases[] = {
        {OwnedFilePrefix("trace.") + "a1B2c3", EFileOwner::kRunning},
        {"trace." + mine + ".a1B2c3", EFileOwner::kRunning},
        {"trace." + std::to_string(getppid()) + ".a1B2c3", EFileOwner::kRunning},  // the test's parent
        {"trace." + std::to_string(ended) + ".a1B2c3", EFileOwner::kEnded},
        {"trace.a1B2c3", EFileOwner::kUnnamed},  // named before names carried their owner
        {"trace.123456", EFileOwner::kUnnamed},
        {"trace..a1B2c3", EFileOwner::kUnnamed},
        {"trace.12x4.a1B2c3", EFileOwner::kUnnamed},
        {"trace.-5.a1B2c3", EFileOwner::kUnnamed},
        {"trace.99999999999999999999.a", EFileOwner::kUnnamed},
        {"other." + mine + ".a1B2c3", EFileOwner::kUnnamed},
    };
    for (const SCase& c : cases) EXPECT_EQ(OwnerOfFile(c.name, "trace."), c.owner) << c.name;
    EXPECT_EQ(OwnedFilePrefix("tm."), "tm." + mine + ".");
}

}  // namespace
