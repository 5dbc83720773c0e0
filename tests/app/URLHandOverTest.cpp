// "ostrel URL" while the program runs: the URL reaches the running program
// over its event socket and the second process ends at once.
#include <QCoreApplication>

#include <gtest/gtest.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include <atomic>
#include <string>
#include <vector>

#include "TempHome.h"
#include "app/EventSocket.h"
#include "engine/SegmentParts.h"
#include "seams/ManualScheduler.h"
#include "transfer/SegmentStore.h"
#include "support/WaitFor.h"

extern char** environ;

namespace {

// Starts the program with an argument list (no shell) and waits for it
// while the main thread serves the socket.
// With `output`, the child's standard output and error go into those files.
struct Output {
    std::string out;
    std::string err;
};
int RunProgram(const std::vector<std::string>& arguments, const Output* output = nullptr) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        posix_spawn_file_actions_addopen(&actions, 1, output->out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, output->err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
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

// An unfinished segmented download's file, named by the URL a file manager
// passes, reaches the running program as an "open" event with its path.
TEST(URLHandOver, ASecondStartHandsAnUnfinishedDownloadsFileToTheRunningProgram) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    testsupport::TempHome home;
    const std::string destination = home.path() + "/big file.bin";
    std::ofstream(destination).flush();
    std::ofstream(segmentparts::WorkingPath(destination)) << "part";
    {
        SegmentStore store;
        ASSERT_TRUE(store.Open()) << store.Problem();
        SegmentStore::SSegmentRow row;
        row.filePath = destination;
        row.fileSize = 4096;
        row.segments[0] = {true, 0, 4096, 0, 4};
        CServerInfo server;
        server.name = CString(plat::UString::FromUTF8("#Server").value());
        server.addr = "127.0.0.1";
        server.remote = CString(plat::UString::FromUTF8("/pub/big file.bin").value());
        server.local = plat::FSSpec{1, destination};
        row.server = server;
        ASSERT_TRUE(store.StoreSegInfo(destination.c_str(), row)) << store.Problem();
    }
    seams::ManualScheduler clock;
    std::vector<std::pair<std::uint32_t, std::string>> received;
    EventServer server(clock, [&](const appevent::Event& event) {
        received.emplace_back(event.eventId, event.TextParam(appevent::kDirectParameter, 4096).value_or(""));
        return appevent::Event{};
    });
    ASSERT_TRUE(server.Listen(eventsocket::SocketPath()));
    EXPECT_EQ(RunProgram({OSTREL_PROGRAM, "file://" + home.path() + "/big%20file.bin"}), 0);
    EXPECT_EQ(received, (std::vector<std::pair<std::uint32_t, std::string>>{{FourCC("odoc"), destination}}));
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

std::string Contents(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "--help" prints the usage and ends; an address the program cannot open is
// refused on standard error with status 2, and nothing reaches the running
// program (no window, no URL).
TEST(URLHandOver, HelpPrintsTheUsageAndAnAddressOfAnotherSchemeIsRefused) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    testsupport::TempHome home;
    seams::ManualScheduler clock;
    int events = 0;
    EventServer server(clock, [&](const appevent::Event&) {
        ++events;
        return appevent::Event{};
    });
    ASSERT_TRUE(server.Listen(eventsocket::SocketPath()));
    const Output output{home.path() + "/out", home.path() + "/err"};
    EXPECT_EQ(RunProgram({OSTREL_PROGRAM, "--help"}, &output), 0);
    EXPECT_EQ(Contents(output.out).rfind("usage: ostrel", 0), 0u) << Contents(output.out);
    EXPECT_TRUE(Contents(output.err).empty()) << Contents(output.err);
    const struct {
        const char* address;
        const char* said;
    } refused[] = {{"http://x", "\"http://\""}, {"s3://key:secret@bucket/", "\"s3://\""}};
    for (const auto& c : refused) {
        EXPECT_EQ(RunProgram({OSTREL_PROGRAM, c.address, "ftp://h/"}, &output), 2) << c.address;
        const std::string said = Contents(output.err);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(said.find("secret"), std::string::npos) << said;
    }
    // A file that is no unfinished download of the program is refused the same way,
    // by its path or by the URL the desktop passes for it.
    const std::string file = home.path() + "/notes.txt";
    std::ofstream(file) << "just notes";
    for (const std::string& named : {file, "file://" + file}) {
        EXPECT_EQ(RunProgram({OSTREL_PROGRAM, named, "ftp://h/"}, &output), 2) << named;
        const std::string said = Contents(output.err);
        EXPECT_NE(said.find(file + " is no unfinished download"), std::string::npos) << said;
    }
    EXPECT_EQ(Contents(file), "just notes");
    QCoreApplication::processEvents();
    EXPECT_EQ(events, 0) << "a refused start hands nothing over";
}

}  // namespace
