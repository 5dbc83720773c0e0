// WebDav's life: construction, the HTTP connection's host side (stop events,
// the wait indicator, the certificate question), one request with its
// transcript lines, and how an answer becomes the engine's error and reply.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/OtherClasses.h"
#include "engine/Questions.h"
#include "protocols/webdav/DavPaths.h"
#include "protocols/webdav/DavStatus.h"
#include "protocols/webdav/WebDav.h"

namespace {

// What an error page adds to the reply.
constexpr std::size_t kPageTextLimit = 500;
constexpr int kRaisedStop = 1;
constexpr int kRaisedDisconnect = 2;

}  // namespace

WebDav::WebDav(const char* resumeDatabasePath)
    : ZIziClient(resumeDatabasePath), fHttp(std::make_unique<dav::CHttpConnection>(static_cast<dav::CHttpHost&>(*this))) {}

WebDav::~WebDav() {
    // While this object is still a WebDAV client: its own session ends here.
    ZIziClient::Disconnect();
    fHttp.reset();
}

TransferProtocol::SFeatures WebDav::Features() const {
    SFeatures features;
    // Files travel as the server stores them; there is no text mode.
    features.textTransfers = false;
    features.textStream = ETextStream::kStored;
    features.countFirst = ECountFirst::kWhenAsked;
    // DELETE of a collection removes what it holds.
    features.removesFolderTrees = true;
    // A request the user stopped reports the stop itself, never the walk's abort.
    features.stopReport = EStopReport::kUserStop;
    // Resources are bytes with no links or modes.
    features.links = false;
    features.modes = false;
    // A PUT sends a whole file.
    features.writesAtOffset = false;
    // Names come decoded from the listing's XML; nothing decodes them a second time.
    features.namesDecoded = true;
    return features;
}

bool WebDav::SetTransferMode(bool, const char*) { return true; }

int WebDav::HttpRequestRaised() {
    if (fLink.disconnectRequest.Get()) return kRaisedDisconnect;
    return ThreadShouldStop() && !fCleaningUp ? kRaisedStop : 0;
}

void WebDav::HttpWaitNotice() {
    // An empty progress message keeps the window's wait indicator alive.
    ForwardProgress(0, 0, false);
}

bool WebDav::HttpAcceptCertificate(const TlsPeerCheck& check) {
    const plat::UString text = TlsQuestionText(check);
    if (AskQuestion(FtpTlsQuestion, &text) == kTlsAnswerAccept) return true;
    const std::string line = "The server's certificate was not accepted (" + check.verifyError + ").\r";
    SendToTranscript(line.c_str(), kRTFWarning);
    fLink.tlsRefusal = check.verifyError;
    return false;
}

void WebDav::CutSession() {
    // A running request ends on the disconnect request's event; its
    // connection goes with the next command or the destructor.
}

void WebDav::EndSession() {
    const bool wasConnected = fLink.connected.Get();
    fHttp->Reset();
    fReading = fWriting = false;
    fStat.reset();
    fLink.connected.Set(false);
    if (wasConnected) SendToTranscript("Disconnected\r", kRTFNotice);
}

dav::SRequest WebDav::MakeRequest(dav::EOperation operation, const std::string& path,
                                  const dav::SHeaderValues& extra) const {
    dav::SRequest request;
    request.operation = operation;
    request.path = path;
    request.values = extra;
    request.values.host = dav::HostHeader(fHttp->Server());
    request.values.cookie = fCookie;
    return request;
}

void WebDav::SendRequestLine(dav::EOperation operation, const std::string& path) {
    const std::string line = std::string(dav::MethodOf(operation)) + " " + path + "\r";
    SendToTranscript(line.c_str(), kRTFCommand);
}

void WebDav::SendStatusLine(const dav::SResponse& response) {
    if (response.statusLine.empty()) return;
    const std::string line = response.statusLine + "\r";
    SendToTranscript(line.c_str(), kRTFReply);
}

bool WebDav::Exchange(dav::EOperation operation, const std::string& path, dav::SResponse* response,
                      const dav::SHeaderValues& extra, const std::string& body,
                      std::function<bool(std::string_view)> bodyReader) {
    dav::SRequest request = MakeRequest(operation, path, extra);
    request.body = body;
    request.bodyReader = std::move(bodyReader);
    SendRequestLine(operation, path);
    const dav::EOutcome outcome = fHttp->Perform(request, response);
    SendStatusLine(*response);
    if (outcome != dav::EOutcome::kAnswered) return Failed(outcome, *response);
    return Judge(*response);
}

