// The request loop of the S3 client: its request context, one request at a
// time driven step by step, the response callbacks every request shares, and
// the transcript lines of the requests.
#include <poll.h>
#include <sys/select.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "protocols/s3/CAmazonS3.h"
#include "protocols/s3/S3ResponseCode.h"

namespace {

// The content type of a web page, in any of its forms.
constexpr const char* kPageType = "html";
constexpr const char* kNoContextText = "libs3 context initialization error: %d - %s\n";

// What the service's own error codes say, where they say more than their HTTP status.
struct SCodeWords {
    // Looked up by status from the front, so of two entries with the same status the first would
    // win.
    S3Status status;
    const char* words;
};
constexpr SCodeWords kCodeWords[] = {
    {S3StatusErrorAccessDenied, "The server refused access"},
    {S3StatusErrorInvalidAccessKeyId, "The server knows no such access key"},
    {S3StatusErrorSignatureDoesNotMatch, "The server refused the secret key"},
    {S3StatusErrorRequestTimeTooSkewed, "This computer's clock is too far from the server's"},
    {S3StatusErrorExpiredToken, "The server refused the expired token"},
    {S3StatusErrorNoSuchBucket, "The server has no such bucket"},
    {S3StatusErrorNoSuchKey, "The server has no such file"},
    {S3StatusErrorBucketNotEmpty, "The bucket is not empty"},
    {S3StatusErrorBucketAlreadyExists, "A bucket of that name already exists"},
    {S3StatusErrorBucketAlreadyOwnedByYou, "That bucket already exists and is yours"},
    {S3StatusErrorTooManyBuckets, "The account holds as many buckets as it may"},
    {S3StatusErrorEntityTooLarge, "The file is larger than the server takes"},
    {S3StatusErrorBadDigest, "The server received other bytes than were sent"},
    {S3StatusErrorIncompleteBody, "The server received fewer bytes than were announced"},
    {S3StatusErrorRequestTimeout, "The server stopped waiting for the request's bytes"},
    {S3StatusErrorSlowDown, "The server asks for fewer requests at a time"},
    {S3StatusErrorInternalError, "The server failed with an internal error"},
    {S3StatusErrorNotImplemented, "The server does not do this"},
    {S3StatusErrorInvalidRange, "The part asked for lies beyond the file's end"},
    {S3StatusErrorPermanentRedirect, "The server sends the request to another address, which Ostrel does not follow"},
    {S3StatusErrorTemporaryRedirect, "The server sends the request to another address, which Ostrel does not follow"},
    {S3StatusErrorRedirect, "The server sends the request to another address, which Ostrel does not follow"},
};

// What an HTTP status says, for an answer whose code says nothing more.
const char* HttpWords(long httpStatus) {
    // Statuses without wording of their own fall through to the range tests below: 418 becomes
    // "The server refused the request". Below 300, and for 0 when no answer came, the result is
    // null, which tells FailureWords to judge by the libs3 status instead.
    switch (httpStatus) {
        case 301: case 302: case 303: case 307: case 308:
            return "The server sends the request to another address, which Ostrel does not follow";
        case 400: return "The server refused the request as malformed";
        case 401: case 403: return "The server refused access";
        case 404: return "The server has no such file or bucket";
        case 405: return "The server does not allow this request here";
        case 409: return "The request conflicts with the bucket's state";
        case 411: return "The server wants the length of the bytes first";
        case 412: return "The file is no longer as it was";
        case 413: return "The file is larger than the server takes";
        case 416: return "The part asked for lies beyond the file's end";
        case 500: return "The server failed with an internal error";
        case 501: return "The server does not do this";
        case 502: case 504: return "A server in between got no good answer from the service";
        case 503: return "The service is unavailable or asks for fewer requests at a time";
        case 507: return "The server has no room left to store the file";
        default: break;
    }
    if (httpStatus >= 300 && httpStatus < 400)
        return "The server sends the request to another address, which Ostrel does not follow";
    if (httpStatus >= 400 && httpStatus < 500) return "The server refused the request";
    if (httpStatus >= 500) return "The server failed";
    return nullptr;
}

}  // namespace

