/*
 * Runs one HTTP request at a time on a libcurl easy handle inside a multi handle, both kept
 * between requests so that connections and log-in state carry over. Begin clears the request's
 * state and configures the handle, Drive pumps the transfer until a condition holds or it ends,
 * and Finish turns libcurl's result into an outcome. Perform does this in one go; a download goes
 * from StartDownload to repeated ReadBody calls, an upload from StartUpload through the write
 * calls to FinishUpload. libcurl's callbacks report through shared fields and pause the transfer
 * when the caller has no room or no data.
 */
#include "protocols/webdav/DavHttp.h"

#include <strings.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "protocols/webdav/DavPaths.h"
#include "protocols/webdav/DavTls.h"

namespace dav {
namespace {

constexpr long kSuccessFirst = 200;
constexpr long kSuccessLast = 299;
constexpr long kRedirectFirst = 300;
constexpr long kRedirectLast = 399;
constexpr int kMillisPerSecond = 1000;
// The certificate question is asked once per request; a second refusal ends it.
constexpr int kCertificateTries = 2;

// Monotonic, so a change of the system's time neither triggers nor delays the limits in Drive.
double Clock() {
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// libcurl's global set-up has to come before the first handle; call_once keeps connections made on
// several threads from running it twice.
void GlobalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { (void)curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsSuccessStatus(long status) { return status >= kSuccessFirst && status <= kSuccessLast; }
bool IsRedirectStatus(long status) { return status >= kRedirectFirst && status <= kRedirectLast; }

// Only reading requests follow a redirect: one that changes the server is never sent twice.
bool Follows(EOperation operation) { return operation == EOperation::kGet || operation == EOperation::kPropfind; }

// Takes the line end and the surrounding spaces off a header piece: " 12\r\n" becomes "12". Tabs
// stay.
std::string Trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return std::string(text);
}

}  // namespace

// libcurl's C callbacks, forwarded to the connection.
struct CHttpCallbacks {
    static size_t Header(char* data, size_t size, size_t count, void* self) {
        return static_cast<CHttpConnection*>(self)->OnHeader(data, size * count);
    }
    static size_t Body(char* data, size_t size, size_t count, void* self) {
        return static_cast<CHttpConnection*>(self)->OnBody(data, size * count);
    }
    static size_t Read(char* buffer, size_t size, size_t count, void* self) {
        return static_cast<CHttpConnection*>(self)->OnRead(buffer, size * count);
    }
    static int Progress(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
        return static_cast<CHttpConnection*>(self)->OnProgress(down, up);
    }
};

// Names compare without case and the first match wins; a missing header and one with an empty
// value both give an empty string.
std::string SResponse::Header(const char* name) const {
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name) == 0) return value;
    return {};
}

// Only a reference is kept, so the host must outlive the connection. The handles are not made
// before the first Begin.
CHttpConnection::CHttpConnection(CHttpHost& host) : fHost(host) { GlobalInitOnce(); }

CHttpConnection::~CHttpConnection() { Reset(); }

void CHttpConnection::SetServer(const SAddress& address) {
    // Another server: nothing of the last one's connections or log-in carries over.
    if (address.host != fServer.host || address.port != fServer.port || address.secure != fServer.secure) Reset();
    // The folder is not compared above: moving to another folder of the same server keeps the
    // handles.
    fServer = address;
}

// Takes effect at the next Begin. With `methods` 0, Configure clears the name and password the
// handle still holds.
void CHttpConnection::SetCredentials(const std::string& user, const std::string& password, unsigned long methods) {
    fUser = user;
    fPassword = password;
    fMethods = methods;
}

// A mask of CURLAUTH_ bits taken from the last answer's challenges; 0 while there is no handle.
unsigned long CHttpConnection::OfferedMethods() const {
    long offered = 0;
    if (fEasy) (void)curl_easy_getinfo(fEasy, CURLINFO_HTTPAUTH_AVAIL, &offered);
    return static_cast<unsigned long>(offered);
}

void CHttpConnection::MakeHandles() {
    if (!fEasy) fEasy = curl_easy_init();
    if (!fMulti) fMulti = curl_multi_init();
}

