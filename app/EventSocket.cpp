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

namespace eventsocket {

namespace {

std::string FolderOf(const std::string& socketPath) {
    return socketPath.substr(0, socketPath.rfind('/'));
}

bool MakeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Waits for the socket to become ready; false on time-out or error.
bool WaitFor(int socket, short events) {
    pollfd entry{socket, events, 0};
    int result;
    do result = poll(&entry, 1, kClientWaitMillis);
    while (result < 0 && errno == EINTR);
    return result > 0 && (entry.revents & events);
}

bool WriteAll(int socket, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (!WaitFor(socket, POLLOUT)) return false;
        const ssize_t sent = send(socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (sent <= 0) return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

bool ReadExactly(int socket, std::size_t count, std::string& out) {
    out.resize(count);
    std::size_t done = 0;
    while (done < count) {
        if (!WaitFor(socket, POLLIN)) return false;
        const ssize_t got = recv(socket, out.data() + done, count - done, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

std::string SocketPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = runtime && runtime[0] == '/' ? std::string(runtime) + "/" + kFolderName
                                                      : "/tmp/ostrel-" + std::to_string(getuid());
    return folder + "/" + kSocketName;
}

bool PrepareFolder(const std::string& socketPath, std::string* why) {
    const std::string folder = FolderOf(socketPath);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (why) *why = "cannot make " + folder + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
        if (why) *why = folder + " is not a folder of this user";
        return false;
    }
    if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
        if (why) *why = folder + " is open to other users";
        return false;
    }
    return true;
}

bool PeerIsSameUser(int socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return length == sizeof credentials && credentials.uid == getuid();
}

HandOver SendEvent(const std::string& path, const appevent::Event& event, appevent::Event* reply) {
    sockaddr_un address;
    if (!MakeAddress(path, address)) return HandOver::NoInstance;
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return HandOver::Failed;
    if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(socket);
        return HandOver::NoInstance;
    }
    // The event may carry a password: only a program of this user gets it.
    HandOver result = HandOver::Failed;
    std::string header, body;
    appevent::Event answer;
    if (PeerIsSameUser(socket) && WriteAll(socket, appevent::Encode(event)) &&
        ReadExactly(socket, appevent::kFrameHeaderBytes, header)) {
        const auto length = appevent::FrameLength(header);
        if (length && ReadExactly(socket, *length, body) && appevent::Decode(body, answer)) {
            if (reply) *reply = std::move(answer);
            result = HandOver::Delivered;
        }
    }
    close(socket);
    return result;
}

}  // namespace eventsocket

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
        if (socket < 0) return;
        if (!eventsocket::PeerIsSameUser(socket) || fConnections.size() >= kMaxConnections) {
            close(socket);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->notifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(connection->notifier, &QSocketNotifier::activated, this, [this, socket] { Read(socket); });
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
        if (got <= 0) return Close(socket);
        connection.received.append(buffer, static_cast<std::size_t>(got));
        if (connection.received.size() > appevent::kFrameHeaderBytes + appevent::kMaxFrameBytes)
            return Close(socket);
    }
    if (connection.received.size() < appevent::kFrameHeaderBytes) return;
    const auto length = appevent::FrameLength(connection.received);
    if (!length) return Close(socket);  // announces more than any event may hold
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
        if (sent <= 0) break;
        connection.unsent.erase(0, static_cast<std::size_t>(sent));
    }
    Close(socket);
}

void EventServer::Close(int socket) {
    const auto found = fConnections.find(socket);
    if (found == fConnections.end()) return;
    fScheduler.cancel(found->second->idleTimer);
    // A notifier may be the one whose signal runs now.
    for (QSocketNotifier* notifier : {found->second->notifier, found->second->writable}) {
        if (!notifier) continue;
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    fConnections.erase(found);
    close(socket);
}
