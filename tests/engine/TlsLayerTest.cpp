// The TLS layer against a TLS server run inside the test on 127.0.0.1.
#include "engine/TlsLayer.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <openssl/err.h>
#include <openssl/x509_vfy.h>

#include "engine/TlsTestPki.h"
#include "engine/SocketLayer.h"
#include "engine/TlsTestServer.h"
#include "platform/UserDefaults.h"

using namespace tlstest;

namespace {

// One client TLS connection; shut down and closed at destruction.
struct Client {
    int fd = -1;
    SSL* ssl = nullptr;
    bool handshakeOk = false;
    ~Client() {
        if (ssl != nullptr) {
            (void)SSL_shutdown(ssl);  // the server may be gone; nothing to do then
            SSL_free(ssl);
        }
        if (fd >= 0) close(fd);
    }
    // One line out and the server's "ok\n" back: lets the client read
    // whatever the server sent after the handshake (TLS 1.3 tickets).
    bool Ping() const {
        char buf[8] = {};
        return SSL_write(ssl, "ping\n", 5) == 5 && SSL_read(ssl, buf, sizeof buf) == 3 &&
               std::string(buf, 3) == "ok\n";
    }
};

std::unique_ptr<Client> ConnectTls(int port, const char* host, SSL* reuseFrom = nullptr) {
    auto c = std::make_unique<Client>();
    c->fd = ConnectLocal(port);
    if (c->fd < 0) return c;
    c->ssl = ftp_ssl_new(c->fd, host);
    if (c->ssl == nullptr) return c;
    if (reuseFrom != nullptr) {
        EXPECT_TRUE(TlsReuseSession(c->ssl, reuseFrom));
    }
    ERR_clear_error();
    c->handshakeOk = SSL_connect(c->ssl) == 1;
    return c;
}

const std::vector<std::string> kLocalNames = {"DNS:localhost", "IP:127.0.0.1"};

// A CA registered as trusted, and a server whose certificate it signed.
class TrustedServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TlsAddTrustedCAFile(dir_.WritePem("ca.pem", ca_.cert.get())));
    }
    // CAs of earlier tests stay trusted in this process: a fresh name keeps
    // the look-up by issuer name from finding one of them.
    static std::string FreshCAName() {
        static std::atomic<int> counter{0};
        return "Ostrel Test CA " + std::to_string(++counter);
    }
    TempDir dir_;
    KeyCert ca_ = MakeCA(FreshCAName());
    KeyCert leaf_ = MakeServerCert("localhost", kLocalNames, &ca_);
    TlsTestServer server_{leaf_};
};

struct HostCase {
    const char* host;
    bool trusted;
    long code;
};

TEST_F(TrustedServerTest, ChainAndHostDecideTrustWithoutFailingTheHandshake) {
    const HostCase cases[] = {
        {"localhost", true, X509_V_OK},
        {"127.0.0.1", true, X509_V_OK},
        {"LOCALHOST", true, X509_V_OK},
        {"wrong.example", false, X509_V_ERR_HOSTNAME_MISMATCH},
        {"127.0.0.2", false, X509_V_ERR_IP_ADDRESS_MISMATCH},
        {"", false, X509_V_ERR_HOSTNAME_MISMATCH},
    };
    for (const HostCase& hc : cases) {
        SCOPED_TRACE(hc.host);
        auto c = ConnectTls(server_.Port(), hc.host);
        ASSERT_TRUE(c->handshakeOk) << TlsErrorQueueText();
        TlsPeerCheck check = TlsCheckPeer(c->ssl, hc.host, 21);
        EXPECT_EQ(check.trusted, hc.trusted);
        EXPECT_EQ(check.verifyCode, hc.code) << check.verifyError;
        EXPECT_EQ(check.fingerprint, Fingerprint(leaf_.cert.get()));
        EXPECT_TRUE(c->Ping());
    }
}

TEST_F(TrustedServerTest, CheckCatchesHostMismatchEvenWhenConnectionHadNoHost) {
    auto c = ConnectTls(server_.Port(), nullptr);
    ASSERT_TRUE(c->handshakeOk);
    EXPECT_TRUE(TlsCheckPeer(c->ssl, "localhost", 21).trusted);
    TlsPeerCheck other = TlsCheckPeer(c->ssl, "other.example", 21);
    EXPECT_FALSE(other.trusted);
    EXPECT_EQ(other.verifyCode, X509_V_ERR_HOSTNAME_MISMATCH);
}

