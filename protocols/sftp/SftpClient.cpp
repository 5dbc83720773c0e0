// SCFtpClient's life: construction, the protocol layer's sink (transcript
// and log lines), the scan of ssh's error output, and taking the connection
// down with the child reaped.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

SCFtpClient::SCFtpClient(const char* resumeDatabasePath) : ZIziClient(resumeDatabasePath) {
    fOp.ftpProtocol = false;
    fServer.siteChmod = false;
    fServer.folderOptimization = false;
    fServer.currentFolder = "";
}

SCFtpClient::~SCFtpClient() {
    SCFtpClient::Disconnect();
    CloseConnection();
}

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

void SCFtpClient::FailWith(ZOvaError error) {
    if (fError == FtpNoErr) fError = error;
}

sftp::SftpConn* SCFtpClient::Conn() {
    if (!fConn) FailWith(FtpClosedErr);
    return fConn.get();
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

bool SCFtpClient::Disconnect() {
    fLink.disconnectRequest.Set(true);
    fServer.restartProbe = kProbeUnsupported;
    // The child's end makes a running command's reads fail at once.
    if (fStream >= 0) (void)shutdown(fStream, SHUT_RDWR);
    if (fChildPid > 0) (void)kill(fChildPid, SIGKILL);
    ECommands running = fCmd.current.Get();
    for (int poll = 0; running != cmdNone && running != cmdReconnect && poll < fDisconnectPolls; ++poll) {
        ShortWait(kBusyPollMicros);
        running = fCmd.current.Get();
    }
    ClosePipe();
    fServer.currentFolder = "";
    fLink.connected.Set(false);
    // A command still running keeps its descriptors; the destructor closes them.
    if (running == cmdNone || running == cmdReconnect || fCmd.current.Get() == cmdNone) CloseConnection();
    return true;
}

int SCFtpClient::PutData(int length) {
    const int sent = ZIziClient::PutData(length);
    if (fError == FtpSendErr) fError = FtpSendDataErr;
    return sent;
}

bool SCFtpClient::CheckSrv() {
    fServer.restartProbe = kProbeUnknown;
    fLink.disconnectRequest.Set(false);
    XString address = fCmd.param1;
    if (address.Find(":") < 0) address += ":22";
    if (!ZIziConnection::Connect(address.c_str(), nullptr, 0, -1, nullptr)) return false;
    // Only the port was asked about: the socket closes without a word (no FTP QUIT).
    if (fCtrlSocket >= 0) close(fCtrlSocket);
    fCtrlSocket = -1;
    return fError == FtpNoErr;
}

bool SCFtpClient::FinishDataTransferCommand(bool, int, bool) { return true; }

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