// Goes from the most specific source to the least: the service's own code, then the HTTP status,
// then the libs3 status, then a general sentence. The result is never null and points to a string
// literal, so the caller has nothing to free.
const char* CAmazonS3::FailureWords(S3Status status, long httpStatus, bool answered) {
    for (const SCodeWords& code : kCodeWords)
        if (code.status == status) return code.words;
    if (const char* words = HttpWords(httpStatus)) return words;
    // Reached when the HTTP status names no failure, as when no answer came or a 200 answer was
    // cut short.
    switch (status) {
        case S3StatusNameLookupError: return "The server's name could not be looked up";
        case S3StatusFailedToConnect: return "The server could not be reached";
        case S3StatusServerFailedVerification: return "The server's certificate is not one this computer trusts";
        case S3StatusConnectionFailed:
            return answered ? "The server stopped sending, and the connection was given up"
                            : "The server gave no answer, and the connection was given up";
        // ReadBlock sets this status too when a body ends early. With HTTP 200 and 10 of 50 bytes
        // received, ReplyFromStatus then writes "The connection broke off before the answer was
        // complete (HTTP 200: 10 B of the 50 B announced came)."
        case S3StatusInternalError:
            // Any failure of libcurl's own ends so: a connection that broke off, mostly.
            return answered ? "The connection broke off before the answer was complete"
                            : "The connection ended without an answer from the server";
        case S3StatusOutOfMemory: return "There is not enough memory";
        case S3StatusInterrupted: return "The request was stopped";
        case S3StatusAbortedByCallback: return "Ostrel gave the answer up";
        case S3StatusXmlParseFailure: return "The server's answer could not be read";
        case S3StatusXmlDocumentTooLarge: return "The server's answer is too large";
        case S3StatusHttpErrorMovedTemporarily:
            return "The server sends the request to another address, which Ostrel does not follow";
        // These four serve answers whose HTTP status could not be read from the handle, and reuse
        // the wording it would have given.
        case S3StatusHttpErrorBadRequest: return HttpWords(400);
        case S3StatusHttpErrorForbidden: return HttpWords(403);
        case S3StatusHttpErrorNotFound: return HttpWords(404);
        case S3StatusHttpErrorConflict: return HttpWords(409);
        default: break;
    }
    // The range test relies on libs3 declaring its bucket-name statuses next to each other.
    if (status >= S3StatusInvalidBucketNameTooLong && status <= S3StatusInvalidBucketNameDotQuadNotation)
        return "The bucket's name is not one the service takes";
    return "The request failed";
}

// libs3 hands both callbacks the data pointer given when the request was started, and they cast it
// back to CAmazonS3, so a request using this handler must pass the client itself.
const S3ResponseHandler CAmazonS3::kResponseHandler = {&CAmazonS3::PropertiesCallback, &CAmazonS3::CompleteCallback};

// Can be called repeatedly: an existing context is kept. On failure fContext stays null, which
// WaitForS3Finish reports as a closed connection.
bool CAmazonS3::MakeContext() {
    if (fContext) return true;
    const S3Status status = S3_create_request_context(&fContext);
    if (status == S3StatusOK) return true;
    fContext = nullptr;
    std::printf(kNoContextText, static_cast<int>(status), S3_get_status_name(status));
    return false;
}

void CAmazonS3::DropContext() {
    if (!fContext) return;
    // Requests still in it end with "Interrupted" through the completion callback.
    S3_destroy_request_context(fContext);
    // Cleared only after the destruction, because the completion callbacks run inside it; a second
    // call then does nothing.
    fContext = nullptr;
}

// Ends whatever is running and leaves a new context for the next request. It does not touch
// fError, so callers set or restore that themselves.
void CAmazonS3::ResetContext(S3Status why) {
    DropContext();
    // Written after DropContext, because the completion callback has by then stored "Interrupted"
    // as the status and the reason given here has to replace it. It also marks the request done
    // when there was no context to drop.
    fRequest.done = true;
    fRequest.status = why;
    (void)MakeContext();
}

// The returned struct only borrows its strings: the bucket name points into the caller's argument
// and the rest into fEndpoint and fLink, so none of them may change or go away while the struct is
// in use. An empty bucket becomes null, which libs3 takes as a request without a bucket.
S3BucketContext CAmazonS3::BucketContext(const std::string& bucket) const {
    S3BucketContext context{};
    context.hostName = fEndpoint.host.c_str();
    context.bucketName = bucket.empty() ? nullptr : bucket.c_str();
    context.protocol = fEndpoint.protocol;
    context.uriStyle = fEndpoint.style;
    context.accessKeyId = fLink.userName.c_str();
    context.secretAccessKey = fLink.password.c_str();
    return context;
}

