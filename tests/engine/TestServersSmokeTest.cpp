// Proves the real test servers are there and set up as the engine tests expect: each greets
// with 220, takes AUTH TLS, shows the certificate the server list promises (trusted by the test
// CA or not), and lets the test user log in. Plain sockets and OpenSSL only, so a fault here is the
// servers' set-up, not the engine's.
#include "support/ServerFolder.h"
#include "support/TestServers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::FindTestServer;
using testsupport::TestServer;

// Every read and write gives up after this, so a silent server fails the test instead of
// hanging it.
constexpr int kSocketTimeoutSeconds = 20;
constexpr std::size_t kReplyCodeLength = 3;
constexpr std::size_t kMaxReplyLines = 100;
// Sessions that hold passive ports at once in the test below (about what thirty jobs hold on one
// server), and the passive range the servers script gives at the least: the jobs' share with
// those sessions' ports on top, so the other jobs still find free ports while they are held.
constexpr int kSessionsAtOnce = 40;
constexpr int kLeastPassivePorts = 64 + kSessionsAtOnce;

// One control connection, clear at first and TLS after StartTls().
class ControlConnection {
public:
    ~ControlConnection() {
        if (ssl_ != nullptr) SSL_free(ssl_);
        if (ctx_ != nullptr) SSL_CTX_free(ctx_);
        if (fd_ >= 0) close(fd_);
    }

    bool Connect(const TestServer& server) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) return false;
        timeval limit{kSocketTimeoutSeconds, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(server.port));
        if (inet_pton(AF_INET, server.host.c_str(), &address.sin_addr) != 1) return false;
        return connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    // The whole reply, lines joined by '\n'; empty when the connection ended or timed out.
    std::string ReadReply() {
        std::string first = ReadLine();
        if (first.size() < kReplyCodeLength + 1 || first[kReplyCodeLength] != '-') return first;
        std::string reply = first;
        const std::string last = first.substr(0, kReplyCodeLength) + " ";
        for (std::size_t i = 0; i < kMaxReplyLines; ++i) {
            const std::string line = ReadLine();
            if (line.empty()) return {};
            reply += "\n" + line;
            if (line.compare(0, last.size(), last) == 0) return reply;
        }
        return {};
    }

    std::string Command(const std::string& line) {
        const std::string bytes = line + "\r\n";
        if (!Write(bytes)) return {};
        return ReadReply();
    }

    // The TLS handshake without verification, so the test can look at the result itself:
    // chain to caFile and the name 127.0.0.1.
    bool StartTls(const std::string& caFile, const std::string& host) {
        ctx_ = SSL_CTX_new(TLS_client_method());
        if (ctx_ == nullptr) return false;
        if (!caFile.empty() && SSL_CTX_load_verify_locations(ctx_, caFile.c_str(), nullptr) != 1) {
            return false;
        }
        ssl_ = SSL_new(ctx_);
        if (ssl_ == nullptr) return false;
        SSL_set_verify(ssl_, SSL_VERIFY_NONE, nullptr);
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str());
        SSL_set_fd(ssl_, fd_);
        return SSL_connect(ssl_) == 1;
    }

    long VerifyResult() const { return SSL_get_verify_result(ssl_); }

    // The peer certificate's SHA-256 fingerprint as "AB:CD:...".
    std::string PeerFingerprint() const {
        std::unique_ptr<X509, decltype(&X509_free)> cert(SSL_get1_peer_certificate(ssl_), X509_free);
        if (!cert) return {};
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (X509_digest(cert.get(), EVP_sha256(), digest, &length) != 1) return {};
        std::string text;
        for (unsigned int i = 0; i < length; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, i + 1 < length ? "%02X:" : "%02X", digest[i]);
            text += hex;
        }
        return text;
    }

private:
    bool Write(const std::string& bytes) {
        if (ssl_ != nullptr) {
            return SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) ==
                   static_cast<int>(bytes.size());
        }
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    // One line without its CR LF; empty at the end of the stream or on a time-out.
    std::string ReadLine() {
        std::string line;
        char c = 0;
        while (ReadByte(c)) {
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return line;
            }
            line += c;
        }
        return {};
    }

    bool ReadByte(char& c) {
        if (ssl_ != nullptr) return SSL_read(ssl_, &c, 1) == 1;
        return recv(fd_, &c, 1, 0) == 1;
    }

    int fd_ = -1;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
};

std::string Code(const std::string& reply) { return reply.substr(0, kReplyCodeLength); }

