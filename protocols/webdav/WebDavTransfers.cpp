// One file read or written for the engine's walks: a GET whose body is
// handed out as it arrives (from an offset with a Range, a 206 answer
// starting there and a 200 answer at the file's start), and a PUT whose body
// goes out as the walk gives it. Only a 2xx answer's body is ever handed
// out: an error page never reaches a local file.
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "protocols/webdav/DavPaths.h"
#include "protocols/webdav/DavStatus.h"
#include "protocols/webdav/WebDav.h"

namespace {

constexpr std::size_t kUploadPiece = 1024 * 1024;

}  // namespace

void WebDav::EndOpenTransfer() {
    // A new transfer ends the one still open: its request goes with its connection.
    if (fReading || fWriting) fHttp->Abandon();
    fReading = fWriting = false;
    fError = FtpNoErr;
    fReply.Reset();
}

bool WebDav::OpenRead(const char* name, unsigned long long offset, bool, unsigned long long* start) {
    EndOpenTransfer();
    if (!name) {
        fError = FtpInitErr;
        return false;
    }
    const std::string path = ItemPath(name);
    // The size asked for just now said what the item is; a folder is not read as a file.
    const bool folder = fStat && fStat->path == path && fStat->folder;
    fStat.reset();
    if (folder) {
        fReply = ("500 " + path + " is a folder, not a file.").c_str();
        fError = FtpReplyErr;
        return false;
    }
    dav::SRequest request = MakeRequest(dav::EOperation::kGet, path, {});
    request.values.rangeFrom = offset;
    SendRequestLine(dav::EOperation::kGet, path);
    const dav::EOutcome outcome = fHttp->StartDownload(request, &fTransfer);
    SendStatusLine(fTransfer);
    if (outcome != dav::EOutcome::kAnswered) return Failed(outcome, fTransfer);
    if (!Judge(fTransfer)) {
        fHttp->Abandon();
        return false;
    }
    if (offset > 0 && fTransfer.status == dav::kStatusPartialContent &&
        dav::RangeStart(fTransfer.Header("Content-Range")) != offset) {
        // Bytes from elsewhere in the file would be put after the part as if they followed it.
        const std::string range = fTransfer.Header("Content-Range");
        fReply = (StatusText(fTransfer) + " (the server sent " + (range.empty() ? "a part it did not name" : range) +
                  ", not the bytes from " + std::to_string(offset) + " on)")
                     .c_str();
        fError = FtpReplyErr;
        fHttp->Abandon();
        return false;
    }
    *start = offset > 0 && fTransfer.status == dav::kStatusPartialContent ? offset : 0;
    fReading = true;
    fTransferPath = path;
    return true;
}

int WebDav::ReadBlock(char* buffer, int capacity) {
    if (!fReading || capacity <= 0) {
        fError = FtpInitErr;
        return -1;
    }
    dav::EOutcome outcome = dav::EOutcome::kAnswered;
    const int got = fHttp->ReadBody(buffer, capacity, &outcome);
    if (got >= 0) return got;
    (void)Failed(outcome, fTransfer);
    return -1;
}

bool WebDav::EndRead(EEnd end) {
    if (!fReading) return false;
    fReading = false;
    const bool whole = end == EEnd::kWhole && fHttp->Ended() && !fHttp->Streaming();
    // A read that ends early takes its connection with it: the rest of the body is never read.
    if (!whole) fHttp->Abandon();
    return whole && fError == FtpNoErr;
}

bool WebDav::OpenWrite(const char* name, unsigned long long offset, bool, const char* localPath,
                       unsigned long long* start) {
    EndOpenTransfer();
    struct stat info {};
    if (!name || !localPath || stat(localPath, &info) != 0) {
        fError = name && localPath ? FtpFileReadErr : FtpInitErr;
        return false;
    }
    // A PUT replaces the whole file: an upload always starts at the first byte.
    (void)offset;
    return StartPut(name, static_cast<unsigned long long>(info.st_size), start);
}

bool WebDav::OpenRelayWrite(const char* name, unsigned long long size, bool, unsigned long long* start) {
    EndOpenTransfer();
    if (!name) {
        fError = FtpInitErr;
        return false;
    }
    return StartPut(name, size, start);
}

