// Writing one object for the engine's upload walk (TransferProtocol): one
// PUT of the whole local file, its length taken from the file when the write
// opens. The request takes its bytes from what the walk handed over; the
// walk's WriteBlock runs the request only while more than kUploadReserve
// bytes wait, so the request never finds nothing to send before the end,
// and what is held stays near that reserve.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "protocols/s3/CAmazonS3.h"

int CAmazonS3::TakePending(int size, char* buffer) {
    const std::size_t count = std::min({fPending.size() - fPendingAt, static_cast<std::size_t>(size),
                                        static_cast<std::size_t>(fWriteLeft)});
    std::memcpy(buffer, fPending.data() + fPendingAt, count);
    if (fDigesting) fDigest.Add(buffer, count);
    fPendingAt += count;
    fWriteLeft -= count;
    fMovedBytes += count;
    return static_cast<int>(count);
}

int CAmazonS3::PutCallback(int size, char* buffer, void* data) {
    auto* client = static_cast<CAmazonS3*>(data);
    if (!client || !client->fWriting || size < 0) return -1;
    if (client->ThreadShouldStop()) return -1;
    return client->TakePending(size, buffer);
}

bool CAmazonS3::OpenWrite(const char* name, unsigned long long, bool, const char* localPath, unsigned long long* start) {
    EndTransfer();
    const s3::SObjectPath path = ItemPath(name);
    struct stat info {};
    if (path.bucket.empty() || path.key.empty() || !localPath || stat(localPath, &info) != 0) {
        fError = path.key.empty() ? FtpReplyErr : FtpFileReadErr;
        fReply.Reset();
        return false;
    }
    return StartPut(path, static_cast<std::uint64_t>(info.st_size), start);
}

bool CAmazonS3::OpenRelayWrite(const char* name, unsigned long long size, bool, unsigned long long* start) {
    EndTransfer();
    const s3::SObjectPath path = ItemPath(name);
    if (path.bucket.empty() || path.key.empty()) {
        fError = FtpReplyErr;
        fReply.Reset();
        return false;
    }
    return StartPut(path, size, start);
}

// The object's PUT announces its length: the walk's blocks then feed it.
bool CAmazonS3::StartPut(const s3::SObjectPath& path, std::uint64_t size, unsigned long long* start) {
    BeginRequest("PUT", path.bucket, path.key);
    fWritePath = path;
    fWriting = true;
    fWriteLeft = size;
    fDigest.Reset();
    fDigesting = true;
    const S3BucketContext context = BucketContext(path.bucket);
    const S3PutObjectHandler handler = {kResponseHandler, &CAmazonS3::PutCallback};
    S3_put_object(&context, path.key.c_str(), fWriteLeft, nullptr, fContext, &handler, this);
    // An object is written whole: every upload starts at its first byte.
    *start = 0;
    return true;
}

// With `keep` above 0: runs the upload while more than that waits; with 0:
// to the request's end. False when the request ended early or failed.
bool CAmazonS3::FeedUpload(std::size_t keep) {
    double lastActivity = WaitClock();
    while (keep == 0 ? !fRequest.done : fPending.size() - fPendingAt > keep) {
        if (fRequest.done) return false;
        if (!Step(&lastActivity) && !fRequest.done) return false;
    }
    // What went out is dropped once it is the larger part of the buffer.
    if (fPendingAt > fPending.size() / 2) {
        fPending.erase(0, fPendingAt);
        fPendingAt = 0;
    }
    return keep > 0 || fRequest.status == S3StatusOK;
}

int CAmazonS3::WriteBlock(const char* data, int length) {
    if (!fWriting || length < 0) {
        fError = FtpInitErr;
        return -1;
    }
    if (fRequest.done) {
        if (fError == FtpNoErr) (void)Finished();
        if (fError == FtpNoErr) fError = FtpSendDataErr;
        return -1;
    }
    fPending.append(data, static_cast<std::size_t>(length));
    if (!FeedUpload(kUploadReserve)) {
        if (fError == FtpNoErr && fRequest.done) (void)Finished();
        if (fError == FtpNoErr) fError = FtpSendDataErr;
        return -1;
    }
    return length;
}

bool CAmazonS3::UploadMatches() {
    fChecksumFailed = false;
    if (!fDigesting) return true;
    const std::string sent = fDigest.Hex();
    fDigesting = false;
    // A multipart ETag is no MD5 of the bytes: it stands unchecked, as the object's would.
    if (!fRequest.eTag.empty()) return ChecksumMatches("sent", sent);
    // An answer without an ETag: the stored object's is asked for. A key
    // that may write but not read then keeps its upload unchecked.
    if (!HeadObject(fWritePath.bucket, fWritePath.key, nullptr)) {
        fError = FtpNoErr;
        fReply.Reset();
        return true;
    }
    return ChecksumMatches("sent", sent);
}

bool CAmazonS3::EndWrite(EEnd end) {
    if (!fWriting) return false;
    bool whole = false;
    if (end == EEnd::kWhole) {
        // The rest goes out and the server's answer decides.
        (void)FeedUpload(0);
        whole = fRequest.done && Finished() && fWriteLeft == 0 && fPendingAt == fPending.size() && UploadMatches();
    } else if (!fRequest.done) {
        const ZOvaError before = fError;
        ResetContext(S3StatusInterrupted);
        fError = before;
    }
    EndTransfer();
    return whole;
}
