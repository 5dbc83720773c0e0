// One client's HTTP connection: a libcurl easy handle kept for the session
// (its connection, its log-in state and its TLS session are reused from
// request to request), driven by a multi handle so that every wait also
// watches the engine's stop and disconnect events and ends the moment one is
// raised. A request either runs whole, its answer read into memory, or is
// streamed: a download hands its body out piece by piece and an upload takes
// its body piece by piece, so a file never has to fit in memory.
//
// Only the body of a 2xx answer reaches a download's reader: the page of a
// 401 answered with credentials, of a redirect or of an error goes to the
// error text only. Everything runs on the thread of the current command.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/StopEvent.h"
#include "engine/SlowTransfer.h"
#include "engine/TlsLayer.h"
#include "protocols/webdav/DavAddress.h"
#include "protocols/webdav/DavHeaders.h"

namespace dav {

inline constexpr double kConnectLimit = 30.0;     // for the TCP connection and the TLS handshake
inline constexpr double kInactivityLimit = 60.0;  // no byte either way while a request waits
inline constexpr double kPollStep = 0.5;          // one pass of a wait
inline constexpr double kNoticeInterval = 4.0;    // the wait indicator's beat
// Redirects are followed only within the server's origin, only for GET and PROPFIND, and at
// most this many in a row.
inline constexpr long kMaxRedirects = 5;
// An answer read into memory holds at most this much.
inline constexpr std::size_t kMemoryBodyLimit = 256u * 1024 * 1024;
// An answer handed to a body reader as it comes (a listing) costs no memory of its own, and its
// reader bounds what it keeps; this ends one without end. Apache's listing of a million items
// is 527 MB long (770 MB with every property).
inline constexpr std::size_t kReadBodyLimit = std::size_t{2} * 1024 * 1024 * 1024;
// What an error page keeps of its text.
inline constexpr std::size_t kErrorBodyLimit = 64 * 1024;
// What is read of an error page before the exchange ends without its rest: a page without end
// would otherwise hold the request for good.
inline constexpr std::size_t kErrorPageReadLimit = 1024 * 1024;
// A download holds at most about this much between two reads.
inline constexpr std::size_t kStreamLimit = 1024 * 1024;
// libcurl's send buffer, and its receive buffer for everything but a download.
inline constexpr long kBufferBytes = 512 * 1024;
// A download's receive buffer: no larger than the engine's block, so what one receive brings goes
// straight into the reader's buffer and none of it waits to be copied a second time.
inline constexpr long kDownloadBufferBytes = 256 * 1024;

struct SHttpTimings {
    double connectLimit = kConnectLimit;
    double inactivityLimit = kInactivityLimit;
    double pollStep = kPollStep;
    double noticeInterval = kNoticeInterval;
    double lowSpeedLimit = kLowSpeedLimit;
    double lowSpeedBytesPerSecond = kLowSpeedBytesPerSecond;
    std::size_t readBodyLimit = kReadBodyLimit;
};

// What the connection needs of its client.
class CHttpHost {
public:
    virtual ~CHttpHost() = default;
    virtual SStopEvents HttpStopEvents() = 0;
    // Which request is raised now: 0 none, 1 stop, 2 disconnect.
    virtual int HttpRequestRaised() = 0;
    // The wait indicator: called every noticeInterval while a request waits.
    virtual void HttpWaitNotice() = 0;
    // The question about a certificate that is not trusted; true when the user accepts it.
    virtual bool HttpAcceptCertificate(const TlsPeerCheck& check) = 0;
};

// How an exchange ended.
enum class EOutcome {
    kAnswered,       // the server answered; the status says how
    kStopped,        // the stop request ended it
    kDisconnected,   // the disconnect request ended it
    kTimedOut,       // nothing moved for the inactivity limit
    kTooSlow,        // bytes moved, but slower than the low-speed limit allows
    kNoConnection,   // the server could not be reached (refused, unknown host, connect time-out)
    kLost,           // the connection failed on the way
    kTlsRefused,     // the certificate was not accepted
    kTooLarge,       // the answer was longer than an answer in memory may be
};

struct SRequest {
    EOperation operation = EOperation::kOptions;
    std::string path;  // decoded, absolute
    std::string query;  // sent after "?" as it stands (escaped already); none when empty
    SHeaderValues values;
    std::string body;  // a request body held in memory
    unsigned long long uploadSize = 0;  // PUT: the bytes that WriteBody will give
    // When set, a 2xx answer's body goes to this as it arrives instead of into
    // memory; false refuses the rest (the exchange ends as answered).
    std::function<bool(std::string_view)> bodyReader;
};

// Why no server answered, for the alert.
enum class EUnreached { kNone, kLookUp, kConnect, kTimedOut, kTls };

struct SResponse {
    long status = 0;
    EUnreached unreached = EUnreached::kNone;
    std::string statusLine;  // "HTTP/1.1 207 Multi-Status"
    Headers headers;         // the answer's own (the last response's, after redirects and log-in)
    std::string body;        // an answer in memory, or the start of an error page
    std::string error;       // why the exchange failed, when it did
    // Why the redirect this answer asks for was not followed ("" when it is no such answer).
    std::string redirectRefusal;
    // The path the answer came from after redirects (decoded).
    std::string finalPath;
    // A header's value ("" when none), its name in any case.
    std::string Header(const char* name) const;
};

class CHttpConnection {
public:
    explicit CHttpConnection(CHttpHost& host);
    ~CHttpConnection();
    CHttpConnection(const CHttpConnection&) = delete;
    CHttpConnection& operator=(const CHttpConnection&) = delete;

