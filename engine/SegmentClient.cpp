// The segment client's set-up, the steps the coordinator runs on it between
// commands, the hand-over of a control connection and its worker body. The
// range transfer itself is in RetrieveRange.cpp.
#include "engine/SegmentClient.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "engine/EngineAccess.h"
#include "engine/LoginSupport.h"
#include "engine/NameTemplates.h"

namespace {

// An empty password is given as a line feed: the log-in then sends it empty
// instead of asking the window for it.
constexpr const char* kEmptyPassword = "\n";

// Moves everything that makes a control connection from one client to another:
// the socket, its TLS session, the log-in and what was learnt of the server.
void MoveControlConnection(ZIziClient& from, ZIziClient& to) {
    to.fCtrlSocket = from.fCtrlSocket;
    from.fCtrlSocket = -1;
    to.fCtrlSsl = std::move(from.fCtrlSsl);
    to.fCtrlSslOn = from.fCtrlSslOn;
    from.fCtrlSslOn = false;
    to.fLocalAddress = from.fLocalAddress;
    to.fCarryCount = from.fCarryCount;
    std::memcpy(to.fCarryBuffer, from.fCarryBuffer, sizeof to.fCarryBuffer);
    from.fCarryCount = 0;
    // A PASV read ahead belongs to the command that asked for it, not to the connection.
    from.fPasvAhead.reset();
    to.fPasvAhead.reset();
    // The type in force goes with the connection; only an FTP session keeps one.
    auto* ftpFrom = dynamic_cast<CFtpSession*>(&from);
    auto* ftpTo = dynamic_cast<CFtpSession*>(&to);
    if (ftpTo) {
        ftpTo->fDataTypeSent = ftpFrom ? ftpFrom->fDataTypeSent : CFtpSession::kDataTypeNone;
        // The server's facts go along (below); its PRET answer is one of them.
        ftpTo->SetPretProbe(ftpFrom ? ftpFrom->PretProbe() : ZIziClient::kProbeUnknown);
    }
    if (ftpFrom) ftpFrom->ForgetTransferType();

    auto& source = EngineAccess::Conn(from);
    auto& target = EngineAccess::Conn(to);
    target.passive = source.passive;
    target.tlsOn = source.tlsOn;
    target.clearDataChannel = source.clearDataChannel;
    target.address = source.address;
    target.userName = source.userName;
    target.password = source.password;
    target.urlPort = source.urlPort;
    target.controlPort = source.controlPort;
    target.urlPath = source.urlPath;
    target.ctoC = source.ctoC;
    target.connected.Set(source.connected.Get());
    source.connected.Set(false);
    EngineAccess::Server(to) = EngineAccess::Server(from);
}

}  // namespace

ZIziSegmentClient::ZIziSegmentClient(ZIziClient* parent, std::uint64_t start, std::uint64_t length) {
    SetSegmentConnection(true);
    fRange = {start, length, 0};
    fReceived.Set(0);
    if (!parent) return;
    SetServerInfo(parent->GetServerInfo());
    SetPassive(parent->Passive());
    SetRemoteConverter(parent->SharedRemoteConverter());
    SetLocalConverter(parent->SharedLocalConverter());
    SetConvert(parent->Convert());
    SetTimings(parent->FtpTimings());
    SetAddress(parent->Address());
    SetUserName(parent->UserName());
    SetPassword(parent->Password());
}

ZIziSegmentClient::~ZIziSegmentClient() {
    StopAndWaitForBody();
    CloseOutputFile();
}

// ---- The range

ZIziSegmentClient::SRange ZIziSegmentClient::Range() {
    std::lock_guard<std::mutex> guard(fRangeLock);
    return fRange;
}

void ZIziSegmentClient::SetRange(std::uint64_t start, std::uint64_t length, std::uint64_t done) {
    std::lock_guard<std::mutex> guard(fRangeLock);
    fRange = {start, length, done};
    fRecordOpen = false;
}

void ZIziSegmentClient::SetReadToEnd(bool on) {
    std::lock_guard<std::mutex> guard(fRangeLock);
    fReadToEnd = on;
}