// The order matters: Abandon takes the easy handle out of the multi handle before either is
// cleaned up. The pointers go back to null so that MakeHandles builds a new pair.
void CHttpConnection::Reset() {
    Abandon();
    if (fMulti) curl_multi_cleanup(fMulti);
    if (fEasy) curl_easy_cleanup(fEasy);
    fMulti = nullptr;
    fEasy = nullptr;
}

void CHttpConnection::Configure(const SRequest& request, EMode mode) {
    CURL* e = fEasy;
    const std::string url = UrlOf(fServer, request.path) + (request.query.empty() ? "" : "?" + request.query);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Every option a request sets is set again for the next: the handle stays
    // (with its connection and its log-in state), the last request's choices go.
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(e, CURLOPT_NOBODY, 0L);
    // Without this, a GET after a PROPFIND would still go out under the name PROPFIND.
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, nullptr);
    if (request.operation == EOperation::kPut) {
        curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.uploadSize));
        curl_easy_setopt(e, CURLOPT_READFUNCTION, &CHttpCallbacks::Read);
        curl_easy_setopt(e, CURLOPT_READDATA, this);
    } else if (request.operation == EOperation::kPost && request.body.empty()) {
        // A streamed body: the bytes come through WriteBody, as a PUT's do.
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, nullptr);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.uploadSize));
        curl_easy_setopt(e, CURLOPT_READFUNCTION, &CHttpCallbacks::Read);
        curl_easy_setopt(e, CURLOPT_READDATA, this);
    } else if (request.operation != EOperation::kGet) {
        // Only the method's name changes: a MKCOL without a body is libcurl's GET under another
        // name, and a PROPFIND becomes a POST under another name once its body is set below.
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, MethodOf(request.operation));
    }
    if (!request.body.empty()) {
        // The size has to be set before the copy: COPYPOSTFIELDS copies as many bytes as it says.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
    }
    curl_slist_free_all(fHeaderList);
    fHeaderList = nullptr;
    Headers headers = RequestHeaders(request.operation, request.values);
    // libcurl's own Accept and Expect lines go; the operation's list says what is sent.
    if (request.operation != EOperation::kPut) {
        headers.emplace_back("Accept", "");
        headers.emplace_back("Expect", "");
    }
    for (const auto& [name, value] : headers) {
        // libcurl reads "Name:" as an order to leave that header out and "Name: value" as one to
        // send.
        const std::string line = value.empty() ? name + ":" : name + ": " + value;
        fHeaderList = curl_slist_append(fHeaderList, line.c_str());
    }
    // libcurl keeps only the pointer, so the list has to live until Detach has taken the transfer
    // off.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, fHeaderList);
    // The Connection and TE lines belong to HTTP/1.1; HTTP/2 does not allow a Connection header.
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Null leaves a Content-Encoding undecoded, so OnBody gets the content as the server encoded
    // it.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, nullptr);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CHttpCallbacks::Header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CHttpCallbacks::Body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    // libcurl makes no progress calls by default, and OnProgress needs them to end a transfer.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &CHttpCallbacks::Progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, fErrorText);
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, Follows(request.operation) ? 1L : 0L);
    // A followed PROPFIND keeps its method and its body.
    curl_easy_setopt(e, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Multiplied before the cast so that fractions survive: 2.5 seconds become 2500 milliseconds.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(fTimings.connectLimit * kMillisPerSecond));
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, mode == EMode::kDownload ? kDownloadBufferBytes : kBufferBytes);
    curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, kBufferBytes);
    curl_easy_setopt(e, CURLOPT_TCP_NODELAY, 1L);
    if (fMethods != 0) {
        curl_easy_setopt(e, CURLOPT_USERNAME, fUser.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, fPassword.c_str());
        // With several bits set, libcurl picks a method among those the server offers.
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(fMethods));
    } else {
        curl_easy_setopt(e, CURLOPT_USERNAME, nullptr);
        curl_easy_setopt(e, CURLOPT_PASSWORD, nullptr);
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    }
    ConfigureTls(e, this);
    fMode = mode;
}

