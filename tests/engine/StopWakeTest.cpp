// A stop or disconnect request ends a wait on a silent peer the moment it is
// made. The socket passes here are far longer than the generous bound: a
// request is withdrawn again once that bound has passed, so a wait that only
// looks at the requests at the end of its pass ends some other way and fails
// the case.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/CmdParam.h"
#include "engine/FtpClient.h"
#include "engine/FtpSession.h"
#include "engine/FtpTestHarness.h"
#include "support/WaitFor.h"

using ftptest::Harness;
using testsupport::WaitFor;

namespace {

// Passes far beyond the bound; the limits end a wait that missed the request.
SFtpTimings LongPasses() {
    SFtpTimings timings = ftptest::FastTimings();
    timings.socketTimeout = 20;
    timings.connectPoll = 20;
    timings.sleepStep = 10;
    timings.replyInactivityLimit = 10;
    timings.dataInactivityLimit = 10;
    timings.waitProgressInterval = 60;
    return timings;
}

// A listener on 127.0.0.1 that never accepts nor says a word; connections
// complete in its backlog.
class SilentListener {
public:
    SilentListener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              listen(fd_, 4) == 0 && getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() {
        for (int held : held_) close(held);
        if (fd_ >= 0) close(fd_);
    }
    bool Ok() const { return ok_; }
    unsigned short Port() const { return port_; }
    int Fd() const { return fd_; }
    // True once a client's connection has arrived (it is then held open).
    bool TakeConnection() {
        pollfd watched{fd_, POLLIN, 0};
        if (poll(&watched, 1, static_cast<int>(testsupport::kGenerousSeconds * 1000)) <= 0) return false;
        const int accepted = accept(fd_, nullptr, nullptr);
        if (accepted < 0) return false;
        held_.push_back(accepted);
        return true;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
    unsigned short port_ = 0;
    std::vector<int> held_;
};

// Raises a request on another thread while `wait` runs on the worker; withdraws
// it once the generous bound has passed without the wait ending.
void RequestDuring(Harness& h, const std::function<void()>& raise, const std::function<void()>& withdraw,
                   const std::function<void()>& wait) {
    std::atomic<bool> ended{false};
    std::thread requester([&] {
        raise();
        if (!WaitFor([&] { return ended.load(); })) withdraw();
    });
    h.Run([&] {
        wait();
        ended = true;
    });
    requester.join();
}

void StopDuring(Harness& h, const std::function<void()>& wait) {
    RequestDuring(
        h, [&] { h.conn->StopThread(); }, [&] { h.conn->ResumeThread(); }, wait);
}

// A connected pair of local sockets: the engine's data connection and a peer
// that neither sends nor reads.
struct SilentDataPeer {
    int fds[2] = {-1, -1};
    SilentDataPeer() { (void)socketpair(AF_UNIX, SOCK_STREAM, 0, fds); }
    ~SilentDataPeer() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
};

struct WaitCase {
    const char* what;
    // Sets the wait up (may fail the test) and runs it; returns its result.
    std::function<int(Harness&, SilentListener&, SilentDataPeer&)> run;
    int expected;
    // A send that moved bytes before the stop reports their count, and the
    // stop may be seen between two writes, before any error is set.
    bool stopError = true;
};

TEST(StopWake, AStopEndsEveryWaitOnASilentPeerAtOnce) {
    const WaitCase cases[] = {
        {"a read on the data connection",
         [](Harness& h, SilentListener&, SilentDataPeer& data) {
             h.conn->fDataSocket = data.fds[0];
             char buffer[64];
             int result = 0;
             StopDuring(h, [&] { result = h.conn->recv_sense(h.conn->fDataSocket, buffer, sizeof buffer, 0); });
             h.conn->fDataSocket = -1;
             return result;
         },
         ZIziConnection::kWaitStopped},
        {"a send on the data connection that finds no room",
         [](Harness& h, SilentListener&, SilentDataPeer& data) {
             h.conn->fDataSocket = data.fds[0];
             // Far more than the socket buffers hold: the send waits for room.
             const std::vector<char> bytes(64 * 1024 * 1024, 'x');
             int result = 0;
             StopDuring(h, [&] { result = h.conn->PutBinaryData(bytes.data(), static_cast<int>(bytes.size())); });
             h.conn->fDataSocket = -1;
             // What left before the stop is reported, the rest is not sent.
             return result > 0 && result < static_cast<int>(bytes.size()) ? ZIziConnection::kWaitStopped : result;
         },
         ZIziConnection::kWaitStopped, false},
        {"a send straight from the file that finds no room",
         [](Harness& h, SilentListener&, SilentDataPeer& data) {
             h.conn->fDataSocket = data.fds[0];
             constexpr int kFileBytes = 64 * 1024 * 1024;
             const int file = memfd_create("upload", 0);
             EXPECT_GE(file, 0);
             EXPECT_EQ(ftruncate(file, kFileBytes), 0);
             int result = 0;
             StopDuring(h, [&] { result = h.conn->PutFileData(file, kFileBytes); });
             h.conn->fDataSocket = -1;
             // The file stands just past what went, for a send that follows.
             const off_t position = lseek(file, 0, SEEK_CUR);
             close(file);
             EXPECT_EQ(position, result > 0 ? result : 0);
             return result > 0 && result < kFileBytes ? ZIziConnection::kWaitStopped : result;
         },
         ZIziConnection::kWaitStopped, false},
        {"waiting for the server's data connection (active mode)",
         [](Harness& h, SilentListener& listener, SilentDataPeer&) {
             h.conn->fDataSocket = dup(listener.Fd());
             bool accepted = true;
             StopDuring(h, [&] { accepted = h.conn->AcceptDataConnection(); });
             h.conn->CloseDataSocket();
             return accepted ? 1 : ZIziConnection::kWaitStopped;
         },
         ZIziConnection::kWaitStopped},
        {"a sleep between attempts",
         [](Harness& h, SilentListener&, SilentDataPeer&) {
             int result = 0;
             StopDuring(h, [&] { result = h.conn->sleep_sense(3600); });
             return result;
         },
         ZIziConnection::kWaitStopped},
        {"a reply while connecting",
         [](Harness& h, SilentListener& listener, SilentDataPeer&) {
             EXPECT_TRUE(h.conn->Connect("127.0.0.1", nullptr, listener.Port(), -1, nullptr));
             h.conn->SetAbandonOnStop(true);
             int result = 0;
             StopDuring(h, [&] { result = h.conn->GetReply(0); });
             return result;
         },
         ZIziConnection::kWaitStopped},
        {"the TLS handshake while connecting",
         [](Harness& h, SilentListener& listener, SilentDataPeer&) {
             EXPECT_TRUE(h.conn->Connect("127.0.0.1", nullptr, listener.Port(), -1, nullptr));
             h.conn->SetAbandonOnStop(true);
             bool started = true;
             StopDuring(h, [&] { started = h.conn->StartControlTls(); });
             return started ? 1 : ZIziConnection::kWaitStopped;
         },
         ZIziConnection::kWaitStopped},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.what);
        SilentListener listener;
        ASSERT_TRUE(listener.Ok());
        SilentDataPeer data;
        ASSERT_GE(data.fds[0], 0);
        Harness h;
        h.conn->SetTimings(LongPasses());
        EXPECT_EQ(c.run(h, listener, data), c.expected);
        if (c.stopError) {
            EXPECT_EQ(h.conn->fError, FtpUserErr);
        }
        h.conn->SetTimings(ftptest::FastTimings());  // QUIT's reply is awaited pass by pass
    }
}

TEST(StopWake, ADisconnectRequestEndsAReplyWaitAtOnce) {
    SilentListener listener;
    ASSERT_TRUE(listener.Ok());
    Harness h;
    h.conn->SetTimings(LongPasses());
    ASSERT_TRUE(h.conn->Connect("127.0.0.1", nullptr, listener.Port(), -1, nullptr));
    int result = 0;
    RequestDuring(
        h, [&] { h.conn->DisconnectRequest().Set(true); }, [&] { h.conn->DisconnectRequest().Set(false); },
        [&] { result = h.conn->GetReply(0); });
    EXPECT_EQ(result, ZIziConnection::kWaitDisconnected);
    EXPECT_EQ(h.conn->fError, FtpDiscErr);
    h.conn->SetTimings(ftptest::FastTimings());
}

// The whole command: a stop while the connection is made or the greeting is
// awaited ends it.
TEST(StopWake, AStopEndsAConnectCommandWaitingForTheGreeting) {
    SilentListener listener;
    ASSERT_TRUE(listener.Ok());
    auto client = std::make_shared<CFtpSession>();
    client->SetTimings(LongPasses());
    const std::string address = "127.0.0.1:" + std::to_string(listener.Port());
    CCmdParam connect(address.c_str(), "");
    ASSERT_TRUE(client->DoCommand(cmdConnect, &connect));
    ASSERT_TRUE(listener.TakeConnection());
    (void)client->AbortTransmission();  // always true
    const bool endedByTheStop = WaitFor([&] { return client->CommandFinished(); });
    EXPECT_TRUE(endedByTheStop);
    if (!endedByTheStop) client->ResumeThread();
    ASSERT_TRUE(WaitFor([&] { return client->CommandFinished(); }, 60));
    // The stop lands as the connection is made (the connect's last check) or
    // while the greeting is awaited (the connection is then closed).
    EXPECT_TRUE(client->fError == FtpUserErr || client->fError == FtpClosedErr) << client->fError;
    EXPECT_FALSE(client->Connected().Get());
}

}  // namespace
