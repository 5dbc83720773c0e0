// The scripted FTP peer, driven by plain sockets: the engine's tests rely on
// it recording exactly what arrives and answering exactly what it is told.
#include "support/ScriptedFtpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using Millis = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Bounds every wait of the test client, so a broken peer fails instead of hanging.
constexpr int kClientTimeoutMs = 5000;

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A blocking loopback socket whose reads give up after kClientTimeoutMs.
class TestSocket {
public:
    explicit TestSocket(int fd = -1) : fd_(fd) {}
    ~TestSocket() {
        // A failed close of a test socket changes nothing the test checks.
        if (fd_ >= 0) close(fd_);
    }
    TestSocket(TestSocket&& other) noexcept : fd_(other.fd_), buffer_(std::move(other.buffer_)) { other.fd_ = -1; }
    TestSocket& operator=(TestSocket&& other) noexcept {
        std::swap(fd_, other.fd_);
        std::swap(buffer_, other.buffer_);
        return *this;
    }
    TestSocket(const TestSocket&) = delete;
    TestSocket& operator=(const TestSocket&) = delete;

    static TestSocket Connect(std::uint16_t port) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(port);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ADD_FAILURE() << "cannot connect to port " << port;
        }
        return TestSocket(fd);
    }

    int Fd() const { return fd_; }
    void CloseNow() {
        close(fd_);
        fd_ = -1;
    }

    void Write(std::string_view bytes, int flags = 0) {
        ssize_t n = send(fd_, bytes.data(), bytes.size(), flags | MSG_NOSIGNAL);
        EXPECT_EQ(n, static_cast<ssize_t>(bytes.size())) << "writing " << ScriptedFtpPeer::Escaped(bytes);
    }

    // One line with its terminator; "" when the connection ends first.
    std::string ReadLine() {
        for (;;) {
            std::size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end + 1);
                buffer_.erase(0, end + 1);
                return line;
            }
            if (!ReadMore()) return "";
        }
    }

    // Everything until the connection ends; `reset` tells whether it ended with an error.
    std::string ReadAll(bool* reset = nullptr) {
        while (ReadMore()) {
        }
        if (reset) *reset = lastError_ != 0;
        std::string all = std::move(buffer_);
        buffer_.clear();
        return all;
    }

    // True when data arrives within `ms`.
    bool Readable(int ms) {
        if (!buffer_.empty()) return true;
        pollfd fds{fd_, POLLIN, 0};
        return poll(&fds, 1, ms) == 1;
    }

private:
    bool ReadMore() {
        pollfd fds{fd_, POLLIN, 0};
        if (poll(&fds, 1, kClientTimeoutMs) != 1) {
            ADD_FAILURE() << "the test client timed out reading";
            return false;
        }
        char chunk[4096];
        ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            lastError_ = n < 0 ? errno : 0;
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int fd_;
    std::string buffer_;
    int lastError_ = 0;
};