// Prepares a transfer; the bytes move in Drive. The callbacks and Finish write to `response`
// through the kept pointer, so it must stay alive until the transfer has ended or been abandoned.
bool CHttpConnection::Begin(const SRequest& request, EMode mode, SResponse* response) {
    Abandon();
    MakeHandles();
    *response = SResponse();
    fResponse = response;
    fEnded = false;
    fResult = CURLE_OK;
    fStatus = 0;
    fHeadEnded = false;
    fBodyWanted = false;
    fPaused = false;
    fTooLarge = false;
    fBodyReader = request.bodyReader;
    fReaderRefused = false;
    fReaderBytes = 0;
    fOperation = request.operation;
    fRedirectRefused = false;
    fErrorPageCut = false;
    fErrorPageBytes = 0;
    fStream.clear();
    fStreamAt = 0;
    fTarget = nullptr;
    fTargetRoom = fTargetGot = 0;
    fUploadData = nullptr;
    fUploadLength = 0;
    fUploadAt = 0;
    fUploadEnded = false;
    fMoved = 0;
    fPaceWaited = 0;
    fPaceMoved = 0;
    fErrorText[0] = '\0';
    // A refusal left from an earlier try would make OutcomeOf take an ordinary TLS failure for a
    // certificate question.
    fRefused.reset();
    if (!fEasy || !fMulti) {
        response->error = "libcurl could not be set up";
        return false;
    }
    Configure(request, mode);
    if (curl_multi_add_handle(fMulti, fEasy) != CURLM_OK) {
        response->error = "libcurl refused the request";
        return false;
    }
    // From here the easy handle is in the multi handle; Detach relies on this flag to take it out
    // just once.
    fActive = true;
    return true;
}

// The list is freed after the handle is taken off, since libcurl reads it during a transfer. A
// second call finds the flag and the pointer cleared and has nothing to do.
void CHttpConnection::Detach() {
    if (fActive && fMulti && fEasy) (void)curl_multi_remove_handle(fMulti, fEasy);
    fActive = false;
    curl_slist_free_all(fHeaderList);
    fHeaderList = nullptr;
}

// fEnded is not set here: after a transfer dropped midway, WriteBody, and ReadBody once nothing is
// held, find it neither ended nor active and report kLost.
void CHttpConnection::Abandon() {
    // Taken off before its end, the transfer's connection is closed, never reused.
    Detach();
    fUploadData = nullptr;
    fUploadLength = 0;
    fUploadAt = 0;
}

// True means that a new try is worthwhile. Without a certificate and its fingerprint there is
// nothing to ask about or remember, so the host is not called.
bool CHttpConnection::AcceptRefusedCertificate() {
    if (!fRefused || !fRefused->hasCertificate || fRefused->fingerprint.empty()) return false;
    if (!fHost.HttpAcceptCertificate(*fRefused)) return false;
    // A store that cannot be written keeps the acceptance for this run: the retry still passes.
    (void)TlsRememberAcceptance(fRefused->hostPort, fRefused->fingerprint);
    return true;
}

EOutcome CHttpConnection::OutcomeOf(CURLcode code) {
    switch (code) {
        case CURLE_OK: return EOutcome::kAnswered;
        case CURLE_ABORTED_BY_CALLBACK:
            // OnProgress caused this abort; the host is asked again which request was raised, and
            // 2 stands for a disconnect.
            return fHost.HttpRequestRaised() == 2 ? EOutcome::kDisconnected : EOutcome::kStopped;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT: return EOutcome::kNoConnection;
        case CURLE_PEER_FAILED_VERIFICATION:
        // With the refused certificate on record the caller can ask about it and try again;
        // without it there is nothing to accept.
        case CURLE_SSL_CONNECT_ERROR: return fRefused ? EOutcome::kTlsRefused : EOutcome::kNoConnection;
        case CURLE_WRITE_ERROR:
            // A callback that takes less than it was given ends up here. A reader that wanted no
            // more, a refused redirect and a cut error page were ended on purpose, so the answer's
            // status still counts.
            if (fReaderRefused || fRedirectRefused || fErrorPageCut) return EOutcome::kAnswered;
            return fTooLarge ? EOutcome::kTooLarge : EOutcome::kLost;
        // The last answer was a redirect: its status says what went wrong.
        case CURLE_TOO_MANY_REDIRECTS: return EOutcome::kAnswered;
        // A body shorter than announced: what came is handed out, and the reader judges it.
        case CURLE_PARTIAL_FILE: return fMode == EMode::kDownload ? EOutcome::kAnswered : EOutcome::kLost;
        default: return EOutcome::kLost;
    }
}

