/*
 * Serves events to local peers from Qt's event loop. Listen claims the path, Accept enters each
 * admitted peer in fConnections under its descriptor, Read gathers bytes until one frame is whole
 * and passes the event to the handler, and Write sends the reply. A registered connection ends
 * through Close, be it after the reply, on an error or when its timer fires. Callbacks keep just
 * the descriptor and look the connection up again, because it may be gone by then.
 */
#include "app/EventSocket.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// The notifiers are children of the server and are released in Close, not by this struct.
struct EventServer::Connection {
    QSocketNotifier* notifier = nullptr;
    QSocketNotifier* writable = nullptr;  // while a reply waits to be sent
    std::string received;
    std::string unsent;
    seams::Scheduler::TimerId idleTimer = seams::Scheduler::kNoTimer;
};

EventServer::EventServer(seams::Scheduler& scheduler, Handler handler, QObject* parent)
    : QObject(parent), fScheduler(scheduler), fHandler(std::move(handler)) {}

EventServer::~EventServer() {
    while (!fConnections.empty()) Close(fConnections.begin()->first);
    // Only a server that did listen removes the socket file, so a refused Listen leaves another
    // program's file alone.
    if (fListener >= 0) {
        delete fNotifier;
        close(fListener);
        unlink(fPath.c_str());
    }
}

bool EventServer::Listen(const std::string& path, std::string* why) {
    if (!eventsocket::PrepareFolder(path, why)) return false;
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            if (why) *why = path + " is not a socket";
            return false;
        }
        // A socket file outlives its process and would make bind fail. Only NoInstance allows its
        // removal, since a failed exchange still means that somebody listens.
        if (eventsocket::SendEvent(path, appevent::Event{}, nullptr) != eventsocket::HandOver::NoInstance) {
            if (why) *why = "another instance listens at " + path;
            return false;
        }
        unlink(path.c_str());  // left by a run that ended
    }
    sockaddr_un address;
    if (!eventsocket::MakeAddress(path, address)) {
        if (why) *why = "the socket path is too long";
        return false;
    }
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The folder already keeps others out; the socket's own mode says the same.
    const mode_t previous = umask(0177);
    const bool bound = listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    umask(previous);
    if (!bound || ::listen(listener, SOMAXCONN) != 0) {
        if (why) *why = std::string("cannot listen: ") + std::strerror(errno);
        if (listener >= 0) close(listener);
        return false;
    }
    chmod(path.c_str(), 0600);
    fPath = path;
    fListener = listener;
    fNotifier = new QSocketNotifier(fListener, QSocketNotifier::Read, this);
    connect(fNotifier, &QSocketNotifier::activated, this, [this] { Accept(); });
    return true;
}

void EventServer::Accept() {
    for (;;) {
        const int socket = accept4(fListener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // The listener is non-blocking, so this ends the loop once no peer is waiting; the
        // notifier fires again for later ones.
        if (socket < 0) return;
        if (!eventsocket::PeerIsSameUser(socket) || fConnections.size() >= kMaxConnections) {
            close(socket);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->notifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(connection->notifier, &QSocketNotifier::activated, this, [this, socket] { Read(socket); });
        // Set once and not renewed by incoming bytes, so the 10 seconds cover the whole exchange,
        // reply included.
        connection->idleTimer = fScheduler.after(kConnectionIdleLimit, [this, socket] { Close(socket); });
        fConnections[socket] = std::move(connection);
    }
}

void EventServer::Read(int socket) {
    const auto found = fConnections.find(socket);
    if (found == fConnections.end()) return;
    Connection& connection = *found->second;
    char buffer[16384];
    for (;;) {
        const ssize_t got = recv(socket, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // Zero is the end of the stream: a client must keep its side open until the reply arrives,
        // as SendEvent does.
        if (got <= 0) return Close(socket);
        connection.received.append(buffer, static_cast<std::size_t>(got));
        if (connection.received.size() > appevent::kFrameHeaderBytes + appevent::kMaxFrameBytes)
            return Close(socket);
    }
    if (connection.received.size() < appevent::kFrameHeaderBytes) return;
    const auto length = appevent::FrameLength(connection.received);
    if (!length) return Close(socket);  // announces more than any event may hold
    // Still incomplete: the bytes stay in `received` and the notifier calls again when more
    // arrive. Bytes beyond the announced length are ignored.
    if (connection.received.size() < appevent::kFrameHeaderBytes + *length) return;
    appevent::Event event;
    const std::string_view body(connection.received.data() + appevent::kFrameHeaderBytes, *length);
    if (!appevent::Decode(body, event)) return Close(socket);
    connection.notifier->setEnabled(false);  // one event per connection
    // An empty event only asks whether someone listens.
    connection.unsent = appevent::Encode(event.eventClass == 0 ? appevent::Event{} : fHandler(event));
    // The handler may have closed every connection (the program is quitting).
    if (fConnections.count(socket)) Write(socket);
}

void EventServer::Write(int socket) {
    const auto found = fConnections.find(socket);
    if (found == fConnections.end()) return;
    Connection& connection = *found->second;
    while (!connection.unsent.empty()) {
        const ssize_t sent = send(socket, connection.unsent.data(), connection.unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The rest goes when the peer has read; the idle limit still holds.
            if (!connection.writable) {
                connection.writable = new QSocketNotifier(socket, QSocketNotifier::Write, this);
                connect(connection.writable, &QSocketNotifier::activated, this, [this, socket] { Write(socket); });
            }
            return;
        }
        // A peer that has gone leads to the same Close as a finished reply.
        if (sent <= 0) break;
        // Of a 100-byte reply with 60 taken, 40 stay for the next round or the next call.
        connection.unsent.erase(0, static_cast<std::size_t>(sent));
    }
    Close(socket);
}

// Does nothing for a descriptor that is no longer in the map, so a repeated call is harmless. It
// frees the Connection, so callers must not use their reference afterwards.
void EventServer::Close(int socket) {
    const auto found = fConnections.find(socket);
    if (found == fConnections.end()) return;
    // Cancelled before close(), as the system may give the same number to the next peer and a late
    // timer would then end that one.
    fScheduler.cancel(found->second->idleTimer);
    // A notifier may be the one whose signal runs now.
    for (QSocketNotifier* notifier : {found->second->notifier, found->second->writable}) {
        if (!notifier) continue;
        // deleteLater leaves the notifier alive until control is back in the event loop, when the
        // descriptor is already closed, so it must stop watching now.
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    fConnections.erase(found);
    close(socket);
}