class TestServersSmoke : public ::testing::TestWithParam<const char*> {
protected:
    // A server that closes early must fail the test, not end the test program.
    static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }

    void SetUp() override {
        OSTREL_REQUIRE_SERVER(GetParam());
        server_ = *FindTestServer(GetParam());
        ASSERT_TRUE(connection_.Connect(server_)) << server_.name << " port " << server_.port;
        ASSERT_EQ(Code(connection_.ReadReply()), "220");
    }

    // Upgrades the connection with AUTH TLS, trusting the test CA.
    void StartTls() {
        ASSERT_EQ(Code(connection_.Command("AUTH TLS")), "234");
        ASSERT_TRUE(connection_.StartTls(testsupport::TestCaFile(), server_.host))
            << ERR_error_string(ERR_get_error(), nullptr);
    }

    TestServer server_;
    ControlConnection connection_;
};

TEST_P(TestServersSmoke, AuthTlsShowsTheListedCertificate) {
    ASSERT_NO_FATAL_FAILURE(StartTls());
    EXPECT_EQ(connection_.PeerFingerprint(), server_.fingerprint);
    if (server_.trusted) {
        EXPECT_EQ(connection_.VerifyResult(), X509_V_OK)
            << X509_verify_cert_error_string(connection_.VerifyResult());
    } else {
        EXPECT_NE(connection_.VerifyResult(), X509_V_OK);
    }
    EXPECT_EQ(Code(connection_.Command("QUIT")), "221");
}

TEST_P(TestServersSmoke, LogsInOverTlsToTheListedFolder) {
    ASSERT_NO_FATAL_FAILURE(StartTls());
    EXPECT_EQ(Code(connection_.Command("USER " + server_.user)), "331");
    EXPECT_EQ(Code(connection_.Command("PASS " + server_.password)), "230");
    EXPECT_EQ(Code(connection_.Command("PWD")), "257");
    EXPECT_TRUE(std::filesystem::is_regular_file(server_.root + "/readme.txt")) << server_.root;
    EXPECT_TRUE(std::filesystem::is_directory(server_.root + "/folder with spaces")) << server_.root;
    EXPECT_EQ(Code(connection_.Command("QUIT")), "221");
}

TEST_P(TestServersSmoke, ListensOnLoopbackWithItsOwnPassiveRange) {
    EXPECT_EQ(server_.host, "127.0.0.1");
    EXPECT_GT(server_.passiveLow, 0);
    EXPECT_LE(server_.passiveLow, server_.passiveHigh);
    EXPECT_TRUE(server_.port < server_.passiveLow || server_.port > server_.passiveHigh);
    EXPECT_TRUE(server_.tls);
    EXPECT_EQ(Code(connection_.Command("QUIT")), "221");
}

// The kernel's ephemeral range: a client's local ports come from there.
bool EphemeralRange(int* low, int* high) {
    std::FILE* file = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r");
    if (file == nullptr) return false;
    const bool read = std::fscanf(file, "%d %d", low, high) == 2;
    std::fclose(file);
    return read;
}

// A client port in TIME_WAIT blocks a server's bind to it for a minute, so the server's ports
// must never be ones a client connection may take; and the passive range must have room for
// every test job at once.
TEST_P(TestServersSmoke, PortsLieOutsideTheEphemeralRangeWithRoomForEveryJob) {
    int low = 0, high = 0;
    ASSERT_TRUE(EphemeralRange(&low, &high));
    for (const int port : {server_.port, server_.passiveLow, server_.passiveHigh}) {
        EXPECT_TRUE(port < low || port > high) << port << " in " << low << "-" << high;
    }
    EXPECT_FALSE(server_.passiveLow < low && server_.passiveHigh > high);
    EXPECT_GE(server_.passiveHigh - server_.passiveLow + 1, kLeastPassivePorts);
    EXPECT_EQ(Code(connection_.Command("QUIT")), "221");
}

// As many sessions as the test command runs jobs, each holding a passive port it has not used
// yet: every one gets its own.
TEST_P(TestServersSmoke, PassivePortsHeldByManySessionsAtOnceAreAllGiven) {
    std::vector<std::unique_ptr<ControlConnection>> sessions;
    std::vector<std::string> replies;
    for (int i = 0; i < kSessionsAtOnce; ++i) {
        auto session = std::make_unique<ControlConnection>();
        ASSERT_TRUE(session->Connect(server_)) << i;
        const std::string greeting = session->ReadReply();
        ASSERT_EQ(Code(greeting), "220") << i << ": " << greeting;
        ASSERT_EQ(Code(session->Command("USER " + server_.user)), "331") << i;
        ASSERT_EQ(Code(session->Command("PASS " + server_.password)), "230") << i;
        const std::string reply = session->Command("PASV");
        ASSERT_EQ(Code(reply), "227") << i << ": " << reply;
        replies.push_back(reply.substr(reply.rfind('(')));
        sessions.push_back(std::move(session));
    }
    std::sort(replies.begin(), replies.end());
    EXPECT_EQ(std::adjacent_find(replies.begin(), replies.end()), replies.end());
    for (auto& session : sessions) EXPECT_EQ(Code(session->Command("QUIT")), "221");
    EXPECT_EQ(Code(connection_.Command("QUIT")), "221");
}