bool WebDav::StartPut(const char* name, unsigned long long size, unsigned long long* start) {
    const std::string path = ItemPath(name);
    dav::SRequest request = MakeRequest(dav::EOperation::kPut, path, {});
    request.uploadSize = size;
    fUploadSize = request.uploadSize;
    fUploadSent = 0;
    SendRequestLine(dav::EOperation::kPut, path);
    const dav::EOutcome outcome = fHttp->StartUpload(request, &fTransfer);
    if (outcome != dav::EOutcome::kAnswered) {
        SendStatusLine(fTransfer);
        return Failed(outcome, fTransfer);
    }
    if (fHttp->Ended() && !Judge(fTransfer)) {
        // Refused before the first byte (a missing folder, no right to write).
        SendStatusLine(fTransfer);
        return false;
    }
    *start = 0;
    fWriting = true;
    fTransferPath = path;
    fUploadPiece.clear();
    fUploadPiece.reserve(kUploadPiece);
    return true;
}

int WebDav::UploadEndedEarly() {
    // The server answered before the file was all there: that answer is the end.
    fUploadPiece.clear();
    SendStatusLine(fTransfer);
    if (Judge(fTransfer)) {
        fReply = "500 The server ended the upload before the whole file was sent.";
        fError = FtpSendDataErr;
    }
    return -1;
}

int WebDav::SendUploadPiece() {
    if (fUploadPiece.empty()) return 0;
    if (fHttp->Ended()) return UploadEndedEarly();
    const dav::EOutcome outcome = fHttp->WriteBody(fUploadPiece.data(), static_cast<int>(fUploadPiece.size()));
    fUploadSent += fUploadPiece.size();
    fUploadPiece.clear();
    if (outcome == dav::EOutcome::kAnswered) return 0;
    (void)Failed(outcome, fTransfer);
    return -1;
}

int WebDav::WriteBlock(const char* data, int length) {
    if (!fWriting || length < 0) {
        fError = FtpInitErr;
        return -1;
    }
    if (fHttp->Ended()) return UploadEndedEarly();
    fUploadPiece.append(data, static_cast<std::size_t>(length));
    if (fUploadPiece.size() >= kUploadPiece && SendUploadPiece() < 0) return -1;
    return length;
}

// libcurl reads the file itself: one copy of each byte instead of three.
int WebDav::WriteFromFile(int file, int length) {
    if (!fWriting || length < 0) {
        fError = FtpInitErr;
        return -1;
    }
    if (SendUploadPiece() < 0) return -1;
    // All the request announced has gone: the file's end, whatever the server answered since.
    if (fUploadSent >= fUploadSize) return 0;
    if (fHttp->Ended()) return UploadEndedEarly();
    const int want = static_cast<int>(std::min<unsigned long long>(static_cast<unsigned long long>(length),
                                                                   fUploadSize - fUploadSent));
    int sent = 0;
    bool readFailed = false;
    const dav::EOutcome outcome = fHttp->WriteBodyFromFile(file, want, &sent, &readFailed);
    fUploadSent += static_cast<unsigned long long>(sent);
    if (readFailed && sent == 0) return TransferProtocol::kFileReadFailed;
    if (outcome != dav::EOutcome::kAnswered) {
        if (sent > 0) return sent;  // the next call reports the failure
        (void)Failed(outcome, fTransfer);
        return -1;
    }
    return sent;
}

bool WebDav::EndWrite(EEnd end) {
    if (!fWriting) return false;
    fWriting = false;
    if (end != EEnd::kWhole) {
        // Cut off mid-body, the server drops the upload.
        fUploadPiece.clear();
        fHttp->Abandon();
        return false;
    }
    if (SendUploadPiece() < 0) {
        if (!fHttp->Ended()) fHttp->Abandon();
        return false;
    }
    if (fUploadSent < fUploadSize) {
        // The file ended short of the length the request announced (it shrank while it was
        // read): the server would wait for the rest for good, so the request is dropped.
        fHttp->Abandon();
        const std::string reply = "500 The local file ended after " + std::to_string(fUploadSent) + " of the " +
                                  std::to_string(fUploadSize) + " bytes announced.";
        fReply = reply.c_str();
        fError = FtpFileReadErr;
        return false;
    }
    const ZOvaError before = fError;
    const dav::EOutcome outcome = fHttp->FinishUpload(&fTransfer);
    SendStatusLine(fTransfer);
    if (outcome != dav::EOutcome::kAnswered) return Failed(outcome, fTransfer);
    const bool stored = Judge(fTransfer);
    if (stored) ClearCachedListing(dav::ShownFolder(dav::ParentFolder(fTransferPath)).c_str());
    if (before != FtpNoErr && stored) fError = before;
    return stored && fError == FtpNoErr;
}
