/*
 * Stands between an FTP client and a server on loopback, with one thread that opens a server
 * connection for each client it accepts and moves the bytes both ways. Control connections are
 * taken apart into lines, so that each 227 reply can name a fresh listener here; data connections
 * pass a limited number of bytes per pass. The listeners and pairs belong to that thread once it
 * runs, and they have no lock. Tests steer it through atomics, which it reads as it goes.
 * Destruction joins the thread before closing what is left.
 */
#include "tests/support/PassiveRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <regex>

namespace testsupport {

namespace {

// The poll timeout sets the pace: 1000 bytes per tick come to about 100 kB a second. A client
// waiting at a listener ends the poll early, so a pass may come sooner.
constexpr int kTickMillis = 10;

// Port 0 lets the system choose a free port, which getsockname reads back. On failure the result
// is -1 and `port` is left as it was.
int ListenOnLoopback(int* port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    // The client may be gone between poll and accept; a blocking accept would then stop the
    // relay's only thread.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

// The connect runs while the socket still blocks, so its outcome is known on return. Only then is
// the socket made non-blocking, as Pump reads and writes without waiting.
int ConnectToLoopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(port));
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

// Reads what is there (at most `limit` bytes); false once the peer closed.
bool ReadSome(int fd, std::string& into, std::size_t limit) {
    char buffer[65536];
    const ssize_t got = read(fd, buffer, std::min(limit, sizeof buffer));
    if (got == 0) return false;
    // Having nothing to read yet counts as open; any other error is treated like a close.
    if (got < 0) return errno == EAGAIN || errno == EINTR;
    into.append(buffer, std::size_t(got));
    return true;
}

// Sends what the socket takes now and keeps the rest in `from` for the next pass. MSG_NOSIGNAL
// turns a vanished peer into an error instead of a SIGPIPE that would end the test program.
bool WriteSome(int fd, std::string& from) {
    if (from.empty()) return true;
    const ssize_t sent = send(fd, from.data(), from.size(), MSG_NOSIGNAL);
    if (sent < 0) return errno == EAGAIN || errno == EINTR;
    from.erase(0, std::size_t(sent));
    return true;
}

}  // namespace

// The control listener is opened before the thread starts, so Port() is valid on return; it stays
// 0 if listening failed.
PassiveRelay::PassiveRelay(int upstreamPort, std::size_t bytesPerTick)
    : fUpstreamPort(upstreamPort), fBytesPerTick(bytesPerTick) {
    Listener control;
    control.fd = ListenOnLoopback(&fPort);
    control.upstreamPort = upstreamPort;
    fListeners.push_back(control);
    fThread = std::thread([this] { Run(); });
}

PassiveRelay::~PassiveRelay() {
    fStop = true;
    fThread.join();
    for (Pair& pair : fPairs) Close(pair, false);
    for (Listener& listener : fListeners)
        if (listener.fd >= 0) close(listener.fd);
}

void PassiveRelay::Run() {
    while (!fStop) {
        // The exchange uses the request up, so one Cut() resets the pairs open now and spares
        // later ones.
        if (fCutRequested.exchange(false))
            for (Pair& pair : fPairs) Close(pair, true);
        std::vector<pollfd> fds;
        for (const Listener& listener : fListeners) fds.push_back({listener.fd, POLLIN, 0});
        poll(fds.data(), fds.size(), kTickMillis);
        // Accept marks a used listener with -1 but neither adds nor removes one, so the indexes of
        // `fds` and `fListeners` agree until the erase below.
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents & POLLIN) Accept(i);
        // A passive port serves one connection.
        std::erase_if(fListeners, [](const Listener& listener) { return listener.fd < 0; });
        for (Pair& pair : fPairs)
            if (pair.client >= 0 && !Pump(pair)) Close(pair, false);
        std::erase_if(fPairs, [](const Pair& pair) { return pair.client < 0; });
    }
}

void PassiveRelay::Accept(std::size_t index) {
    Listener& listener = fListeners[index];
    const int client = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) return;
    // A data listener is used up even when the client is then refused.
    if (listener.data) {
        close(listener.fd);
        listener.fd = -1;
    }
    if (fRefusing) {
        // Lingering for zero seconds makes close send a reset instead of an orderly end.
        const linger abortive{1, 0};
        setsockopt(client, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        close(client);
        return;
    }
    const int server = ConnectToLoopback(listener.upstreamPort);
    if (server < 0) {
        close(client);
        return;
    }
    Pair pair;
    pair.client = client;
    pair.server = server;
    pair.data = listener.data;
    if (pair.data) {
        ++fDataSeen;
        const int open = ++fOpenData;
        // Raises the maximum and never lowers it: with 3 open and a maximum of 2 it becomes 3,
        // with a maximum of 5 it stays.
        int most = fMostData.load();
        while (open > most && !fMostData.compare_exchange_weak(most, open)) {}
    }
    fPairs.push_back(std::move(pair));
}

