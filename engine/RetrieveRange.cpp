// The range transfer of a segment client (command 31): RETR from the range's
// start plus what it already holds, each block written at its offset of the
// download's file, and an abort once the range is in. A range counts as
// whole only when every byte of it arrived; a data connection that ends
// early fails the run, so the coordinator retries it instead of leaving a
// hole.
#include <poll.h>

#include <chrono>
#include <memory>

#include "engine/EngineAccess.h"
#include "engine/SegmentClient.h"
#include "engine/TransferLists.h"

namespace {

constexpr int kNoopDone = 200;
constexpr int kClosingConnection = 421;

enum class ERunEnd { kWhole, kEndOfData, kStopped, kReceiveFailed, kWriteFailed };

bool IsConnectionLost(ZOvaError error) { return error == FtpRecvErr || error == FtpClosedErr; }

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Whether the data socket has bytes (or its end) within `seconds`.
bool MoreWithin(int socket, double seconds) {
    if (seconds <= 0) return false;
    pollfd watched{socket, POLLIN, 0};
    return poll(&watched, 1, static_cast<int>(seconds * 1000) + 1) > 0;
}

// Reads of one block: a wait for data, then more until the block is full or
// the fill time has passed. An end or a failure met after some bytes is held
// for the next call, so the bytes before it are written first.
class CBlockReader {
public:
    explicit CBlockReader(ZIziConnection& connection) : fConnection(connection) {}

    int Read(char* block, int capacity) {
        if (fHeld) {
            fHeld = false;
            return fHeldResult;
        }
        int filled = fConnection.ReceiveInto(block, capacity);
        const double fillEnd = Now() + ZIziSegmentClient::kBlockFillSeconds;
        while (filled > 0 && filled < capacity && !fConnection.UserStopRequest()) {
            const int more = fConnection.ReceiveAvailable(block + filled, capacity - filled);
            if (more == ZIziConnection::kWaitGoesOn) {
                if (MoreWithin(fConnection.fDataSocket, fillEnd - Now())) continue;
                break;
            }
            if (more <= 0) {
                fHeld = true;
                fHeldResult = more;
                break;
            }
            filled += more;
        }
        return filled;
    }

private:
    ZIziConnection& fConnection;
    bool fHeld = false;
    int fHeldResult = 0;
};

}  // namespace

bool ZIziSegmentClient::RetriveSegment() {
    fError = FtpNoErr;
    fRangeComplete = false;
    const SRange range = Range();
    if (!ReadToEnd() && range.done >= range.length) {
        // Nothing to fetch: a zero-length range (or one already in) is whole as it is.
        fRangeComplete = true;
        fFailed = false;
        return true;
    }
    const bool pret = PretProbe() == kProbeSupported;
    if (!PrepareDataConnection("RETR", fCmd.param1.c_str(), pret, range.start + range.done)) {
        CloseDataSocket();
        fFailed = true;
        return false;
    }
    if (fError == FtpRESTNotSupp) {
        // The server would send the file from its start: no range can be had here.
        (void)FinishDataTransferCommand(true, kAbortReplyRepeat, true);
        fError = FtpRESTNotSupp;
        fFailed = true;
        return false;
    }
    fStats.jobBytes = 0;
    fPendingCR = false;

    const auto block = std::make_unique<char[]>(kReadBlock);
    CBlockReader reader(*this);
    ERunEnd end = ERunEnd::kWhole;
    for (;;) {
        if (UserStopRequest()) {
            end = ERunEnd::kStopped;
            break;
        }
        SRange now = Range();
        const bool toEnd = ReadToEnd();
        const std::uint64_t remaining = now.length > now.done ? now.length - now.done : 0;
        if (!toEnd && remaining == 0) break;
        const int want = static_cast<int>(toEnd || remaining > kReadBlock ? kReadBlock : remaining);
        const int read = reader.Read(block.get(), want);
        if (read == 0) {
            end = ERunEnd::kEndOfData;
            break;
        }
        if (read < 0) {
            end = UserStopRequest() ? ERunEnd::kStopped : ERunEnd::kReceiveFailed;
            break;
        }
        std::size_t keep = static_cast<std::size_t>(read);
        {
            // A split may have shortened the range while the block came in;
            // the bytes past its new end belong to the other connection.
            std::lock_guard<std::mutex> guard(fRangeLock);
            now = fRange;
            if (!fReadToEnd && now.done + keep > now.length) keep = static_cast<std::size_t>(now.length - now.done);
        }
        if (keep == 0) break;
        if (flushBufferToFile(block.get(), keep, now.done + keep) < 0) {
            fError = FtpFileWriteErr;
            end = ERunEnd::kWriteFailed;
            break;
        }
        {
            std::lock_guard<std::mutex> guard(fRangeLock);
            fRange.done += keep;
        }
        fReceived.Set(fReceived.Get() + keep);
        ForwardSegmentProgress(static_cast<int>(keep), SegmentNumber());
    }

    const SRange last = Range();
    const bool whole = last.done >= last.length && (end == ERunEnd::kWhole || end == ERunEnd::kEndOfData);
    if (end == ERunEnd::kEndOfData && !whole && fError == FtpNoErr) {
        // The server ended the data before the range was in: never a silent hole.
        fError = FtpRecvDataErr;
    }
    // Without more data to come the server's own end of the transfer is read;
    // a range that ends before the file does is aborted.
    bool finished = false;
    if (!IsConnectionLost(fError)) {
        const bool abort = end != ERunEnd::kEndOfData;
        const ZOvaError kept = fError;
        if (end == ERunEnd::kStopped && fError == FtpUserErr) fError = FtpNoErr;
        // The data connection goes first: a server blocked writing to it reads
        // the abort only once its write fails.
        if (abort) CloseDataSocket();
        if (abort && fError != FtpDiscErr && fError != FtpSendDataErr) finished = AbortBehindFence();
        else finished = FinishDataTransferCommand(abort, abort ? kAbortReplyRepeat : 0, abort);
        if (kept != FtpNoErr) fError = kept;
    } else {
        CloseDataSocket();
    }
    if (end == ERunEnd::kStopped && fError == FtpNoErr) fError = FtpUserErr;
    fRangeComplete = whole && fError == FtpNoErr && finished;
    if (EngineAccess::Conn(*this).traceLevel == kTraceWithSegments) {
        const std::string line = "Received " + std::to_string(last.done) + " B\r";
        SendToTranscript(line.c_str(), kRTFNotice);
    }
    ForwardSegmentProgress(-1, SegmentNumber());
    const bool result = fRangeComplete;
    fFailed = !result;
    return result;
}