// Must run before the libs3 call that starts the request, since it clears the last request's
// results and names the slot for the new handle.
void CAmazonS3::BeginRequest(const char* method, const std::string& bucket, const std::string& key) {
    // The context runs one request at a time: a GET left open for a read that did not come ends.
    DropReadAhead();
    fLoggedInBuckets.clear();
    // Comes after DropReadAhead, which still needs the old request's done flag to tell whether a
    // GET is running, and before the slot is named, as the reset also clears the handle.
    fRequest = SRequest{};
    fRequest.done = false;
    s3::SetNextRequestHandle(&fRequest.handle);
    fError = FtpNoErr;
    // Starts the low-speed window of Step afresh, so that an earlier request's waiting time and
    // bytes do not count against this one.
    fPaceWaited = 0;
    fPaceMoved = PacedBytes();
    std::string line = std::string(method) + " /" + bucket;
    if (!key.empty()) line += "/" + key;
    line += "\r";
    SendToTranscript(line.c_str(), kRTFCommand);
}

S3Status CAmazonS3::PropertiesCallback(const S3ResponseProperties* properties, void* data) {
    auto* client = static_cast<CAmazonS3*>(data);
    if (!client) return S3StatusInternalError;
    // StartGet waits for this flag, and FailureWords uses it to tell an answer that broke off from
    // none at all.
    client->fRequest.headers = true;
    if (properties) {
        client->fRequest.contentLength = properties->contentLength;
        client->fRequest.lastModified = properties->lastModified;
    }
    // A contentLength of 0 could mean an empty object or a missing header. Looking for the header
    // itself separates the two, and GetSizeAndPasv falls back to GetSize when it is missing.
    if (client->fRequest.handle)
        client->fRequest.lengthAnnounced = !s3::ResponseHeader(client->fRequest.handle, "Content-Length").empty();
    if (properties && properties->eTag) client->fRequest.eTag = properties->eTag;
    // A log-in or error page that says 200 would read as an empty folder.
    if (client->fRequest.document && properties && properties->contentType &&
        strcasestr(properties->contentType, kPageType)) {
        // The text ends up in the parentheses of the reply, unless the completion callback brings
        // a message of its own to replace it.
        client->fRequest.errorMessage = std::string("the answer is a page (") + properties->contentType + "), no listing";
        return S3StatusAbortedByCallback;
    }
    return S3StatusOK;
}

// Also runs from within S3_destroy_request_context, so it only records results here and must not
// use or replace the context.
void CAmazonS3::CompleteCallback(S3Status status, const S3ErrorDetails* details, void* data) {
    auto* client = static_cast<CAmazonS3*>(data);
    if (!client) return;
    client->fRequest.done = true;
    client->fRequest.status = status;
    // The handle goes back to libs3 once this returns.
    if (client->fRequest.handle) client->fRequest.httpStatus = s3::ResponseCode(client->fRequest.handle);
    // libs3 reports a PUT's headers as its body starts going out, before the answer: its ETag is read here.
    if (client->fRequest.handle && client->fRequest.eTag.empty())
        client->fRequest.eTag = s3::ResponseHeader(client->fRequest.handle, "ETag");
    // Both the handle and the slot are emptied, so nothing reads a handle that libs3 may already
    // have given to another request.
    client->fRequest.handle = nullptr;
    s3::SetNextRequestHandle(nullptr);
    if (details && details->message) client->fRequest.errorMessage = details->message;
}

