// FTP's side of the transfer walks (TransferProtocol): one file read with
// RETR and written with STOR over the data connection, REST for an offset,
// the data type switched per file in automatic mode, and the end of the
// transfer read from the control connection.
#include <string>

#include "engine/EngineAccess.h"
#include "engine/FtpClient.h"
#include "engine/FtpSession.h"
#include "engine/LoginSupport.h"

namespace {

// The reply wait of a transfer that is being aborted.
constexpr int kAbortReplyRepeat = 10;
constexpr int kPasvOkCode = 227;

bool IsConnectionLost(ZOvaError error) { return error == FtpRecvErr || error == FtpClosedErr; }

// Automatic mode sends each file in its own type.
bool SendTypeOfFile(CFtpSession& c, bool text) {
    if (c.fTransferType != 'X' || login::SendType(c, text)) return true;
    c.CloseDataSocket();
    return false;
}

}  // namespace

TransferProtocol::SFeatures CFtpSession::Features() const {
    SFeatures features;
    features.segmentedReads = true;
    features.textStream = ETextStream::kCrLf;
    features.countFirst = ECountFirst::kAlways;
    features.fetchesAlongside = true;
    features.listsAhead = true;
    features.tellsFileTimes = true;
    features.linkTargetsInNames = true;
    // Many servers answer a plain LIST without dot-names; "-la" asks for them.
    features.listingsMayHideDotNames = !fServer.longListing && !fServer.showPermissions;
    return features;
}

bool CFtpSession::SetTransferMode(bool text, const char* folder) {
    // The type stays in force on the connection from one command to the next.
    return login::SendType(*this, text, folder);
}

bool CFtpSession::OpenRead(const char* name, unsigned long long offset, bool text, unsigned long long* start) {
    fStream.readHeld = false;
    if (!SendTypeOfFile(*this, text)) return false;
    const bool pret = fPretProbe == kProbeSupported;
    if (!PrepareDataConnection("RETR", name, pret, offset)) {
        CloseDataSocket();
        return false;
    }
    *start = offset;
    if (fError == FtpRESTNotSupp) {
        // The server sends the whole file, and would send any other whole too: what it
        // answered is what the restart probe learns.
        fError = FtpNoErr;
        fServer.restartProbe = kProbeUnsupported;
        *start = 0;
    }
    return true;
}

// One wait for data, then whatever more is there at once, up to a full
// block: a slow server's bytes are written as soon as they came.
int CFtpSession::ReadBlock(char* buffer, int capacity) {
    if (fStream.readHeld) {
        fStream.readHeld = false;
        return fStream.heldRead;
    }
    int filled = ReceiveInto(buffer, capacity);
    while (filled > 0 && filled < capacity && !UserStopRequest()) {
        const int more = ReceiveAvailable(buffer + filled, capacity - filled);
        if (more == kWaitGoesOn) break;
        if (more <= 0) {
            // The bytes before the end or the failure are handed out first.
            fStream.readHeld = true;
            fStream.heldRead = more;
            break;
        }
        filled += more;
    }
    return filled;
}

bool CFtpSession::EndRead(EEnd end) {
    if (IsConnectionLost(fError)) {
        CloseDataSocket();
        return false;
    }
    switch (end) {
        case EEnd::kStopped: return FinishDataTransferCommand(true, kAbortReplyRepeat, false);
        // The walk's error makes the finish abort the transfer (its force flag).
        case EEnd::kAborted: return FinishDataTransferCommand(true, kAbortReplyRepeat, true);
        case EEnd::kWhole: {
            // A folder walk's next file is asked about while this one's final reply comes: the
            // server answers both in one go, a wait fewer per file. Only where its answers are
            // foreseen: passive, binary in force, nothing gone wrong on this log-in. The final
            // reply may be waiting already, so the type is the one sent, whatever is unread.
            const XString next = fOp.fetchNext;
            fOp.fetchNext = "";
            if (!next.IsEmpty() && fError == FtpNoErr && fLink.passive && !fAskAheadOff &&
                fDataTypeSent == kDataTypeBinary)
                return EndReadAskingAhead(next);
            return FinishDataTransferCommand(false, 0, false);
        }
        case EEnd::kFailed:
        default: return FinishDataTransferCommand(false, 0, false);
    }
}

