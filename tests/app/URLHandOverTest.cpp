// "ostrel URL" while the program runs: the URL reaches the running program
// over its event socket and the second process ends at once.
#include <QCoreApplication>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <string>
#include <vector>

#include "TempHome.h"
#include "app/EventSocket.h"
#include "seams/ManualScheduler.h"
#include "support/WaitFor.h"

extern char** environ;

namespace {

// Starts the program with an argument list (no shell) and waits for it
// while the main thread serves the socket.
int RunProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = -1;
    testsupport::WaitFor([&] {
        QCoreApplication::processEvents();
        return waitpid(child, &status, WNOHANG) == child;
    }, 30.0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(URLHandOver, ASecondStartHandsItsURLToTheRunningProgram) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    testsupport::TempHome home;
    seams::ManualScheduler clock;
    std::vector<std::string> received;
    EventServer server(clock, [&](const appevent::Event& event) {
        if (event.eventId == FourCC("GURL"))
            received.push_back(event.TextParam(appevent::kDirectParameter, 4096).value_or(""));
        return appevent::Event{};
    });
    ASSERT_TRUE(server.Listen(eventsocket::SocketPath()));
    const std::string url = "ftp://user:pw@127.0.0.1:2121/dir/";
    EXPECT_EQ(RunProgram({OSTREL_PROGRAM, url, "sftp://host/"}), 0);
    EXPECT_EQ(received, (std::vector<std::string>{url, "sftp://host/"}));
}

// Without URLs the second start asks the running program for a window and
// ends: one program runs on the settings and stores.
TEST(URLHandOver, ASecondStartWithoutURLsAsksTheRunningProgramForAWindow) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    testsupport::TempHome home;
    seams::ManualScheduler clock;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> received;
    EventServer server(clock, [&](const appevent::Event& event) {
        received.emplace_back(event.eventClass, event.eventId);
        return appevent::Event{};
    });
    ASSERT_TRUE(server.Listen(eventsocket::SocketPath()));
    EXPECT_EQ(RunProgram({OSTREL_PROGRAM}), 0);
    EXPECT_EQ(received, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{FourCC("aevt"), FourCC("rapp")}}));
}

}  // namespace
