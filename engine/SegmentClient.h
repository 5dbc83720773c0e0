// One connection of a segmented download: an FTP client that fetches one
// byte range of a file and writes it at its own offset of the download's
// working file (command 31), so each byte is written once. The coordinator
// of the download gives it its range, the file, shared write state and
// resume slot, drives it through connect, log-in and folder change
// with ordinary commands, and reads its flags when a command has ended.
//
// A segment client sends no end-of-command message, and its transcript
// lines carry "<n> " with its segment number (1 to 4). The first segment
// works on the parent's own control connection, taken over for the download
// and handed back at its end.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/FtpClient.h"
#include "engine/FtpSession.h"
#include "engine/SegmentParts.h"

class ZIziSegmentClient : public CFtpSession {
public:
    // Blocks are read into a buffer of this size, never past the range's end.
    static constexpr std::size_t kReadBlock = kBinaryBlockSize;
    // After a block's first bytes, the rest of it is waited for this long at most: a server
    // that sends in bursts (a rate limit does) then gives whole blocks, each written to the
    // file with one call, and a slow one still has its bytes written within this time.
    static constexpr double kBlockFillSeconds = 0.05;
    // The reply wait of a range whose transfer is aborted at its end.
    static constexpr int kAbortReplyRepeat = 10;
    // Replies read after an abort before giving up on its end; more means
    // the server talks on without end.
    static constexpr int kAbortReplyLimit = 8;

    struct SRange {
        std::uint64_t start = 0;
        std::uint64_t length = 0;
        std::uint64_t done = 0;
    };

    // With a parent the client copies its connection settings; the control
    // connection itself moves only with TakeControlConnection.
    ZIziSegmentClient(ZIziClient* parent, std::uint64_t start, std::uint64_t length);
    ~ZIziSegmentClient() override;

    // ---- The range (read under its lock: a split shortens a running range)

    SRange Range();
    // Only while no range runs; the next bytes start a new record.
    void SetRange(std::uint64_t start, std::uint64_t length, std::uint64_t done);
    // Cuts the upper half of what is still to come off the running range:
    // the range keeps what it read plus half the rest, and a range that read
    // to the end of the file gives that to the cut half (`cutReadsToEnd`).
    // False (and nothing changes) when the half would be smaller than `minimum`.
    bool SplitRemainder(std::uint64_t minimum, std::uint64_t* cutStart, std::uint64_t* cutLength,
                        bool* cutReadsToEnd);
    // Bytes of the range read in runs before this one (kept in the resume slot).
    void SetBase(std::uint64_t base) { fBase = base; }
    std::uint64_t Base() const { return fBase; }
    // The last range reads on to the end of the file.
    void SetReadToEnd(bool on);
    bool ReadToEnd();

    bool RangeComplete() const { return fRangeComplete; }
    void ClearRangeComplete() { fRangeComplete = false; }
    bool Failed() const { return fFailed; }
    void ClearFailed() { fFailed = false; }
    // The error the last range run ended with.
    ZOvaError RunError() const { return fRunError; }
    // Bytes this client received over all its runs.
    std::uint64_t Received() { return fReceived.Get(); }

    // Each run of bytes written since the range was set (a retry of the same
    // range adds to its run): where it starts in the file and how many bytes.
    struct SRecordLog {
        std::uint64_t remoteStart = 0;
        std::uint64_t written = 0;
    };
    std::vector<SRecordLog> Records();

    // The file the bytes go to, each at its offset in the remote file (an
    // open descriptor, owned from here on).
    void SetOutputFile(int fd);
    int OutputFile() const { return fFork; }
    void CloseOutputFile();
    void SetFileManager(std::shared_ptr<CSegmentFileManager> manager) { fFileManager = std::move(manager); }
    // The resume slot this client keeps up to date (null: none).
    void SetResumeRecord(CSegmentResumeInfo* info, int slot);
    int ResumeSlot() const { return fResumeSlot; }

    // ---- Steps the coordinator runs while no command runs

    bool setBinary();
    bool segmentConnect(const char* host, const char* tlsParameter);
    bool segmentLogin(const char* user, const char* password, const char* account);
    bool segmentCWD(const char* folder);
    // Moves the parent's control connection (socket, TLS session, log-in
    // state, folder) into this client, and back.
    void TakeControlConnection(ZIziClient& from);
    void GiveControlConnection(ZIziClient& to);
    bool HasControlConnection() const { return fCtrlSocket >= 0; }

    // Writes one received block at its offset: the range's start plus the
    // bytes done before it (`bytesDone` counts the block). The length
    // written, or -1 (the write state then says why, and every other
    // connection stops writing too). The resume slot follows each write,
    // never ahead of it.
    int flushBufferToFile(const char* block, std::size_t length, std::uint64_t bytesDone);

    // Called on the worker thread once each command has ended, so the
    // coordinator need not wait for its next poll.
    void SetCommandEndHook(std::function<void()> hook) { fCommandEnded = std::move(hook); }

    int RunThreadFunc() override;
    bool RetriveSegment() override;

private:
    void StoreProgress(std::uint64_t done);
    // Aborts the running transfer and reads the replies up to its end; true
    // when the control connection is in step again.
    bool AbortBehindFence();

    std::mutex fRangeLock;
    SRange fRange;
    std::vector<SRecordLog> fRecords;  // under fRangeLock
    bool fRecordOpen = false;  // under fRangeLock: the range's bytes go on in the last record
    std::atomic<std::uint64_t> fBase{0};
    bool fReadToEnd = false;  // under fRangeLock, beside the range it belongs to
    std::atomic<bool> fRangeComplete{false};
    std::atomic<bool> fFailed{false};
    std::atomic<ZOvaError> fRunError{FtpNoErr};
    CProtected<std::uint64_t> fReceived;

    int fFork = -1;
    std::shared_ptr<CSegmentFileManager> fFileManager;
    CSegmentResumeInfo* fResumeInfo = nullptr;
    int fResumeSlot = -1;
    std::function<void()> fCommandEnded;
};
