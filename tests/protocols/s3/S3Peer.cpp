/*
 * Runs a small HTTP server on the loopback address whose answers come from a script. The
 * constructor starts one accepting thread, and that thread gives each connection a thread of its
 * own, which reads a head, parses it and calls the script until the script returns false, reading
 * fails or the peer stops. The script reads bodies and sends replies itself through the helpers
 * here. Shutdown hangs on fStopping: the polling loops look at it, and Hang and Pause sleep on
 * fStopped until it is set.
 */
#include "protocols/s3/S3Peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

namespace s3test {

namespace {

// Nothing wakes a poll when the peer stops, so this bounds how long an idle loop takes to see
// fStopping.
constexpr int kPollMillis = 50;

// Reads one request's head; false at the connection's end.
bool ReadHead(int socket, std::string* head, const std::atomic<bool>& stopping) {
    head->clear();
    char c = 0;
    while (head->size() < 64 * 1024) {
        pollfd p{socket, POLLIN, 0};
        const int ready = poll(&p, 1, kPollMillis);
        if (stopping) return false;
        if (ready <= 0) continue;
        // One byte at a time, so that nothing beyond the blank line is taken: a body stays in the
        // socket for ReadBody, a following request for the next call.
        if (read(socket, &c, 1) != 1) return false;
        *head += c;
        if (head->size() >= 4 && head->compare(head->size() - 4, 4, "\r\n\r\n") == 0) return true;
    }
    return false;
}

// "GET /b/?prefix=docs/ HTTP/1.1" gives the method "GET", the path "/b/" and the query
// "prefix=docs/".
SHttpRequest Parse(const std::string& head) {
    SHttpRequest request;
    const std::size_t space = head.find(' ');
    const std::size_t second = head.find(' ', space + 1);
    request.method = head.substr(0, space);
    std::string target = head.substr(space + 1, second - space - 1);
    const std::size_t question = target.find('?');
    if (question != std::string::npos) {
        request.query = target.substr(question + 1);
        target.erase(question);
    }
    request.path = target;
    request.head = head;
    return request;
}

}  // namespace

CS3Peer::CS3Peer(Script script) : fScript(std::move(script)) {
    fListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still zero here, so the system picks a free one and getsockname reads it back.
    // If a step fails, fPort stays 0 and no thread starts.
    if (fListen < 0 || bind(fListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fListen, 16) != 0 || getsockname(fListen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    fPort = ntohs(address.sin_port);
    fAccept = std::thread([this] {
        while (!fStopping) {
            pollfd p{fListen, POLLIN, 0};
            if (poll(&p, 1, kPollMillis) <= 0) continue;
            const int connection = accept4(fListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            std::lock_guard<std::mutex> lock(fMutex);
            fConnections.push_back(connection);
            fThreads.emplace_back([this, connection] { Serve(connection); });
        }
    });
}

CS3Peer::~CS3Peer() {
    {
        // Set under the mutex, so a waiter that has just found the flag unset cannot miss the
        // notification.
        std::lock_guard<std::mutex> lock(fMutex);
        fStopping = true;
    }
    fStopped.notify_all();
    // The accepting thread goes first because it alone adds to the two vectors; after it they can
    // be walked without the lock. Descriptors are closed only once no thread uses them.
    if (fAccept.joinable()) fAccept.join();
    for (std::thread& thread : fThreads) thread.join();
    for (int connection : fConnections) close(connection);
    if (fListen >= 0) close(fListen);
}

void CS3Peer::Serve(int connection) {
    std::string head;
    while (ReadHead(connection, &head, fStopping)) {
        if (!fScript(*this, Parse(head), connection)) break;
    }
    // Ends the connection for the client but keeps the descriptor, which the destructor closes.
    shutdown(connection, SHUT_RDWR);
}

bool CS3Peer::Write(int socket, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a client that has gone into a failed send instead of a SIGPIPE that
        // would end the process.
        const ssize_t n = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool CS3Peer::Answer(int socket, const std::string& status, const std::string& headers, const std::string& body,
                     bool headOnly) {
    std::string text = "HTTP/1.1 " + status + "\r\n" + headers;
    // A length given in `headers` wins, so a script can announce more bytes than it sends. Each
    // line in `headers` must bring its own line end.
    if (headers.find("Content-Length") == std::string::npos)
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "\r\n";
    if (!headOnly) text += body;
    return Write(socket, text);
}

std::string SHttpRequest::Header(const std::string& name) const {
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The leading line break ties the match to a whole name: "Host" does not match inside
    // "X-Host:". Lowering keeps the length, so the position found also fits `head`.
    std::string wanted = "\r\n" + name + ":";
    for (char& c : wanted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lower.find(wanted);
    if (at == std::string::npos) return {};
    std::size_t start = at + wanted.size();
    while (start < head.size() && head[start] == ' ') ++start;
    return head.substr(start, head.find("\r\n", start) - start);
}

bool CS3Peer::ReadBody(int socket, const SHttpRequest& request, std::string* body) {
    body->clear();
    // Without the header this is 0, and the body is empty.
    const std::size_t length = std::strtoull(request.Header("Content-Length").c_str(), nullptr, 10);
    std::string expect = request.Header("Expect");
    for (char& c : expect) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (expect == "100-continue" && !Write(socket, "HTTP/1.1 100 Continue\r\n\r\n")) return false;
    char buffer[16384];
    while (body->size() < length) {
        const ssize_t n = read(socket, buffer, std::min(sizeof buffer, length - body->size()));
        if (n <= 0) return false;
        body->append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

void CS3Peer::Hang() {
    std::unique_lock<std::mutex> lock(fMutex);
    fStopped.wait(lock, [this] { return fStopping.load(); });
}

bool CS3Peer::Pause(int millis) {
    std::unique_lock<std::mutex> lock(fMutex);
    // wait_for returns the flag's state, so a pause that ran its full time gives true.
    return !fStopped.wait_for(lock, std::chrono::milliseconds(millis), [this] { return fStopping.load(); });
}

std::string CS3Peer::QueryValue(const std::string& query, const std::string& name) {
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        // For "prefix=a%2Fb+c&marker=x", the name "prefix" gives "a/b c". The first matching pair
        // wins.
        if (pair.compare(0, name.size() + 1, name + "=") == 0) {
            const std::string value = pair.substr(name.size() + 1);
            std::string decoded;
            for (std::size_t i = 0; i < value.size(); ++i) {
                // A "%" with fewer than two characters after it is kept as it stands.
                if (value[i] == '%' && i + 2 < value.size()) {
                    decoded += static_cast<char>(std::strtol(value.substr(i + 1, 2).c_str(), nullptr, 16));
                    i += 2;
                } else {
                    decoded += value[i] == '+' ? ' ' : value[i];
                }
            }
            return decoded;
        }
        start = end + 1;
    }
    return {};
}

}  // namespace s3test
