// Access to the real FTP servers that ./scripts/test.sh starts on 127.0.0.1
// (scripts/test-servers.sh). It writes their ports, login and folders to the
// KEY=VALUE file named by OSTREL_TEST_SERVERS_ENV; a server missing there did
// not start. Servers: "vsftpd", "pureftpd", "proftpd" and "untrusted" (a vsftpd
// whose self-signed certificate the test CA does not vouch for), "perip" and
// "rated" (vsftpds that limit their connections), "sshd" (OpenSSH; its key
// port and key are further OSTREL_SSHD_ lines, see README.md), and the WebDAV
// servers "davbasic", "davdigest", "davs", "davuntrusted" (Apache) and "davnode" (npm).
//
// Typical use:
//   TEST(FtpTls, ListsOverPasv) {
//       OSTREL_REQUIRE_SERVER("vsftpd");
//       const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
//       ... connect to server.host:server.port, trust testsupport::TestCaFile() ...
//   }
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace testsupport {

inline constexpr const char* kServersEnvVariable = "OSTREL_TEST_SERVERS_ENV";

// The real FTP servers every parameterised server suite runs on:
//   INSTANTIATE_TEST_SUITE_P(Servers, Suite, ::testing::ValuesIn(testsupport::kFtpServerNames));
inline constexpr const char* kFtpServerNames[] = {"vsftpd", "pureftpd", "proftpd"};

struct TestServer {
    std::string name;
    std::string host = "127.0.0.1";
    std::string user;
    std::string password;
    std::string root;  // the login's home folder on this machine's disk
    std::string path;  // a WebDAV server's URL folder for `root` ("/dav/")
    std::string log;   // the server's request log, where the tests read one
    int port = 0;
    bool tls = false;            // offers explicit TLS (AUTH TLS)
    bool trusted = false;        // its certificate chains to TestCaFile()
    std::string certificate;     // the server's certificate (PEM)
    std::string fingerprint;     // its SHA-256 fingerprint, "AB:CD:..."
    int passiveLow = 0;          // the server's passive port range
    int passiveHigh = 0;
};

// KEY=VALUE lines; blank lines and lines starting with '#' are skipped.
std::map<std::string, std::string> ParseServersEnv(std::string_view text);

// The server's entry from parsed lines (prefix OSTREL_<NAME>_, the name upper-cased with
// anything but letters and digits dropped, so "pure-ftpd" finds "pureftpd").
std::optional<TestServer> ServerFromEnv(const std::map<std::string, std::string>& values,
                                        std::string_view name);

// The named server from the file OSTREL_TEST_SERVERS_ENV names; none when the variable, the
// file or the server's port is missing.
std::optional<TestServer> FindTestServer(std::string_view name);

// The test CA's certificate (PEM) that signed the trusted servers' certificates; empty when
// the servers were not started.
std::string TestCaFile();

// True when the environment variable CI is "true": a missing server then fails its tests.
bool RunningUnderCi();

// The message for a missing server.
std::string MissingServerMessage(std::string_view name);

// The turn of a test at a server that serves one test at a time ("perip", "rated"): while
// the object lives, a test of another process that asks for the same server waits (a lock on
// a file beside the servers' file, released also when the process dies).
class ServerTurn {
public:
    explicit ServerTurn(std::string_view name);
    ~ServerTurn();
    ServerTurn(const ServerTurn&) = delete;
    ServerTurn& operator=(const ServerTurn&) = delete;

private:
    int fd_ = -1;
};

}  // namespace testsupport

// Skips the current test when the named server is absent, or fails it under CI so that no test
// passes silently without its server. Use it in a test body or a fixture's SetUp().
#define OSTREL_REQUIRE_SERVER(name)                                          \
    do {                                                                     \
        if (!::testsupport::FindTestServer(name)) {                          \
            if (::testsupport::RunningUnderCi()) {                           \
                FAIL() << ::testsupport::MissingServerMessage(name);         \
            }                                                                \
            GTEST_SKIP() << ::testsupport::MissingServerMessage(name);       \
        }                                                                    \
    } while (false)