// With read-ahead one read of the socket takes several records; those not yet taken apart are
// bytes the layer holds, so a wait must not poll the socket for them (it would wait in vain).
TEST_F(TrustedServerTest, RecordsThatReadAheadBroughtCountAsBuffered) {
    auto c = ConnectTls(server_.Port(), "localhost");
    ASSERT_TRUE(c->handshakeOk) << TlsErrorQueueText();
    ASSERT_TRUE(c->Ping());
    SSL_set_read_ahead(c->ssl, 1);
    // Three records out: the server answers each read record with a record of its own.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(SSL_write(c->ssl, "a\n", 2), 2);
    // All three answers arrive: each record is at least 5 bytes of header, 3 of text and 16 of tag.
    constexpr int kThreeRecords = 3 * (5 + 3 + 16);
    int arrived = 0;
    for (int waited = 0; waited < 5000 && arrived < kThreeRecords; waited += 10) {
        ::usleep(10 * 1000);
        ASSERT_EQ(ioctl(c->fd, FIONREAD, &arrived), 0);
    }
    ASSERT_GE(arrived, kThreeRecords);
    pollfd watched{c->fd, POLLIN, 0};
    TlsSocketLayer layer(std::make_unique<PlainSocketLayer>(c->fd), c->ssl);
    c->ssl = nullptr;  // the layer owns it now
    char buffer[3] = {};
    bool wouldBlock = false;
    ASSERT_EQ(layer.Read(buffer, sizeof buffer, &wouldBlock), 3);
    EXPECT_EQ(std::string(buffer, 3), "ok\n");
    EXPECT_TRUE(layer.HasBuffered());
    EXPECT_EQ(poll(&watched, 1, 0), 0) << "the socket itself has nothing left";
    ASSERT_EQ(layer.Read(buffer, sizeof buffer, &wouldBlock), 3);
    ASSERT_EQ(layer.Read(buffer, sizeof buffer, &wouldBlock), 3);
    EXPECT_FALSE(layer.HasBuffered());
}

TEST(TlsLayerTrust, UnregisteredCAIsUntrusted) {
    KeyCert ca = MakeCA("Unknown CA");
    KeyCert leaf = MakeServerCert("localhost", kLocalNames, &ca);
    TlsTestServer server(leaf);
    auto c = ConnectTls(server.Port(), "localhost");
    ASSERT_TRUE(c->handshakeOk);
    TlsPeerCheck check = TlsCheckPeer(c->ssl, "localhost", 21);
    EXPECT_FALSE(check.trusted);
    EXPECT_EQ(check.verifyCode, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY) << check.verifyError;
}

TEST(TlsLayerTrust, SelfSignedIsUntrustedWithItsFingerprintSubjectAndIssuer) {
    KeyCert self = MakeServerCert("Self Signed Test", kLocalNames, nullptr);
    TlsTestServer server(self);
    auto c = ConnectTls(server.Port(), "127.0.0.1");
    ASSERT_TRUE(c->handshakeOk) << "an untrusted certificate must not fail the handshake";
    TlsPeerCheck check = TlsCheckPeer(c->ssl, "127.0.0.1", 990);
    EXPECT_FALSE(check.trusted);
    EXPECT_TRUE(check.hasCertificate);
    EXPECT_EQ(check.hostPort, "127.0.0.1:990");
    EXPECT_EQ(check.fingerprint, Fingerprint(self.cert.get()));
    EXPECT_EQ(check.fingerprint.size(), 32u * 3u - 1u);
    EXPECT_EQ(check.subject, "CN=Self Signed Test,O=Ostrel Tests");
    EXPECT_EQ(check.issuer, check.subject);
    EXPECT_EQ(check.verifyCode, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT);
    EXPECT_EQ(check.verifyError, X509_verify_cert_error_string(X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT));
}

