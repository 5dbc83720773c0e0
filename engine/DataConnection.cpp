// The data connection: PASV and PORT, PRET and REST, TLS protection, the
// abort sequence and the end of a transfer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/OtherClasses.h"
#include "engine/ErrorKeeper.h"
#include "engine/FtpConnection.h"

namespace {

constexpr int kPasvOk = 227;
constexpr int kPreliminaryClass = 1;
constexpr int kUnreadableClass = 0;  // a blank or non-numeric reply line
constexpr int kPasvOkShort = 27;  // what a broken server sends for 227
constexpr int kAbortRepeat = 6;
constexpr int kSendErrorRepeat = 5;
constexpr unsigned char kTelnetIAC = 0xFF;
constexpr unsigned char kTelnetIP = 0xF4;
constexpr unsigned char kTelnetDM = 0xF2;
const char* const kPasvChangedLine = "Server address for PASV mode has been changed!\n";

bool IsEndOfAbort(int code) {
    return code == 226 || code == 421 || code == 426;
}

// Replies that end a transfer or an abort; late ones are not a command's answer.
bool EndsTransferOrAbort(int code) {
    return code == 225 || code == 226 || code == 426;
}

}  // namespace

// PRET and the PASV after it in one write, the PASV's reply kept for the PASV exchange (which
// judges it); false when a reply could not be read. PRET's answer changes nothing: a server that
// refuses it still takes the transfer.
bool ZIziConnection::SendPretWithPasv(const char* command, const char* argument) {
    std::string line = command ? command : "";
    if (argument && *argument) {
        line += ' ';
        line += argument;
    }
    {
        CHeldCommands group(*this);
        if (SendCmd("PRET", line.c_str()) < 1 || SendCmd("PASV", "") < 1 || !group.Send())
            return false;
    }
    const ZOvaError before = fError;
    const bool ready = FinishControlCommand();
    if (!ready && (fError != FtpReplyErr || fReply.Code() == 0)) return false;
    // A refusal is no error of the transfer.
    fError = before;
    if (GetCommandReply(0) < 1) {
        if (fError == FtpNoErr) fError = FtpReplyErr;
        return false;
    }
    fPasvAhead = fReply;
    return true;
}

bool ZIziConnection::PrepareDataConnection(const char* command, const char* argument, bool sendPret,
                                           unsigned long long offset) {
    const double started = PreciseTime();
    fLink.timeAccounting = false;
    // PRET only helps servers that want it; it goes out with the PASV, saving a wait. A PASV
    // read ahead had its PRET sent before it.
    bool ready = !(sendPret && fLink.passive && !fPasvAhead) || SendPretWithPasv(command, argument);
    if (!ready) {
        // No transfer command was sent: nothing more to read.
    } else if (fLink.passive) {
        ready = InitPassiveDataConnection();
        if (!ready && fError == FtpSrvErr) {
            fLink.passive = false;  // a server that refuses PASV keeps PORT for good
            fError = FtpNoErr;
            ready = InitActiveDataConnection();
        }
    } else {
        ready = InitActiveDataConnection();
    }
    if (ready) ready = SendDataCommand(command, argument, offset);
    const bool preliminary = ready && fReply.Class() == kPreliminaryClass;
    if (ready && !fLink.passive) ready = AcceptDataConnection();
    if (ready && fLink.tlsOn && !fLink.clearDataChannel) ready = StartDataTls();
    fLink.timeAccounting = true;
    if (!ready) {
        CloseDataSocket();
        // The server answers the failed connection (425, 426, 522); read that
        // answer here, or the next command would take it for its own.
        if (preliminary) ReadFinalReplyAfterFailure();
        return false;
    }
    MoveRateStartLater(started);
    return true;
}

