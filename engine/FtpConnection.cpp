// The control connection: sockets, look-ups, connecting, QUIT.
#include "engine/FtpConnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/OtherClasses.h"
#include "core/URL.h"
#include "services/NAppHelp.h"

namespace {

// Writes to a peer that has gone raise SIGPIPE unless ignored; MSG_NOSIGNAL
// covers our own sends, but OpenSSL writes with plain write().
void IgnoreSigPipeOnce() {
    // The disposition belongs to the whole process, so one call does for all connections, and
    // call_once keeps it single when several threads construct connections together.
    static std::once_flag once;
    std::call_once(once, [] { signal(SIGPIPE, SIG_IGN); });
}

// Splits seconds into whole seconds and microseconds: 2.5 becomes 2 s and 500000 µs. The argument
// must not be negative. A result of zero means "no time-out" to setsockopt, not "at once".
timeval ToTimeval(double seconds) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(seconds);
    tv.tv_usec = static_cast<suseconds_t>((seconds - std::floor(seconds)) * 1e6);
    return tv;
}

// Only decides whether the resolver can be skipped. Text such as "999.1" passes too; inet_aton
// then decides whether it is an address.
bool IsDigitsAndDots(const char* host) {
    if (!host || !*host) return false;
    for (const char* p = host; *p; ++p)
        if (!((*p >= '0' && *p <= '9') || *p == '.')) return false;
    return true;
}

// Both values lie outside the accepted range: SplitAddress compares with them exclusively, so 1 to
// 65534 are taken from a URL.
constexpr unsigned short kNoUrlPort = 0;
constexpr unsigned short kInvalidUrlPort = 65535;

}  // namespace

ZIziConnection::ZIziConnection() : CPortComm(kPortCommEngine) {
    IgnoreSigPipeOnce();
    fLink.disconnectRequest.Set(false);
    fLink.connected.Set(false);
}

// Destroying a connected object still runs the QUIT exchange in Disconnect, so it can wait for the
// server.
ZIziConnection::~ZIziConnection() {
    fUploadBuffer.reset();
    ZIziConnection::Disconnect();
}

bool ZIziConnection::UserStopRequest() {
    return ThreadShouldStop() || fLink.disconnectRequest.Get();
}

// The descriptors behind the two requests that UserStopRequest tests; a source added to one
// belongs in the other as well.
SStopEvents ZIziConnection::StopEvents() {
    return SStopEvents{{StopEventFd(), fLink.disconnectRequest.Fd()}};
}

bool ZIziConnection::SetSocketTimeouts(int socket, double sendSeconds, double receiveSeconds) {
    const timeval send = ToTimeval(sendSeconds);
    const timeval receive = ToTimeval(receiveSeconds);
    return setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send) == 0 &&
           setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof receive) == 0;
}

// addressIndex goes in as the position wanted in the resolver's list and comes out as the one to
// try next. With two addresses, 0 yields the first and leaves 1; 1 yields the second and leaves 0,
// so a caller can tell that the list is used up. An index past the end fails and resets to 0; a
// failed look-up leaves it unchanged. Null means the first address.
bool ZIziConnection::InitSockAddr(sockaddr_in* address, const char* host, int port, int* addressIndex) {
    std::memset(address, 0, sizeof *address);
    address->sin_family = AF_INET;
    address->sin_port = htons(static_cast<std::uint16_t>(port));
    if (!host || !*host) return false;
    if (IsDigitsAndDots(host)) {
        if (addressIndex) *addressIndex = 0;
        return inet_aton(host, &address->sin_addr) != 0;
    }
    // Without the socket type the resolver may list the same address once per type, and
    // addressIndex would step through duplicates. The family restriction is what allows the cast
    // to sockaddr_in below.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int failed = getaddrinfo(host, nullptr, &hints, &found); failed != 0 || !found) {
        // The resolver's words, for the alert of a control connect.
        fLink.resolveRefusal = failed == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(failed);
        return false;
    }
    const int wanted = addressIndex ? *addressIndex : 0;
    int index = 0;
    const addrinfo* entry = found;
    for (; entry && index < wanted; entry = entry->ai_next) ++index;
    bool ok = false;
    if (entry) {
        address->sin_addr = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
        ok = true;
        if (addressIndex) *addressIndex = entry->ai_next ? wanted + 1 : 0;
    } else if (addressIndex) {
        *addressIndex = 0;
    }
    freeaddrinfo(found);
    return ok;
}

