// Reading one object for the engine's download walk (TransferProtocol): a
// GET from the offset to the end, stepped on the request context. What one
// step of the context receives goes straight into the walk's block; what does
// not fit waits in the read buffer until the walk takes it, and the next step
// runs only once the buffer is empty, so what is held stays within one step's
// bytes.
#include <algorithm>
#include <cstring>

#include "protocols/s3/CAmazonS3.h"

S3Status CAmazonS3::GetCallback(int size, const char* buffer, void* data) {
    auto* client = static_cast<CAmazonS3*>(data);
    if (!client || !client->fReading) return S3StatusAbortedByCallback;
    if (client->ThreadShouldStop()) return S3StatusAbortedByCallback;
    client->fMovedBytes += static_cast<std::uint64_t>(size);
    client->fRequest.received += static_cast<std::uint64_t>(size);
    auto count = static_cast<std::size_t>(size);
    const bool nothingHeld = client->fReadAt == client->fReadBuffer.size();
    if (client->fReadTarget && nothingHeld) {
        const std::size_t taken = std::min(count, client->fReadTargetRoom - client->fReadTargetGot);
        std::memcpy(client->fReadTarget + client->fReadTargetGot, buffer, taken);
        client->fReadTargetGot += taken;
        buffer += taken;
        count -= taken;
        if (count == 0) return S3StatusOK;
    }
    if (nothingHeld) {
        client->fReadBuffer.clear();
        client->fReadAt = 0;
    }
    client->fReadBuffer.append(buffer, count);
    return S3StatusOK;
}

void CAmazonS3::EndTransfer() {
    fDigesting = false;
    fReading = false;
    fReadBuffer.clear();
    fReadBuffer.shrink_to_fit();
    fReadAt = 0;
    fReadTarget = nullptr;
    fReadTargetRoom = fReadTargetGot = 0;
    fWriting = false;
    fPending.clear();
    fPending.shrink_to_fit();
    fPendingAt = 0;
    fWriteLeft = 0;
}

bool CAmazonS3::ChecksumMatches(const char* direction, const std::string& got) {
    const std::string expected = s3::ETagDigest(fRequest.eTag);
    if (expected.empty() || got.empty() || expected == got) return true;
    const std::string text = std::string("The object's ETag ") + fRequest.eTag + " is not the MD5 of the bytes " +
                             direction + " (" + got + "): the transfer failed.";
    fChecksumFailed = true;
    fError = FtpReplyErr;
    fReply.Reset();
    fReply = text.c_str();
    SendToTranscript((" - " + text + "\r").c_str(), kRTFWarning);
    return false;
}

// The GET of the object from `offset`, until its headers came; false when it failed first.
bool CAmazonS3::StartGet(const s3::SObjectPath& path, unsigned long long offset) {
    BeginRequest("GET", path.bucket, path.key);
    fReading = true;
    const S3BucketContext context = BucketContext(path.bucket);
    const S3GetObjectHandler handler = {kResponseHandler, &CAmazonS3::GetCallback};
    S3_get_object(&context, path.key.c_str(), nullptr, offset, 0, fContext, &handler, this);
    // The reply's headers say whether the object is there and where its bytes begin.
    double lastActivity = WaitClock();
    while (!fRequest.headers && Step(&lastActivity)) {
    }
    if (fRequest.headers) return true;
    const bool ended = Finished();
    EndTransfer();
    // A request that ended without headers ended without bytes: an empty
    // object still sends its headers, so this is a failure.
    if (ended) {
        fError = FtpReplyErr;
        fReply.Reset();
    }
    return false;
}

void CAmazonS3::DropReadAhead() {
    fReadAheadFailed.clear();
    if (fReadAhead.empty()) return;
    fReadAhead.clear();
    if (!fRequest.done) {
        const ZOvaError before = fError;
        ResetContext(S3StatusInterrupted);
        fError = before;
    }
    EndTransfer();
}

