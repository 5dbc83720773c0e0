// A small TLS server for the tests on 127.0.0.1: each accepted connection is
// served on its own thread (handshake, then "ok\n" for every line read until
// the peer closes). It records per connection whether the handshake
// succeeded and whether the session was resumed.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <openssl/ssl.h>

#include "engine/TlsTestPki.h"

namespace tlstest {

struct ServerOptions {
    int maxVersion = 0;        // 0: what OpenSSL allows
    bool statelessTickets = true;  // false: SSL_OP_NO_TICKET (session cache, stateful)
};

struct ServedConnection {
    bool handshakeOk = false;
    bool resumed = false;
};

class TlsTestServer {
public:
    TlsTestServer(const KeyCert& identity, ServerOptions options = {});
    ~TlsTestServer();  // stops accepting and joins every thread
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    int Port() const { return port_; }
    // Connections finished so far, in the order they ended.
    std::vector<ServedConnection> Served() const;
    // Waits (bounded) until `count` connections have ended.
    bool WaitServed(std::size_t count) const;

private:
    void AcceptLoop();
    void Serve(int fd);

    SSL_CTX* ctx_ = nullptr;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::vector<ServedConnection> served_;
};

// Client side for the tests: a blocking TCP connection to 127.0.0.1:port.
// -1 on failure. Reads and writes time out so that a fault cannot hang a test.
int ConnectLocal(int port);

}  // namespace tlstest