// A loopback listener for PORT mode; reports its port.
class TestListener {
public:
    TestListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof address;
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(fd_, 1), 0);
        EXPECT_EQ(getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port_ = ntohs(address.sin_port);
    }
    ~TestListener() { close(fd_); }
    std::uint16_t Port() const { return port_; }
    TestSocket Accept() {
        pollfd fds{fd_, POLLIN, 0};
        if (poll(&fds, 1, kClientTimeoutMs) != 1) {
            ADD_FAILURE() << "nobody connected to the PORT address";
            return TestSocket();
        }
        return TestSocket(accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// The port of a "227 ... (h1,h2,h3,h4,p1,p2)" reply; 0 when there is none.
std::uint16_t PasvPort(const std::string& reply) {
    int h[4], p1 = 0, p2 = 0;
    std::size_t open = reply.find('(');
    if (open == std::string::npos ||
        std::sscanf(reply.c_str() + open, "(%d,%d,%d,%d,%d,%d)", &h[0], &h[1], &h[2], &h[3], &p1, &p2) != 6) {
        return 0;
    }
    return static_cast<std::uint16_t>(p1 * 256 + p2);
}

std::string PortCommand(std::uint16_t port) {
    return "PORT 127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256) + "\r\n";
}

std::ptrdiff_t OpenDescriptors() {
    std::filesystem::directory_iterator entries("/proc/self/fd");
    return std::distance(entries, std::filesystem::directory_iterator());
}

bool Contains(const std::vector<std::string>& texts, const std::string& part) {
    for (const auto& text : texts) {
        if (text.find(part) != std::string::npos) return true;
    }
    return false;
}

TEST(ScriptedFtpPeer, RoundTripRecordsTheExactCommandBytes) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("USER x").Send("331 password").Expect("PASS ").Send("230 in").Start();
    ASSERT_NE(peer.Port(), 0);

    TestSocket client = TestSocket::Connect(peer.Port());
    EXPECT_EQ(client.ReadLine(), "220 ready\r\n");
    client.Write("USER x\r\n");
    EXPECT_EQ(client.ReadLine(), "331 password\r\n");
    client.Write("PASS \r\n");
    EXPECT_EQ(client.ReadLine(), "230 in\r\n");

    EXPECT_PEER_OK(peer);
    EXPECT_EQ(peer.Lines(), (std::vector<std::string>{"USER x\r\n", "PASS \r\n"}));
    EXPECT_EQ(peer.Connections(), 1u);
}

struct MismatchCase {
    const char* name;
    bool prefix;           // ExpectPrefix instead of Expect
    const char* expected;  // the script's text
    const char* sent;      // what the client sends
    const char* reported;  // what the failure quotes of the received line
};

TEST(ScriptedFtpPeer, MismatchIsReportedWithBothTextsAndAnswered500) {
    const MismatchCase cases[] = {
        {"other argument", false, "USER x", "USER y\r\n", "\"USER y\\r\\n\""},
        {"bare LF", false, "USER x", "USER x\n", "\"USER x\\n\""},
        {"trailing space", false, "PASS", "PASS \r\n", "\"PASS \\r\\n\""},
        {"other verb", true, "PORT ", "PASV\r\n", "\"PASV\\r\\n\""},
        {"prefix with bare LF", true, "PORT ", "PORT 1\n", "\"PORT 1\\n\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFtpPeer peer;
        if (c.prefix) {
            peer.ExpectPrefix(c.expected).Send("200 ok");
        } else {
            peer.Expect(c.expected).Send("200 ok");
        }
        peer.Start();
        TestSocket client = TestSocket::Connect(peer.Port());
        client.Write(c.sent);
        EXPECT_EQ(client.ReadLine(), "500 unexpected\r\n");
        client.Write("NOOP\r\n");  // later commands get the same answer, so clients never wait
        EXPECT_EQ(client.ReadLine(), "500 unexpected\r\n");

        EXPECT_FALSE(peer.Finish());
        std::vector<std::string> failures = peer.Failures();
        ASSERT_EQ(failures.size(), 1u) << peer.Report();
        std::string wanted = c.prefix ? c.expected : std::string(c.expected) + "\r\n";
        EXPECT_NE(failures[0].find(ScriptedFtpPeer::Escaped(wanted)), std::string::npos) << failures[0];
        EXPECT_NE(failures[0].find(c.reported), std::string::npos) << failures[0];
        EXPECT_EQ(peer.Lines(), (std::vector<std::string>{c.sent, "NOOP\r\n"}));
    }
}

TEST(ScriptedFtpPeer, MismatchCanCloseTheConnectionInstead) {
    ScriptedFtpPeer peer({ScriptedFtpPeer::OnMismatch::Close});
    peer.Expect("USER x").Send("331 password").Start();
    TestSocket client = TestSocket::Connect(peer.Port());
    client.Write("USER y\r\n");
    EXPECT_EQ(client.ReadAll(), "");
    EXPECT_FALSE(peer.Finish());
    EXPECT_EQ(peer.Failures().size(), 1u);
}

TEST(ScriptedFtpPeer, ExpectAnyAcceptsEveryLineAndRecordsIt) {
    ScriptedFtpPeer peer;
    peer.ExpectAny().Send("200 a").ExpectAny().Send("200 b").Start();
    TestSocket client = TestSocket::Connect(peer.Port());
    client.Write("SITE \xFF odd\r\n");
    EXPECT_EQ(client.ReadLine(), "200 a\r\n");
    client.Write("NOOP\n");
    EXPECT_EQ(client.ReadLine(), "200 b\r\n");
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(peer.Lines(), (std::vector<std::string>{"SITE \xFF odd\r\n", "NOOP\n"}));
}

TEST(ScriptedFtpPeer, MultiLineRepliesGetCrlfOnEveryLine) {
    ScriptedFtpPeer peer;
    peer.Send("220-Welcome\n220-second line\r\n220 ready").Start();
    TestSocket client = TestSocket::Connect(peer.Port());
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(client.ReadAll(), "220-Welcome\r\n220-second line\r\n220 ready\r\n");
}

TEST(ScriptedFtpPeer, LateReplyComesNoEarlierThanItsDelay) {
    constexpr Millis kLate{150};
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("NOOP").Send("200 late", kLate).Start();
    TestSocket client = TestSocket::Connect(peer.Port());
    EXPECT_EQ(client.ReadLine(), "220 ready\r\n");
    Clock::time_point sent = Clock::now();
    client.Write("NOOP\r\n");
    EXPECT_EQ(client.ReadLine(), "200 late\r\n");
    EXPECT_GE(Clock::now() - sent, kLate);
    EXPECT_PEER_OK(peer);
}

TEST(ScriptedFtpPeer, RawBytesAreSentUnchanged) {
    const std::string malformed("2\r\n22\n\xFF\0 x", 10);
    ScriptedFtpPeer peer;
    peer.SendRaw(malformed).Close().Start();
    TestSocket client = TestSocket::Connect(peer.Port());
    EXPECT_EQ(client.ReadAll(), malformed);
    EXPECT_PEER_OK(peer);
}

TEST(ScriptedFtpPeer, PasvDownloadDeliversTheDataThenEof) {
    const std::string file = "line 1\r\nline 2\r\n";
    ScriptedFtpPeer peer;
    peer.Expect("PASV").OpenPasv().Expect("RETR f").Send("150 go").SendData(file).CloseData().Send("226 done");
    peer.Start();
    TestSocket client = TestSocket::Connect(peer.Port());
    client.Write("PASV\r\n");
    std::string reply = client.ReadLine();
    std::uint16_t port = PasvPort(reply);
    ASSERT_NE(port, 0) << reply;
    EXPECT_EQ(reply, ScriptedFtpPeer::PasvReply(port) + "\r\n");
    EXPECT_EQ(reply.rfind("227 Entering Passive Mode (127,0,0,1,", 0), 0u) << reply;

    TestSocket data = TestSocket::Connect(port);
    client.Write("RETR f\r\n");
    EXPECT_EQ(client.ReadLine(), "150 go\r\n");
    bool reset = true;
    EXPECT_EQ(data.ReadAll(&reset), file);
    EXPECT_FALSE(reset);
    EXPECT_EQ(client.ReadLine(), "226 done\r\n");
    EXPECT_PEER_OK(peer);
}

TEST(ScriptedFtpPeer, PasvReplyTextCanBeOdd) {
    struct Case {
        const char* host;
        int width;
    } const cases[] = {{"127,000,000,001", 3}, {"10,9,8,7", 0}, {"127,0,0,1", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        ScriptedFtpPeer peer;
        peer.Expect("PASV")
            .OpenPasv([&c](std::uint16_t port) { return ScriptedFtpPeer::PasvReply(port, c.host, c.width); })
            .SendData("x")
            .CloseData();
        peer.Start();
        TestSocket client = TestSocket::Connect(peer.Port());
        client.Write("PASV\r\n");
        std::string reply = client.ReadLine();
        std::uint16_t port = PasvPort(reply);
        ASSERT_NE(port, 0) << reply;
        EXPECT_EQ(reply, ScriptedFtpPeer::PasvReply(port, c.host, c.width) + "\r\n");
        // Whatever the text names, the peer listens on 127.0.0.1.
        TestSocket data = TestSocket::Connect(port);
        EXPECT_EQ(data.ReadAll(), "x");
        EXPECT_PEER_OK(peer);
    }
}

TEST(ScriptedFtpPeer, PasvReplyPadsPortNumbers) {
    EXPECT_EQ(ScriptedFtpPeer::PasvReply(0x1234), "227 Entering Passive Mode (127,0,0,1,18,52)");
    EXPECT_EQ(ScriptedFtpPeer::PasvReply(0x0105, "127,000,000,001", 3),
              "227 Entering Passive Mode (127,000,000,001,001,005)");
}

TEST(ScriptedFtpPeer, PortUploadCollectsTheBytesUntilEof) {
    const std::string upload("binary\0\xFF\r\n", 10);
    ScriptedFtpPeer peer;
    peer.ExpectPrefix("PORT ").ConnectPort().Send("200 PORT ok").Expect("STOR f").Send("150 go");
    peer.ReceiveData().Send("226 stored").Start();

    TestListener listener;
    TestSocket client = TestSocket::Connect(peer.Port());
    client.Write(PortCommand(listener.Port()));
    EXPECT_EQ(client.ReadLine(), "200 PORT ok\r\n");
    TestSocket data = listener.Accept();
    client.Write("STOR f\r\n");
    EXPECT_EQ(client.ReadLine(), "150 go\r\n");
    data.Write(upload);
    data.CloseNow();
    EXPECT_EQ(client.ReadLine(), "226 stored\r\n");

    EXPECT_PEER_OK(peer);
    EXPECT_EQ(peer.Uploads(), std::vector<std::string>{upload});
}

TEST(ScriptedFtpPeer, PortDownloadConnectsAfterTheTransferCommand) {
    ScriptedFtpPeer peer;
    peer.ExpectPrefix("PORT ").Send("200 PORT ok").Expect("TYPE I").Send("200 binary").Expect("RETR f");
    peer.ConnectPort().Send("150 go").SendData("content").CloseData().Send("226 done").Start();

    TestListener listener;
    TestSocket client = TestSocket::Connect(peer.Port());
    client.Write(PortCommand(listener.Port()));
    EXPECT_EQ(client.ReadLine(), "200 PORT ok\r\n");
    client.Write("TYPE I\r\n");
    EXPECT_EQ(client.ReadLine(), "200 binary\r\n");
    client.Write("RETR f\r\n");
    EXPECT_EQ(client.ReadLine(), "150 go\r\n");
    TestSocket data = listener.Accept();
    EXPECT_EQ(data.ReadAll(), "content");
    EXPECT_EQ(client.ReadLine(), "226 done\r\n");
    EXPECT_PEER_OK(peer);
}

TEST(ScriptedFtpPeer, ConnectPortRefusesOtherHostsAndMalformedCommands) {
    struct Case {
        const char* command;
        const char* reason;
    } const cases[] = {
        {"PORT 10,0,0,1,4,1", "only to 127.0.0.1"},
        {"PORT 127,0,0,1,4", "malformed"},
        {"PORT 127,0,0,1,4,256", "malformed"},
        {"PORT 127,0,0,1,4,1,", "malformed"},
        {"LIST", "needs a PORT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ScriptedFtpPeer peer;
        peer.ExpectAny().ConnectPort().Send("200 PORT ok").Start();
        TestSocket client = TestSocket::Connect(peer.Port());
        client.Write(std::string(c.command) + "\r\n");
        EXPECT_FALSE(peer.Finish());
        EXPECT_TRUE(Contains(peer.Failures(), c.reason)) << peer.Report();
    }
}

TEST(ScriptedFtpPeer, DataDroppedMidTransferDeliversOnlyTheFirstBytes) {
    ScriptedFtpPeer peer;
    peer.Expect("PASV").OpenPasv().SendDataAndDrop("0123456789", 4).Send("426 broken").Start();
    TestSocket client = TestSocket::Connect(peer.Port());
    client.Write("PASV\r\n");
    std::uint16_t port = PasvPort(client.ReadLine());
    ASSERT_NE(port, 0);
    TestSocket data = TestSocket::Connect(port);
    bool reset = false;
    EXPECT_EQ(data.ReadAll(&reset), "0123");
    EXPECT_TRUE(reset);
    EXPECT_EQ(client.ReadLine(), "426 broken\r\n");
    EXPECT_PEER_OK(peer);
}

TEST(ScriptedFtpPeer, DropResetsTheControlConnectionAfterEarlierReplies) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Drop().Start();
    TestSocket client = TestSocket::Connect(peer.Port());
    bool reset = false;
    EXPECT_EQ(client.ReadAll(&reset), "220 ready\r\n");
    EXPECT_TRUE(reset);
    EXPECT_PEER_OK(peer);
}

TEST(ScriptedFtpPeer, ServesConnectionsOneAfterAnother) {
    ScriptedFtpPeer peer;
    peer.Send("220 first").Close().Send("220 second").ExpectClosed().Start();
    TestSocket first = TestSocket::Connect(peer.Port());
    EXPECT_EQ(first.ReadAll(), "220 first\r\n");
    TestSocket second = TestSocket::Connect(peer.Port());
    EXPECT_EQ(second.ReadLine(), "220 second\r\n");
    second.CloseNow();
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(peer.Connections(), 2u);
}

TEST(ScriptedFtpPeer, UrgentAbortBytesAreRecordedInOrder) {
    ScriptedFtpPeer peer;
    peer.Send("150 go").ReadUrgent().Expect("ABOR").Send("226 aborted").Start();
    TestSocket client = TestSocket::Connect(peer.Port());
    int on = 1;
    ASSERT_EQ(setsockopt(client.Fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on), 0);
    EXPECT_EQ(client.ReadLine(), "150 go\r\n");
    client.Write("\xFF", MSG_OOB);
    client.Write("\xF4");
    client.Write("\xFF", MSG_OOB);
    client.Write("\xF2");
    client.Write("ABOR\r\n");
    EXPECT_EQ(client.ReadLine(), "226 aborted\r\n");

    EXPECT_PEER_OK(peer);
    EXPECT_EQ(peer.Lines(), std::vector<std::string>{"ABOR\r\n"});
    std::vector<ScriptedFtpPeer::UrgentRead> reads = peer.UrgentReads();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].bytes, "\xFF\xF4\xFF\xF2");
    ASSERT_EQ(reads[0].urgent.size(), 4u);
    // TCP keeps one urgent mark: the first may be overtaken by the second,
    // the last one always shows; the plain bytes never carry it.
    EXPECT_TRUE(reads[0].urgent[2]);
    EXPECT_FALSE(reads[0].urgent[1]);
    EXPECT_FALSE(reads[0].urgent[3]);
}

TEST(ScriptedFtpPeer, UrgentReadWithoutUrgentBytesFails) {
    ScriptedFtpPeer peer;
    peer.ReadUrgent().Expect("ABOR").Start();
    TestSocket client = TestSocket::Connect(peer.Port());
    client.Write("ABOR\r\n");
    EXPECT_FALSE(peer.Finish());
    EXPECT_TRUE(Contains(peer.Failures(), "no urgent data")) << peer.Report();
}

TEST(ScriptedFtpPeer, FinishTimesOutCleanlyOnASilentClient) {
    constexpr Millis kShort{50};
    for (bool connect : {true, false}) {
        SCOPED_TRACE(connect ? "silent client" : "no client");
        ScriptedFtpPeer peer;
        peer.Send("220 ready").Expect("USER x").Start();
        TestSocket client = connect ? TestSocket::Connect(peer.Port()) : TestSocket();
        Clock::time_point start = Clock::now();
        EXPECT_FALSE(peer.Finish(kShort));
        // Stopping does not wait for the step's own time-out.
        EXPECT_LT(Clock::now() - start, ScriptedFtpPeer::kStepTimeout);
        EXPECT_TRUE(Contains(peer.Failures(), "did not end")) << peer.Report();
        if (connect) {
            EXPECT_EQ(client.ReadAll(), "220 ready\r\n");  // and the connection is closed
        }
    }
}

TEST(ScriptedFtpPeer, StepTimeOutIsAFailure) {
    ScriptedFtpPeer::Options options;
    options.stepTimeout = Millis{50};
    ScriptedFtpPeer peer(options);
    peer.Send("220 ready").Expect("USER x").Start();
    TestSocket client = TestSocket::Connect(peer.Port());
    client.Write("USER");  // no line ending: the line never completes
    EXPECT_FALSE(peer.Finish());
    EXPECT_TRUE(Contains(peer.Failures(), "timed out")) << peer.Report();
    EXPECT_TRUE(Contains(peer.Failures(), "partial line \"USER\"")) << peer.Report();
}

TEST(ScriptedFtpPeer, CommandAfterTheScriptIsAFailure) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Start();
    TestSocket client = TestSocket::Connect(peer.Port());
    EXPECT_EQ(client.ReadLine(), "220 ready\r\n");
    client.Write("QUIT\r\n");
    EXPECT_EQ(client.ReadLine(), "500 unexpected\r\n");
    EXPECT_FALSE(peer.Finish());
    EXPECT_TRUE(Contains(peer.Failures(), "unexpected command \"QUIT\\r\\n\"")) << peer.Report();
}

TEST(ScriptedFtpPeer, DestructionStopsARunningScript) {
    std::uint16_t port = 0;
    TestSocket client;
    {
        ScriptedFtpPeer peer;
        peer.Send("220 ready").Expect("USER x").Start();
        port = peer.Port();
        client = TestSocket::Connect(port);
        EXPECT_EQ(client.ReadLine(), "220 ready\r\n");
    }
    EXPECT_EQ(client.ReadAll(), "");  // closed, not left hanging
}

TEST(ScriptedFtpPeer, LeavesNoDescriptorOpen) {
    std::ptrdiff_t before = OpenDescriptors();
    {
        ScriptedFtpPeer peer;
        peer.Expect("PASV").OpenPasv().Expect("RETR f").Start();
        TestSocket client = TestSocket::Connect(peer.Port());
        client.Write("PASV\r\n");
        std::uint16_t port = PasvPort(client.ReadLine());
        ASSERT_NE(port, 0);
        TestSocket data = TestSocket::Connect(port);
        EXPECT_FALSE(peer.Finish(std::chrono::milliseconds{20}));  // stopped while waiting for RETR
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