// Steps 1 to 3 of a control connect: the address text, the URL parts, the port.
void ZIziConnection::SplitAddress(const char* address, unsigned short* port) {
    fLink.address = address;
    fLink.address.TrimWhite();
    // Both flags are cleared before any waiting starts: a disconnect request left from the
    // previous connection would otherwise end this one at the first PollRequests.
    fLink.connected.Set(false);
    fLink.disconnectRequest.Set(false);
    XString host, user, password, path, portText;
    bool secure = false;
    if (DecomposeURL(fLink.address.c_str(), &host, secure, &user, &password, &path, &portText)) {
        fLink.address = host;
        fLink.urlPath = path;
        fLink.urlPort = portText;
        // A user name or password that is already set wins over the one in the URL.
        if (fLink.userName.IsEmpty()) fLink.userName = user;
        if (fLink.password.IsEmpty()) fLink.password = password;
    }
    // A URL that cannot be split keeps the text as the host.
    if (*port == 0) *port = kDefaultFtpPort;
    // A port in the URL overrides the caller's: with port 21 passed in, "2121" gives 2121, while
    // "0", "65535" or text without a number leaves 21.
    const long urlPort = fLink.urlPort.IsEmpty() ? 0 : std::strtol(fLink.urlPort.c_str(), nullptr, 10);
    // 0 means none and 65535 a port the URL could not read.
    if (urlPort > kNoUrlPort && urlPort < kInvalidUrlPort) *port = static_cast<unsigned short>(urlPort);
}

// A null socketOut means the control connection: the address may be a URL, and the result goes to
// fCtrlSocket. Otherwise the address is a plain host and the result goes to *socketOut. A socket
// passed in is taken over and closed when connecting fails, so the caller must not close it again.
bool ZIziConnection::Connect(const char* address, int* socketOut, unsigned short port, int socket,
                             int* addressIndex) {
    const bool control = socketOut == nullptr;
    XString host(address);
    if (control) {
        SplitAddress(address, &port);
        host = fLink.address;
    }
    if (socket < 0) socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0) {
        fError = FtpSockErr;
        return false;
    }
    // Without the time-outs every wait below would block without polling the requests.
    if (!SetSocketTimeouts(socket, fTimings.socketTimeout, fTimings.socketTimeout)) {
        close(socket);
        fError = FtpSockErr;
        return false;
    }
    sockaddr_in target{};
    if (control) ClearConnectFailure();
    // InitSockAddr fills this only when the resolver fails, so an older text would be reported for
    // a different kind of failure.
    fLink.resolveRefusal.clear();
    if (!InitSockAddr(&target, host.c_str(), port, addressIndex)) {
        close(socket);
        if (control) NoteConnectFailure(FtpSrvErr, host.str(), port, fLink.resolveRefusal);
        else fError = FtpSrvErr;
        return false;
    }
    if (control) {
        SendConnectingLine(target, port);
        fLink.connectPort = port;
    }
    if (const int refused = connect_sense(socket, target); refused < 0) {
        // The reason is taken before close, which may overwrite errno. Results other than -1 come
        // from a stop or disconnect request and have no system reason.
        if (control && refused == -1 && errno != 0) fLink.connectRefusal = std::strerror(errno);
        close(socket);
        return false;
    }
    if (control) {
        // Only an address for this connection counts: one from an earlier
        // connection would be sent in PORT for a socket that has another.
        fLocalAddress = in_addr{};
        InitLocalAddress(socket);
        if (fLocalAddress.s_addr == 0) {
            close(socket);
            fError = FtpSockErr;
            return false;
        }
    }
    // A disconnect request can arrive after connect_sense made its last check. The socket is then
    // closed and -1 is stored, so Disconnect will not close the same number twice.
    if (fLink.disconnectRequest.Get()) {
        fError = FtpDiscErr;
        close(socket);
        socket = -1;
    } else if (control) {
        fLink.connected.Set(true);
    }
    if (control) {
        fCtrlSocket = socket;
        fLink.controlPort = port;
    } else {
        *socketOut = socket;
    }
    fLastSendTime = PreciseTime();
    return socket >= 0 && SocketValid(socket) == 1;
}