// One pass over a pair; false tells Run to close it. After a cut the pair is already closed, and
// the second Close does nothing.
bool PassiveRelay::Pump(Pair& pair) {
    // A server that hangs: nothing moves, nothing closes.
    if (fFrozen) return true;
    const std::size_t limit = pair.data ? fBytesPerTick : 65536;
    const std::size_t serverLimit = pair.data ? std::min(limit, DataAllowance()) : limit;
    std::string fromServer;
    // Held data stays with the server (a read of nothing would look like its close).
    const bool serverOpen = serverLimit == 0 || ReadSome(pair.server, fromServer, serverLimit);
    if (pair.data) {
        pair.toClient += fromServer;
        pair.passed += fromServer.size();
        fDataPassed += fromServer.size();
        const std::size_t cutAfter = fCutDataAfter.load();
        // The exchange disarms the cut, so a single pair takes it and the next data connection
        // runs through.
        if (cutAfter > 0 && pair.passed >= cutAfter && fCutDataAfter.exchange(0) == cutAfter) {
            // What the client has not taken yet is lost with the connection.
            if (fRefuseAfterCut) fRefusing = true;
            ++fDataCut;
            Close(pair, true);
            return false;
        }
    } else
        RewriteReplies(pair, fromServer.data(), fromServer.size());
    // Bytes left over from an earlier pass were counted then: with 300 waiting and 500 read now,
    // `uploaded` grows by 500.
    const std::size_t before = pair.toServer.size();
    bool clientOpen = true;
    if (pair.data) {
        clientOpen = ReadSome(pair.client, pair.toServer, limit);
    } else {
        std::string fromClient;
        clientOpen = ReadSome(pair.client, fromClient, limit);
        PassCommands(pair, fromClient);
    }
    if (pair.data) {
        pair.uploaded += pair.toServer.size() - before;
        const std::size_t cutAfter = fCutUploadAfter.load();
        if (cutAfter > 0 && pair.uploaded >= cutAfter && fCutUploadAfter.exchange(0) == cutAfter) {
            // What the server has not taken yet is lost with the connection.
            ++fDataCut;
            Close(pair, true);
            return false;
        }
    }
    const bool wrote = WriteSome(pair.client, pair.toClient) && WriteSome(pair.server, pair.toServer);
    if (!wrote) return false;
    // A side that closed ends the pair once what it sent has gone on.
    if (!serverOpen && pair.toClient.empty()) return false;
    if (!clientOpen && pair.toServer.empty()) return false;
    return true;
}

std::size_t PassiveRelay::DataAllowance() const {
    const std::size_t hold = fHoldDataAfter.load();
    if (hold == 0) return SIZE_MAX;
    const std::size_t passed = fDataPassed.load();
    // With a hold at 5000 and 4600 passed, 400 more may go; at or past the hold the answer is 0.
    return hold > passed ? hold - passed : 0;
}

// A reply may arrive in pieces, so bytes wait in `serverLine` until their CRLF is there and only
// whole lines are checked and passed on.
void PassiveRelay::RewriteReplies(Pair& pair, const char* bytes, std::size_t count) {
    pair.serverLine.append(bytes, count);
    for (std::size_t end; (end = pair.serverLine.find("\r\n")) != std::string::npos;) {
        std::string line = pair.serverLine.substr(0, end + 2);
        pair.serverLine.erase(0, end + 2);
        if (line.rfind("227", 0) == 0) line = PassiveReplyFor(line);
        pair.toClient += line;
    }
}

void PassiveRelay::PassCommands(Pair& pair, const std::string& bytes) {
    if (!fRefuseRestart) {
        // Whatever waits in the line buffer goes first, as it came.
        pair.toServer += pair.clientLine + bytes;
        pair.clientLine.clear();
        return;
    }
    pair.clientLine += bytes;
    for (std::size_t end; (end = pair.clientLine.find("\r\n")) != std::string::npos;) {
        const std::string line = pair.clientLine.substr(0, end + 2);
        pair.clientLine.erase(0, end + 2);
        if (line.size() >= 5 && strncasecmp(line.c_str(), "REST ", 5) == 0) {
            // The client waits for this answer before its next command: it cannot pass a reply.
            ++fRestartsRefused;
            pair.toClient += "502 REST not implemented.\r\n";
        } else {
            pair.toServer += line;
        }
    }
}

std::string PassiveRelay::PassiveReplyFor(const std::string& line) {
    static const std::regex kAddress(R"((\d+),(\d+),(\d+),(\d+),(\d+),(\d+))");
    std::smatch match;
    if (!std::regex_search(line, match, kAddress)) return line;
    Listener data;
    data.data = true;
    // The port comes as two bytes: 195,80 means 195 * 256 + 80 = 50000. The host in the reply is
    // ignored, since the relay connects to loopback.
    data.upstreamPort = std::stoi(match[5]) * 256 + std::stoi(match[6]);
    int port = 0;
    data.fd = ListenOnLoopback(&port);
    // Without a listener the reply goes on unchanged, and the client then connects to the server's
    // own port.
    if (data.fd < 0) return line;
    fListeners.push_back(data);
    char reply[96];
    std::snprintf(reply, sizeof reply, "227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n", port / 256, port % 256);
    return reply;
}

void PassiveRelay::Close(Pair& pair, bool reset) {
    // A client of -1 marks a closed pair, so a repeated call neither closes a reused descriptor
    // nor lowers `fOpenData` twice.
    if (pair.client < 0) return;
    for (int fd : {pair.client, pair.server}) {
        if (reset) {
            const linger abortive{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        }
        close(fd);
    }
    pair.client = pair.server = -1;
    if (pair.data) --fOpenData;
}

}  // namespace testsupport
