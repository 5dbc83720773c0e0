// The data connection to and from a kernel pipe: a site-to-site relay between
// two plain data connections moves its blocks with splice(2), so each byte
// is copied by neither thread. The waits, the stop checks and the inactivity
// limit are those of ReceiveInto and PutBinaryData.
#include <fcntl.h>

#include <cerrno>

#include "core/OtherClasses.h"
#include "engine/FtpConnection.h"

namespace {

// The pipe never waits (a fill asks for no more than its room); the socket
// keeps its own time-outs, so a blocked move returns within one of them.
constexpr unsigned kSpliceFlags = SPLICE_F_MOVE | SPLICE_F_NONBLOCK;

}  // namespace

int ZIziConnection::ReceiveIntoPipe(int pipe, int length) {
    if (DataTlsActive() || fDataSocket < 0) return kSpliceUnavailable;
    if (length <= 0) return 0;
    const double start = WaitClock();
    double lastNotice = start;
    for (;;) {
        // One call waits for the first bytes and then takes what the socket holds, until the
        // pipe is full: a second call would only poll and find no room (or a slow server's next
        // bytes, which go with the next block).
        const ssize_t got = splice(fDataSocket, nullptr, pipe, nullptr, static_cast<std::size_t>(length), kSpliceFlags);
        if (got > 0) return static_cast<int>(got);
        if (got == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EAGAIN) {
            fError = FtpRecvDataErr;
            return -1;
        }
        // The socket's receive time-out passed without a byte.
        const int result = AnalizeSendRecvRetValue(-1, true);
        if (result != kWaitGoesOn) return result;
        if (InactivityExpired(start, &lastNotice, false)) return kWaitClosed;
    }
}

int ZIziConnection::SendFromPipe(int pipe, int length) {
    if (DataTlsActive() || fDataSocket < 0) return kSpliceUnavailable;
    const double start = WaitClock();  // the limit counts from the start of the call
    double lastNotice = start;
    int sent = 0;
    while (sent < length) {
        // Data may stop between any two bytes: the abort ends the transfer.
        if (UserStopRequest()) return sent > 0 ? sent : AnalizeSendRecvRetValue(-1, true);
        const ssize_t put = splice(pipe, nullptr, fDataSocket, nullptr, static_cast<std::size_t>(length - sent),
                                   kSpliceFlags);
        if (put > 0) {
            sent += static_cast<int>(put);
            fLastSendTime = PreciseTime();
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put == 0 || errno != EAGAIN) {
            // An empty pipe here means the two ends disagree on the count: no copy can come of it.
            fError = FtpSendDataErr;
            return sent > 0 ? sent : -1;
        }
        // The socket's send time-out passed without room.
        const int result = AnalizeSendRecvRetValue(-1, true);
        if (result == kWaitStopped || result == kWaitDisconnected) return sent > 0 ? sent : result;
        if (InactivityExpired(start, &lastNotice, true)) return sent > 0 ? sent : kWaitClosed;
    }
    return sent;
}