// Servers answer an abort in their own ways: 426 then 226, 426 then 225, a
// 226 for the transfer and a later one for the abort, or (pure-ftpd, when
// the transfer ended on its side first) a 150 with the transfer's figures
// and no answer to the abort at all. Once a first reply shows the server
// back at its commands, a NOOP follows, and only its answer ends the
// dialogue: no reply is waited for that never comes, and none is left over
// for the next command. (A NOOP sent at once with the abort would be
// swallowed by a server that reads commands during the transfer.)
bool ZIziSegmentClient::AbortBehindFence() {
    if (SendAbort() < 1) return false;
    if (GetReply(kAbortReplyRepeat) < 1 || fReply.Code() == kClosingConnection) return false;
    if (SendCmd("NOOP", nullptr) < 1) return false;
    for (int reply = 0; reply < kAbortReplyLimit; ++reply) {
        if (GetReply(kAbortReplyRepeat) < 1) return false;
        if (fReply.Code() == kNoopDone) return true;
        if (fReply.Code() == kClosingConnection) return false;
    }
    fError = FtpAbortErr;
    return false;
}

// ---- The file

void ZIziSegmentClient::StoreProgress(std::uint64_t done) {
    if (fResumeInfo) fResumeInfo->StoreProgress(fResumeSlot, done, fBase);
}

int ZIziSegmentClient::flushBufferToFile(const char* block, std::size_t length, std::uint64_t bytesDone) {
    if (fFork < 0 || length > bytesDone || (fFileManager && fFileManager->State() != CSegmentFileManager::kWriting))
        return -1;
    const std::uint64_t firstDone = bytesDone - length;
    const std::uint64_t at = Range().start + firstDone;
    const int err = transferlist::WriteAt(fFork, block, length, at);
    if (err != 0) {
        if (fFileManager) fFileManager->Fail(err);
        return -1;
    }
    {
        std::lock_guard<std::mutex> guard(fRangeLock);
        // A run that goes on with a range it began before adds to that range's record.
        if (!fRecordOpen || fRecords.empty()) fRecords.push_back({at, 0});
        fRecordOpen = true;
        fRecords.back().written += length;
    }
    // Only bytes that are in the file are claimed: a range cut short leaves
    // what it never wrote unclaimed, whatever the file reads there.
    StoreProgress(bytesDone);
    return static_cast<int>(length);
}
