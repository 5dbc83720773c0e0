// The private event socket: its folder and file modes, one reply per event,
// and the connections it drops (oversized, silent, after another program).
#include "app/EventSocket.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "TempHome.h"
#include "seams/ManualScheduler.h"
#include "support/WaitFor.h"

namespace {

using namespace std::chrono_literals;

// Checks the event socket by running both of its ends, EventServer and eventsocket::SendEvent, in
// one process over real Unix sockets. The server is driven by the Qt event loop on the test's
// thread, while a client call that blocks runs on a second thread; Serve pairs the two. Clients
// that misbehave are played by plain sockets from Connect. The idle limit is measured on a
// ManualScheduler, so it passes without waiting. The checks of the folder and of the peer's user
// call their functions directly and need no server.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    // lstat looks at the path itself and does not follow a link. A path that is not there gives 0,
    // which matches none of the expected modes.
    return lstat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

int Argc = 1;
char Arg0[] = "test";
char* Argv[] = {Arg0, nullptr};

// The handler counts its calls and sends the event's text back under "echo", or "?" when there was
// none. It uses `handled` and the server uses the clock, so both are declared before the server.
struct Server : ::testing::Test {
    QCoreApplication app{Argc, Argv};
    testsupport::TempHome home;
    seams::ManualScheduler clock;
    int handled = 0;
    EventServer server{clock, [this](const appevent::Event& event) {
                           ++handled;
                           appevent::Event reply;
                           reply.params[FourCC("echo")] = appevent::Desc::Text(
                               event.TextParam(appevent::kDirectParameter, 100).value_or("?"));
                           return reply;
                       }};

    // Runs `work` on a thread while the main thread serves the socket.
    template <typename Work>
    void Serve(Work work) {
        // Atomic because the client thread sets it while the main thread reads it.
        std::atomic<bool> done{false};
        std::thread client([&] {
            work();
            done = true;
        });
        testsupport::WaitFor([&] {
            QCoreApplication::processEvents();
            return done.load();
        });
        // Joins even when the wait gave up, since `work` and `done` live on this stack and the
        // thread still refers to them.
        client.join();
    }

