/*
 * Looks up functions by name in a shared library at run time: a present library must give a
 * callable address, a missing library or function must end the process.
 */
#include "platform/LazyLibrary.h"

#include <gtest/gtest.h>

namespace {

// A library every build of the program uses, opened here by its file name only.
constexpr const char* kPresentLibrary = "libsqlite3.so.0";

TEST(LazyLibrary, AFunctionIsFoundAndCalledAndAskedAgainGivesTheSameAddress) {
    plat::CLazyLibrary library(kPresentLibrary);
    using Version = int (*)();
    const Version version = plat::LazyFunction<Version>(library, "sqlite3_libversion_number");
    ASSERT_NE(version, nullptr);
    // SQLite packs its version as major * 1000000 + minor * 1000 + patch, so every release of
    // version 3 passes.
    EXPECT_GE(version(), 3000000);
    EXPECT_EQ(plat::LazyFunction<Version>(library, "sqlite3_libversion_number"), version);
}

TEST(LazyLibraryDeathTest, AMissingLibraryOrFunctionEndsTheProgramNamingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* library;
        const char* symbol;
        const char* named;
    } cases[] = {
        {"libostrel-no-such-library.so.9", "f", "libostrel-no-such-library.so.9"},
        {kPresentLibrary, "ostrel_no_such_function", "ostrel_no_such_function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        // Constructor and lookup both stand inside the statement, so the case passes whichever of
        // them ends the child process.
        EXPECT_DEATH(
            {
                plat::CLazyLibrary library(c.library);
                (void)library.Symbol(c.symbol);
            },
            c.named);
    }
}

}  // namespace