void ZIziConnection::SendConnectingLine(const sockaddr_in& target, unsigned short port) {
    // The address is in network order, so its bytes in memory already read left to right: 10, 0,
    // 0, 5 for 10.0.0.5.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&target.sin_addr.s_addr);
    char line[kTranscriptPiece];
    std::snprintf(line, sizeof line, "%s %s (%d.%d.%d.%d:%d)\r", "Connecting", fLink.address.c_str(),
                  bytes[0], bytes[1], bytes[2], bytes[3], port);
    SendToTranscript(line, kRTFConnecting);
}

// Makes a trial connection just to learn why the host cannot be reached, and closes it at once.
// True means a reason was noted; false means the trial succeeded, was interrupted or gave no
// reason.
bool ZIziConnection::ExplainUnreachable(const std::string& host, unsigned short port) {
    const ZOvaError before = fError;
    sockaddr_in target{};
    fLink.resolveRefusal.clear();
    if (!InitSockAddr(&target, host.c_str(), port, nullptr)) {
        NoteConnectFailure(FtpSrvErr, host, port, fLink.resolveRefusal);
        return true;
    }
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return false;
    const int refused = connect_sense(socket, target);
    // Saved before close can change it.
    const int reason = errno;
    close(socket);
    if (refused == -1 && reason != 0) {
        NoteConnectFailure(FtpConnErr, host, port, std::strerror(reason));
        return true;
    }
    // A stop or disconnect request set its own error; otherwise the caller's stands.
    if (refused == 0) fError = before;
    return false;
}

// A disconnect request takes precedence over a stop when both are set. Zero means neither, and
// fError is then untouched.
int ZIziConnection::PollRequests() {
    if (fLink.disconnectRequest.Get()) {
        fError = FtpDiscErr;
        return kWaitDisconnected;
    }
    if (ThreadShouldStop()) {
        fError = FtpUserErr;
        return kWaitStopped;
    }
    return 0;
}

// Connects in non-blocking mode, waiting in slices of connectPoll so that requests are noticed
// between them. The loop has no overall limit: it ends with the system's verdict, a failed wait or
// a request. fError starts as FtpConnErr and is cleared only on full success. The early failures
// leave the socket non-blocking, so callers close it.
int ZIziConnection::connect_sense(int socket, const sockaddr_in& address) {
    fError = FtpConnErr;
    const int flags = fcntl(socket, F_GETFL, 0);
    // -1 leaves the system's reason in errno.
    if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0) return -1;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) return -1;
        for (;;) {
            const EWaitResult waited = WaitOnSocket(socket, POLLIN | POLLOUT, fTimings.connectPoll, SWatch{});
            if (waited == EWaitResult::kReady) break;
            if (waited == EWaitResult::kFailed) return -1;
            if (const int request = PollRequests()) return request;
        }
    }
    // Readiness only says that the attempt has ended. SO_ERROR tells how, for example
    // ECONNREFUSED, and it is put into errno for the callers after fcntl has run.
    int pending = 0;
    socklen_t length = sizeof pending;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) pending = errno;
    // Restoring the mode can only fail on a bad descriptor, which the next call reports.
    (void)fcntl(socket, F_SETFL, flags);
    if (pending != 0) {
        errno = pending;
        return -1;
    }
    // A request made while the connection was completing still wins over the success.
    if (const int request = PollRequests()) return request;
    fError = FtpNoErr;
    return 0;
}

