// CAmazonS3's life and session: the endpoint and the request context of a
// connection, the key pair of the log-in, and the current folder.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/ProtocolFacts.h"
#include "core/ServerInfo.h"
#include "engine/EngineAccess.h"
#include "protocols/s3/CAmazonS3.h"

namespace {

constexpr const char* kServiceName = "Amazon S3";
constexpr unsigned short kHttpPort = 80;
constexpr unsigned short kHttpsPort = 443;
constexpr const char* kFirstRequestDelimiter = "/";

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

CAmazonS3::CAmazonS3(const char* resumeDatabasePath) : ZIziClient(resumeDatabasePath) {}

CAmazonS3::~CAmazonS3() {
    // While this object is still an S3 client: its own session ends here.
    ZIziClient::Disconnect();
    DropContext();
}

TransferProtocol::SFeatures CAmazonS3::Features() const {
    SFeatures features;
    // Objects are bytes: every file travels as it is.
    features.textTransfers = false;
    features.textStream = ETextStream::kStored;
    features.countFirst = ECountFirst::kWhenAsked;
    // A request the user stopped ends with the user's stop, as every other stopped request does.
    features.stopReport = EStopReport::kUserStop;
    // COPY within the server, as the protocol's row says for the windows' Duplicate; objects are
    // bytes with no links or modes.
    features.serverSideCopy = ProtocolFacts(kProtocolS3).duplicatesOnServer;
    features.links = false;
    features.modes = false;
    // A PUT replaces an object only once the whole body arrived.
    features.writesWhole = true;
    features.writesAtOffset = false;
    // The record names the bucket (and a path in it) this session keeps to.
    features.homeFromRecord = true;
    return features;
}

bool CAmazonS3::SetTransferMode(bool, const char*) { return true; }

std::string CAmazonS3::Bucket() const { return s3::SplitPath(fServer.currentFolder.str()).bucket; }

bool CAmazonS3::CheckSrv() {
    fLink.disconnectRequest.Set(false);
    const s3::SEndpoint endpoint = s3::EndpointFor(fCmd.param1.str());
    std::string address = endpoint.host;
    if (address.find(':') == std::string::npos)
        address += ":" + std::to_string(endpoint.protocol == S3ProtocolHTTP ? kHttpPort : kHttpsPort);
    // Only the port is asked about; the session's own connection comes with the log-in.
    return ProbePort(address.c_str());
}

bool CAmazonS3::Connect(int socket) {
    // libs3 makes its own connections: a socket handed in is of no use here.
    if (socket >= 0) close(socket);
    // Opening the answer pipe fails only without descriptors; the questions then answer Cancel.
    (void)OpenPipe();
    fError = FtpNoErr;
    fLink.disconnectRequest.Set(false);
    // S3 holds no connection between requests: a logged-in session stays
    // usable until the new one is known to work.
    fPrevious.reset();
    if (fLink.connected.Get() && !fServer.currentFolder.IsEmpty())
        fPrevious = SSession{fEndpoint, fLink.userName, fLink.password, fFixedBucket, fServer.currentFolder};
    fFixedBucket.clear();
    fEndpoint = s3::EndpointFor(fCmd.param1.str());
    fLink.address = fEndpoint.host.c_str();
    const std::string line = std::string("Connecting ") + kServiceName + " (" + fEndpoint.host + ")\r";
    SendToTranscript(line.c_str(), kRTFConnecting);
    DropContext();
    if (!MakeContext()) {
        fError = FtpConnErr;
        fPrevious.reset();
        fLink.connected.Set(false);
        return false;
    }
    fLink.connected.Set(true);
    SendToTranscript(" - OK\r", kRTFStatusS3);
    return true;
}

void CAmazonS3::RestorePreviousSession() {
    if (!fPrevious) {
        fLink.connected.Set(false);
        return;
    }
    fEndpoint = fPrevious->endpoint;
    fLink.address = fEndpoint.host.c_str();
    fLink.userName = fPrevious->userName;
    fLink.password = fPrevious->password;
    fFixedBucket = fPrevious->fixedBucket;
    fServer.currentFolder = fPrevious->folder;
    fPrevious.reset();
    fLink.connected.Set(true);
    SendToTranscript("The session logged in before is kept.\r", kRTFNotice);
}

bool CAmazonS3::Login() {
    if (!fCmd.param1.IsEmpty()) fLink.userName = fCmd.param1;
    if (fLink.userName.IsEmpty()) {
        if (!GetLoggingParam(fCmd.param1, FtpUserNameErr)) {
            RestorePreviousSession();
            return false;
        }
        fLink.userName = fCmd.param1;
    }
    fLink.password = fCmd.param2;
    fLink.userName = Trimmed(fLink.userName.str()).c_str();
    fLink.password = Trimmed(fLink.password.str()).c_str();
    fServer.currentFolder = s3::kTopFolder;
    fServer.pathType = kSrvTypeUnix;
    fServer.restartProbe = kProbeSupported;
    fFixedBucket = s3::SplitPath(fCmd.param3.str()).bucket;
    fCmd.param3 = "";
    if (!fContext && !MakeContext()) {
        fError = FtpConnErr;
        RestorePreviousSession();
        return false;
    }
    fLink.connected.Set(true);
    fError = FtpNoErr;
    if (FirstRequest()) {
        fPrevious.reset();
        return true;
    }
    // The failure's error and reply stay what the caller is told.
    RestorePreviousSession();
    return false;
}

bool CAmazonS3::FirstRequest() {
    ClearConnectFailure();
    // One request the service must answer, so a closed port or refused keys
    // fail the log-in itself: the fixed bucket's first key, or the bucket list.
    bool answered = false;
    if (!fFixedBucket.empty()) {
        fRequest.target = nullptr;
        fRequest.keys = nullptr;
        fRequest.budget = nullptr;
        answered = ListPage(fFixedBucket, "", "", kFirstRequestDelimiter, 1);
    } else {
        CFileInfoList buckets;
        answered = ListBuckets(&buckets);
        FileInfoClass* entry = nullptr;
        for (int index = 0; answered && buckets.Get(entry, index);) fLoggedInBuckets.push_back(entry->name.str());
    }
    if (answered) return true;
    if (fError == FtpReplyErr) NoteUnreachedEndpoint(fRequest.status);
    return false;
}

void CAmazonS3::NoteUnreachedEndpoint(S3Status status) {
    const bool unreached = status == S3StatusNameLookupError || status == S3StatusFailedToConnect ||
                           status == S3StatusConnectionFailed || status == S3StatusServerFailedVerification;
    if (!unreached) return;
    std::string host = fEndpoint.host;
    unsigned short port = fEndpoint.protocol == S3ProtocolHTTP ? kHttpPort : kHttpsPort;
    if (const std::size_t colon = host.rfind(':'); colon != std::string::npos && host.find(']', colon) == std::string::npos) {
        const long number = std::strtol(host.c_str() + colon + 1, nullptr, 10);
        if (number > 0 && number <= 65535) port = static_cast<unsigned short>(number);
        host.erase(colon);
    }
    if (host.size() > 1 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // libs3 names only its status: the look-up and connect again give the system's reason.
    if (status == S3StatusServerFailedVerification || !ExplainUnreachable(host, port)) {
        std::string reason = FailureWords(status, fRequest.httpStatus, false);
        // The reason follows a colon within a sentence.
        if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
        NoteConnectFailure(FtpConnErr, host, port, reason);
    }
}

void CAmazonS3::CutSession() {
    // The running command's wait wakes on the disconnect request and ends
    // its request itself; the context is the command's until then.
}

void CAmazonS3::EndSession() {
    fPrevious.reset();
    fReadAhead.clear();
    fReadAheadFailed.clear();
    EndTransfer();
    DropContext();
    if (fLink.connected.Get()) SendToTranscript("Disconnected\r", kRTFNotice);
    fLink.connected.Set(false);
    fFixedBucket.clear();
    fServer.currentFolder = "";
}

bool CAmazonS3::Pwd(XString* folderOut) {
    if (fServer.currentFolder.IsEmpty()) fServer.currentFolder = s3::kTopFolder;
    if (folderOut) *folderOut = fServer.currentFolder;
    else fCmd.resultText = fServer.currentFolder;
    fError = FtpNoErr;
    return true;
}

bool CAmazonS3::Cwd(const char* folder) {
    const std::string argument = folder ? folder : fCmd.param1.str();
    const std::string current = fServer.currentFolder.IsEmpty() ? s3::kTopFolder : fServer.currentFolder.str();
    const std::string target = s3::ChangedFolder(current, argument);
    fError = FtpNoErr;
    // Going back up needs no look: a folder above the current one is there; nor does a bucket
    // the log-in just listed.
    const std::vector<std::string> listed = std::move(fLoggedInBuckets);
    fLoggedInBuckets.clear();
    const s3::SObjectPath path = s3::SplitPath(target);
    const bool justListed = path.key.empty() && std::find(listed.begin(), listed.end(), path.bucket) != listed.end();
    if (!s3::IsWithin(current, target) && !justListed && !FolderExists(target)) {
        if (fError == FtpNoErr) {
            fError = FtpReplyErr;
            fReply.Reset();
        }
        return false;
    }
    fServer.currentFolder = target.c_str();
    fError = FtpNoErr;
    return true;
}

bool CAmazonS3::CwdPwd() { return Cwd(nullptr) && Pwd(nullptr); }

bool CAmazonS3::Cdup() {
    fServer.currentFolder = s3::ParentFolder(fServer.currentFolder.str()).c_str();
    fError = FtpNoErr;
    return true;
}

bool CAmazonS3::Noop() { return true; }

bool CAmazonS3::GetFileSize() {
    fCmd.resultText = "0";
    unsigned long long size = 0;
    if (!GetSize(fCmd.param1.c_str(), size)) return false;
    fCmd.resultText = std::to_string(size).c_str();
    return true;
}

bool CAmazonS3::ExecRawCmd() {
    fReply.Reset();
    fReply = "500 S3 takes no command lines.";
    fError = FtpReplyErr;
    return false;
}