    // Can run on the main thread without Serve, because the kernel completes a connect from the
    // listen queue before the server accepts. The caller closes the descriptor.
    int Connect() {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies one byte less than fits; the address was zeroed, so the path stays terminated.
        std::strncpy(address.sun_path, server.Path().c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    }
};

TEST_F(Server, ItListensInAPrivateFolderAndAnswersEachEvent) {
    const std::string path = eventsocket::SocketPath();
    EXPECT_EQ(path, home.path() + "/run/Ostrel/events");
    std::string why;
    ASSERT_TRUE(server.Listen(path, &why)) << why;
    EXPECT_EQ(ModeOf(home.path() + "/run/Ostrel"), 0700u);
    EXPECT_EQ(ModeOf(path), 0600u);

    appevent::Event event;
    event.eventClass = event.eventId = FourCC("GURL");
    event.params[appevent::kDirectParameter] = appevent::Desc::Text("ftp://h/");
    appevent::Event reply;
    eventsocket::HandOver result{};
    // SendEvent waits for its reply, so it needs the main thread free to serve.
    Serve([&] { result = eventsocket::SendEvent(path, event, &reply); });
    EXPECT_EQ(result, eventsocket::HandOver::Delivered);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(reply.TextParam(FourCC("echo"), 100), "ftp://h/");
}

TEST_F(Server, AReplyLargerThanTheSocketBufferArrivesWhole) {
    // 921600 bytes, meant to be more than one write can place in the socket, so the server has to
    // go on sending as room appears.
    const std::string large(900 * 1024, 'r');
    EventServer big(clock, [&](const appevent::Event&) {
        appevent::Event reply;
        reply.params[FourCC("echo")] = appevent::Desc::Text(large);
        return reply;
    });
    const std::string path = home.path() + "/run/Ostrel/big";
    ASSERT_TRUE(big.Listen(path));
    appevent::Event event;
    event.eventClass = event.eventId = FourCC("GURL");
    appevent::Event reply;
    eventsocket::HandOver result{};
    Serve([&] { result = eventsocket::SendEvent(path, event, &reply); });
    EXPECT_EQ(result, eventsocket::HandOver::Delivered);
    EXPECT_EQ(reply.TextParam(FourCC("echo"), large.size()), large);
    // Closing also happens in the event loop, so the connection may still be counted for a moment
    // after the client has its reply.
    EXPECT_TRUE(testsupport::WaitFor([&] {
        QCoreApplication::processEvents();
        return big.OpenConnections() == 0;
    }));
}

TEST_F(Server, NobodyListeningMeansNoInstance) {
    EXPECT_EQ(eventsocket::SendEvent(home.path() + "/run/none", appevent::Event{}, nullptr),
              eventsocket::HandOver::NoInstance);
}

TEST_F(Server, ASecondServerAtTheSamePlaceIsRefusedAndAStaleSocketReplaced) {
    const std::string path = eventsocket::SocketPath();
    ASSERT_TRUE(server.Listen(path));
    EventServer second(clock, [](const appevent::Event&) { return appevent::Event{}; });
    bool listened = true;
    // Runs on the other thread so that the first server goes on serving while the second tries to
    // take its place.
    Serve([&] { listened = second.Listen(path); });
    EXPECT_FALSE(listened);

    // A socket file nobody serves any more (a run that ended) is taken over.
    const std::string stale = home.path() + "/run/Ostrel/stale";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, stale.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing a bound socket leaves its file behind, which is just what a run that ended without
    // tidying up leaves.
    close(fd);
    EXPECT_TRUE(second.Listen(stale));
}

TEST_F(Server, AnOversizedFrameIsDroppedUnread) {
    ASSERT_TRUE(server.Listen(eventsocket::SocketPath()));
    const int fd = Connect();
    // The length comes first, highest byte first: 0x7f000000 is 2130706432 bytes, announced with
    // no content after it.
    const char header[] = {0x7f, 0x00, 0x00, 0x00};
    ASSERT_EQ(send(fd, header, sizeof header, 0), 4);
    char byte = 0;
    // Starts at 1 so that only a recv that really returned 0, an orderly close, passes; an error
    // would give -1.
    ssize_t got = 1;
    Serve([&] { got = recv(fd, &byte, 1, 0); });
    EXPECT_EQ(got, 0) << "closed without a reply";
    EXPECT_EQ(handled, 0);
    close(fd);
}

TEST_F(Server, AConnectionThatSendsNothingIsClosedAfterItsIdleLimit) {
    ASSERT_TRUE(server.Listen(eventsocket::SocketPath()));
    const int fd = Connect();
    // The connection has to be accepted before the clock moves, or there would be nothing yet
    // whose idle time could run out.
    testsupport::WaitFor([&] {
        QCoreApplication::processEvents();
        return server.OpenConnections() == 1;
    });
    ASSERT_EQ(server.OpenConnections(), 1u);
    // One second short of the limit the connection must still be open; the next second reaches the
    // limit exactly and closes it.
    clock.advance(EventServer::kConnectionIdleLimit - 1s);
    EXPECT_EQ(server.OpenConnections(), 1u);
    clock.advance(1s);
    EXPECT_EQ(server.OpenConnections(), 0u);
    close(fd);
}

TEST(EventSocketFolder, AFolderOpenToOthersIsMadePrivateAndAForeignOneRefused) {
    testsupport::TempHome home;
    const std::string folder = home.path() + "/run/Ostrel";
    mkdir(folder.c_str(), 0777);
    // The umask may take bits away from mkdir's mode, so chmod sets the open mode for certain.
    chmod(folder.c_str(), 0777);
    EXPECT_TRUE(eventsocket::PrepareFolder(folder + "/events", nullptr));
    EXPECT_EQ(ModeOf(folder), 0700u);
    const std::string link = home.path() + "/run/linked";
    // The link leads to the folder just accepted, so it is refused for being a link and not for
    // what it points to.
    symlink(folder.c_str(), link.c_str());
    std::string why;
    EXPECT_FALSE(eventsocket::PrepareFolder(link + "/events", &why));
    EXPECT_FALSE(why.empty());
}

}  // namespace

namespace {

// A peer of another user is told apart from one of ours. Needs root to run
// the other side as another user.
TEST(EventSocketPeer, APeerOfAnotherUserIsNotTheSameUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    char pattern[] = "/tmp/ostrel-peer-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const std::string folder = pattern;
    // mkdtemp makes the folder 0700, which would keep the other user from reaching the socket
    // inside.
    chmod(folder.c_str(), 0755);
    const std::string path = folder + "/socket";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Connecting to a Unix socket needs write permission on its file.
    chmod(path.c_str(), 0777);
    ASSERT_EQ(listen(listener, 4), 0);

    const uid_t kNobody = 65534;
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls between fork and _exit.
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(3);
        char byte;
        (void)!read(fd, &byte, 1);  // stay connected until the parent has looked
        _exit(0);
    }
    ASSERT_GT(child, 0);
    const int foreign = accept(listener, nullptr, nullptr);
    ASSERT_GE(foreign, 0);
    EXPECT_FALSE(eventsocket::PeerIsSameUser(foreign));
    // Ends the child's read, so it exits and the waitpid below returns.
    close(foreign);
    int status = 0;
    waitpid(child, &status, 0);

    const int own = socket(AF_UNIX, SOCK_STREAM, 0);
    // The listen queue takes this connection, so one thread can connect first and accept
    // afterwards.
    ASSERT_EQ(connect(own, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int accepted = accept(listener, nullptr, nullptr);
    EXPECT_TRUE(eventsocket::PeerIsSameUser(accepted));
    close(accepted);
    close(own);
    close(listener);
    std::filesystem::remove_all(folder);
}

}  // namespace