// Reading SO_ERROR also clears it, so a pending error is seen by one call only. An orderly close
// by the server is not an error and still gives 1.
int ZIziConnection::SocketValid(int socket) {
    int pending = 0;
    socklen_t length = sizeof pending;
    if (socket < 0 || getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) return -1;
    return pending == 0 ? 1 : -1;
}

bool ZIziConnection::ControlConnectionQuiet() {
    if (!fLink.connected.Get() || fCtrlSocket < 0 || SocketValid(fCtrlSocket) != 1) return false;
    // Bytes already taken off the socket by the TLS layer are invisible to poll.
    if (fCtrlSslOn && fCtrlSsl && fCtrlSsl->HasBuffered()) return false;
    pollfd watched{fCtrlSocket, POLLIN, 0};
    // Zero means nothing to read. A closed or broken connection also makes poll report an event,
    // so it does not count as quiet.
    return poll(&watched, 1, 0) == 0;
}

void ZIziConnection::InitMyIP() {
    InitLocalAddress(fCtrlSocket);
}

// The socket's own address is preferred, because a machine with several interfaces may use another
// one for this server. Connect zeroes fLocalAddress first, so a zero afterwards means that neither
// source knew it.
void ZIziConnection::InitLocalAddress(int socket) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (socket >= 0 && getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
        local.sin_family == AF_INET && local.sin_addr.s_addr != 0) {
        fLocalAddress = local.sin_addr;
        return;
    }
    in_addr mine{};
    if (gpGetMyIPAddress(&mine)) fLocalAddress = mine;
    // Neither known: the stored address stays as it was.
}

bool ZIziConnection::GetControlPeer(in_addr* peer) const {
    sockaddr_in remote{};
    socklen_t length = sizeof remote;
    if (fCtrlSocket < 0 || getpeername(fCtrlSocket, reinterpret_cast<sockaddr*>(&remote), &length) != 0 ||
        remote.sin_family != AF_INET)
        return false;
    *peer = remote.sin_addr;
    return true;
}

// Can be called repeatedly: without a live connection it only resets state. QUIT goes out before
// TLS is shut down, and each TLS session ends before its descriptor is closed.
bool ZIziConnection::Disconnect() {
    if (fCtrlSocket >= 0 && fLink.connected.Get()) {
        const timeval quitTimeout = ToTimeval(fTimings.quitSendTimeout);
        // A failure leaves the 0.8 s time-out, which only makes QUIT give up sooner.
        (void)setsockopt(fCtrlSocket, SOL_SOCKET, SO_SNDTIMEO, &quitTimeout, sizeof quitTimeout);
        if (SocketValid(fCtrlSocket) == 1) {
            // Sent directly rather than through SendCmd, which would only queue it while commands
            // are held. The size less one leaves out the terminating zero, so 6 bytes go out.
            static const char kQuit[] = "QUIT\r\n";
            fQuitting = true;
            // QUIT is a courtesy: whether it leaves or gets a reply, the socket closes below.
            (void)SendControlBytes(kQuit, sizeof kQuit - 1);
            SendToTranscript("QUIT\r", kRTFCommand);
            (void)GetReply(3);
            fQuitting = false;
        }
        SendToTranscript("Disconnected\r", kRTFNotice);
    }
    ShutdownSsl(&fCtrlSsl, &fCtrlSslOn);
    if (fCtrlSocket >= 0) close(fCtrlSocket);
    fCtrlSocket = -1;
    ShutdownSsl(&fDataSsl, &fDataSslOn);
    if (fDataSocket >= 0) close(fDataSocket);
    fDataSocket = -1;
    // Bytes left over from this server would otherwise be put in front of the next connection's
    // first reply by GetLineReply.
    fCarryCount = 0;
    fPasvAhead.reset();
    ++fCommandsSent;
    fLink.connected.Set(false);
    return true;
}