bool CAmazonS3::GetSizeAndPasv(const char* name, unsigned long long& size) {
    DropReadAhead();
    const s3::SObjectPath path = ItemPath(name);
    if (path.bucket.empty() || path.key.empty()) return GetSize(name, size);
    EndTransfer();
    fChecksumFailed = false;
    fHeadPath.clear();
    const std::string shown = "/" + path.bucket + "/" + path.key;
    if (!StartGet(path, 0)) {
        // A server's answer stands for the read; a lost connection is asked again.
        if (fError == FtpReplyErr) {
            fReadAheadFailed = shown;
            fReadAheadError = fError;
            fReadAheadReply = fReply;
        }
        return false;
    }
    if (!fRequest.lengthAnnounced) {
        // An answer of no stated length gives no size: the HEAD is asked, and the read asks again.
        fReadAhead = shown;
        DropReadAhead();
        return GetSize(name, size);
    }
    size = fRequest.contentLength;
    fHeadPath = "/" + path.bucket + "/" + path.key;
    fHeadSize = fRequest.contentLength;
    fReadAhead = fHeadPath;
    return true;
}

bool CAmazonS3::OpenRead(const char* name, unsigned long long offset, bool, unsigned long long* start) {
    const s3::SObjectPath path = ItemPath(name);
    const std::string shown = "/" + path.bucket + "/" + path.key;
    if (!fReadAhead.empty() && fReadAhead == shown && offset == 0 && fReading) {
        // The GET the size came from is this read.
        fReadAhead.clear();
        *start = 0;
        fDigest.Reset();
        fDigesting = true;
        return true;
    }
    if (!fReadAheadFailed.empty() && fReadAheadFailed == shown && offset == 0) {
        fReadAheadFailed.clear();
        EndTransfer();
        fError = fReadAheadError;
        fReply = fReadAheadReply;
        return false;
    }
    DropReadAhead();
    EndTransfer();
    fChecksumFailed = false;
    if (path.bucket.empty() || path.key.empty()) {
        fError = FtpReplyErr;
        fReply.Reset();
        return false;
    }
    const bool sizeKnown = fHeadPath == shown;
    if (!StartGet(path, offset)) return false;
    *start = offset;
    // A server that ignores the range sends the whole object again.
    if (offset > 0 && sizeKnown && fRequest.contentLength == fHeadSize) *start = 0;
    // Only the whole object's bytes can be held against its ETag.
    fDigest.Reset();
    fDigesting = *start == 0;
    return true;
}

int CAmazonS3::ReadBlock(char* buffer, int capacity) {
    if (!fReading || capacity <= 0) {
        fError = FtpInitErr;
        return -1;
    }
    double lastActivity = WaitClock();
    while (fReadAt == fReadBuffer.size()) {
        if (fRequest.done) {
            // libs3 takes an answer cut short of its length for a whole one.
            if (fRequest.status == S3StatusOK && fRequest.received < fRequest.contentLength) {
                fRequest.status = S3StatusInternalError;
                fRequest.errorMessage = std::to_string(fRequest.received) + " B of the " +
                                        std::to_string(fRequest.contentLength) + " B announced came";
            }
            if (fRequest.status == S3StatusOK) return 0;
            if (fError == FtpNoErr) (void)Finished();
            return -1;
        }
        fReadTarget = buffer;
        fReadTargetRoom = static_cast<std::size_t>(capacity);
        fReadTargetGot = 0;
        const bool stepped = Step(&lastActivity);
        const std::size_t got = fReadTargetGot;
        fReadTarget = nullptr;
        fReadTargetRoom = fReadTargetGot = 0;
        // Bytes that came before a failure are handed out; the next read reports it.
        if (got > 0) {
            if (fDigesting) fDigest.Add(buffer, got);
            return static_cast<int>(got);
        }
        if (!stepped && !fRequest.done) return -1;
    }
    const std::size_t count = std::min(fReadBuffer.size() - fReadAt, static_cast<std::size_t>(capacity));
    std::memcpy(buffer, fReadBuffer.data() + fReadAt, count);
    if (fDigesting) fDigest.Add(buffer, count);
    fReadAt += count;
    return static_cast<int>(count);
}

bool CAmazonS3::EndRead(EEnd end) {
    if (!fReading) return false;
    const bool whole =
        end == EEnd::kWhole && fRequest.done && fRequest.status == S3StatusOK &&
        (!fDigesting || ChecksumMatches("received", fDigest.Hex()));
    if (!fRequest.done) {
        // The rest of the object is not wanted: the request goes with its context.
        const ZOvaError before = fError;
        ResetContext(S3StatusInterrupted);
        fError = before;
    }
    EndTransfer();
    if (whole) {
        fError = FtpNoErr;
        SendToTranscript(" - OK\r", kRTFReply);
    }
    return whole;
}
