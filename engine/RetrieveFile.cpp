// One file of a download (RetriveFile): size, destination, resume with the
// 64-byte check, the receive loop with text conversion, and the end of the
// transfer with its records for a later resume.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/MacFS.h"
#include "core/OtherClasses.h"
#include "core/TextConversions.h"
#include "engine/EngineAccess.h"
#include "engine/FtpClient.h"
#include "engine/LoginSupport.h"
#include "engine/NameTemplates.h"
#include "engine/TransferLists.h"

namespace {

// The last local bytes of a resumed file are received again and compared.
constexpr unsigned long long kResumeOverlap = 64;
// The reply wait of a transfer that is being aborted.
constexpr int kAbortReplyRepeat = 10;
// Incomplete files are marked with these codes (kept nowhere on this system).
constexpr const char* kPartialCreator = "Zvek";
constexpr const char* kPartialType = "kwel";

bool IsConnectionLost(ZOvaError error) { return error == FtpRecvErr || error == FtpClosedErr; }
bool IsDiskFull(int err) { return err == ENOSPC || err == EDQUOT; }

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
std::string LastComponent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The state of one file while it is received.
class CFileReceiver {
public:
    CFileReceiver(ZIziClient& client, const char* remoteName, unsigned long long size)
        : fClient(client), fRemoteName(remoteName), fSize(size) {}
    ~CFileReceiver() { CloseFile(); }

    bool Receive(const plat::UString* localName, const plat::FSRef* folder, const char* permissions,
                 bool more, const plat::UTCDateTime* date);

private:
    enum class ELoopEnd { kEndOfData, kStopped, kReceiveFailed, kMismatch, kDiskFull, kWriteFailed };

    bool AskTotalSize();
    bool OpenLocalFile();
    int CheckSpace();
    void ChooseMode();
    bool SendTypeIfNeeded();
    bool StartTransfer();
    ELoopEnd ReceiveLoop();
    ELoopEnd ReceiveBinaryLoop();
    int FillBlock(char* block);
    ELoopEnd Deliver(const char* data, int length);
    ELoopEnd WriteBlock(const char* data, int length);
    int OverlayedDataOK(const char* data, int length);
    bool FinishTransfer(ELoopEnd end);
    // True when the file counts as whole (then its error is cleared).
    bool AfterTransfer(ELoopEnd end, bool finished, const char* permissions,
                       const plat::UTCDateTime* date);
    void SaveResumeData();
    void WriteTranscript(bool complete);
    void CloseFile();
    void AbandonFile();

