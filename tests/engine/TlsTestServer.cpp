/*
 * Runs a TLS server on a loopback port inside the test process. One thread accepts connections and
 * starts a worker running Serve for each, which appends its outcome to `served_`. That list and
 * `workers_` are shared between threads under `mutex_`, while `stop_` is atomic. A test connects
 * to Port(), closes its side, and calls WaitServed before it reads Served().
 */
#include "engine/TlsTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include <openssl/err.h>

namespace tlstest {
namespace {

// Generous bounds: they only stop a broken test from hanging.
constexpr int kIoTimeoutSeconds = 20;
// Also bounds how long an idle accept loop takes to notice `stop_`.
constexpr int kAcceptPollMs = 50;
constexpr auto kWaitServedLimit = std::chrono::seconds(30);
constexpr auto kWaitServedStep = std::chrono::milliseconds(10);
constexpr int kLineBufferSize = 256;
const unsigned char kSessionContext[] = "ostrel-test";

void SetIoTimeouts(int fd) {
    timeval tv{kIoTimeoutSeconds, 0};
    // Without the time-outs a test may hang instead of failing; not fatal.
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    (void)setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

sockaddr_in Loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

SSL_CTX* MakeServerContext(const KeyCert& identity, const ServerOptions& options) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    // The certificate goes in first, so loading the key also checks that the two match. The
    // context takes its own references, so `identity` need not outlive it.
    if (ctx == nullptr || SSL_CTX_use_certificate(ctx, identity.cert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, identity.key.get()) != 1)
        throw std::runtime_error("server context");
    if (options.maxVersion != 0) SSL_CTX_set_max_proto_version(ctx, options.maxVersion);
    if (!options.statelessTickets) SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_SERVER);
    // The size less one leaves out the terminating zero: 11 bytes.
    SSL_CTX_set_session_id_context(ctx, kSessionContext, sizeof kSessionContext - 1);
    return ctx;
}

}  // namespace

TlsTestServer::TlsTestServer(const KeyCert& identity, ServerOptions options)
    : ctx_(MakeServerContext(identity, options)) {
    // A peer that has gone must give an error, not end the test program.
    signal(SIGPIPE, SIG_IGN);
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system pick a free port; getsockname then writes the chosen one back into
    // `addr`.
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listenFd_, SOMAXCONN) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("listen");
    port_ = ntohs(addr.sin_port);
    // Started last, because the loop uses the listening socket at once.
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

TlsTestServer::~TlsTestServer() {
    stop_ = true;
    // Joined before the workers are collected, so that no new one can be added afterwards.
    acceptThread_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    // Joined without holding `mutex_`, which Serve needs to record its result; holding it here
    // would deadlock. The context is freed only after this, as workers use it.
    for (std::thread& t : workers) t.join();
    close(listenFd_);
    SSL_CTX_free(ctx_);
}

void TlsTestServer::AcceptLoop() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // A time-out or an error leads back to the `stop_` check.
        if (poll(&p, 1, kAcceptPollMs) <= 0) continue;
        int fd = accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;  // a failed accept only loses that client, which then fails its test
        SetIoTimeouts(fd);
        std::lock_guard lock(mutex_);
        workers_.emplace_back([this, fd] { Serve(fd); });
    }
}

void TlsTestServer::Serve(int fd) {
    ServedConnection result;
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    result.handshakeOk = SSL_accept(ssl) == 1;
    if (result.handshakeOk) {
        result.resumed = SSL_session_reused(ssl) == 1;
        char buf[kLineBufferSize];
        // Each successful read of up to 256 bytes gets one reply, whatever it holds. A close, an
        // error or a time-out ends the loop.
        while (SSL_read(ssl, buf, sizeof buf) > 0)
            if (SSL_write(ssl, "ok\n", 3) != 3) break;
        // The peer may have gone already; the close notify is a courtesy.
        (void)SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ERR_clear_error();
    // SSL_set_fd leaves the descriptor with the caller, so SSL_free does not close it.
    close(fd);
    std::lock_guard lock(mutex_);
    // Recorded last, failed handshakes included, so a counted connection is already closed on this
    // side.
    served_.push_back(result);
}

std::vector<ServedConnection> TlsTestServer::Served() const {
    std::lock_guard lock(mutex_);
    return served_;
}

// `count` is the total since the server started, not the number still to come; 0 returns true at
// once.
bool TlsTestServer::WaitServed(std::size_t count) const {
    auto end = std::chrono::steady_clock::now() + kWaitServedLimit;
    while (std::chrono::steady_clock::now() < end) {
        if (Served().size() >= count) return true;
        std::this_thread::sleep_for(kWaitServedStep);
    }
    return false;
}

// The caller owns the returned descriptor and must close it.
int ConnectLocal(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in addr = Loopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    SetIoTimeouts(fd);
    return fd;
}

}  // namespace tlstest