bool WebDav::Failed(dav::EOutcome outcome, const dav::SResponse& response) {
    fReply.Reset();
    switch (outcome) {
        case dav::EOutcome::kAnswered: return Judge(response);
        case dav::EOutcome::kStopped: fError = FtpUserErr; break;
        case dav::EOutcome::kDisconnected: fError = FtpDiscErr; break;
        case dav::EOutcome::kTimedOut: {
            char line[160];
            std::snprintf(line, sizeof line, "No reply from the server in the last %d seconds. Ostrel is disconnecting.\r",
                          static_cast<int>(fHttp->Timings().inactivityLimit));
            SendToTranscript(line, kRTFNotice);
            fError = FtpTimeoutErr;
            break;
        }
        case dav::EOutcome::kTooSlow: {
            char line[200];
            std::snprintf(line, sizeof line,
                          "The server kept below %d bytes a second for %d seconds. Ostrel is disconnecting.\r",
                          static_cast<int>(fHttp->Timings().lowSpeedBytesPerSecond),
                          static_cast<int>(fHttp->Timings().lowSpeedLimit));
            SendToTranscript(line, kRTFNotice);
            fError = FtpTimeoutErr;
            break;
        }
        case dav::EOutcome::kNoConnection: NoteUnreached(response); break;
        case dav::EOutcome::kTlsRefused: fError = FtpTlsNotTrusted; break;
        case dav::EOutcome::kLost: fError = FtpClosedErr; break;
        case dav::EOutcome::kTooLarge: fError = FtpReplyErr; break;
    }
    if (!response.error.empty()) {
        const std::string line = response.error + "\r";
        SendToTranscript(line.c_str(), kRTFWarning);
    }
    return false;
}

void WebDav::NoteUnreached(const dav::SResponse& response) {
    const std::string& host = fHttp->Server().host;
    const unsigned short port = fHttp->Server().port;
    switch (response.unreached) {
        case dav::EUnreached::kTimedOut: NoteConnectFailure(FtpConnErr, host, port, std::strerror(ETIMEDOUT)); return;
        // The handshake failed: libcurl's words are the reason.
        case dav::EUnreached::kTls: NoteConnectFailure(FtpConnErr, host, port, response.error); return;
        default:
            // libcurl keeps the system's reason to itself: the look-up and connect again say it.
            if (!ExplainUnreachable(host, port)) NoteConnectFailure(FtpConnErr, host, port, response.error);
            return;
    }
}

// "201 Created" of "HTTP/1.1 201 Created"; the number alone without a line.
std::string WebDav::StatusText(const dav::SResponse& response) {
    const std::size_t space = response.statusLine.find(' ');
    std::string text = space == std::string::npos ? std::string() : response.statusLine.substr(space + 1);
    return text.empty() ? std::to_string(response.status) : text;
}

bool WebDav::Judge(const dav::SResponse& response) {
    std::string text = StatusText(response);
    if (dav::IsSuccess(response.status)) {
        fError = FtpNoErr;
        // What the server said, for the history and the walks.
        fReply = text.c_str();
        return true;
    }
    fReply.Reset();
    if (!response.redirectRefusal.empty()) {
        const std::string location = response.Header("Location");
        text += " (" + response.redirectRefusal + (location.empty() ? std::string() : ": " + location) + ")";
    } else {
        text += std::string(" (") + dav::RefusalText(response.status) + ")";
    }
    // Credentials refused where they were asked for: the log-in is what failed.
    const bool refusedLogIn = response.status == dav::kStatusUnauthorized && !fLink.userName.IsEmpty();
    const std::string page = dav::PageText(response.body, kPageTextLimit);
    if (!page.empty()) text += " " + page;
    if (!response.error.empty()) text += " " + response.error;
    fReply = text.c_str();
    fError = refusedLogIn ? FtpLogin5Err : FtpReplyErr;
    return false;
}

void WebDav::RecordEvent(EHistoryCode code, const std::string& item, const dav::SResponse& response) {
    // An event only for an answer: a request that reached no server has nothing to tell.
    if (response.status == 0) return;
    const plat::Date now{PreciseTime()};
    addHistoryEvent(fLink.address.c_str(), fLink.userName.c_str(), item.c_str(), code, static_cast<int>(response.status),
                    response.statusLine.c_str(), &now, &now);
}

std::string WebDav::ItemPath(const char* name) const { return dav::ResolveFile(fFolder, name ? name : ""); }