bool ZIziSegmentClient::ReadToEnd() {
    std::lock_guard<std::mutex> guard(fRangeLock);
    return fReadToEnd;
}

bool ZIziSegmentClient::SplitRemainder(std::uint64_t minimum, std::uint64_t* cutStart, std::uint64_t* cutLength,
                                       bool* cutReadsToEnd) {
    std::lock_guard<std::mutex> guard(fRangeLock);
    const std::uint64_t remaining = fRange.length > fRange.done ? fRange.length - fRange.done : 0;
    const std::uint64_t half = remaining / 2;
    if (half == 0 || half < minimum) return false;
    const std::uint64_t keep = fRange.done + (remaining - half);
    *cutStart = fRange.start + keep;
    *cutLength = fRange.length - keep;
    *cutReadsToEnd = fReadToEnd;
    fRange.length = keep;
    fReadToEnd = false;
    return true;
}

std::vector<ZIziSegmentClient::SRecordLog> ZIziSegmentClient::Records() {
    std::lock_guard<std::mutex> guard(fRangeLock);
    return fRecords;
}

void ZIziSegmentClient::SetOutputFile(int fd) {
    CloseOutputFile();
    {
        std::lock_guard<std::mutex> guard(fRangeLock);
        fRecords.clear();
        fRecordOpen = false;
    }
    fFork = fd;
}

void ZIziSegmentClient::CloseOutputFile() {
    if (fFork < 0) return;
    // Every write was checked as it was made; closing reports nothing new.
    (void)close(fFork);
    fFork = -1;
}

void ZIziSegmentClient::SetResumeRecord(CSegmentResumeInfo* info, int slot) {
    fResumeInfo = info;
    fResumeSlot = slot;
}

// ---- Steps between commands

bool ZIziSegmentClient::setBinary() {
    const login::EExchange sent = login::Exchange(*this, "TYPE", "I");
    if (sent != login::EExchange::kReplied) return false;
    if (fReply.Class() == 2) {
        fDataTypeSent = kDataTypeBinary;
        return true;
    }
    fError = FtpReplyErr;
    return false;
}

bool ZIziSegmentClient::segmentConnect(const char* host, const char* tlsParameter) {
    fCmd.param1 = host ? host : "";
    fCmd.param2 = tlsParameter ? tlsParameter : "";
    // A failed socket() gives -1, which makes Connect open one itself.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    ZIziConnection::Disconnect();
    return Connect(socket);
}

bool ZIziSegmentClient::segmentLogin(const char* user, const char* password, const char* account) {
    fCmd.param1 = user ? user : "";
    fCmd.param2 = password && *password ? password : kEmptyPassword;
    fCmd.param3 = account ? account : "";
    return Login();
}

bool ZIziSegmentClient::segmentCWD(const char* folder) {
    fCmd.param1 = folder ? folder : "";
    return Cwd(nullptr);
}

void ZIziSegmentClient::TakeControlConnection(ZIziClient& from) { MoveControlConnection(from, *this); }

void ZIziSegmentClient::GiveControlConnection(ZIziClient& to) { MoveControlConnection(*this, to); }

// ---- The worker

int ZIziSegmentClient::RunThreadFunc() {
    if (CurrentCommand() != cmdRetrieveSegment) {
        const int result = ZIziClient::RunThreadFunc();
        if (fCommandEnded) fCommandEnded();
        return result;
    }
    fReply.Reset();
    fError = FtpNoErr;
    // The coordinator gives ranges only to servers that restart transfers.
    SetRestartProbe(kProbeSupported);
    const bool done = RetriveSegment();
    fRunError = fError;
    if (done || fError == FtpDiscErr) fError = FtpNoErr;
    NameTemplates::RemoveFileNameTemplates(fTextTemplates);
    NameTemplates::RemoveFileNameTemplates(fActionTemplates);
    // No end message: the coordinator looks at the command's end itself.
    fCmd.current.Set(cmdNone);
    if (fCommandEnded) fCommandEnded();
    return 0;
}