// Sleeps until a socket of the request or a stop event is ready, or the time is up. It returns
// false only when libs3 cannot name its sockets; a timeout or an interrupted poll counts as
// success, and the next Step looks again.
bool CAmazonS3::WaitForActivity(double* lastActivity) {
    fd_set readSet, writeSet, exceptSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&exceptSet);
    int maxFd = -1;
    if (S3_get_request_context_fdsets(fContext, &readSet, &writeSet, &exceptSet, &maxFd) != S3StatusOK) return false;
    std::vector<pollfd> fds;
    // The bound by FD_SETSIZE matters because FD_ISSET is undefined for descriptors beyond the
    // set.
    for (int fd = 0; fd <= maxFd && fd < FD_SETSIZE; ++fd) {
        short events = 0;
        if (FD_ISSET(fd, &readSet)) events |= POLLIN;
        if (FD_ISSET(fd, &writeSet)) events |= POLLOUT;
        if (FD_ISSET(fd, &exceptSet)) events |= POLLPRI;
        if (events) fds.push_back({fd, events, 0});
    }
    // Marks where the request's sockets end and the stop descriptors begin. Only the first group
    // refreshes lastActivity below, so a stop event wakes the poll without passing for a sign of
    // life from the server.
    const std::size_t sockets = fds.size();
    for (int fd : StopEvents().fds)
        if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    int timeout = fStepMillis;
    const std::int64_t wanted = S3_get_request_context_timeout(fContext);
    // A negative value means libs3 has no wish, and fStepMillis stands. Otherwise the shorter wait
    // wins: with steps of 200 ms and a wish of 50, the poll lasts at most 50 ms.
    if (wanted >= 0 && wanted < timeout) timeout = static_cast<int>(wanted);
    const int ready = poll(fds.data(), fds.size(), timeout);
    if (ready > 0) {
        for (std::size_t i = 0; i < sockets; ++i)
            if (fds[i].revents) *lastActivity = WaitClock();
    }
    return true;
}

// Runs the request once and, if nothing moved, waits for the network. True means call again; on
// false fRequest.done is set, whether the request completed or was given up, and fError or
// fRequest.status holds the reason. The caller owns lastActivity and sets it to the current time
// before its first step.
bool CAmazonS3::Step(double* lastActivity) {
    int remaining = 0;
    // Taken before the run, because the data callbacks raise fMovedBytes during it.
    const std::uint64_t movedBefore = fMovedBytes;
    const S3Status step = S3_runonce_request_context(fContext, &remaining);
    if (step != S3StatusOK) {
        // fError is left as it was, so Finished builds the reply from this status.
        ResetContext(step);
        return false;
    }
    // Tested before completion, so a disconnection wins even over a request that finished in this
    // very step.
    if (fLink.disconnectRequest.Get()) {
        fError = FtpDiscErr;
        ResetContext(S3StatusInterrupted);
        return false;
    }
    if (ThreadShouldStop()) {
        fError = FtpUserErr;
        ResetContext(S3StatusInterrupted);
        return false;
    }
    if (remaining == 0 || fRequest.done) {
        fRequest.done = true;
        return false;
    }
    // Bytes came or went: the caller hands them on (to the file, or the next
    // block in) while the socket fills again, and the next step waits.
    if (fMovedBytes != movedBefore) {
        *lastActivity = WaitClock();
        return true;
    }
    const double waitBegan = WaitClock();
    if (!WaitForActivity(lastActivity)) {
        ResetContext(S3StatusInternalError);
        return false;
    }
    // Only the time spent waiting on the network counts: a walk that takes its time with the
    // bytes holds the transfer, and that is no slow server.
    fPaceWaited += WaitClock() - waitBegan;
    // For example, with a limit of 30 seconds and a floor of 10 bytes a second, 200 bytes in 30
    // seconds of waiting is below the 300 needed and ends the request. No bytes at all is not
    // judged here but left to the inactivity limit below.
    if (fPaceWaited >= fLowSpeedLimit) {
        const std::uint64_t paced = PacedBytes() - fPaceMoved;
        if (paced > 0 && static_cast<double>(paced) < kLowSpeedBytesPerSecond * fPaceWaited) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "The server kept below %d bytes a second for %d seconds. Ostrel is disconnecting.\r",
                          static_cast<int>(kLowSpeedBytesPerSecond), static_cast<int>(fLowSpeedLimit));
            SendToTranscript(line, kRTFNotice);
            std::snprintf(line, sizeof line, "The server sent less than %d bytes a second for %d seconds.",
                          static_cast<int>(kLowSpeedBytesPerSecond), static_cast<int>(fLowSpeedLimit));
            // Finished returns early on a timeout without calling ReplyFromStatus, so the reply
            // set here is the one that remains.
            fReply.Reset();
            fReply = line;
            fError = FtpTimeoutErr;
            ResetContext(S3StatusInterrupted);
            return false;
        }
        // A new window begins after each check, so a fast start cannot hide a later slowdown.
        fPaceWaited = 0;
        fPaceMoved = PacedBytes();
    }
    // lastActivity moves on with transferred bytes and with socket events, so this limit is met
    // only after a stretch with neither.
    if (WaitClock() - *lastActivity > FtpTimings().dataInactivityLimit) {
        char line[160];
        std::snprintf(line, sizeof line, "No reply from the server in the last %d seconds. Ostrel is disconnecting.\r",
                      static_cast<int>(FtpTimings().dataInactivityLimit));
        SendToTranscript(line, kRTFNotice);
        // The alert says it too: the request's last reply would be an earlier request's.
        std::snprintf(line, sizeof line, "No data came from the server for %d seconds.",
                      static_cast<int>(FtpTimings().dataInactivityLimit));
        fReply.Reset();
        fReply = line;
        fError = FtpTimeoutErr;
        ResetContext(S3StatusInterrupted);
        return false;
    }
    return true;
}

