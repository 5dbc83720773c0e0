// SCFtpClient's life: construction, the protocol layer's sink (transcript
// and log lines), the scan of ssh's error output, and taking the connection
// down with the child reaped.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/OtherClasses.h"
#include "protocols/sftp/SCFtpClient.h"

namespace {

constexpr const char* kErrorPrefix = "error: ";
constexpr const char* kConnectionErrorPrefix = "connection error: ";
constexpr const char* kReplyPrefix = "500 ";
// A transfer shows each kind of message once.
constexpr const char* kReadLine = "SSH2_FXP_READ\r";
constexpr const char* kDataLine = "SSH2_FXP_DATA\r";
constexpr const char* kWriteLine = "SSH2_FXP_WRITE\r";
constexpr const char* kOkLine = "SSH2_FX_OK\r";
// Killed children are reaped; one that does not end is waited for this long.
constexpr int kReapPolls = 50;
constexpr unsigned long kReapPollMicros = 20000;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

SCFtpClient::SCFtpClient(const char* resumeDatabasePath) : ZIziClient(resumeDatabasePath) {}

SCFtpClient::~SCFtpClient() {
    // While this object is still an SFTP client: its own session ends here.
    ZIziClient::Disconnect();
    CloseConnection();
}

TransferProtocol::SFeatures SCFtpClient::Features() const {
    SFeatures features;
    features.textTransfers = true;
    // Files travel as they are stored; text is converted on this side only.
    features.textStream = ETextStream::kStored;
    features.countFirst = ECountFirst::kWhenAsked;
    return features;
}

bool SCFtpClient::SetTransferMode(bool, const char*) { return true; }

void SCFtpClient::Transcript(const char* text, ERTFFormat style) {
    if (fLink.traceLevel == kTraceNone || !text) return;
    const std::string line = text;
    if (line == fLastTranscript) return;
    if ((line == kReadLine && fLastTranscript == kDataLine) || (line == kWriteLine && fLastTranscript == kOkLine))
        return;
    fLastTranscript = line;
    SendToTranscript(text, style);
}

void SCFtpClient::LogLine(const std::string& line) {
    // The same scan as ssh's own lines, but never through the process's standard error.
    if (fScan.size() + line.size() + 2 < kScanCapacity * 4) fScan += line + "\r\n";
}

void SCFtpClient::StreamClosed() { fError = FtpClosedErr; }

sftp::EStreamWait SCFtpClient::WaitForStream(int fd, short events, bool throughStop) {
    // While the replies of a stopped transfer are collected, only a short wait for them.
    const double limit = fDraining       ? kStopDrainSeconds
                         : fWaitingPartWay ? std::min(fPartialPacketLimit, FtpTimings().replyInactivityLimit)
                                           : FtpTimings().replyInactivityLimit;
    const double start = WaitClock();
    double lastNotice = start;
    for (;;) {
        const SWatch watch{!fDraining && !throughStop, true};
        const double pass = std::min(FtpTimings().socketTimeout, limit);
        switch (WaitOnSocket(fd, events, pass, watch)) {
            case EWaitResult::kReady: return sftp::EStreamWait::kReady;
            case EWaitResult::kFailed: return sftp::EStreamWait::kFailed;
            case EWaitResult::kRequest:
                return fLink.disconnectRequest.Get() ? sftp::EStreamWait::kDisconnected : sftp::EStreamWait::kStopped;
            case EWaitResult::kTimedOut: break;
        }
        const double now = WaitClock();
        if (now - start > limit) return sftp::EStreamWait::kTimedOut;
        if (!fDraining && now - lastNotice >= FtpTimings().waitProgressInterval) {
            // An empty progress message keeps the window's wait indicator alive.
            ForwardProgress(0, 0, false);
            lastNotice = now;
        }
    }
}

sftp::EStreamWait SCFtpClient::WaitForRestOfPacket(int fd) {
    fWaitingPartWay = true;
    const sftp::EStreamWait waited = WaitForStream(fd, POLLIN, false);
    // Kept after a time-out: the line that reports it says which limit ran out.
    if (waited != sftp::EStreamWait::kTimedOut) fWaitingPartWay = false;
    return waited;
}

void SCFtpClient::StreamCut(sftp::EStreamWait why) {
    switch (why) {
        case sftp::EStreamWait::kStopped: fError = FtpUserErr; break;
        case sftp::EStreamWait::kDisconnected: fError = FtpDiscErr; break;
        case sftp::EStreamWait::kTimedOut: {
            if (fDraining) break;  // the stop that led here stays what is reported
            char line[200];
            if (fWaitingPartWay)
                std::snprintf(line, sizeof line,
                              "The server stopped part-way through a reply: nothing more came in %g seconds. Ostrel is "
                              "disconnecting.\r",
                              std::min(fPartialPacketLimit, FtpTimings().replyInactivityLimit));
            else
                std::snprintf(line, sizeof line, "No reply from the server in the last %d seconds. Ostrel is disconnecting.\r",
                              static_cast<int>(FtpTimings().replyInactivityLimit));
            fWaitingPartWay = false;
            SendToTranscript(line, kRTFNotice);
            fError = FtpTimeoutErr;
            break;
        }
        case sftp::EStreamWait::kFailed:
        case sftp::EStreamWait::kReady: fError = FtpClosedErr; break;
    }
    // A stream that timed out or failed carries nothing more: the child goes with it.
    if (fConn && fConn->dead) {
        if (fStream >= 0) (void)shutdown(fStream, SHUT_RDWR);
        fLink.connected.Set(false);
    }
}

void SCFtpClient::FailWith(ZOvaError error) {
    if (fError == FtpNoErr) fError = error;
}

void SCFtpClient::Succeeded() {
    fError = FtpNoErr;
    fReply.Reset();
}

sftp::SftpConn* SCFtpClient::Conn() {
    if (!fConn) {
        FailWith(FtpClosedErr);
        return nullptr;
    }
    if (fOpenAhead) SettleOpenAhead();
    if (fRenamedAhead) SettleRenamedAhead();
    return fConn.get();
}

void SCFtpClient::SettleOpenAhead() {
    const SOpenAhead ahead = *fOpenAhead;
    fOpenAhead.reset();
    // A cut wait gave its answer up already (it is read past when it comes): nothing to close here.
    if (fConn->dead || ahead.id < fConn->staleBelow) return;
    // The file was opened for a read that did not come: its handle is closed
    // unanswered. Whatever the OPEN's answer said is no failure of what runs now.
    const ZOvaError before = fError;
    const std::size_t scanned = fScan.size();
    const std::optional<std::string> handle = sftp::GetHandle(*fConn, ahead.id);
    if (handle && sftp::SendClose(*fConn, *handle)) AbandonReplies(1);
    if (fScan.size() > scanned) fScan.resize(scanned);
    if (!fConn->dead) fError = before;
}

void SCFtpClient::ReadChildErrors() {
    if (fErrorRead < 0) return;
    char block[kScanCapacity];
    for (;;) {
        const ssize_t got = read(fErrorRead, block, sizeof block);
        if (got > 0) {
            const std::string text(block, static_cast<std::size_t>(got));
            SendToTranscript(text.c_str(), kRTFReply);
            if (fScan.size() < kScanCapacity * 4) fScan += text;
            continue;
        }
        if (got == 0) fChildErrorsEnded = true;
        if (got < 0 && errno == EINTR) continue;
        return;
    }
}

bool SCFtpClient::GetErrorMsg() {
    ReadChildErrors();
    bool found = false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = fScan.find('\n', start);
        if (end == std::string::npos) break;
        std::string line = fScan.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;
        if (found) continue;
        const bool error = StartsWith(line, kErrorPrefix);
        const bool connection = StartsWith(line, kConnectionErrorPrefix);
        if (!error && !connection) continue;
        fReply = (kReplyPrefix + line).c_str();
        fError = connection ? FtpClosedErr : FtpReplyErr;
        found = true;
    }
    // An unfinished last line waits for the rest.
    fScan.erase(0, start);
    return found;
}