EUnreached CHttpConnection::UnreachedOf(CURLcode code) const {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST: return EUnreached::kLookUp;
        case CURLE_COULDNT_CONNECT: return EUnreached::kConnect;
        case CURLE_OPERATION_TIMEDOUT: return EUnreached::kTimedOut;
        case CURLE_SSL_CONNECT_ERROR: return fRefused ? EUnreached::kNone : EUnreached::kTls;
        default: return EUnreached::kNone;
    }
}

// Expects fResult to be set. The status goes into the response only for kAnswered, so a failed
// transfer does not show the number of a half-received answer.
EOutcome CHttpConnection::Finish() {
    fEnded = true;
    long status = 0;
    (void)curl_easy_getinfo(fEasy, CURLINFO_RESPONSE_CODE, &status);
    char* url = nullptr;
    // After redirects this is the address that answered last, not the one asked for.
    if (curl_easy_getinfo(fEasy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
        fResponse->finalPath = UnescapeOnce(HrefPath(url));
    Detach();
    const EOutcome outcome = OutcomeOf(fResult);
    // An end chosen by a callback is no failure, so libcurl's write error is not reported for it.
    // curl_easy_strerror steps in when libcurl left no text in the buffer.
    if (fResult != CURLE_OK && !fReaderRefused && !fRedirectRefused && !fErrorPageCut)
        fResponse->error = fErrorText[0] ? fErrorText : curl_easy_strerror(fResult);
    if (outcome == EOutcome::kTooLarge)
        fResponse->error = "the answer is longer than " +
                           std::to_string((fBodyReader ? fTimings.readBodyLimit : kMemoryBodyLimit) >> 20) + " MiB";
    fResponse->unreached = UnreachedOf(fResult);
    if (outcome == EOutcome::kAnswered) fResponse->status = status;
    // A reason already set by OnHeader, for a redirect to another server, is kept.
    if (outcome == EOutcome::kAnswered && IsRedirectStatus(status) && fResponse->redirectRefusal.empty()) {
        if (fResult == CURLE_TOO_MANY_REDIRECTS)
            fResponse->redirectRefusal = "more than " + std::to_string(kMaxRedirects) + " redirects in a row";
        else if (!Follows(fOperation))
            fResponse->redirectRefusal = std::string("a redirect is not followed for ") + MethodOf(fOperation);
    }
    return outcome;
}

// Runs until `ready` holds (kAnswered with fEnded still false), the transfer ends through Finish,
// or a stop or a limit abandons it. `ready` is tested after each pass through libcurl, so what the
// callbacks just changed is seen at once. The local clocks start at entry: time the caller spends
// between two calls is no inactivity.
EOutcome CHttpConnection::Drive(const std::function<bool()>& ready) {
    double lastActivity = Clock();
    double lastNotice = lastActivity;
    double lastPass = lastActivity;
    curl_off_t moved = fMoved;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(fMulti, &running) != CURLM_OK) {
            // No message tells of this failure, so a result is set by hand, which OutcomeOf turns
            // into kLost.
            fResult = CURLE_FAILED_INIT;
            return Finish();
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(fMulti, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == fEasy) {
                // Copied first, because taking the handle off in Finish invalidates the message.
                fResult = message->data.result;
                return Finish();
            }
        }
        // Only the time this exchange waits on the network counts: a reader that takes its time
        // holds the transfer, and that is no slow server.
        const double passed = Clock();
        // The sum is a field and runs on across calls: two waits of 3 seconds with 10 seconds of
        // reading between them count as 6.
        fPaceWaited += passed - lastPass;
        lastPass = passed;
        if (ready()) return EOutcome::kAnswered;
        if (const int raised = fHost.HttpRequestRaised()) {
            Abandon();
            return raised == 2 ? EOutcome::kDisconnected : EOutcome::kStopped;
        }
        // Asked only while nothing moves: a running upload pays nothing for it.
        if (fMode == EMode::kUpload && fMoved == moved && PeerClosed()) {
            // libcurl would go on offering the body to a connection nobody reads until the
            // inactivity limit: the server's answer, when one came, else the loss, at once.
            Abandon();
            // An interim 100 is no final answer, so with nothing further the request counts as
            // lost.
            if (fStatus >= kSuccessFirst) {
                fEnded = true;
                fResponse->status = fStatus;
                return EOutcome::kAnswered;
            }
            fResponse->error = "the server closed the connection before the request was sent";
            return EOutcome::kLost;
        }
        const double now = Clock();
        // fMoved grows in the header, body and read callbacks, so traffic in either direction
        // restarts the inactivity clock.
        if (fMoved != moved) {
            moved = fMoved;
            lastActivity = now;
        }
        if (now - lastActivity > fTimings.inactivityLimit) {
            Abandon();
            fResponse->error = "no byte came or went for " + std::to_string(static_cast<int>(fTimings.inactivityLimit)) +
                               " seconds";
            return EOutcome::kTimedOut;
        }
        if (fPaceWaited >= fTimings.lowSpeedLimit) {
            const curl_off_t paced = fMoved - fPaceMoved;
            // Complete silence is left to the inactivity limit. Were the limits 30 seconds and 100
            // bytes a second, 2999 bytes in 30 seconds would end the transfer, while 3000 would
            // start a new measurement.
            if (paced > 0 && static_cast<double>(paced) < fTimings.lowSpeedBytesPerSecond * fPaceWaited) {
                Abandon();
                fResponse->error = "fewer than " + std::to_string(static_cast<long>(fTimings.lowSpeedBytesPerSecond)) +
                                   " bytes a second came or went for " +
                                   std::to_string(static_cast<int>(fTimings.lowSpeedLimit)) + " seconds";
                return EOutcome::kTooSlow;
            }
            fPaceWaited = 0;
            fPaceMoved = fMoved;
        }
        if (now - lastNotice >= fTimings.noticeInterval) {
            fHost.HttpWaitNotice();
            lastNotice = now;
        }
        // The stop descriptors join the poll so that a stop can wake it before pollStep is over. A
        // negative descriptor is an empty slot.
        const SStopEvents events = fHost.HttpStopEvents();
        curl_waitfd extra[SStopEvents::kCount] = {};
        unsigned count = 0;
        for (int fd : events.fds) {
            if (fd < 0) continue;
            extra[count].fd = fd;
            extra[count].events = CURL_WAIT_POLLIN;
            ++count;
        }
        int woken = 0;
        (void)curl_multi_poll(fMulti, extra, count, static_cast<int>(fTimings.pollStep * kMillisPerSecond), &woken);
    }
}

