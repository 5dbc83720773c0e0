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

namespace {

// The content type of a web page, in any of its forms.
constexpr const char* kPageType = "html";
constexpr const char* kNoContextText = "libs3 context initialization error: %d - %s\n";

}  // namespace

const S3ResponseHandler CAmazonS3::kResponseHandler = {&CAmazonS3::PropertiesCallback, &CAmazonS3::CompleteCallback};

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
    fContext = nullptr;
}

void CAmazonS3::ResetContext(S3Status why) {
    DropContext();
    fRequest.done = true;
    fRequest.status = why;
    (void)MakeContext();
}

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

void CAmazonS3::BeginRequest(const char* method, const std::string& bucket, const std::string& key) {
    fRequest = SRequest{};
    fRequest.done = false;
    fError = FtpNoErr;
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
    client->fRequest.headers = true;
    if (properties) client->fRequest.contentLength = properties->contentLength;
    if (properties && properties->eTag) client->fRequest.eTag = properties->eTag;
    // A log-in or error page that says 200 would read as an empty folder.
    if (client->fRequest.document && properties && properties->contentType &&
        strcasestr(properties->contentType, kPageType)) {
        client->fRequest.errorMessage = std::string("the answer is a page (") + properties->contentType + "), no listing";
        return S3StatusAbortedByCallback;
    }
    return S3StatusOK;
}

void CAmazonS3::CompleteCallback(S3Status status, const S3ErrorDetails* details, void* data) {
    auto* client = static_cast<CAmazonS3*>(data);
    if (!client) return;
    client->fRequest.done = true;
    client->fRequest.status = status;
    if (details && details->message) client->fRequest.errorMessage = details->message;
}

bool CAmazonS3::WaitForActivity(double* lastActivity) {
    fd_set readSet, writeSet, exceptSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&exceptSet);
    int maxFd = -1;
    if (S3_get_request_context_fdsets(fContext, &readSet, &writeSet, &exceptSet, &maxFd) != S3StatusOK) return false;
    std::vector<pollfd> fds;
    for (int fd = 0; fd <= maxFd && fd < FD_SETSIZE; ++fd) {
        short events = 0;
        if (FD_ISSET(fd, &readSet)) events |= POLLIN;
        if (FD_ISSET(fd, &writeSet)) events |= POLLOUT;
        if (FD_ISSET(fd, &exceptSet)) events |= POLLPRI;
        if (events) fds.push_back({fd, events, 0});
    }
    const std::size_t sockets = fds.size();
    for (int fd : StopEvents().fds)
        if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    int timeout = fStepMillis;
    const std::int64_t wanted = S3_get_request_context_timeout(fContext);
    if (wanted >= 0 && wanted < timeout) timeout = static_cast<int>(wanted);
    const int ready = poll(fds.data(), fds.size(), timeout);
    if (ready > 0) {
        for (std::size_t i = 0; i < sockets; ++i)
            if (fds[i].revents) *lastActivity = WaitClock();
    }
    return true;
}

bool CAmazonS3::Step(double* lastActivity) {
    int remaining = 0;
    const std::uint64_t movedBefore = fMovedBytes;
    const S3Status step = S3_runonce_request_context(fContext, &remaining);
    if (step != S3StatusOK) {
        ResetContext(step);
        return false;
    }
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
    if (fPaceWaited >= fLowSpeedLimit) {
        const std::uint64_t paced = PacedBytes() - fPaceMoved;
        if (paced > 0 && static_cast<double>(paced) < kLowSpeedBytesPerSecond * fPaceWaited) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "The server kept below %d bytes a second for %d seconds. Ostrel is disconnecting.\r",
                          static_cast<int>(kLowSpeedBytesPerSecond), static_cast<int>(fLowSpeedLimit));
            SendToTranscript(line, kRTFNotice);
            fError = FtpTimeoutErr;
            ResetContext(S3StatusInterrupted);
            return false;
        }
        fPaceWaited = 0;
        fPaceMoved = PacedBytes();
    }
    if (WaitClock() - *lastActivity > FtpTimings().dataInactivityLimit) {
        char line[160];
        std::snprintf(line, sizeof line, "No reply from the server in the last %d seconds. Ostrel is disconnecting.\r",
                      static_cast<int>(FtpTimings().dataInactivityLimit));
        SendToTranscript(line, kRTFNotice);
        fError = FtpTimeoutErr;
        ResetContext(S3StatusInterrupted);
        return false;
    }
    return true;
}

bool CAmazonS3::WaitForS3Finish() {
    if (!fContext) {
        fError = FtpClosedErr;
        return false;
    }
    double lastActivity = WaitClock();
    while (Step(&lastActivity)) {
    }
    return Finished();
}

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
    fError = fRequest.status == S3StatusInterrupted ? FtpUserErr : FtpReplyErr;
    return false;
}

void CAmazonS3::ReplyFromStatus() {
    std::string text = S3_get_status_name(fRequest.status);
    if (!fRequest.errorMessage.empty()) text += ": " + fRequest.errorMessage;
    // Bucket names the service refuses say what a bucket's name must be.
    if (fRequest.status >= S3StatusInvalidBucketNameTooLong && fRequest.status <= S3StatusInvalidBucketNameDotQuadNotation) {
        CString hint;
        if (hint.GetFromRes("S3BucketShort2")) text += "\n" + hint.ToUTF8();
    }
    fReply.Reset();
    fReply = text.c_str();
    SendToTranscript((" - " + text + "\r").c_str(), kRTFWarning);
}