void SCFtpClient::CloseConnection() {
    fOpenAhead.reset();
    fRenamedAhead.reset();
    fConn.reset();
    CloseFd(fStream);
    if (fChildPid > 0) {
        (void)kill(fChildPid, SIGKILL);
        // Reaped here: no zombie stays behind per connection.
        for (int poll = 0; poll < kReapPolls; ++poll) {
            const pid_t done = waitpid(fChildPid, nullptr, WNOHANG);
            if (done == fChildPid || (done < 0 && errno != EINTR)) break;
            ShortWait(kReapPollMicros);
        }
        fChildPid = 0;
    }
    CloseFd(fErrorRead);
    CloseFd(fPromptListen);
    if (!fPromptFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(fPromptFolder, ignored);
        fPromptFolder.clear();
    }
    fFolder = ".";
    fScan.clear();
    fChildErrorsEnded = false;
    fLink.connected.Set(false);
}

void SCFtpClient::CutSession() {
    // The child's end makes a running command's reads fail at once; what the
    // command holds stays until it has ended (the destructor or the next log-in frees it).
    if (fStream >= 0) (void)shutdown(fStream, SHUT_RDWR);
    if (fChildPid > 0) (void)kill(fChildPid, SIGKILL);
}

void SCFtpClient::EndSession() {
    if (fRenamedAhead && fConn) SettleRenamedAhead();
    CloseConnection();
}

bool SCFtpClient::CheckSrv() {
    fServer.restartProbe = kProbeUnknown;
    fLink.disconnectRequest.Set(false);
    const XString address = SshAddress(fCmd.param1.str()).c_str();
    // Only the port is asked about; the session's own connection comes with the log-in.
    return ProbePort(address.c_str());
}

std::string SCFtpClient::InFolder(const std::string& name) const {
    const std::string folder = fServer.currentFolder.IsEmpty() ? fFolder : fServer.currentFolder.str();
    return sftp::MakeAbsolute(name, folder);
}

void SCFtpClient::RecordFolderEvent(EHistoryCode code, const std::string& item, double start) {
    const plat::Date begin{start};
    const plat::Date end{PreciseTime()};
    addHistoryEvent(fLink.address.c_str(), fLink.userName.c_str(), item.c_str(), code, fReply.Code(), fReply.Message(),
                    &begin, &end);
}

std::string SCFtpClient::QuoteSpecialCharacters(const std::string& name) { return sftp::QuoteForGlob(name); }

std::string SCFtpClient::SshAddress(const std::string& address) {
    std::string host;
    const unsigned short port = PortOf(address, &host);
    const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return shown + ":" + std::to_string(port);
}