// A test's own folder: owned by the server's user, writable over FTP, the prepared tree copied in
// with its links kept, unique per instance and gone with its owner.
TEST_P(TestServersSmoke, ServerFolderIsTheTestsOwnAndWritableOverFtp) {
    std::string madeLocally;
    {
        testsupport::ServerFolder folder(server_, "smoke");
        testsupport::ServerFolder other(server_, "smoke");
        ASSERT_TRUE(folder.ok()) << folder.error();
        ASSERT_TRUE(other.ok()) << other.error();
        EXPECT_NE(folder.name(), other.name());
        EXPECT_EQ(folder.remote(), "/" + folder.name());
        EXPECT_EQ(folder.remote("a b.txt"), "/" + folder.name() + "/a b.txt");
        EXPECT_EQ(folder.local(), server_.root + "/" + folder.name());
        madeLocally = folder.local();

        struct stat root {}, own {};
        ASSERT_EQ(::stat(server_.root.c_str(), &root), 0);
        ASSERT_EQ(::stat(folder.local().c_str(), &own), 0);
        EXPECT_EQ(own.st_mode & 07777, 0755u);
        if (::geteuid() == 0) {
            EXPECT_EQ(own.st_uid, root.st_uid);
        }

        ASSERT_TRUE(folder.copyPreparedTree()) << folder.error();
        EXPECT_TRUE(std::filesystem::is_symlink(folder.local("link to file")));
        EXPECT_EQ(std::filesystem::file_size(folder.local("random.bin")),
                  std::filesystem::file_size(server_.root + "/random.bin"));
        ASSERT_TRUE(folder.writeFile("deep/er/note.txt", "note")) << folder.error();

        EXPECT_EQ(Code(connection_.Command("USER " + server_.user)), "331");
        EXPECT_EQ(Code(connection_.Command("PASS " + server_.password)), "230");
        EXPECT_EQ(Code(connection_.Command("CWD " + folder.remote("deep/er"))), "250");
        EXPECT_EQ(Code(connection_.Command("MKD made over ftp")), "257");
        EXPECT_EQ(Code(connection_.Command("DELE note.txt")), "250");
        EXPECT_TRUE(std::filesystem::is_directory(folder.local("deep/er/made over ftp")));
        EXPECT_FALSE(std::filesystem::exists(folder.local("deep/er/note.txt")));
        EXPECT_EQ(Code(connection_.Command("QUIT")), "221");
    }
    EXPECT_FALSE(std::filesystem::exists(madeLocally));
    // Removal took the links, not what they point at.
    EXPECT_TRUE(std::filesystem::is_regular_file(server_.root + "/readme.txt"));
}

INSTANTIATE_TEST_SUITE_P(Servers, TestServersSmoke, ::testing::Values("vsftpd", "pureftpd", "proftpd", "untrusted"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

TEST(TestServersSmoke, TestCaIsListedWithTheServers) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const std::string ca = testsupport::TestCaFile();
    ASSERT_FALSE(ca.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(ca)) << ca;
}

// The server list's reader, on text the start script could write.
struct ParseCase {
    const char* text;
    const char* name;
    bool found;
    int port;
    const char* user;
};

TEST(TestServersEnv, ReadsEachServerByItsPrefix) {
    const ParseCase cases[] = {
        {"OSTREL_VSFTPD_PORT=2100\nOSTREL_VSFTPD_USER=u\n", "vsftpd", true, 2100, "u"},
        {"OSTREL_PUREFTPD_PORT=2200\r\nOSTREL_PUREFTPD_USER=p=q\r\n", "pure-ftpd", true, 2200, "p=q"},
        {"# comment\n\nOSTREL_VSFTPD_PORT=2100\n", "pureftpd", false, 0, ""},
        {"OSTREL_VSFTPD_USER=u\n", "vsftpd", false, 0, ""},
        {"OSTREL_VSFTPD_PORT=21x\n", "vsftpd", false, 0, ""},
        {"OSTREL_VSFTPD_PORT=70000\n", "vsftpd", false, 0, ""},
        {"=oops\nOSTREL_UNTRUSTED_PORT=2300", "untrusted", true, 2300, ""},
    };
    for (const ParseCase& c : cases) {
        const auto server = testsupport::ServerFromEnv(testsupport::ParseServersEnv(c.text), c.name);
        ASSERT_EQ(server.has_value(), c.found) << c.text;
        if (!server) continue;
        EXPECT_EQ(server->port, c.port) << c.text;
        EXPECT_EQ(server->user, c.user) << c.text;
        EXPECT_EQ(server->host, "127.0.0.1") << c.text;
    }
}

TEST(TestServersEnv, MissingServerMessageTellsHowToStartIt) {
    EXPECT_EQ(testsupport::MissingServerMessage("vsftpd"),
              "vsftpd test server not started; run ./scripts/test.sh");
}

}  // namespace