bool CFtpSession::EndReadAskingAhead(const XString& next) {
    fSizeAhead.reset();
    // The data ended: the server is done sending, and the commands wait behind its final reply.
    CloseDataSocket();
    // A server that wants PRET has it between the two, naming the transfer as OpenRead does.
    const bool pret = fPretProbe == kProbeSupported;
    {
        CHeldCommands group(*this);
        if (SendCmd("SIZE", next.c_str()) < 1 ||
            (pret && SendCmd("PRET", (std::string("RETR ") + next.c_str()).c_str()) < 1) || SendCmd("PASV", "") < 1 ||
            !group.Send()) {
            // Nothing of the pair may have gone out: the final reply is all there is to read.
            fAskAheadOff = true;
            if (fError == FtpSendErr || fError == FtpClosedErr || fError == FtpDiscErr) return false;
            fError = FtpNoErr;
            return FinishDataTransferCommand(false, 0, false);
        }
    }
    const bool finished = FinishDataTransferCommand(false, 0, false);
    const CReply finalReply = fReply;
    const ZOvaError finalError = fError;
    // A final reply that never came leaves the pair's replies unread: the connection is not
    // trusted with more of them.
    if (finalReply.Code() == 0) {
        fAskAheadOff = true;
        return finished;
    }
    fError = FtpNoErr;
    SSizeAhead ahead;
    ahead.folder = fServer.currentFolder;
    ahead.name = next;
    ahead.sized = FinishControlCommand();
    ahead.sizeReply = fReply;
    ahead.sizeError = fError;
    bool kept = ahead.sized || (fError == FtpReplyErr && fReply.Code() != 0);
    if (kept) kept = ReadPasvBehind(pret, &ahead.pasv);
    // Anything but a whole transfer, a size and a port: one at a time from here on.
    if (!finished || !kept || !ahead.sized || ahead.pasv.Code() != kPasvOkCode) fAskAheadOff = true;
    if (kept) {
        ahead.sentMark = fCommandsSent;
        fSizeAhead = std::move(ahead);
    }
    // The transfer's outcome stands; a connection lost on the pair fails the next command.
    fReply = finalReply;
    fError = finalError;
    return finished;
}

bool CFtpSession::OpenWrite(const char* name, unsigned long long offset, bool text, const char* /*localPath*/,
                            unsigned long long* start) {
    if (!SendTypeOfFile(*this, text)) return false;
    fStream.writeText = text;
    const bool pret = fPretProbe == kProbeSupported;
    if (!PrepareDataConnection("STOR", name, pret, offset)) {
        CloseDataSocket();
        return false;
    }
    LimitUnsentData();
    // A server that refused REST writes the whole file: all of it goes.
    *start = fError == FtpRESTNotSupp ? 0 : offset;
    fError = FtpNoErr;
    fLastSendTime = 0;
    return true;
}

int CFtpSession::WriteBlock(const char* data, int length) {
    if (length <= 0) return 0;
    // Text goes in whole lines from the upload buffer; binary blocks may
    // stop between any two bytes.
    return fStream.writeText ? PutBytes(data, length) : PutBinaryData(data, length);
}

// Binary data on a plain data connection: the kernel sends it from the page cache.
int CFtpSession::WriteFromFile(int file, int length) {
    if (fStream.writeText) return kNotFromFile;
    const int sent = PutFileData(file, length);
    if (sent == ZIziConnection::kFileNotSendable) return kNotFromFile;
    if (sent == ZIziConnection::kFileUnreadable) return TransferProtocol::kFileReadFailed;
    return sent;
}

// Binary or text, the bytes travel as the server sends them; a block the buffered read holds
// back (an end or failure met while filling) is handed out by ReadBlock first.
int CFtpSession::ReadIntoPipe(int pipe, int capacity) {
    if (fStream.readHeld) return TransferProtocol::kNotSpliceable;
    const int moved = ReceiveIntoPipe(pipe, capacity);
    return moved == ZIziConnection::kSpliceUnavailable ? TransferProtocol::kNotSpliceable : moved;
}

// Only binary: text goes out in whole lines.
int CFtpSession::WriteFromPipe(int pipe, int length) {
    if (fStream.writeText) return TransferProtocol::kNotSpliceable;
    const int sent = SendFromPipe(pipe, length);
    return sent == ZIziConnection::kSpliceUnavailable ? TransferProtocol::kNotSpliceable : sent;
}

bool CFtpSession::EndWrite(EEnd end) {
    switch (end) {
        case EEnd::kWhole:
            EndDataUpload();
            return FinishDataTransferCommand(false, 0, false);
        case EEnd::kStopped: return FinishDataTransferCommand(true, kAbortReplyRepeat, false);
        case EEnd::kAborted: {
            // A server that reads the data connection hears no ABOR until that ends: the end
            // of the data is what ends an upload, and the server's reply to it is read.
            const ZOvaError why = fError;
            fError = FtpNoErr;
            CloseDataSocket();
            const bool ended = FinishDataTransferCommand(false, 0, false);
            if (why != FtpNoErr) fError = why;
            return ended;
        }
        case EEnd::kFailed:
        default:
            // A refused block leaves the server's reply to read; a lost connection leaves nothing.
            if (fError == FtpSendDataErr) return FinishDataTransferCommand(false, 0, false);
            CloseDataSocket();
            return false;
    }
}
