// The socket layers: the plain layer over a local socket pair, and the TLS
// layer over the plain one against the real servers with explicit TLS.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "engine/SocketLayer.h"
#include "engine/TlsLayer.h"
#include "support/TestServers.h"

namespace {

constexpr int kWaitMillis = 5000;

// Reads through `layer` until a line ends with CRLF; "" on a failure.
std::string ReadLine(SocketLayer& layer) {
    std::string line;
    char byte = 0;
    while (line.size() < 4096) {
        bool wouldBlock = false;
        const int read = layer.Read(&byte, 1, &wouldBlock);
        if (read == 1) {
            line += byte;
            if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) return line;
            continue;
        }
        if (!wouldBlock) return "";
        pollfd watched{layer.Fd(), layer.WaitEvents(POLLIN), 0};
        if (!layer.HasBuffered() && poll(&watched, 1, kWaitMillis) <= 0) return "";
    }
    return "";
}

// The last line of a reply (multi-line replies end with "NNN ").
std::string ReadReply(SocketLayer& layer) {
    for (;;) {
        const std::string line = ReadLine(layer);
        if (line.size() < 4 || line[3] == ' ') return line;
    }
}

bool WriteAll(SocketLayer& layer, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        bool wouldBlock = false;
        const int written = layer.Write(text.data() + sent, static_cast<int>(text.size() - sent), &wouldBlock);
        if (written > 0) {
            sent += static_cast<std::size_t>(written);
            continue;
        }
        if (!wouldBlock) return false;
        pollfd watched{layer.Fd(), layer.WaitEvents(POLLOUT), 0};
        if (poll(&watched, 1, kWaitMillis) <= 0) return false;
    }
    return true;
}

TEST(SocketLayer, ThePlainLayerMovesBytesAndSaysWhenItWouldWait) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    PlainSocketLayer layer(fds[0]);
    bool wouldBlock = false;
    char buffer[16];
    EXPECT_EQ(layer.Read(buffer, sizeof buffer, &wouldBlock), -1);
    EXPECT_TRUE(wouldBlock) << "nothing to read is a wait, not a failure";
    ASSERT_TRUE(WriteAll(layer, "220 hello\r\n"));
    PlainSocketLayer peer(fds[1]);
    EXPECT_EQ(ReadLine(peer), "220 hello\r\n");
    close(fds[1]);
    EXPECT_EQ(layer.Read(buffer, sizeof buffer, &wouldBlock), 0) << "the end of the stream";
    EXPECT_FALSE(wouldBlock);
    EXPECT_EQ(layer.Write("x", 1, &wouldBlock), -1) << "no SIGPIPE, a failure";
    EXPECT_FALSE(wouldBlock);
    close(fds[0]);
}

class TlsLayerServerTest : public testing::TestWithParam<const char*> {};

// AUTH TLS in clear through the plain layer, then the same dialogue through
// the TLS layer stacked on it; the layer frees its SSL when it goes
// (AddressSanitizer sees a leak or a double free).
TEST_P(TlsLayerServerTest, TheTlsLayerCarriesTheDialogueAfterAuth) {
    OSTREL_REQUIRE_SERVER(GetParam());
    const testsupport::TestServer server = *testsupport::FindTestServer(GetParam());
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server.port));
    ASSERT_EQ(inet_pton(AF_INET, server.host.c_str(), &address.sin_addr), 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    auto plain = std::make_unique<PlainSocketLayer>(fd);
    EXPECT_EQ(ReadReply(*plain).substr(0, 4), "220 ");
    ASSERT_TRUE(WriteAll(*plain, "AUTH TLS\r\n"));
    ASSERT_EQ(ReadReply(*plain).substr(0, 3), "234");

    SSL* ssl = ftp_ssl_new(fd, server.host.c_str());
    ASSERT_NE(ssl, nullptr);
    TlsSocketLayer tls(std::move(plain), ssl);
    EXPECT_EQ(tls.Fd(), fd);
    TlsSocketLayer::EHandshake step = TlsSocketLayer::EHandshake::kWait;
    while (step == TlsSocketLayer::EHandshake::kWait) {
        step = tls.HandshakeStep();
        if (step != TlsSocketLayer::EHandshake::kWait) break;
        pollfd watched{tls.Fd(), tls.WaitEvents(POLLIN), 0};
        ASSERT_GT(poll(&watched, 1, kWaitMillis), 0) << "the handshake stalled";
    }
    ASSERT_EQ(step, TlsSocketLayer::EHandshake::kDone);
    EXPECT_TRUE(tls.Established());

    ASSERT_TRUE(WriteAll(tls, "USER " + server.user + "\r\n"));
    EXPECT_EQ(ReadReply(tls).substr(0, 3), "331");
    ASSERT_TRUE(WriteAll(tls, "QUIT\r\n"));
    EXPECT_EQ(ReadReply(tls).substr(0, 3), "221");
    tls.Shutdown();
    tls.Shutdown();  // once only
    close(fd);
}

INSTANTIATE_TEST_SUITE_P(Servers, TlsLayerServerTest, testing::ValuesIn(testsupport::kFtpServerNames));

}  // namespace