TEST(TlsLayerTrust, HostPortKeyBracketsIPv6) {
    EXPECT_EQ(TlsHostPortKey("ftp.example", 21), "ftp.example:21");
    EXPECT_EQ(TlsHostPortKey("::1", 2121), "[::1]:2121");
    EXPECT_EQ(TlsHostPortKey("[::1]", 21), "[::1]:21");
}

TEST(TlsLayerTrust, MissingCAFileIsRefused) {
    TempDir dir;
    EXPECT_FALSE(TlsAddTrustedCAFile(dir.Path() + "/none.pem"));
    EXPECT_EQ(ERR_peek_error(), 0u) << "a refused file must not leave errors for later TLS calls";
}

// The variable is read when the context is made, so the check runs in a
// fresh process.
TEST(TlsLayerTrust, EnvironmentCAFileIsTrusted) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    KeyCert ca = MakeCA("Env CA");
    KeyCert leaf = MakeServerCert("localhost", kLocalNames, &ca);
    std::string caPath = dir.WritePem("env-ca.pem", ca.cert.get());
    TlsTestServer server(leaf);
    EXPECT_EXIT(
        {
            setenv(kTlsExtraCAFileVariable, caPath.c_str(), 1);
            auto c = ConnectTls(server.Port(), "localhost");
            bool trusted = c->handshakeOk && TlsCheckPeer(c->ssl, "localhost", 21).trusted;
            c.reset();
            std::_Exit(trusted ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A self-signed server and a fresh acceptance store in a temporary file.
class AcceptanceTest : public ::testing::Test {
protected:
    void SetUp() override { TlsSetAcceptanceStore(&store_); }
    void TearDown() override { TlsSetAcceptanceStore(nullptr); }

    // Connects and asks TlsAskOrAccept, answering `answer`; counts questions.
    bool Decide(int answer, int port = 21) {
        auto c = ConnectTls(server_.Port(), "127.0.0.1");
        EXPECT_TRUE(c->handshakeOk);
        return TlsAskOrAccept(c->ssl, "127.0.0.1", port, [&](const plat::UString& text) {
            ++asked_;
            lastQuestion_ = text.ToUTF8();
            return answer;
        });
    }

    TempDir dir_;
    plat::UserDefaults store_{dir_.Path() + "/Defaults.plist"};
    KeyCert self_ = MakeServerCert("Self Signed Test", kLocalNames, nullptr);
    TlsTestServer server_{self_};
    int asked_ = 0;
    std::string lastQuestion_;
};

TEST_F(AcceptanceTest, AcceptanceIsRememberedPerServerAndFingerprint) {
    EXPECT_TRUE(Decide(kTlsAnswerAccept));
    EXPECT_EQ(asked_, 1);
    EXPECT_TRUE(Decide(kTlsAnswerAccept));
    EXPECT_EQ(asked_, 1) << "the question comes once per server and certificate";

    std::string fp = Fingerprint(self_.cert.get());
    plat::UserDefaults reread(store_.Path());
    TlsSetAcceptanceStore(&reread);
    EXPECT_TRUE(TlsIsAccepted("127.0.0.1:21", fp)) << "the acceptance is written to the file";
    EXPECT_FALSE(TlsIsAccepted("127.0.0.1:2121", fp)) << "another port is another server";
    EXPECT_FALSE(TlsIsAccepted("127.0.0.1:21", Fingerprint(MakeCA("x").cert.get())));
    EXPECT_FALSE(Decide(8, 2121));
    EXPECT_EQ(asked_, 2);
}

TEST_F(AcceptanceTest, RefusalIsNotRemembered) {
    for (int answer : {2, 8, 0}) {
        EXPECT_FALSE(Decide(answer));
    }
    EXPECT_EQ(asked_, 3);
    EXPECT_FALSE(store_.HasStoredValue(kTlsAcceptedCertsKey));
}

TEST_F(AcceptanceTest, WithoutAQuestionAnUntrustedCertificateIsRefused) {
    auto c = ConnectTls(server_.Port(), "127.0.0.1");
    ASSERT_TRUE(c->handshakeOk);
    TlsPeerCheck check;
    EXPECT_FALSE(TlsAskOrAccept(c->ssl, "127.0.0.1", 21, nullptr, &check));
    EXPECT_EQ(check.verifyCode, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT);
}

TEST_F(AcceptanceTest, QuestionShowsHostFingerprintSubjectAndIssuer) {
    EXPECT_FALSE(Decide(2, 2121));
    std::string fp = Fingerprint(self_.cert.get());
    EXPECT_NE(lastQuestion_.find("127.0.0.1:2121"), std::string::npos) << lastQuestion_;
    EXPECT_NE(lastQuestion_.find(fp), std::string::npos) << lastQuestion_;
    EXPECT_NE(lastQuestion_.find("CN=Self Signed Test,O=Ostrel Tests"), std::string::npos);
    EXPECT_NE(lastQuestion_.find("self-signed"), std::string::npos) << "OpenSSL's reason";
    EXPECT_EQ(lastQuestion_.find("%@"), std::string::npos);
    EXPECT_EQ(lastQuestion_.find(kTlsUntrustedKey), std::string::npos) << "the English text is found";
}

TEST_F(TrustedServerTest, TrustedCertificateNeverAsks) {
    auto c = ConnectTls(server_.Port(), "localhost");
    ASSERT_TRUE(c->handshakeOk);
    int asked = 0;
    EXPECT_TRUE(TlsAskOrAccept(c->ssl, "localhost", 21, [&](const plat::UString&) { return ++asked, 2; }));
    EXPECT_EQ(asked, 0);
}

struct ReuseCase {
    const char* name;
    int maxVersion;
    bool statelessTickets;
};

// The server sees every data connection resumed from the control
// connection's session, as servers requiring session reuse demand.
TEST(TlsLayerSessionReuse, DataConnectionsResumeTheControlSession) {
    const ReuseCase cases[] = {
        {"TLS 1.2, tickets", TLS1_2_VERSION, true},
        {"TLS 1.2, session cache", TLS1_2_VERSION, false},
        {"TLS 1.3, tickets", TLS1_3_VERSION, true},
        {"TLS 1.3, session cache", TLS1_3_VERSION, false},
    };
    TempDir dir;
    KeyCert ca = MakeCA("Reuse CA");
    ASSERT_TRUE(TlsAddTrustedCAFile(dir.WritePem("ca.pem", ca.cert.get())));
    KeyCert leaf = MakeServerCert("localhost", kLocalNames, &ca);
    constexpr int kDataConnections = 3;
    for (const ReuseCase& rc : cases) {
        SCOPED_TRACE(rc.name);
        TlsTestServer server(leaf, {rc.maxVersion, rc.statelessTickets});
        auto control = ConnectTls(server.Port(), "localhost");
        ASSERT_TRUE(control->handshakeOk);
        ASSERT_TRUE(control->Ping());  // control traffic first: the ticket is read
        for (int i = 0; i < kDataConnections; ++i) {
            auto data = ConnectTls(server.Port(), "localhost", control->ssl);
            ASSERT_TRUE(data->handshakeOk);
            EXPECT_EQ(SSL_session_reused(data->ssl), 1) << "connection " << i;
            EXPECT_TRUE(TlsCheckPeer(data->ssl, "localhost", 21).trusted) << "a resumed session keeps its verdict";
            EXPECT_TRUE(data->Ping());
        }
        control.reset();
        ASSERT_TRUE(server.WaitServed(1 + kDataConnections));
        std::vector<ServedConnection> served = server.Served();
        int resumed = 0;
        for (const ServedConnection& s : served) resumed += s.resumed ? 1 : 0;
        EXPECT_EQ(resumed, kDataConnections);
    }
}

TEST(TlsLayerSessionReuse, NoSessionBeforeTheHandshake) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    SSL* control = ftp_ssl_new(fds[0], "localhost");
    SSL* data = ftp_ssl_new(fds[1], "localhost");
    ASSERT_NE(control, nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(TlsReuseSession(data, control));
    EXPECT_FALSE(TlsReuseSession(data, nullptr));
    SSL_free(control);
    SSL_free(data);
    close(fds[0]);
    close(fds[1]);
}

// Several clients making their first connections at the same moment share
// one context and all verify correctly.
TEST(TlsLayerConcurrency, FirstConnectionsFromSeveralThreads) {
    constexpr int kThreads = 6;
    TempDir dir;
    KeyCert self = MakeServerCert("Self Signed Test", kLocalNames, nullptr);
    TlsTestServer server(self);
    std::latch start(kThreads);
    std::vector<SSL_CTX*> contexts(kThreads, nullptr);
    std::vector<int> verdicts(kThreads, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            auto c = ConnectTls(server.Port(), "127.0.0.1");
            if (c->ssl == nullptr || !c->handshakeOk) return;
            contexts[i] = SSL_get_SSL_CTX(c->ssl);
            verdicts[i] = TlsCheckPeer(c->ssl, "127.0.0.1", 21).verifyCode;
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_NE(contexts[i], nullptr);
        EXPECT_EQ(contexts[i], contexts[0]);
        EXPECT_EQ(verdicts[i], X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT);
    }
    EXPECT_EQ(contexts[0], TlsSharedContext());
}

// Two sessions log in at the same moment (a site-to-site copy opens both of
// its servers at once): their handshakes verify chains against the one trust
// store at the same time. Each thread verifies its own copy of a certificate
// signed by a CA that no check has used yet, all released together, several
// rounds with a fresh CA each: they must all agree, and must not race on the
// CA's details (run under ThreadSanitizer).
TEST(TlsLayerConcurrency, ChecksAtOnceAgainstAFreshCARaceNot) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 8;
    static std::atomic<int> fresh{0};
    for (int r = 0; r < kRounds; ++r) {
        SCOPED_TRACE(r);
        TempDir dir;
        KeyCert ca = MakeCA("Ostrel Concurrent CA " + std::to_string(++fresh));
        KeyCert leaf = MakeServerCert("localhost", kLocalNames, &ca);
        ASSERT_TRUE(TlsAddTrustedCAFile(dir.WritePem("ca.pem", ca.cert.get())));
        X509_STORE* store = SSL_CTX_get_cert_store(TlsSharedContext());
        // Each thread has the server's certificate and, as servers often send it along, the CA's.
        std::vector<X509*> copies;
        std::vector<STACK_OF(X509)*> sentAlong;
        for (int i = 0; i < kThreads; ++i) {
            copies.push_back(X509_dup(leaf.cert.get()));
            sentAlong.push_back(sk_X509_new_null());
            (void)sk_X509_push(sentAlong.back(), X509_dup(ca.cert.get()));
        }
        std::latch start(kThreads);
        std::vector<int> verdicts(kThreads, -1);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                X509_STORE_CTX* check = X509_STORE_CTX_new();
                if (check == nullptr || X509_STORE_CTX_init(check, store, copies[i], sentAlong[i]) != 1) {
                    X509_STORE_CTX_free(check);
                    start.count_down();
                    return;
                }
                start.arrive_and_wait();
                verdicts[i] = X509_verify_cert(check) == 1 ? X509_V_OK : X509_STORE_CTX_get_error(check);
                X509_STORE_CTX_free(check);
            });
        }
        for (std::thread& t : threads) t.join();
        for (X509* copy : copies) X509_free(copy);
        for (STACK_OF(X509)* chain : sentAlong) sk_X509_pop_free(chain, X509_free);
        for (int i = 0; i < kThreads; ++i) EXPECT_EQ(verdicts[i], X509_V_OK) << "thread " << i;
    }
}

TEST(TlsLayerConnection, NewConnectionIsClientModeWithMovingWriteBuffer) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    SSL* ssl = ftp_ssl_new(fds[0], "ftp.example");
    ASSERT_NE(ssl, nullptr);
    EXPECT_FALSE(SSL_is_server(ssl));
    EXPECT_EQ(SSL_get_fd(ssl), fds[0]);
    EXPECT_NE(SSL_get_mode(ssl) & SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER, 0u);
    EXPECT_STREQ(SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name), "ftp.example");
    EXPECT_NE(SSL_get_options(ssl) & SSL_OP_ALL, 0u);
    SSL_free(ssl);
    SSL* byAddress = ftp_ssl_new(fds[0], "127.0.0.1");
    ASSERT_NE(byAddress, nullptr);
    EXPECT_EQ(SSL_get_servername(byAddress, TLSEXT_NAMETYPE_host_name), nullptr) << "no SNI for an address";
    SSL_free(byAddress);
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