bool CAmazonS3::WaitForS3Finish() {
    // The context can be missing if it was never made or if ResetContext failed to make a new one;
    // Step would hand the null to libs3.
    if (!fContext) {
        fError = FtpClosedErr;
        return false;
    }
    double lastActivity = WaitClock();
    while (Step(&lastActivity)) {
    }
    return Finished();
}

// Turns the ended request into fError, fReply and a transcript line. It reads fRequest, so it has
// to run before the next BeginRequest clears that.
bool CAmazonS3::Finished() {
    // A stop, a disconnection or a silent server set their own error.
    if (fError == FtpUserErr || fError == FtpDiscErr || fError == FtpTimeoutErr) return false;
    if (fRequest.status == S3StatusOK) {
        fError = FtpNoErr;
        fReply.Reset();
        SendToTranscript(" - OK\r", kRTFReply);
        return true;
    }
    ReplyFromStatus();
    // An interruption that set no error of its own is reported as a stop by the user, not as a
    // refusal by the server.
    fError = fRequest.status == S3StatusInterrupted ? FtpUserErr : FtpReplyErr;
    return false;
}

// For a missing key answered with 404 and the message "gone", the reply is "The server has no such
// file (HTTP 404, NoSuchKey: gone)." Parts that are absent drop out together with their
// separators.
void CAmazonS3::ReplyFromStatus() {
    const S3Status status = fRequest.status;
    const long http = fRequest.httpStatus;
    const std::string name = S3_get_status_name(status);
    // In parentheses: the HTTP status, the service's own code and its message.
    std::string detail;
    if (http != 0) detail = "HTTP " + std::to_string(http);
    static constexpr const char* kCodePrefix = "Error";
    const bool serviceCode =
        status >= S3StatusErrorAccessDenied && status < S3StatusErrorUnknown && name.rfind(kCodePrefix, 0) == 0;
    // Cuts the "Error" that libs3 puts before the service's code, so "ErrorNoSuchKey" is shown as
    // "NoSuchKey".
    if (serviceCode)
        detail += (detail.empty() ? "" : ", ") + name.substr(std::strlen(kCodePrefix));
    if (!fRequest.errorMessage.empty()) detail += (detail.empty() ? "" : ": ") + fRequest.errorMessage;
    // Either the headers or an HTTP status proves that the server answered, which picks between
    // the two wordings for a lost connection.
    std::string text = FailureWords(status, http, fRequest.headers || http != 0);
    if (!detail.empty()) text += " (" + detail + ")";
    text += ".";
    // Bucket names the service refuses say what a bucket's name must be.
    if (status >= S3StatusInvalidBucketNameTooLong && status <= S3StatusInvalidBucketNameDotQuadNotation) {
        CString hint;
        // If the resource cannot be loaded, the reply goes out without the hint.
        if (hint.GetFromRes("S3BucketShort2")) text += "\n" + hint.ToUTF8();
    }
    fReply.Reset();
    fReply = text.c_str();
    // The transcript keeps libs3's own name of the failure, for a report.
    std::string line = " - " + text;
    // A service code already stands in the parentheses, so the name is added only for other
    // failures.
    if (!serviceCode) line += " [" + name + "]";
    SendToTranscript((line + "\r").c_str(), kRTFWarning);
}