// Looks for a connection the server has shut while an upload stands still. MSG_PEEK leaves waiting
// bytes for libcurl, and MSG_DONTWAIT keeps the check from blocking. A result of 0 is the end of
// the stream; EAGAIN only means that nothing has come yet.
bool CHttpConnection::PeerClosed() {
    // The sockets libcurl waits to write to are this request's (the multi handle drives no other).
    fd_set reading, writing, failing;
    FD_ZERO(&reading);
    FD_ZERO(&writing);
    FD_ZERO(&failing);
    int highest = -1;
    if (curl_multi_fdset(fMulti, &reading, &writing, &failing, &highest) != CURLM_OK) return false;
    for (int fd = 0; fd <= highest; ++fd) {
        if (!FD_ISSET(fd, &writing)) continue;
        // Bytes waiting are the server's answer, which libcurl reads; only the end with nothing before it counts.
        char byte = 0;
        const ssize_t got = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got == 0 || (got < 0 && (errno == ECONNRESET || errno == EPIPE))) return true;
    }
    return false;
}

// The condition never holds, so Drive runs until the transfer ends or is abandoned. When the host
// accepts a refused certificate, Begin wipes the response and the request is tried again.
EOutcome CHttpConnection::Perform(const SRequest& request, SResponse* response) {
    EOutcome outcome = EOutcome::kLost;
    for (int attempt = 0; attempt < kCertificateTries; ++attempt) {
        if (!Begin(request, EMode::kMemory, response)) return EOutcome::kLost;
        outcome = Drive([] { return false; });
        if (outcome != EOutcome::kTlsRefused || !AcceptRefusedCertificate()) break;
    }
    return outcome;
}

