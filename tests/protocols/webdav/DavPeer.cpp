/*
 * Runs a scripted HTTP/1.1 server on a loopback port and records what clients send. One thread
 * accepts connections and starts another for each, which cuts requests out of the byte stream,
 * stores them, hands them to the script and writes its answer in the shape the body mode asks for.
 * Requests of a stalled or closed method are stored at their head and never reach the script.
 * Records, connections and the two method settings are shared under one mutex. The destructor
 * stops the threads through a flag, a wake pipe and socket shutdowns, then joins them.
 */
#include "DavPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace davtest {
namespace {

constexpr std::size_t kEndlessPiece = 16 * 1024;
constexpr int kPollMillis = 100;
constexpr int kTrickleMillis = 50;

// A send may take just part of the bytes, so the rest is sent until none is left. MSG_NOSIGNAL
// turns a write to a closed connection into an error return; otherwise SIGPIPE would end the whole
// test program.
bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace

// With duplicate headers the first one in the order sent wins.
std::string SRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return {};
}

// The hrefs go in exactly as given, neither XML-escaped nor percent-encoded, so a caller can place
// hostile text in them and must itself escape what should be valid.
std::string Multistatus(const std::vector<SDavEntry>& entries) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n";
    for (const SDavEntry& e : entries) {
        xml += "<D:response><D:href>" + e.href + "</D:href><D:propstat><D:prop>";
        // The + operators bind before the ?:, so the length belongs to the file branch alone: a
        // folder gets no getcontentlength and its size is ignored.
        xml += e.folder ? "<D:resourcetype><D:collection/></D:resourcetype>"
                        : "<D:resourcetype/><D:getcontentlength>" + std::to_string(e.size) + "</D:getcontentlength>";
        xml += "<D:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</D:getlastmodified>";
        xml += "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n";
    }
    return xml + "</D:multistatus>\n";
}

SAnswer MultistatusAnswer(const std::vector<SDavEntry>& entries) {
    SAnswer answer;
    answer.status = 207;
    answer.reason = "Multi-Status";
    answer.headers = {{"Content-Type", "text/xml; charset=\"utf-8\""}};
    answer.body = Multistatus(entries);
    return answer;
}

// The zeroed address asks for port 0, so the system picks a free one and getsockname reads it
// back. If bind, listen or getsockname fails, fPort stays 0 and no thread starts.
ScriptedDavPeer::ScriptedDavPeer(Script script) : fScript(std::move(script)) {
    (void)::pipe(fWake);
    fListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    (void)::setsockopt(fListen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fListen, 16) != 0 ||
        ::getsockname(fListen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    fPort = ntohs(address.sin_port);
    fAcceptor = std::thread([this] { AcceptLoop(); });
}

// The order matters. The wake byte is never read, so the pipe stays readable for every thread that
// polls it. The acceptor is joined first, so no connection or thread can be added afterwards.
// Shutting the sockets down frees threads blocked in recv or send, and descriptors are closed
// after the joins, so none is reused while a thread still holds its number.
ScriptedDavPeer::~ScriptedDavPeer() {
    fStopping = true;
    if (fWake[1] >= 0) (void)::write(fWake[1], "x", 1);
    if (fListen >= 0) ::shutdown(fListen, SHUT_RDWR);
    if (fAcceptor.joinable()) fAcceptor.join();
    {
        std::lock_guard<std::mutex> lock(fMutex);
        for (int fd : fConnections) ::shutdown(fd, SHUT_RDWR);
    }
    // Joined without the mutex: a connection thread may still need it to store a request, and
    // holding it here would deadlock.
    for (std::thread& t : fThreads) t.join();
    for (int fd : fConnections) ::close(fd);
    if (fListen >= 0) ::close(fListen);
    for (int fd : fWake)
        if (fd >= 0) ::close(fd);
}

// Compared when a request's head has been read, so it must be set before the request it is meant
// for arrives.
void ScriptedDavPeer::StallBodiesOf(const std::string& method) {
    std::lock_guard<std::mutex> lock(fMutex);
    fStalledMethod = method;
}

void ScriptedDavPeer::CloseBodiesOf(const std::string& method, std::size_t bytesRead) {
    std::lock_guard<std::mutex> lock(fMutex);
    fClosedMethod = method;
    fClosedAfter = bytesRead;
}

// Returns a copy, since the connection threads may append to the list while the caller walks its
// result.
std::vector<SRequest> ScriptedDavPeer::Requests() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fRequests;
}

