// A server that cannot be reached is named in the alert with its port and the
// system's reason, the same words for every protocol: a port nobody listens
// on, and a host name that does not resolve.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "engine/RetrieveHarness.h"
#include "protocols/s3/CAmazonS3.h"
#include "protocols/s3/S3Harness.h"
#include "protocols/sftp/SCFtpClient.h"
#include "protocols/webdav/WebDav.h"
#include "support/TestServers.h"

namespace {

using retrievetest::DownloadHarness;

// A loopback port that was bound and let go: nothing listens there.
unsigned short ClosedPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(probe);
    return bound ? ntohs(address.sin_port) : 0;
}

struct SProtocolCase {
    const char* name;
    std::function<std::shared_ptr<ZIziClient>()> makeClient;
    // The address the connect is given for host:port.
    std::function<std::string(const std::string& hostPort)> address;
};

struct SUnreachedCase {
    const char* name;
    const char* host;
    ZOvaError error;
    // What the alert says besides "host port N".
    std::function<std::string()> reason;
};

const SProtocolCase kProtocols[] = {
    {"ftp", [] { return std::make_shared<CFtpSession>(); }, [](const std::string& a) { return a; }},
    {"sftp", [] { return std::make_shared<SCFtpClient>(); }, [](const std::string& a) { return a; }},
    {"webdav", [] { return std::make_shared<WebDav>(); }, [](const std::string& a) { return "http://" + a + "/dav/"; }},
    {"s3", [] { return std::make_shared<CAmazonS3>(); }, [](const std::string& a) { return "http://" + a; }},
};

const SUnreachedCase kUnreached[] = {
    {"refused", "127.0.0.1", FtpConnErr, [] { return std::string(std::strerror(ECONNREFUSED)); }},
    {"unknownhost", "nohost.invalid", FtpSrvErr, [] { return std::string("could not be found: "); }},
};

TEST(ConnectErrors, TheAlertNamesTheServerThePortAndTheSystemsReasonForEveryProtocol) {
    s3test::StartLibrary();
    const unsigned short port = ClosedPort();
    ASSERT_NE(port, 0);
    for (const SProtocolCase& protocol : kProtocols) {
        for (const SUnreachedCase& unreached : kUnreached) {
            SCOPED_TRACE(std::string(protocol.name) + " " + unreached.name);
            DownloadHarness h(protocol.makeClient());
            const std::string hostPort = std::string(unreached.host) + ":" + std::to_string(port);
            // The connect and the log-in as a window runs them: one of the two fails.
            EXPECT_FALSE(h.Open(protocol.address(hostPort), "u", "p"));
            EXPECT_EQ(h.client->fError, unreached.error) << h.TranscriptText();
            CString text;
            h.client->ErrorName(text);
            const std::string shown = text.ToUTF8();
            EXPECT_NE(shown.find(std::string(unreached.host) + " port " + std::to_string(port)), std::string::npos)
                << shown;
            EXPECT_NE(shown.find(unreached.reason()), std::string::npos) << shown;
            EXPECT_EQ(shown.find('%'), std::string::npos) << shown;
        }
    }
}

// A port that answers but not with TLS: the handshake's failure is the
// reason, with the server and port. (libs3 reports a failed handshake as its
// internal error, with no reason to show, so S3 is not in this table.)
TEST(ConnectErrors, AFailedTlsHandshakeNamesTheServerThePortAndTheLibrarysReason) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    s3test::StartLibrary();
    const unsigned short port = static_cast<unsigned short>(testsupport::FindTestServer("vsftpd")->port);
    const SProtocolCase secure[] = {
        {"webdav", [] { return std::make_shared<WebDav>(); }, [](const std::string& a) { return "https://" + a + "/"; }},
    };
    for (const SProtocolCase& protocol : secure) {
        SCOPED_TRACE(protocol.name);
        DownloadHarness h(protocol.makeClient());
        EXPECT_FALSE(h.Open(protocol.address("127.0.0.1:" + std::to_string(port)), "u", "p"));
        EXPECT_EQ(h.client->fError, FtpConnErr) << h.TranscriptText();
        CString text;
        h.client->ErrorName(text);
        const std::string shown = text.ToUTF8();
        EXPECT_NE(shown.find("127.0.0.1 port " + std::to_string(port) + " could not be made: "), std::string::npos)
            << shown;
        EXPECT_EQ(shown.find("no answer"), std::string::npos) << shown;
    }
}

}  // namespace
