// The program ended by a signal (the session logging out, the terminal
// closing) stores its windows and tabs as a quit does, and the next start
// finds them.
#include <QCoreApplication>

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempHome.h"
#include "app/EventSocket.h"
#include "platform/UserDefaults.h"
#include "support/WaitFor.h"

extern char** environ;

namespace {

pid_t Spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return child;
}

// The child's wait status once it ended, or -1 after `seconds`.
int WaitForEnd(pid_t child, double seconds) {
    int status = -1;
    const bool ended = testsupport::WaitFor([&] {
        QCoreApplication::processEvents();
        return waitpid(child, &status, WNOHANG) == child;
    }, seconds);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    return status;
}

class EndSignal : public ::testing::TestWithParam<int> {};

TEST_P(EndSignal, TheProgramStoresItsWindowAndTabsAndEndsNormally) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    testsupport::TempHome home;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const pid_t program = Spawn({OSTREL_PROGRAM});
    ASSERT_GT(program, 0);
    // A second start is answered only once the first serves its events,
    // with its window open.
    ASSERT_TRUE(testsupport::WaitFor([] { return std::filesystem::exists(eventsocket::SocketPath()); }, 60.0));
    const pid_t second = Spawn({OSTREL_PROGRAM});
    ASSERT_GT(second, 0);
    const int secondStatus = WaitForEnd(second, 60.0);
    ASSERT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0);

    ASSERT_EQ(kill(program, GetParam()), 0);
    const int status = WaitForEnd(program, 60.0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    plat::UserDefaults stored(home.defaultsFile());
    EXPECT_GE(stored.GetInteger("OpenedWindows").value_or(0), 1);
    EXPECT_TRUE(stored.HasStoredValue("TabL1"));
    EXPECT_TRUE(stored.HasStoredValue("TabR1"));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM"
                                                : info.param == SIGHUP ? "SIGHUP"
                                                                       : "SIGINT");
                         });

}  // namespace