// With a deep send queue the kernel sends most of an upload when the server's window update
// arrives, and on loopback that work is done on the server's time. 1 GiB to vsftpd, whose CPU
// bounds the upload: its CPU time fell from 0.73 to 0.59 s (medians of 7 runs), the upload's
// from 0.74 to 0.68 s; limits of 16 and 128 KiB measured alike. The limit takes nothing from
// the bytes in flight, so a long path keeps its window full. Over TLS the server's decryption
// bounds the upload, and the limit's extra wake-ups of this thread (one per few records) cost
// more than it saved once the machine was busy: 1.23x the time at load 35.
void ZIziConnection::LimitUnsentData() {
    if (DataTlsActive()) return;
    const int limit = kUploadUnsentLimit;
    (void)setsockopt(fDataSocket, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &limit, sizeof limit);
}

// A reply that could not be read at all (the connection was reset under it)
// fails the transfer with the receive error, unless the wait left its own.
bool ZIziConnection::ReplyLost() {
    if (fError == FtpNoErr) fError = FtpRecvErr;
    return false;
}

// REST when resuming, then the data command itself.
bool ZIziConnection::SendDataCommand(const char* command, const char* argument, unsigned long long offset) {
    if (offset != 0) {
        if (SendCmd("REST", std::to_string(offset).c_str()) < 1) return false;
        if (GetReply(0) < 1) return ReplyLost();
        // Without restart support the transfer starts from the beginning.
        if (fReply.Class() != 3) fError = FtpRESTNotSupp;
    }
    if (SendCmd(command, argument) < 1) return false;
    if (GetReply(0) < 1) return ReplyLost();
    // A line without a code is no permission to transfer.
    if (fReply.Class() == kUnreadableClass || fReply.Class() >= 3) {
        fError = FtpReplyErr;
        return false;
    }
    return true;
}

void ZIziConnection::ReadFinalReplyAfterFailure() {
    if (fError == FtpDiscErr) return;  // the connection is going away anyway
    CErrorKeeper keepError(*this);  // the failed data connection stays the cause
    (void)GetReply(0);
}

// The host to connect to for a PASV reply: the reply's address only when it
// is the control connection's peer, so a reply cannot send our connection
// elsewhere; on the last attempt the control host by name.
bool ZIziConnection::ResolvePasvHost(const XString& replyHost, int attempt, XString* host) {
    if (attempt == kPasvAttempts) {
        sockaddr_in resolved{};
        if (!InitSockAddr(&resolved, fLink.address.c_str(), 0, nullptr)) {
            fError = FtpSrvErr;
            return false;
        }
        *host = inet_ntoa(resolved.sin_addr);
        SendToTranscript(kPasvChangedLine, kRTFWarning);
        return true;
    }
    in_addr peer{};
    if (!GetControlPeer(&peer)) {
        *host = replyHost;
        return true;
    }
    in_addr offered{};
    if (inet_aton(replyHost.c_str(), &offered) != 0 && offered.s_addr == peer.s_addr) {
        *host = replyHost;
        return true;
    }
    *host = inet_ntoa(peer);
    SendToTranscript(kPasvChangedLine, kRTFWarning);
    return true;
}

// One PASV exchange and connect; `retry` tells whether another attempt may follow.
bool ZIziConnection::PasvAttempt(int attempt, bool* retry) {
    *retry = false;
    if (attempt == 1 && fPasvAhead) {
        fReply = *fPasvAhead;
        fPasvAhead.reset();
    } else {
        if (SendCmd("PASV", "") < 1) return false;
        if (GetCommandReply(0) < 1) {
            if (fError == FtpNoErr) fError = FtpReplyErr;
            return false;
        }
    }
    if (fReply.Code() != kPasvOk && fReply.Code() != kPasvOkShort) {
        fError = fReply.Class() == 5 ? FtpSrvErr : FtpReplyErr;
        return false;
    }
    XString replyHost, host;
    int port = 0;
    if (!ParsePasvReply(fReply.Message(), &replyHost, &port)) {
        fError = FtpInitErr;
        return false;
    }
    if (!ResolvePasvHost(replyHost, attempt, &host)) return false;
    const auto port16 = static_cast<unsigned short>(port);
    bool connected = Connect(host.c_str(), &fDataSocket, port16, -1, nullptr);
    if (!connected && fError != FtpDiscErr && fError != FtpUserErr)
        connected = Connect(host.c_str(), &fDataSocket, port16, -1, nullptr);
    if (connected) return true;
    *retry = fError != FtpDiscErr && fError != FtpUserErr;
    return false;
}