// Returns once a 2xx head is complete, with the body still to be read; an error answer is read on,
// so the start of its page is in the response. The first body bytes may already be held in
// fStream.
EOutcome CHttpConnection::StartDownload(const SRequest& request, SResponse* response) {
    EOutcome outcome = EOutcome::kLost;
    for (int attempt = 0; attempt < kCertificateTries; ++attempt) {
        if (!Begin(request, EMode::kDownload, response)) return EOutcome::kLost;
        outcome = Drive([this] { return fHeadEnded; });
        if (outcome != EOutcome::kTlsRefused || !AcceptRefusedCertificate()) break;
    }
    // Finish has not run yet, so the status has to be copied here.
    if (outcome == EOutcome::kAnswered && !fEnded) response->status = fStatus;
    fLastOutcome = outcome;
    return outcome;
}

// Returns the number of bytes, 0 at the end of the body, or -1 for a failure, with the reason in
// `outcome`. Held bytes go out before fEnded is looked at, so a transfer that has ended still
// hands over what came.
int CHttpConnection::ReadBody(char* buffer, int capacity, EOutcome* outcome) {
    for (;;) {
        const std::size_t pending = fStream.size() - fStreamAt;
        if (pending > 0) {
            const std::size_t count = std::min(pending, static_cast<std::size_t>(capacity));
            std::memcpy(buffer, fStream.data() + fStreamAt, count);
            fStreamAt += count;
            if (fStreamAt == fStream.size()) {
                fStream.clear();
                fStreamAt = 0;
            }
            *outcome = EOutcome::kAnswered;
            return static_cast<int>(count);
        }
        if (fEnded) {
            *outcome = fLastOutcome;
            return fLastOutcome == EOutcome::kAnswered ? 0 : -1;
        }
        if (!fActive) {
            *outcome = EOutcome::kLost;
            return -1;
        }
        // What libcurl hands over from here goes straight into the caller's buffer.
        fTarget = buffer;
        fTargetRoom = static_cast<std::size_t>(capacity);
        fTargetGot = 0;
        EOutcome driven = EOutcome::kAnswered;
        if (fPaused) {
            // Cleared before the call, because OnBody can run inside it and pause again.
            fPaused = false;
            // The held bytes may come at once, from inside this call.
            (void)curl_easy_pause(fEasy, CURLPAUSE_CONT);
        } else {
            driven = Drive([this] { return fTargetGot > 0 || fStream.size() > fStreamAt; });
        }
        const int got = static_cast<int>(fTargetGot);
        // The buffer is the caller's again, so a later callback must not find it.
        fTarget = nullptr;
        fTargetRoom = fTargetGot = 0;
        // If the transfer ended in the same pass that brought bytes, they are returned now and its
        // outcome waits for the next call.
        if (fEnded) fLastOutcome = driven;
        else if (driven != EOutcome::kAnswered) {
            *outcome = driven;
            return -1;
        }
        if (got > 0) {
            *outcome = EOutcome::kAnswered;
            return got;
        }
    }
}

// Returns when libcurl first asks for body bytes, or with the transfer ended if the server
// answered before that, for which a PUT's Expect line makes room. No piece has been supplied yet,
// so a second try after a certificate refusal loses none.
EOutcome CHttpConnection::StartUpload(const SRequest& request, SResponse* response) {
    EOutcome outcome = EOutcome::kLost;
    for (int attempt = 0; attempt < kCertificateTries; ++attempt) {
        if (!Begin(request, EMode::kUpload, response)) return EOutcome::kLost;
        outcome = Drive([this] { return fBodyWanted; });
        if (outcome != EOutcome::kTlsRefused || !AcceptRefusedCertificate()) break;
    }
    fLastOutcome = outcome;
    return outcome;
}

// Returns when libcurl has copied the whole piece, which may be before the network has taken it.
// Once the transfer has ended, a further piece is dropped and FinishUpload gives the stored
// outcome.
EOutcome CHttpConnection::WriteBody(const char* data, int length) {
    if (fEnded || !fActive) return fEnded ? EOutcome::kAnswered : EOutcome::kLost;
    fUploadData = data;
    fUploadLength = static_cast<std::size_t>(length);
    fUploadAt = 0;
    if (fPaused) {
        fPaused = false;
        (void)curl_easy_pause(fEasy, CURLPAUSE_CONT);
    }
    const EOutcome outcome = Drive([this] { return fUploadAt == fUploadLength; });
    // The bytes are the caller's again once this returns.
    fUploadData = nullptr;
    fUploadLength = 0;
    fUploadAt = 0;
    if (fEnded) fLastOutcome = outcome;
    return outcome;
}