void ScriptedDavPeer::AcceptLoop() {
    for (;;) {
        pollfd watched[2] = {{fListen, POLLIN, 0}, {fWake[0], POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0 || watched[1].revents || fStopping) return;
        const int fd = ::accept4(fListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        // Head and body go out in separate sends: without this, each answer waits on a delayed ACK.
        int on = 1;
        (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::lock_guard<std::mutex> lock(fMutex);
        // The descriptor is stored before its thread starts and stays open until the destructor,
        // even when the connection has ended earlier.
        fConnections.push_back(fd);
        fThreads.emplace_back([this, fd] { Serve(fd); });
    }
}

// Shut down but not closed: fConnections still holds the descriptor, and the destructor closes it.
void ScriptedDavPeer::Serve(int fd) {
    ServeRequests(fd);
    // The end of the connection is what ends a body without a length.
    ::shutdown(fd, SHUT_RDWR);
}

// Bytes beyond the current request stay in the buffer for the next one on the same connection.
// Returning from here ends the connection.
void ScriptedDavPeer::ServeRequests(int fd) {
    std::string buffer;
    char block[16384];
    auto readMore = [&]() {
        const ssize_t got = ::recv(fd, block, sizeof block, 0);
        if (got <= 0) return false;
        buffer.append(block, static_cast<std::size_t>(got));
        return true;
    };
    while (!fStopping) {
        std::size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
            if (!readMore()) return;
        SRequest request;
        const std::string head = buffer.substr(0, end);
        buffer.erase(0, end + 4);
        std::size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const std::size_t space = first.find(' ');
        request.method = first.substr(0, space);
        // The target lies between the first and the last space: in "GET /a HTTP/1.1" these are at
        // 3 and 6, so 6 - 3 - 1 = 2 characters are taken from position 4.
        request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
        while (lineEnd != std::string::npos) {
            const std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            request.headers.emplace_back(line.substr(0, colon), value);
        }
        // Sent before the stall and close checks, so a client that waits for this go-ahead starts
        // sending its body in those cases too.
        if (strcasecmp(request.Header("Expect").c_str(), "100-continue") == 0 &&
            !SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
            return;
        bool stall = false;
        bool close = false;
        std::size_t closeAfter = 0;
        {
            std::lock_guard<std::mutex> lock(fMutex);
            stall = !fStalledMethod.empty() && request.method == fStalledMethod;
            close = !fClosedMethod.empty() && request.method == fClosedMethod;
            closeAfter = fClosedAfter;
            if (stall || close) fRequests.push_back(request);
        }
        // Reads until at least closeAfter bytes of the body are buffered, then closes the sending
        // side, which the client sees as the end of the connection.
        if (close) {
            while (buffer.size() < closeAfter)
                if (!readMore()) return;
            ::shutdown(fd, SHUT_WR);
        }
        if (stall || close) {
            pollfd woken{fWake[0], POLLIN, 0};
            (void)poll(&woken, 1, -1);
            return;
        }
        // A missing header gives "", which strtoull turns into 0: no body is awaited.
        const std::size_t length = std::strtoull(request.Header("Content-Length").c_str(), nullptr, 10);
        while (buffer.size() < length)
            if (!readMore()) return;
        request.body = buffer.substr(0, length);
        buffer.erase(0, length);
        {
            std::lock_guard<std::mutex> lock(fMutex);
            fRequests.push_back(request);
        }
        // The script runs on the connection's thread and without the mutex, so calls may overlap
        // on several connections, and whatever it captures by reference must outlive the peer.
        if (!Answer(fd, fScript(request), request.method == "HEAD")) return;
    }
}

// True means that the connection can carry another request; false makes the caller end it.
bool ScriptedDavPeer::Answer(int fd, const SAnswer& answer, bool head) {
    std::string text = "HTTP/1.1 " + std::to_string(answer.status) + " " + answer.reason + "\r\n";
    for (const auto& [name, value] : answer.headers) text += name + ": " + value + "\r\n";
    const bool sized = answer.mode == SAnswer::EBody::kWhole || answer.mode == SAnswer::EBody::kHang ||
                       answer.mode == SAnswer::EBody::kTrickle;
    if (sized) {
        // A Content-Length from the script replaces the computed one, so an answer can announce
        // more than it sends.
        bool announced = false;
        for (const auto& header : answer.headers) announced = announced || strcasecmp(header.first.c_str(), "Content-Length") == 0;
        if (!announced) text += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    } else {
        text += "Connection: close\r\n";
    }
    text += "\r\n";
    if (!SendAll(fd, text)) return false;
    if (head) return true;
    if (answer.mode == SAnswer::EBody::kTrickle) {
        // The body is repeated, "abc" going out as a, b, c, a and so on. The max keeps an empty
        // body from a division by zero, and such a body sends "t".
        for (std::size_t at = 0; !fStopping; at = (at + 1) % std::max<std::size_t>(answer.body.size(), 1)) {
            pollfd woken{fWake[0], POLLIN, 0};
            // The poll doubles as the pause: 0 means that the time ran out and the next byte is
            // due, anything else ends the trickle.
            if (::poll(&woken, 1, kTrickleMillis) != 0) break;
            if (!SendAll(fd, answer.body.empty() ? std::string_view("t") : std::string_view(answer.body).substr(at, 1)))
                break;
        }
        return false;
    }
    if (!SendAll(fd, answer.body)) return false;
    switch (answer.mode) {
        case SAnswer::EBody::kWhole: return true;
        case SAnswer::EBody::kTrickle: return false;
        case SAnswer::EBody::kUntilClose: return false;
        case SAnswer::EBody::kEndless: {
            // Whole copies are joined until the block has at least 16384 bytes, so a piece of XML
            // is never cut between blocks: 50 bytes become 328 copies, 16400 bytes.
            std::string piece = answer.endlessPiece.empty() ? std::string(kEndlessPiece, 'e') : answer.endlessPiece;
            while (piece.size() < kEndlessPiece) piece += answer.endlessPiece;
            while (!fStopping && SendAll(fd, piece)) {
            }
            return false;
        }
        case SAnswer::EBody::kHang: {
            while (!fStopping) {
                pollfd watched[2] = {{fd, POLLIN, 0}, {fWake[0], POLLIN, 0}};
                const int ready = ::poll(watched, 2, kPollMillis);
                if (ready < 0 || watched[1].revents) break;
                // The client went away (a stop): nothing more to wait for.
                char peek = 0;
                if (watched[0].revents && ::recv(fd, &peek, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) break;
            }
            return false;
        }
    }
    return false;
}

}  // namespace davtest