    void SetServer(const SAddress& address);
    const SAddress& Server() const { return fServer; }
    // Credentials for the methods in `methods` (CURLAUTH_* bits; 0 sends none).
    void SetCredentials(const std::string& user, const std::string& password, unsigned long methods);
    // The methods the last 401 offered.
    unsigned long OfferedMethods() const;
    void SetTimings(const SHttpTimings& timings) { fTimings = timings; }
    const SHttpTimings& Timings() const { return fTimings; }
    // Forgets every connection, log-in state and TLS session.
    void Reset();

    // One request answered whole.
    EOutcome Perform(const SRequest& request, SResponse* response);

    // A download: returns once a 2xx answer's head is in (its body then
    // comes through ReadBody) or the exchange ended otherwise.
    EOutcome StartDownload(const SRequest& request, SResponse* response);
    // The next body bytes: their count, 0 at the end, -1 when the exchange
    // failed (`outcome` says how).
    int ReadBody(char* buffer, int capacity, EOutcome* outcome);

    // An upload: returns once the server wants the body, or the exchange ended.
    EOutcome StartUpload(const SRequest& request, SResponse* response);
    // Hands `length` bytes to the upload; kAnswered when all went out.
    EOutcome WriteBody(const char* data, int length);
    // As WriteBody, with up to `length` bytes that libcurl reads from `file` itself, so they
    // are copied once. `*sent` gets what went; `*readFailed` whether the file could not be read.
    EOutcome WriteBodyFromFile(int file, int length, int* sent, bool* readFailed);
    // The end of the body, and the server's answer.
    EOutcome FinishUpload(SResponse* response);

    // Ends a streamed exchange that is still running; its connection is dropped.
    void Abandon();
    bool Streaming() const { return fActive; }
    // Only after an answer: the exchange ended on the server's answer.
    bool Ended() const { return fEnded; }

private:
    friend struct CHttpCallbacks;
    friend struct CTlsCallbacks;

    enum class EMode { kMemory, kDownload, kUpload };

    bool Begin(const SRequest& request, EMode mode, SResponse* response);
    void Configure(const SRequest& request, EMode mode);
    EOutcome Drive(const std::function<bool()>& ready);
    // While an upload sends: the server closed its side of the connection (it will read
    // no more), so the body can never arrive.
    bool PeerClosed();
    EOutcome Finish();
    EOutcome OutcomeOf(CURLcode code);
    EUnreached UnreachedOf(CURLcode code) const;
    // Asks about the certificate the last handshake refused; true when it is accepted now.
    bool AcceptRefusedCertificate();
    void Detach();
    void MakeHandles();

    // libcurl's callbacks, through CHttpCallbacks.
    size_t OnHeader(const char* data, size_t length);
    size_t OnBody(const char* data, size_t length);
    size_t OnRead(char* buffer, size_t capacity);
    size_t ReadUploadFile(char* buffer, std::size_t count);
    int OnProgress(curl_off_t down, curl_off_t up);

    CHttpHost& fHost;
    SHttpTimings fTimings;
    SAddress fServer;
    std::string fUser;
    std::string fPassword;
    unsigned long fMethods = 0;
    CURL* fEasy = nullptr;
    CURLM* fMulti = nullptr;
    curl_slist* fHeaderList = nullptr;

    // The exchange in progress.
    EMode fMode = EMode::kMemory;
    SResponse* fResponse = nullptr;
    bool fActive = false;
    bool fEnded = false;
    CURLcode fResult = CURLE_OK;
    EOutcome fLastOutcome = EOutcome::kAnswered;  // how a streamed exchange ended
    long fStatus = 0;           // of the response being read
    bool fHeadEnded = false;    // a 2xx head is complete
    bool fBodyWanted = false;   // an upload's body was asked for
    bool fPaused = false;
    bool fTooLarge = false;
    std::function<bool(std::string_view)> fBodyReader;
    bool fReaderRefused = false;  // the body reader refused the rest
    std::size_t fReaderBytes = 0;  // what the body reader was given
    EOperation fOperation = EOperation::kOptions;
    bool fRedirectRefused = false;  // a redirect to another origin ended the exchange
    bool fErrorPageCut = false;     // an error page longer than is read ended the exchange
    std::size_t fErrorPageBytes = 0;  // what came of the error page so far
    std::string fStream;        // download bytes not handed out yet
    std::size_t fStreamAt = 0;
    // While a read waits: its buffer, which received bytes fill before any waits in fStream.
    char* fTarget = nullptr;
    std::size_t fTargetRoom = 0;
    std::size_t fTargetGot = 0;
    const char* fUploadData = nullptr;  // the caller's upload bytes during WriteBody
    std::size_t fUploadLength = 0;
    std::size_t fUploadAt = 0;
    bool fUploadEnded = false;
    int fUploadFile = -1;            // during WriteBodyFromFile: the file libcurl reads from
    bool fUploadFileEnded = false;   // the file ended before the bytes asked for
    bool fUploadReadFailed = false;
    curl_off_t fMoved = 0;      // bytes either way, for the inactivity limit
    // The low-speed limit's measure: time spent waiting on the network since it began, and
    // the bytes moved by then.
    double fPaceWaited = 0;
    curl_off_t fPaceMoved = 0;
    char fErrorText[CURL_ERROR_SIZE] = {};

    // The certificate refused in the last handshake, for the question.
    std::optional<TlsPeerCheck> fRefused;
};

}  // namespace dav