// Works as WriteBody does, but OnRead reads from the descriptor at its current position. `sent`
// can fall short: when 1000 bytes are asked for and the file ends after 400, the next read gives 0
// and the call returns with 400 sent and `readFailed` false.
EOutcome CHttpConnection::WriteBodyFromFile(int file, int length, int* sent, bool* readFailed) {
    *sent = 0;
    *readFailed = false;
    if (fEnded || !fActive) return fEnded ? EOutcome::kAnswered : EOutcome::kLost;
    fUploadFile = file;
    fUploadLength = static_cast<std::size_t>(length);
    fUploadAt = 0;
    fUploadFileEnded = false;
    fUploadReadFailed = false;
    if (fPaused) {
        fPaused = false;
        (void)curl_easy_pause(fEasy, CURLPAUSE_CONT);
    }
    const EOutcome outcome =
        Drive([this] { return fUploadAt == fUploadLength || fUploadFileEnded || fUploadReadFailed; });
    *sent = static_cast<int>(fUploadAt);
    *readFailed = fUploadReadFailed;
    // A negative descriptor sends OnRead back to the bytes in memory.
    fUploadFile = -1;
    fUploadLength = 0;
    fUploadAt = 0;
    if (fEnded) fLastOutcome = outcome;
    return outcome;
}

EOutcome CHttpConnection::FinishUpload(SResponse* response) {
    if (fEnded) return fLastOutcome;
    if (!fActive) return EOutcome::kLost;
    // Makes OnRead return 0, the end of the body, where it would otherwise pause. Set before the
    // transfer resumes, since OnRead can run inside that call.
    fUploadEnded = true;
    if (fPaused) {
        fPaused = false;
        (void)curl_easy_pause(fEasy, CURLPAUSE_CONT);
    }
    fLastOutcome = Drive([] { return false; });
    (void)response;
    return fLastOutcome;
}

// Gets one header line a call, the status line and the empty line included. Returning anything but
// the length makes libcurl end the transfer with a write error.
size_t CHttpConnection::OnHeader(const char* data, size_t length) {
    fMoved += static_cast<curl_off_t>(length);
    const std::string_view line(data, length);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new answer (after a redirect, a 401 or a 100): nothing of the one before stays.
        const std::size_t space = line.find(' ');
        // "HTTP/1.1 207 Multi-Status" gives 207; a line without a space gives 0, which is no
        // success.
        fStatus = space == std::string_view::npos ? 0 : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
        fResponse->statusLine = Trimmed(line);
        fResponse->headers.clear();
        fResponse->body.clear();
        fErrorPageBytes = 0;
        fHeadEnded = false;
        return length;
    }
    if (line == "\r\n" || line == "\n") {
        // Only a 2xx head releases StartDownload: after a 401 or a redirect another answer may
        // follow.
        if (IsSuccessStatus(fStatus)) fHeadEnded = true;
        return length;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return length;
    // Split at the first colon, so a later one, as before a port in a Location, stays in the
    // value.
    fResponse->headers.emplace_back(Trimmed(line.substr(0, colon)), Trimmed(line.substr(colon + 1)));
    const auto& [name, value] = fResponse->headers.back();
    if (IsRedirectStatus(fStatus) && Follows(fOperation) && strcasecmp(name.c_str(), "Location") == 0 &&
        !SameOrigin(fServer, value)) {
        // Ended before libcurl follows it: nothing goes to another server, its answer never
        // passes for this one's.
        fResponse->redirectRefusal = "a redirect to another server is not followed";
        fRedirectRefused = true;
        return 0;
    }
    return length;
}