bool ZIziConnection::InitPassiveDataConnection() {
    for (int attempt = 1; attempt <= kPasvAttempts; ++attempt) {
        bool retry = false;
        if (PasvAttempt(attempt, &retry)) return true;
        if (!retry) return false;
    }
    return false;
}

bool ZIziConnection::CreateDataSocket() {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) {
        fError = FtpSockErr;
        return false;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = fLocalAddress;  // only the interface the server already talks to
    local.sin_port = 0;
    socklen_t length = sizeof local;
    if (bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        close(listener);
        fError = FtpSockErr;
        return false;
    }
    fDataPort = local.sin_port;
    fDataSocket = listener;
    return true;
}

bool ZIziConnection::InitActiveDataConnection() {
    if (!CreateDataSocket()) return false;
    if (listen(fDataSocket, 1) != 0) {
        fError = FtpInitErr;
        CloseDataSocket();
        return false;
    }
    const auto* address = reinterpret_cast<const unsigned char*>(&fLocalAddress.s_addr);
    const auto* port = reinterpret_cast<const unsigned char*>(&fDataPort);
    char argument[32];
    std::snprintf(argument, sizeof argument, "%d,%d,%d,%d,%d,%d", address[0], address[1], address[2],
                  address[3], port[0], port[1]);
    if (SendCmd("PORT", argument) < 1 || GetCommandReply(0) < 1) {
        CloseDataSocket();
        return false;
    }
    if (fReply.Class() != 2) {
        fError = FtpReplyErr;
        CloseDataSocket();
        return false;
    }
    fError = FtpNoErr;
    return true;
}

// True when the connecting side is the server we talk to.
bool ZIziConnection::IsControlPeer(const sockaddr_in& from) const {
    in_addr peer{};
    return GetControlPeer(&peer) && from.sin_addr.s_addr == peer.s_addr;
}

bool ZIziConnection::AcceptDataConnection() {
    const double start = WaitClock();
    for (;;) {
        const EWaitResult waited = WaitOnSocket(fDataSocket, POLLIN, fTimings.connectPoll, SWatch{});
        if (waited == EWaitResult::kFailed) break;
        if (waited == EWaitResult::kReady) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const int accepted = accept(fDataSocket, reinterpret_cast<sockaddr*>(&from), &length);
            if (accepted >= 0 && IsControlPeer(from)) {
                close(fDataSocket);
                fDataSocket = accepted;
                if (SetSocketTimeouts(accepted, fTimings.socketTimeout, fTimings.socketTimeout)) return true;
                break;
            }
            if (accepted >= 0) {
                // Someone else found the port first: refuse them and wait on.
                close(accepted);
                SendToTranscript("A data connection from another address was refused.\r", kRTFWarning);
            }
        }
        if (PollRequests()) return false;
        // The server said it would connect; one that never does fails the wait.
        if (WaitClock() - start > fTimings.replyInactivityLimit) break;
    }
    if (fError != FtpDiscErr && fError != FtpUserErr) fError = FtpInitErr;
    return false;
}

void ZIziConnection::CloseDataSocket() {
    ShutdownSsl(&fDataSsl, &fDataSslOn);
    if (fDataSocket >= 0) close(fDataSocket);
    fDataSocket = -1;
}

// A socket closed with unread bytes (a TLS session ticket the server sent
// after the handshake, say) resets the connection, and the reset drops the
// upload's bytes still in flight: the server then fails the transfer.
void ZIziConnection::EndDataUpload() {
    if (fDataSocket < 0) return;
    ShutdownSsl(&fDataSsl, &fDataSslOn);
    // A failed half-close means the connection is gone already; the final reply tells how the transfer went.
    (void)shutdown(fDataSocket, SHUT_WR);
    const double start = WaitClock();
    char scrap[kDataCapacity];
    while (WaitClock() - start < fTimings.uploadCloseLimit) {
        pollfd watched{fDataSocket, POLLIN, 0};
        const int ready = poll(&watched, 1, static_cast<int>(fTimings.socketTimeout * 1000));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        const ssize_t read = recv(fDataSocket, scrap, sizeof scrap, MSG_DONTWAIT);
        if (read == 0 || (read < 0 && errno != EAGAIN && errno != EINTR)) break;
    }
    CloseDataSocket();
}

