// ZIziClient: construction, destruction and the small operations that
// callers use between commands. The dispatcher is in Dispatcher.cpp.
#include "engine/FtpClient.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "core/MacFS.h"

namespace {

// Low 32 bits of a monotonic clock: the client pool compares these.
std::uint32_t MonotonicStamp() {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(ticks).count());
}

// A count of bytes this small says nothing about the rate.
constexpr unsigned long long kCorrectSizeMinBytes = 10;
constexpr double kCorrectSizeMinRate = 10.0;

}  // namespace

ZIziClient::ZIziClient(const char* resumeDatabasePath)
    : fResumeDatabasePath(resumeDatabasePath), fCreationStamp(MonotonicStamp()) {
    fCmd.current.Set(cmdNone);
    TakePreferences();
}

ZIziClient::~ZIziClient() {
    // A client that is not shared owned may still have a worker running on
    // it: stop it and wait before any member goes. (A shared-owned client is
    // kept alive by its worker, so this returns at once.)
    StopAndWaitForBody();
    ZIziClient::Disconnect();
    NameTemplates::RemoveFileNameTemplates(fTextTemplates);
    NameTemplates::RemoveFileNameTemplates(fActionTemplates);
    fOfflineCache.reset();
    fCmd.storedList.reset();
    fCmd.paramList.reset();
    if (!fQueueClient) DeleteDatabaseTM();
    DeleteDatabaseSynchro();
    fSegmentDatabase.reset();
    fServerInfo.reset();
}

bool ZIziClient::UserStopRequest() { return ZIziConnection::UserStopRequest(); }

int ZIziClient::AskQuestion(ZOvaError code, const void* request) {
    // The certificate question is accept-or-refuse: "Yes to all" or "No"
    // left over from a copy would answer nothing it asks.
    const std::uint32_t kept = fCmd.answerMask;
    if (code == FtpTlsQuestion) fCmd.answerMask = question::kMaskOkCancel;
    const int answer = ZIziConnection::AskQuestion(code, request);
    fCmd.answerMask = kept;
    return answer;
}

bool ZIziClient::AbortTransmission() {
    StopThread();
    fCmd.frozen = false;
    return true;
}

bool ZIziClient::CommandFinished() { return fCmd.current.Get() == cmdNone; }

int ZIziClient::WasAnyCancelRequest() const {
    for (int code = 0; code < kErrorKeyCount; ++code)
        if (fCmd.answers[code] == kAnswerCancel) return code;
    return FtpNoErr;
}

bool ZIziClient::ErrorCodeInTable(int code) const {
    for (std::uint16_t stored : fCmd.errorCodes) {
        if (stored == 0) return false;
        if (stored == code) return true;
    }
    return false;
}

void ZIziClient::AddErrorCode(int code) {
    for (std::uint16_t& stored : fCmd.errorCodes) {
        if (stored == 0) {
            stored = static_cast<std::uint16_t>(code);
            return;
        }
    }
    // The table is full: the code is dropped, as the table keeps the first ones.
}

void ZIziClient::GetUploadInfo(unsigned long long* bytes, unsigned int* files,
                               unsigned int* folders) const {
    if (bytes) *bytes = fCount.uploadBytes;
    if (files) *files = fCount.uploadFiles;
    if (folders) *folders = fCount.uploadFolders;
}

void ZIziClient::SetOB(std::unique_ptr<OfflineCacheService> cache) {
    if (cache && !cache->initializeOfflineBrowser()) cache.reset();
    fOfflineCache = std::move(cache);
}

void ZIziClient::SetServerInfo(const CServerInfo* record) {
    if (!record) return;
    fServerInfo = std::make_unique<CServerInfo>(*record);
}

CString ZIziClient::ConvertFileName(const char* remoteName) {
    CString local;
    CMacFS::RemoteFileNameToMac(remoteName, local, fLink.remoteConverter.get(), fLink.convert);
    return local;
}

void ZIziClient::ShowFileName(FileInfoClass& entry) {
    if (!fLink.convert && CMacFS::RemoteNameShowsAsItself(entry.name.str(), fLink.remoteConverter.get()))
        entry.displayName.ShowTheName();
    else
        entry.displayName = ConvertFileName(entry.name.c_str());
}

void ZIziClient::CorrectSize(unsigned long long bytes) {
    fStats.jobBytes += static_cast<double>(bytes);
    if (bytes > kCorrectSizeMinBytes && fStats.lastRate > kCorrectSizeMinRate) {
        const double seconds = static_cast<double>(bytes) / fStats.lastRate;
        fStats.rateStartTime -= seconds;
        fStats.estimateStartTime -= seconds;
    }
}

void ZIziClient::SetSocketCtrl(int socket) {
    fCtrlSocket = socket;
    fServer.ctrlSocketOwned = true;
    if (OpenPipe() != 0)
        // Without a pipe every question is answered with cancel, which the
        // operations handle; the transfer itself still works.
        std::fputs("*** Port init error.\n", stdout);
}

bool ZIziClient::ReConnect() {
    // A failed socket() gives -1, which makes Connect open one itself.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    Disconnect();
    return Connect(socket);
}

namespace {

// The first entry of a command's list, or null when there is none.
FileInfoClass* FirstEntry(CFileInfoList* list) {
    FileInfoClass* entry = nullptr;
    int index = 0;
    if (!list || !list->Get(entry, index)) return nullptr;
    return entry;
}

}  // namespace

bool ZIziClient::GetOneItem() {
    FileInfoClass* entry = FirstEntry(fCmd.paramList.get());
    if (!entry) {
        fError = FtpInitErr;
        return false;
    }
    if (!SetupConnection(entry->name.c_str())) return false;
    return GetFiles(false);
}

bool ZIziClient::PutOneItem() {
    FileInfoClass* entry = FirstEntry(fCmd.paramList.get());
    if (!entry) {
        fError = FtpInitErr;
        return false;
    }
    if (!SetupConnection(entry->name.c_str())) return false;
    return PutFiles(false);
}

bool ZIziClient::NotBuiltYet() {
    fError = FtpInitErr;
    return false;
}

// Connecting, logging in and the commands spoken in a server's own words are each protocol's;
// the client alone has none of them.
bool ZIziClient::CheckSrv() { return NotBuiltYet(); }

bool ZIziClient::ProbePort(const char* address) {
    if (!ZIziConnection::Connect(address, nullptr, 0, -1, nullptr)) return false;
    if (fCtrlSocket >= 0) close(fCtrlSocket);
    fCtrlSocket = -1;
    return fError == FtpNoErr;
}

bool ZIziClient::Connect(int) { return NotBuiltYet(); }

bool ZIziClient::Login() { return NotBuiltYet(); }

bool ZIziClient::CwdPwd() { return NotBuiltYet(); }

bool ZIziClient::GetFileSize() { return NotBuiltYet(); }

bool ZIziClient::ExecRawCmd() { return NotBuiltYet(); }

bool ZIziClient::Syst(XString& text) {
    text = "";
    return true;
}
