// The S3 tests take the locale of their environment at start, as the program
// does (it takes the user's locale before the first request). The build runs
// them once more as a German user in Berlin would: every request and every
// listed time must stay the same there.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "tests/support/TestServers.h"

namespace {

const bool kLocaleTaken = std::setlocale(LC_ALL, "") != nullptr;

TEST(S3Locale, TheTestsRunInTheLocaleOfTheirEnvironment) {
    const char* wanted = std::getenv("LC_ALL");
    if (!wanted || !*wanted) GTEST_SKIP() << "no locale named in LC_ALL";
    const char* current = std::setlocale(LC_ALL, nullptr);
    if (!kLocaleTaken || !current || std::string(current) != wanted) {
        if (testsupport::RunningUnderCi()) FAIL() << wanted << " is not installed";
        GTEST_SKIP() << wanted << " is not installed (locales-all)";
    }
}

}  // namespace
