/*
 * Works out where the event socket lives and carries one event over it. SendEvent connects, checks
 * who is at the other end, writes one encoded frame, then reads a fixed-size header and as many
 * body bytes as it announces. Each call opens and closes its own connection. The address, folder
 * and peer helpers also serve the listening side.
 */
#include "app/EventClient.h"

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

// Waits for the socket to become ready; false on time-out or error.
bool WaitFor(int socket, short events) {
    pollfd entry{socket, events, 0};
    int result;
    do result = poll(&entry, 1, kClientWaitMillis);
    while (result < 0 && errno == EINTR);
    // A hang-up or error reported without the wanted event counts as not ready.
    return result > 0 && (entry.revents & events);
}

bool WriteAll(int socket, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (!WaitFor(socket, POLLOUT)) return false;
        // With MSG_NOSIGNAL a peer that has closed gives an error here; otherwise SIGPIPE would
        // end the process.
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
        // Zero means the peer closed before `count` bytes came; `out` is then only partly filled
        // and must not be used.
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

bool MakeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The terminating zero needs room too: with Linux's 108-byte sun_path, 107 characters fit and
    // 108 do not.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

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
    // lstat does not follow links, so a symbolic link in the folder's place is refused even if it
    // leads to a folder of this user.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
        if (why) *why = folder + " is not a folder of this user";
        return false;
    }
    // A folder with wider permissions is tightened, not refused: 0755 & 077 is 055, so it is set
    // to 0700.
    if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
        if (why) *why = folder + " is open to other users";
        return false;
    }
    return true;
}

bool PeerIsSameUser(int socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // The user id comes from the kernel, not from anything the peer sends.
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
    // The tests run left to right and stop at the first failure, so the event is written only
    // after the peer check, and `reply` is touched only when the result is Delivered.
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
