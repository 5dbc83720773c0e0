// The waits on sockets: reads and sends that poll their socket together with
// the stop and disconnect events, loop over short passes for the progress
// notices and give up after the inactivity limits.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>

#include "core/OtherClasses.h"
#include "engine/FtpConnection.h"

namespace {

// What arrived is acknowledged before the wait, not up to 40 ms later. A server that sends its
// closing TLS alert right after the last data holds that small record back until the data is
// acknowledged, so a delayed acknowledgement held up the end of every TLS download by 40 ms.
void AcknowledgeNow(int socket) {
    const int on = 1;
    // A refusal only leaves the usual delay.
    (void)setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

}  // namespace

double ZIziConnection::WaitClock() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double ZIziConnection::InactivityLimit() const {
    return fAwaitingReply ? fTimings.replyInactivityLimit : fTimings.dataInactivityLimit;
}

void ZIziConnection::ReportInactivity(bool sending) {
    const char* const kReceiving = "No data received in last %d seconds. Ostrel is disconnecting.\r";
    const char* const kSending = "Couldn't send any data in last %d seconds. Ostrel is disconnecting.\r";
    char line[kTranscriptPiece];
    std::snprintf(line, sizeof line, sending ? kSending : kReceiving, static_cast<int>(InactivityLimit()));
    SendToTranscript(line, kRTFNotice);
    CString reason;
    // A server that owes a reply did not answer; otherwise the data stopped.
    reason.GetFromRes(sending ? "FtpNothingSentFor" : fAwaitingReply ? "FtpNoAnswerIn" : "FtpNothingCameFor");
    reason.Insert1Param(std::to_string(static_cast<int>(InactivityLimit())).c_str());
    fLink.closeReason = reason.ToUTF8();
    fError = FtpClosedErr;
}

bool ZIziConnection::InactivityExpired(double start, double* lastNotice, bool sending) {
    const double now = WaitClock();
    if (now - start > InactivityLimit()) {
        ReportInactivity(sending);
        return true;
    }
    if (now - *lastNotice >= fTimings.waitProgressInterval) {
        // An empty progress message keeps the window's wait indicator alive.
        ForwardProgress(0, 0, false);
        *lastNotice = now;
    }
    return false;
}

int ZIziConnection::AnalizeSendRecvRetValue(int result, bool wouldBlock) {
    const bool disconnect = fLink.disconnectRequest.Get();
    const bool stop = ThreadShouldStop();
    if (disconnect)
        fError = FtpDiscErr;
    else if (stop)
        fError = FtpUserErr;
    if (result >= 0) return result;
    if (!wouldBlock) return result;
    if (disconnect) return kWaitDisconnected;
    if (stop) return kWaitStopped;
    return kWaitGoesOn;
}

ZIziConnection::EWaitResult ZIziConnection::WaitOnSocket(int socket, short events, double seconds,
                                                         SWatch watch) {
    pollfd watched[1 + SStopEvents::kCount];
    nfds_t count = 0;
    if (socket >= 0) watched[count++] = pollfd{socket, events, 0};
    const nfds_t firstRequest = count;
    if (watch.stop && StopEventFd() >= 0) watched[count++] = pollfd{StopEventFd(), POLLIN, 0};
    if (watch.disconnect && fLink.disconnectRequest.Fd() >= 0)
        watched[count++] = pollfd{fLink.disconnectRequest.Fd(), POLLIN, 0};
    const int ready = poll(watched, count, static_cast<int>(seconds * 1000));
    if (ready < 0) return errno == EINTR ? EWaitResult::kTimedOut : EWaitResult::kFailed;
    if (ready == 0) return EWaitResult::kTimedOut;
    if (firstRequest > 0 && watched[0].revents != 0) return EWaitResult::kReady;
    return EWaitResult::kRequest;
}

ZIziConnection::SWatch ZIziConnection::WatchForPass(int socket) {
    if (socket < 0 || socket != fCtrlSocket) return SWatch{};
    return SWatch{fLink.abandonOnStop || !ThreadShouldStop(), !fQuitting};
}

SocketLayer& ZIziConnection::LayerFor(int socket, PlainSocketLayer& plain) {
    if (socket >= 0 && socket == fCtrlSocket && fCtrlSslOn && fCtrlSsl) return *fCtrlSsl;
    if (socket >= 0 && socket == fDataSocket && DataTlsActive()) return *fDataSsl;
    return plain;
}

bool ZIziConnection::DataTlsActive() const {
    return fLink.tlsOn && !fLink.clearDataChannel && fDataSslOn && fDataSsl;
}

// `flags` is kept for the callers' signature; every caller passes 0.
// The read is tried first (no layer call ever blocks): a transfer whose bytes are there already
// pays no wait for each block. Only a read that would block waits, on the socket and the
// requests together. A failed wait leaves the read to report the socket's error.
int ZIziConnection::ReadOnce(int socket, char* buffer, int length, int, SWatch watch, bool* wouldBlock) {
    *wouldBlock = false;
    PlainSocketLayer plain(socket);
    SocketLayer& layer = LayerFor(socket, plain);
    const int read = layer.Read(buffer, length, wouldBlock);
    if (!*wouldBlock) return read;
    if (socket == fDataSocket && DataTlsActive()) AcknowledgeNow(layer.Fd());
    const EWaitResult waited = WaitOnSocket(layer.Fd(), layer.WaitEvents(POLLIN), fTimings.socketTimeout, watch);
    if (waited == EWaitResult::kTimedOut || waited == EWaitResult::kRequest) return -1;
    return layer.Read(buffer, length, wouldBlock);
}

// On the data connection as ReadOnce: the write first, the wait only when the socket has no
// room. A command line waits first, so a request seen before it leaves ends it unsent.
int ZIziConnection::WriteOnce(int socket, const char* buffer, int length, int, SWatch watch, bool* wouldBlock) {
    *wouldBlock = false;
    PlainSocketLayer plain(socket);
    SocketLayer& layer = LayerFor(socket, plain);
    if (socket == fDataSocket) {
        const int written = layer.Write(buffer, length, wouldBlock);
        if (!*wouldBlock) return written;
    }
    const EWaitResult waited = WaitOnSocket(layer.Fd(), layer.WaitEvents(POLLOUT), fTimings.socketTimeout, watch);
    if (waited == EWaitResult::kTimedOut || waited == EWaitResult::kRequest) return -1;
    return layer.Write(buffer, length, wouldBlock);
}

int ZIziConnection::recv_sense(int socket, char* buffer, int length, int flags) {
    const double start = WaitClock();
    double lastNotice = start;
    for (;;) {
        bool wouldBlock = false;
        const int read = ReadOnce(socket, buffer, length, flags, WatchForPass(socket), &wouldBlock);
        const int result = AnalizeSendRecvRetValue(read, wouldBlock);
        if (result != kWaitGoesOn) return result;
        if (InactivityExpired(start, &lastNotice, false)) return kWaitClosed;
    }
}

int ZIziConnection::ReceiveAvailable(char* buffer, int length) {
    PlainSocketLayer plain(fDataSocket);
    SocketLayer& layer = LayerFor(fDataSocket, plain);
    bool wouldBlock = false;
    // No layer call blocks: a read with nothing there says so at once.
    const int read = layer.Read(buffer, length, &wouldBlock);
    if (read >= 0) return read;
    if (wouldBlock) return kWaitGoesOn;
    fError = FtpRecvDataErr;
    return -1;
}

int ZIziConnection::send_sense(int socket, const char* buffer, int length, int flags) {
    if (SocketValid(socket) != 1) return -1;
    // The limit counts from the start of the call, not from the last bytes out.
    const double start = WaitClock();
    double lastNotice = start;
    int sent = 0;
    bool throughStop = false;
    while (sent < length) {
        bool wouldBlock = false;
        SWatch watch = WatchForPass(socket);
        if (throughStop) watch.stop = false;  // seen: the rest of the line waits for room alone
        const int written = WriteOnce(socket, buffer + sent, length - sent, flags, watch, &wouldBlock);
        int result = AnalizeSendRecvRetValue(written, wouldBlock);
        // Half a line is never abandoned for a stop request: the rest would
        // be read by the server as the start of the next command.
        if (result == kWaitStopped && sent > 0) {
            result = kWaitGoesOn;
            throughStop = true;
        }
        // A write that moved nothing waits like a blocked one, under the same limit.
        if (result == kWaitGoesOn || result == 0) {
            if (InactivityExpired(start, &lastNotice, true)) return kWaitClosed;
            continue;
        }
        if (result < 0) return result;
        sent += result;
        fLastSendTime = PreciseTime();
    }
    return sent;
}

int ZIziConnection::PutBinaryData(const char* buffer, int length) {
    // One TLS record per write, so a stop is seen between records; a plain
    // send returns by the socket's time-out at the latest. No validity check
    // first: the send's own error reports a dead socket (MSG_NOSIGNAL).
    const int piece = DataTlsActive() ? static_cast<int>(kDataCapacity) : length;
    const double start = WaitClock();  // the limit counts from the start of the call
    double lastNotice = start;
    int sent = 0;
    while (sent < length) {
        // Data may stop between any two bytes: the abort ends the transfer.
        if (UserStopRequest()) return sent > 0 ? sent : AnalizeSendRecvRetValue(-1, true);
        bool wouldBlock = false;
        const int chunk = length - sent < piece ? length - sent : piece;
        const int written = WriteOnce(fDataSocket, buffer + sent, chunk, 0, SWatch{}, &wouldBlock);
        const int result = AnalizeSendRecvRetValue(written, wouldBlock);
        if (result == kWaitGoesOn || result == 0) {
            if (InactivityExpired(start, &lastNotice, true)) return sent > 0 ? sent : kWaitClosed;
            continue;
        }
        if (result < 0) {
            if (result != kWaitStopped && result != kWaitDisconnected) fError = FtpSendDataErr;
            return sent > 0 ? sent : result;
        }
        sent += result;
        fLastSendTime = PreciseTime();
    }
    return sent;
}

namespace {

// What PutFileData reads and sends at once. sendfile(2) measured slower than this on loopback
// (1 GiB to vsftpd: 1.8-2.0 s against 1.5-1.6 s, curl 1.3-1.6 s): the server's reads of pages
// lent by the page cache cost more than a copy into the socket.
constexpr std::size_t kFileSendBlockSize = 256 * 1024;

}  // namespace

// Read a block, send it through PutBinaryData (stops, waits and the inactivity limit as there),
// and put the file's position back behind the bytes that went when a send was cut short.
int ZIziConnection::PutFileData(int file, int length) {
    // Only an FTP data connection: the other protocols' clients have none and send their own way.
    if (DataTlsActive() || fDataSocket < 0) return kFileNotSendable;
    if (!fFileSendBlock) fFileSendBlock = std::make_unique<char[]>(kFileSendBlockSize);
    int sent = 0;
    while (sent < length) {
        const std::size_t want = std::min(kFileSendBlockSize, static_cast<std::size_t>(length - sent));
        ssize_t got;
        do {
            got = read(file, fFileSendBlock.get(), want);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return sent > 0 ? sent : kFileUnreadable;  // the next call reports the error
        if (got == 0) break;                                    // the file's end
        // The connection's own send, not an override's: a caller counting sends counts this call.
        const int put = ZIziConnection::PutBinaryData(fFileSendBlock.get(), static_cast<int>(got));
        if (put < static_cast<int>(got)) {
            const off_t unsent = static_cast<off_t>(got - (put > 0 ? put : 0));
            (void)lseek(file, -unsent, SEEK_CUR);  // a failed seek only matters to a retry, which reopens
            if (put > 0) sent += put;
            return sent > 0 ? sent : (put < 0 ? put : -1);
        }
        sent += put;
    }
    return sent;
}

int ZIziConnection::sleep_sense(unsigned int seconds) {
    const double start = WaitClock();
    const double length = seconds * 2 * fTimings.sleepStep;
    for (;;) {
        if (const int request = PollRequests()) return request;
        const double left = length - (WaitClock() - start);
        if (left <= 0) return 0;
        (void)WaitOnSocket(-1, 0, left, SWatch{});
    }
}