int ZIziConnection::SendAbort() {
    if (!fCtrlSslOn) {
        // Telnet IAC IP, then IAC DM, with each IAC as urgent data so the
        // server looks at the control connection during the transfer. Under
        // TLS these bytes would break the stream, so ABOR goes alone.
        const unsigned char iac = kTelnetIAC, ip = kTelnetIP, dm = kTelnetDM;
        // A lost byte only makes the server notice ABOR later; ABOR itself is checked.
        (void)send(fCtrlSocket, &iac, 1, MSG_OOB | MSG_NOSIGNAL);
        (void)send(fCtrlSocket, &ip, 1, MSG_NOSIGNAL);
        (void)send(fCtrlSocket, &iac, 1, MSG_OOB | MSG_NOSIGNAL);
        (void)send(fCtrlSocket, &dm, 1, MSG_NOSIGNAL);
    }
    return SendCmd("ABOR", "");
}

// Sends the abort and reads its first reply; true with the abort mark when
// the reply ends the transfer.
bool ZIziConnection::AbortAndReadReply(int repeatCount) {
    if (SendAbort() < 1) return false;
    // Many servers notice the abort only once the data connection ends: a TLS
    // one hears no urgent bytes, and others ignore them unless set up to look.
    // The bytes still on the way are not wanted, so it ends here.
    CloseDataSocket();
    if (GetReply(repeatCount) < 1) return false;
    return IsEndOfAbort(fReply.Code());
}

// A 226 or the transfer's figures as the first answer to an abort may be all the server
// sends (the transfer ended before the abort was heard), or the abort's own 225 or 226 may
// follow. A NOOP tells which without waiting on a timeout: what comes before its answer is
// the abort's.
bool ZIziConnection::SettleAfterAbort() {
    if (SendCmd("NOOP", "") < 1) return false;
    do {
        if (GetCommandReply(0) < 1) return false;
    } while (EndsTransferOrAbort(fReply.Code()) || fReply.Class() == 1);
    return true;
}

bool ZIziConnection::FinishDataTransferCommand(bool abortWish, int repeatCount, bool force) {
    const ZOvaError error = fError;
    if (error == FtpDiscErr) {
        CloseDataSocket();
        return false;
    }
    if (error == FtpSendDataErr) {
        const int read = GetReply(kSendErrorRepeat);
        CloseDataSocket();
        if (read >= 1 && fReply.Class() >= 3 && fError != FtpClosedErr) fError = FtpReplyErr;
        return false;
    }
    bool abortMark = false;
    if ((error == FtpNoErr && abortWish) || (error != FtpNoErr && force)) {
        abortMark = AbortAndReadReply(repeatCount);
        if (!abortMark) {
            CloseDataSocket();
            if (repeatCount < 1) return false;
            // The transfer's own figures ("150 ... seconds") may be all that comes: a server
            // whose transfer ended before it read the abort can drop it with the urgent bytes.
            if (fReply.Class() == 1) return SettleAfterAbort();
            if (GetReply(kAbortRepeat) >= 1 && (IsEndOfAbort(fReply.Code()) || fReply.Code() == 451)) return true;
            fError = FtpAbortErr;
            return false;
        }
    }
    CloseDataSocket();
    if (abortMark && fReply.Code() == 226) return SettleAfterAbort();
    if (GetReply(0) < 1) return false;
    if (abortMark && fReply.Code() == 500) return true;
    // An unreadable final reply is no proof that the server kept the data.
    if (fReply.Class() != kUnreadableClass && fReply.Class() < 3) return true;
    fError = FtpReplyErr;
    return false;
}