// Routes bytes by status and mode: a successful download to the waiting buffer or fStream, a
// successful answer in kMemory mode to the body reader or response->body, and the rest to the
// capped error text.
size_t CHttpConnection::OnBody(const char* data, size_t length) {
    fMoved += static_cast<curl_off_t>(length);
    const bool success = IsSuccessStatus(fStatus);
    if (success && fMode == EMode::kDownload) {
        const std::size_t pending = fStream.size() - fStreamAt;
        if (fTarget && pending == 0) {
            // A read waits and nothing is held before these bytes: they go to its buffer, and
            // only what does not fit is kept (a part taken can no longer be paused).
            const std::size_t taken = std::min(length, fTargetRoom - fTargetGot);
            std::memcpy(fTarget + fTargetGot, data, taken);
            fTargetGot += taken;
            if (taken == length) return length;
            fStream.clear();
            fStreamAt = 0;
            fStream.append(data + taken, length - taken);
            return length;
        }
        // When nothing is held, a block is taken whatever its size, so a pause happens only while
        // ReadBody has bytes to hand out. libcurl delivers a paused block again, so none of it may
        // be stored here.
        if (pending > 0 && pending + length > kStreamLimit) {
            // Held by libcurl until the reader has taken what is here.
            fPaused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        // Dropping the part already read keeps the buffer from growing over a long download.
        if (fStreamAt > 0) {
            fStream.erase(0, fStreamAt);
            fStreamAt = 0;
        }
        fStream.append(data, length);
        return length;
    }
    std::string& body = fResponse->body;
    if (success && fMode == EMode::kMemory && fBodyReader) {
        // Read as it comes, an answer costs no memory, but an endless one would never end.
        fReaderBytes += length;
        if (fReaderBytes > fTimings.readBodyLimit) {
            fTooLarge = true;
            return 0;
        }
        if (fBodyReader(std::string_view(data, length))) return length;
        fReaderRefused = true;
        return 0;
    }
    if (success && fMode == EMode::kMemory) {
        if (body.size() + length > kMemoryBodyLimit) {
            fTooLarge = true;
            return 0;
        }
        body.append(data, length);
        return length;
    }
    // An error page (or an upload's answer): its start is kept for the reply, and its status
    // says all the rest would.
    if (body.size() < kErrorBodyLimit) body.append(data, std::min(length, kErrorBodyLimit - body.size()));
    fErrorPageBytes += length;
    if (fErrorPageBytes > kErrorPageReadLimit) {
        fErrorPageCut = true;
        return 0;
    }
    return length;
}

// Setting fBodyWanted lets StartUpload return. Returning 0 would tell libcurl that the body is
// over, so a lack of data pauses instead, until the next write call or FinishUpload resumes.
size_t CHttpConnection::OnRead(char* buffer, size_t capacity) {
    fBodyWanted = true;
    const std::size_t pending = fUploadLength - fUploadAt;
    if (pending == 0) {
        if (fUploadEnded) return 0;
        fPaused = true;
        return CURL_READFUNC_PAUSE;
    }
    // With 5000 bytes left and room for 4096, this call takes 4096 and the next one 904.
    const std::size_t count = std::min(pending, capacity);
    if (fUploadFile >= 0) return ReadUploadFile(buffer, count);
    std::memcpy(buffer, fUploadData + fUploadAt, count);
    fUploadAt += count;
    fMoved += static_cast<curl_off_t>(count);
    return count;
}

// Straight from the file into libcurl's buffer. The end of the file or a read error pauses
// the request, as an empty piece does: the caller decides how the upload ends.
size_t CHttpConnection::ReadUploadFile(char* buffer, std::size_t count) {
    ssize_t got;
    // A signal can interrupt the read before it has brought a byte; that is no read error, so it
    // is tried again.
    do {
        got = read(fUploadFile, buffer, count);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        (got == 0 ? fUploadFileEnded : fUploadReadFailed) = true;
        fPaused = true;
        return CURL_READFUNC_PAUSE;
    }
    fUploadAt += static_cast<std::size_t>(got);
    fMoved += static_cast<curl_off_t>(got);
    return static_cast<size_t>(got);
}

// A nonzero result makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which OutcomeOf turns into
// stopped or disconnected.
int CHttpConnection::OnProgress(curl_off_t, curl_off_t) {
    // A raised request ends the transfer from inside libcurl too.
    return fHost.HttpRequestRaised() != 0 ? 1 : 0;
}

}  // namespace dav