    ZIziClient& fClient;
    const char* fRemoteName;
    unsigned long long fSize;
    ZIziClient::SDestFile fDest;
    int fFork = -1;
    bool fText = false;
    bool fNameIsText = false;
    bool fResume = false;
    bool fCheckPending = false;
    unsigned long long fPosition = 0;
    unsigned long long fFileBytes = 0;
    double fLastDataTime = 0;
    // A failure or the end met while a binary block was filled, for the next fill.
    bool fReadHeld = false;
    int fHeldRead = 0;
};

bool CFileReceiver::Receive(const plat::UString* localName, const plat::FSRef* folder,
                            const char* permissions, bool more, const plat::UTCDateTime* date) {
    unsigned long long serverSize = fSize;
    if (fClient.GetSize(fRemoteName, serverSize)) {
        fSize = serverSize;
    } else {
        // A refused SIZE keeps the listing's size; a lost connection ends here.
        if (fClient.fError == FtpSendErr || IsConnectionLost(fClient.fError)) return false;
        fClient.fError = FtpNoErr;
    }
    if (!AskTotalSize()) return false;
    const int created = fClient.CreateDestFile(localName, folder, more, fSize, date, false, &fDest);
    if (created == ZIziClient::kDestFailed) return false;
    if (created == ZIziClient::kDestSkipped) return true;
    const std::string shownUtf8 =
        !fClient.fNewName.IsEmpty() ? fClient.fNewName.str() : LastComponent(fDest.file.path);
    fClient.fShownName = plat::UString::FromUTF8(shownUtf8).value_or(plat::UString());
    EngineAccess::Op(fClient).recordedForTM = true;
    fClient.StoreFileNameForTM(ParentOf(fDest.file.path).c_str(), LastComponent(fDest.file.path).c_str(),
                               false);
    SegmentDatabaseService* segments = fClient.GetSegDB(true);
    fResume = fDest.resume && segments && segments->correctIfFileSegmented(fDest.file.path.c_str());
    if (!OpenLocalFile()) return false;
    const int space = CheckSpace();
    if (space != kAnswerYes) return space == kAnswerNo;
    ChooseMode();
    if (!SendTypeIfNeeded() || !StartTransfer()) return false;
    const ELoopEnd end = ReceiveLoop();
    const bool finished = FinishTransfer(end);
    const bool whole = AfterTransfer(end, finished, permissions, date);
    // Every byte received counts as a download, also when the final reply failed.
    return fClient.fError == FtpNoErr && end == ELoopEnd::kEndOfData && (finished || whole);
}

// A single file (nothing counted before): its size is the job's total.
bool CFileReceiver::AskTotalSize() {
    if (EngineAccess::Count(fClient).filesFound != 0) return true;
    EngineAccess::Stats(fClient).jobTotal = static_cast<double>(fSize);
    CFileInfoList notice;
    notice.Add(new FileInfoClass());
    notice.Add(new FileInfoClass("", fSize, 0, static_cast<const plat::UTCDateTime*>(nullptr),
                                 nullptr, nullptr, nullptr));
    if (question::Ask(fClient, FtpSetSize, question::kMaskOk, &notice) == kAnswerCancel) return false;
    fClient.fError = FtpNoErr;
    return true;
}

bool CFileReceiver::OpenLocalFile() {
    // O_NOFOLLOW: a link put in place of the file since it was made is refused.
    fFork = open(fDest.file.path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fFork >= 0) return true;
    fClient.fError = FtpFileWriteErr;
    EngineAccess::Cmd(fClient).answerMask = question::kMaskOkCancelYesToAll;
    return false;
}

// Reserves the blocks the file still lacks, so a full disk shows before the transfer (a plain
// size change would make a sparse file that never reports it). The reservation lies beyond the
// end and leaves the size alone: nothing has to be set back, and a file never cut to length 0
// is not written out to the disk as it is closed (ext4 does that for a file truncated to empty).
// kAnswerYes: go on; kAnswerNo: skipped; anything else: failed.
int CFileReceiver::CheckSpace() {
    struct stat info {};
    if (fstat(fFork, &info) != 0 || static_cast<unsigned long long>(info.st_size) >= fSize)
        return kAnswerYes;
    const int err = fallocate(fFork, FALLOC_FL_KEEP_SIZE, info.st_size,
                              static_cast<off_t>(fSize - static_cast<unsigned long long>(info.st_size)));
    // Without block reservation (EOPNOTSUPP) the writes still report a full disk as error 30.
    if (err != 0 && IsDiskFull(errno)) {
        // A partial reservation is given back. Should that fail, the blocks stay reserved only
        // until the end of the transfer cuts the file to the length received.
        (void)ftruncate(fFork, info.st_size);
        const plat::UString shown = fClient.fShownName.Get() ? *fClient.fShownName.Get() : plat::UString();
        const int answer = question::Ask(fClient, FtpDiskFullErr, question::kMaskOkCancelNo, &shown);
        if (answer == kAnswerCancel || answer == kAnswerNo) {
            if (answer == kAnswerNo) {
                fClient.fError = FtpNoErr;
                fClient.CorrectSize(fSize);
            }
            AbandonFile();
            return answer;
        }
        fClient.fError = FtpNoErr;
    }
    return kAnswerYes;
}

void CFileReceiver::ChooseMode() {
    const char type = fClient.fTransferType;
    const bool matches = NameTemplates::MatchFileNameTemplates(fClient.fTextTemplates.get(), fRemoteName);
    if (type == 'X') {
        fText = matches;
    } else {
        fText = type == 'A';
        fNameIsText = EngineAccess::Op(fClient).unixTextOptimization && matches;
    }
    CString status;
    // Never false for a key that is not null.
    (void)status.GetFromRes(fText ? "StatASCII" : "StatBINAR");
    CString shown = fClient.ConvertFileName(fRemoteName);
    status += shown;
    if (const plat::UString* text = status.Get()) fClient.ForwardName(kMsgItemName, *text);
}

// Automatic mode switches the data type per file.
bool CFileReceiver::SendTypeIfNeeded() {
    if (fClient.fTransferType != 'X' || login::SendType(fClient, fText)) return true;
    fClient.CloseDataSocket();
    AbandonFile();
    return false;
}

bool CFileReceiver::StartTransfer() {
    unsigned long long localOffset = 0;
    if (fResume) {
        struct stat info {};
        const unsigned long long local = fstat(fFork, &info) == 0 ? static_cast<unsigned long long>(info.st_size) : 0;
        localOffset = local > kResumeOverlap ? local - kResumeOverlap : 0;
    }
    // The server's text carries CR LF: each local line end is one byte more there.
    const unsigned long long lineEnds = fText && localOffset ? ZIziClient::GetNumberOfCRLF(fFork, localOffset) : 0;
    const bool pret = EngineAccess::Server(fClient).pretProbe == ZIziClient::kProbeSupported;
    if (!fClient.PrepareDataConnection("RETR", fRemoteName, pret, localOffset + lineEnds)) {
        fClient.CloseDataSocket();
        AbandonFile();
        return false;
    }
    fCheckPending = fResume;
    if (fClient.fError == FtpRESTNotSupp) {
        // The server sends the whole file: write it from the start.
        fClient.fError = FtpNoErr;
        fCheckPending = false;
        localOffset = 0;
    }
    fPosition = localOffset;
    fFileBytes = localOffset;
    EngineAccess::Stats(fClient).itemBytes = static_cast<double>(localOffset);
    fClient.CorrectSize(localOffset);
    fClient.fPendingCR = false;
    fLastDataTime = PreciseTime();
    return true;
}

CFileReceiver::ELoopEnd CFileReceiver::ReceiveLoop() {
    if (!fText) return ReceiveBinaryLoop();
    const char lineEnd = fClient.Prefs().leUnix ? '\n' : '\r';
    for (;;) {
        if (fClient.UserStopRequest()) return ELoopEnd::kStopped;
        int length = fClient.GetData(false);
        if (length == 0) break;
        if (length < 0) return fClient.UserStopRequest() ? ELoopEnd::kStopped : ELoopEnd::kReceiveFailed;
        fLastDataTime = PreciseTime();
        if (fText) {
            // A CR that ended the last block was a line end of its own unless an LF follows.
            if (fClient.fPendingCR && fClient.fDataBuffer[0] != '\n') {
                const ELoopEnd written = WriteBlock(&lineEnd, 1);
                if (written != ELoopEnd::kEndOfData) return written;
            }
            length = fClient.ConvertBufferFromText(length);
        }
        const ELoopEnd written = Deliver(fClient.fDataBuffer, length);
        if (written != ELoopEnd::kEndOfData) return written;
    }
    if (fClient.fPendingCR) return WriteBlock(&lineEnd, 1);
    return ELoopEnd::kEndOfData;
}

// Binary data needs no conversion: large blocks, one write each.
CFileReceiver::ELoopEnd CFileReceiver::ReceiveBinaryLoop() {
    const auto block = std::make_unique<char[]>(ZIziConnection::kBinaryBlockSize);
    for (;;) {
        if (fClient.UserStopRequest()) return ELoopEnd::kStopped;
        const int length = FillBlock(block.get());
        if (length == 0) return ELoopEnd::kEndOfData;
        if (length < 0) return fClient.UserStopRequest() ? ELoopEnd::kStopped : ELoopEnd::kReceiveFailed;
        fLastDataTime = PreciseTime();
        const ELoopEnd written = Deliver(block.get(), length);
        if (written != ELoopEnd::kEndOfData) return written;
    }
}

// One wait for data, then whatever more is there at once, up to a full
// block: a slow server's bytes are written as soon as they came, as before.
int CFileReceiver::FillBlock(char* block) {
    if (fReadHeld) {
        fReadHeld = false;
        return fHeldRead;
    }
    const int capacity = static_cast<int>(ZIziConnection::kBinaryBlockSize);
    int filled = fClient.ReceiveInto(block, capacity);
    while (filled > 0 && filled < capacity && !fClient.UserStopRequest()) {
        const int more = fClient.ReceiveAvailable(block + filled, capacity - filled);
        if (more == ZIziConnection::kWaitGoesOn) break;
        if (more <= 0) {
            // The bytes before the end or the failure are written first.
            fReadHeld = true;
            fHeldRead = more;
            break;
        }
        filled += more;
    }
    return filled;
}

// A received block: the resume check on its start, then the file.
CFileReceiver::ELoopEnd CFileReceiver::Deliver(const char* data, int length) {
    if (fCheckPending) {
        const int same = OverlayedDataOK(data, length);
        if (same < 0) return ELoopEnd::kMismatch;
        data += same;
        length -= same;
        fPosition += static_cast<unsigned long long>(same);
        fFileBytes += static_cast<unsigned long long>(same);
    }
    return WriteBlock(data, length);
}

CFileReceiver::ELoopEnd CFileReceiver::WriteBlock(const char* data, int length) {
    if (length <= 0) return ELoopEnd::kEndOfData;
    const int err = transferlist::WriteAt(fFork, data, static_cast<std::size_t>(length), fPosition);
    if (err != 0) return IsDiskFull(err) ? ELoopEnd::kDiskFull : ELoopEnd::kWriteFailed;
    fPosition += static_cast<unsigned long long>(length);
    fFileBytes += static_cast<unsigned long long>(length);
    fClient.ForwardProgress(length, fSize, EngineAccess::Count(fClient).filesFound > 0);
    return ELoopEnd::kEndOfData;
}

// The received start of a resumed transfer against the local bytes it
// repeats: the count of equal bytes (0 when the file has none there), -1
// when they differ or cannot be read.
int CFileReceiver::OverlayedDataOK(const char* data, int length) {
    fCheckPending = false;
    char local[kResumeOverlap];
    const std::size_t want = static_cast<std::size_t>(length) < kResumeOverlap
                                 ? static_cast<std::size_t>(length) : kResumeOverlap;
    ssize_t got;
    do {
        got = pread(fFork, local, want, static_cast<off_t>(fPosition));
    } while (got < 0 && errno == EINTR);
    if (got < 0) return -1;
    return std::memcmp(local, data, static_cast<std::size_t>(got)) == 0 ? static_cast<int>(got) : -1;
}

// Ends the data transfer; an error of the loop is mapped first and wins.
bool CFileReceiver::FinishTransfer(ELoopEnd end) {
    ZOvaError mapped = FtpNoErr;
    std::uint32_t mask = 0;
    switch (end) {
        case ELoopEnd::kMismatch: mapped = FtpResumeDiffErr; mask = question::kMaskReplaceCancelSkip; break;
        case ELoopEnd::kDiskFull: mapped = FtpDiskFullErr; mask = question::kMaskOk; break;
        case ELoopEnd::kWriteFailed: mapped = FtpFileWriteErr; mask = question::kMaskOkCancelYesToAll; break;
        default: break;
    }
    if (mapped == FtpResumeDiffErr)
        EngineAccess::Stats(fClient).jobBytes -= static_cast<double>(fFileBytes);
    if (IsConnectionLost(fClient.fError)) {
        fClient.CloseDataSocket();
        return false;
    }
    const bool abort = end == ELoopEnd::kStopped || mapped != FtpNoErr;
    // A stop seen inside a wait left its own error; the abort below is what ends the transfer.
    if (end == ELoopEnd::kStopped && fClient.fError == FtpUserErr) fClient.fError = FtpNoErr;
    // The mapped error makes the finish abort the transfer (its force flag).
    if (mapped != FtpNoErr) fClient.fError = mapped;
    const bool finished =
        fClient.FinishDataTransferCommand(abort, abort ? kAbortReplyRepeat : 0, mapped != FtpNoErr);
    if (mapped != FtpNoErr) {
        EngineAccess::Op(fClient).abortedFile = fClient.fError == FtpAbortErr;
        fClient.fError = mapped;
        EngineAccess::Cmd(fClient).answerMask = mask;
        return false;
    }
    return finished && fClient.fError == FtpNoErr;
}

bool CFileReceiver::AfterTransfer(ELoopEnd end, bool finished, const char* permissions,
                                  const plat::UTCDateTime* date) {
    // Text changes the byte count: only the server's final reply says the file is whole.
    const bool complete = fText ? end == ELoopEnd::kEndOfData && finished : fFileBytes == fSize;
    // A mismatch leaves the local file as it was: its bytes are the user's, not this server's.
    if (end != ELoopEnd::kMismatch && ftruncate(fFork, static_cast<off_t>(fPosition)) != 0 &&
        fClient.fError == FtpNoErr)
        fClient.fError = FtpFileWriteErr;
    CloseFile();
    if (complete && end == ELoopEnd::kEndOfData) fClient.ForwardProgress(-1, fSize, EngineAccess::Count(fClient).filesFound > 0);
    if (!complete) {
        // Kept for the codes' sake; this system stores none.
        (void)CMacFS::SetCreatorAndType(fDest.file, StrToUInt32(kPartialCreator), StrToUInt32(kPartialType));
        if (end != ELoopEnd::kMismatch) SaveResumeData();
        if (fClient.fError == FtpNoErr && end == ELoopEnd::kEndOfData) fClient.fError = FtpRecvDataErr;
    } else if (fClient.fError != FtpNoErr && !fText) {
        // Every byte arrived; only the end of the dialogue went wrong.
        fClient.FileTransferedTM(ResumeTableService::kDone, fSize);
        fClient.fError = FtpNoErr;
    }
    if (complete && fClient.fError == FtpNoErr && end == ELoopEnd::kEndOfData) {
        if (fResume)
            if (SegmentDatabaseService* segments = fClient.GetSegDB(true))
                segments->removeResumeInformation(&fDest.file);
        fClient.SetCreatorAndType(fDest.file, permissions, fText || fNameIsText);
        fClient.PreserveDateIfNeeded(fDest.file, date);
        // Opening is a courtesy: the download stands whether the application starts or not.
        if (fClient.fOpenWithDefaultApp &&
            NameTemplates::MatchFileNameTemplates(fClient.fActionTemplates.get(), fRemoteName))
            (void)fClient.fOpenWithDefaultApp(fDest.file.path);
    }
    WriteTranscript(complete);
    return complete && end == ELoopEnd::kEndOfData && fClient.fError == FtpNoErr;
}

// An interrupted plain download is recorded as one segment for a later resume.
void CFileReceiver::SaveResumeData() {
    SegmentDatabaseService* segments = fClient.GetSegDB(true);
    const CServerInfo* record = fClient.GetServerInfo();
    if (!segments || !record) return;
    CServerInfo copy(*record);
    copy.addr = EngineAccess::Conn(fClient).address;
    copy.user = EngineAccess::Conn(fClient).userName;
    copy.pass = EngineAccess::Conn(fClient).password;
    copy.acc = EngineAccess::Server(fClient).accountUsed;
    copy.local = plat::FSSpec{1, fDest.file.path};
    copy.remote = fClient.ConvertFileName(fRemoteName);
    segments->saveOneSegmentInfo(&copy, fRemoteName, fSize);
}

void CFileReceiver::WriteTranscript(bool complete) {
    char line[256];
    if (!complete) {
        const long idle = static_cast<long>(PreciseTime() - fLastDataTime);
        std::snprintf(line, sizeof line, "Received %llu B of %llu B. Last transfer %ld seconds ago.\r",
                      fFileBytes, fSize, idle);
        fClient.SendToTranscript(line, kRTFWarning);
    } else {
        std::snprintf(line, sizeof line, "Received %llu B\r", fFileBytes);
        fClient.SendToTranscript(line, kRTFNotice);
    }
    std::snprintf(line, sizeof line, " Sent %llu B of %llu B.", fFileBytes, fSize);
    fClient.fReply.AppendToMessage(line, false);
}

void CFileReceiver::CloseFile() {
    if (fFork < 0) return;
    // Every write was checked when it was made; close has nothing more to report here.
    (void)close(fFork);
    fFork = -1;
}

// A file this download made is deleted again; one that existed stays.
void CFileReceiver::AbandonFile() {
    CloseFile();
    // A file that cannot be removed stays empty; the failure that led here is what gets reported.
    if (!fDest.existed) (void)unlink(fDest.file.path.c_str());
}

}  // namespace

bool ZIziClient::RetriveFile(const char* remoteName, const plat::UString* localName,
                             const plat::FSRef* folder, const char* permissions,
                             unsigned long long size, bool more, const plat::UTCDateTime* date,
                             const char* remoteFolder) {
    fOp.abortedFile = false;
    fOp.recordedForTM = false;
    if (fSegmentCoordinator && fOp.ftpProtocol) {
        FileInfoClass entry(remoteName, size, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, nullptr,
                            permissions);
        const bool done = RetriveSegmentFile(&entry, GetServerInfo(), localName, folder, more, date, remoteFolder);
        if (!fSegmentingRefused) return done;
        // Not for segments (text, or no room for the parts): one connection then.
        fError = FtpNoErr;
    }
    CFileReceiver receiver(*this, remoteName, size);
    return receiver.Receive(localName, folder, permissions, more, date);
}
