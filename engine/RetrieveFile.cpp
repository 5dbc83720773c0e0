// One file of a download, for every protocol: the size the server gives
// now, the destination and the questions about it, resume with the 64-byte
// check, the receive loop with text conversion, and the completion check. The
// protocol only opens the file at an offset, hands out its bytes in order and
// ends the read (TransferProtocol). A file is whole only when every byte up to
// the announced size arrived; anything else is an error that keeps the partial
// file and its resume record. The bytes go to a part file beside the target
// (core/LocalName.h), which replaces the target only once whole: a failed or
// stopped download leaves the file the user had as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/MacFS.h"
#include "core/OtherClasses.h"
#include "core/TextConversions.h"
#include "engine/CopyCheck.h"
#include "engine/EngineAccess.h"
#include "engine/FtpClient.h"
#include "engine/NameTemplates.h"
#include "engine/TransferLists.h"

namespace {

// The last local bytes of a resumed file are received again and compared.
constexpr unsigned long long kResumeOverlap = 64;
// A file this small has no resume record before it is complete: killed, it is
// fetched again whole, which costs less than writing the record and removing it.
constexpr unsigned long long kResumeRecordMinimum = 1024 * 1024;
// Incomplete files are marked with these codes (kept nowhere on this system).
constexpr const char* kPartialCreator = "Zvek";
constexpr const char* kPartialType = "kwel";
constexpr mode_t kPartFileMode = 0644;

using EEnd = TransferProtocol::EEnd;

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
        : fClient(client), fRemoteName(remoteName), fSize(size), fFeatures(client.Features()) {}
    ~CFileReceiver() { CloseFile(); }

    bool Receive(const plat::UString* localName, const plat::FSRef* folder, const char* permissions,
                 bool more, const plat::UTCDateTime* date);

private:
    enum class ELoopEnd { kEndOfData, kStopped, kReceiveFailed, kMismatch, kDiskFull, kWriteFailed, kTooLong };

    bool TakeServerSize(bool willRead);
    bool InPlace() const { return fDest.part == fDest.file.path; }
    plat::FSRef PartRef() const { return plat::FSRef{fDest.part}; }
    void MoveTargetAside();
    bool PlaceFile(const char* permissions);
    bool AskTotalSize();
    bool OpenLocalFile();
    int CheckSpace();
    void ChooseMode();
    bool StartTransfer();
    ELoopEnd ReceiveLoop();
    ELoopEnd ReceiveTextLoop();
    ELoopEnd Counted(int length);
    ELoopEnd Deliver(const char* data, int length);
    ELoopEnd WriteLocal(const char* data, int length);
    int OverlayedDataOK(const char* data, int length);
    bool FinishTransfer(ELoopEnd end);
    bool IsWhole(ELoopEnd end, bool finished) const;
    // True when the file counts as whole (then its error is cleared).
    bool AfterTransfer(ELoopEnd end, bool finished, const char* permissions,
                       const plat::UTCDateTime* date);
    void SaveResumeData();
    void RemoveResumeData();
    void WriteTranscript(bool complete);
    void CloseFile();
    void AbandonFile();

    ZIziClient& fClient;
    const char* fRemoteName;
    unsigned long long fSize;
    const TransferProtocol::SFeatures fFeatures;
    // The size is the server's (or a listing's that is not 0): the bytes can be checked against it.
    bool fSizeKnown = false;
    ZIziClient::SDestFile fDest;
    int fFork = -1;
    bool fText = false;
    bool fNameIsText = false;
    bool fResume = false;
    bool fCheckPending = false;
    bool fRecorded = false;  // this download wrote a resume record
    bool fPartMade = false;  // the part holds no bytes of an earlier download
    unsigned long long fPosition = 0;   // where the next local byte goes
    unsigned long long fFileBytes = 0;  // the local file's bytes, a resumed start included
    unsigned long long fStreamEnd = 0;  // the server's offset after the last byte received
    double fLastDataTime = 0;
};

bool CFileReceiver::Receive(const plat::UString* localName, const plat::FSRef* folder,
                            const char* permissions, bool more, const plat::UTCDateTime* date) {
    if (!TakeServerSize(fClient.DestinationFree(localName, folder))) return false;
    if (!AskTotalSize()) return false;
    fDest.beside = true;
    const int created = fClient.CreateDestFile(localName, folder, more, fSize, date, false, &fDest);
    if (created == ZIziClient::kDestFailed) return false;
    if (created == ZIziClient::kDestSkipped) {
        EngineAccess::Op(fClient).downloadIncomplete = true;
        return true;
    }
    const std::string shownUtf8 =
        !fClient.fNewName.IsEmpty() ? fClient.fNewName.str() : LastComponent(fDest.file.path);
    fClient.fShownName = plat::UString::FromUTF8(shownUtf8).value_or(plat::UString());
    EngineAccess::Op(fClient).recordedForTM = true;
    fClient.StoreFileNameForTM(ParentOf(fDest.file.path).c_str(), LastComponent(fDest.file.path).c_str(),
                               false);
    SegmentDatabaseService* segments = fClient.GetSegDB(true);
    // Only a file this program recorded as a partial download of its own is continued.
    const std::string& resumed = fDest.resumeTarget ? fDest.file.path : fDest.part;
    fResume = fDest.resume && segments && segments->correctIfFileSegmented(resumed.c_str());
    if (fResume && fDest.resumeTarget) MoveTargetAside();
    if (!OpenLocalFile()) return false;
    const int space = CheckSpace();
    if (space != kAnswerYes) {
        if (space == kAnswerNo) EngineAccess::Op(fClient).downloadIncomplete = true;
        return space == kAnswerNo;
    }
    ChooseMode();
    if (!StartTransfer()) return false;
    // Recorded before the first byte: a download killed at any moment is resumed.
    if (fResume || !fSizeKnown || fSize >= kResumeRecordMinimum) {
        SaveResumeData();
        fRecorded = true;
    }
    const ELoopEnd end = ReceiveLoop();
    const bool finished = FinishTransfer(end);
    const bool whole = AfterTransfer(end, finished, permissions, date);
    // Every byte received counts as a download, also when the final reply failed.
    return fClient.fError == FtpNoErr && end == ELoopEnd::kEndOfData && (finished || whole);
}

// The size the server gives now replaces the listing's; a refusal keeps the
// listing's, a lost connection ends the file.
// `willRead`: no question about the destination can end the file before its transfer.
bool CFileReceiver::TakeServerSize(bool willRead) {
    unsigned long long serverSize = fSize;
    const bool sized = willRead ? fClient.GetSizeAndPasv(fRemoteName, serverSize)
                                : fClient.GetSizeBeforeRead(fRemoteName, serverSize);
    if (sized) {
        fSize = serverSize;
        fSizeKnown = true;
        return true;
    }
    const ZOvaError error = fClient.fError;
    if (error == FtpSendErr || IsConnectionLost(error) || error == FtpTimeoutErr || error == FtpDiscErr ||
        fClient.UserStopRequest())
        return false;
    fClient.fError = FtpNoErr;
    fSizeKnown = fSize > 0;
    return true;
}

// A single file (nothing counted before, or counted without a size): its size is the job's total.
bool CFileReceiver::AskTotalSize() {
    if (EngineAccess::Op(fClient).sizePassSkipped || !AnnouncesItsOwnSize(fClient, fSize)) return true;
    EngineAccess::Stats(fClient).jobTotal = static_cast<double>(fSize);
    CFileInfoList notice;
    notice.Add(new FileInfoClass());
    notice.Add(new FileInfoClass("", fSize, 0, static_cast<const plat::UTCDateTime*>(nullptr),
                                 nullptr, nullptr, nullptr));
    if (question::Ask(fClient, FtpSetSize, question::kMaskOk, &notice) == kAnswerCancel) return false;
    fClient.fError = FtpNoErr;
    return true;
}

// A partial file an earlier download kept under its final name goes beside
// it and on from there; where it cannot move, it goes on where it is.
void CFileReceiver::MoveTargetAside() {
    if (InPlace()) return;
    if (std::rename(fDest.file.path.c_str(), fDest.part.c_str()) != 0) {
        fDest.part = fDest.file.path;
        return;
    }
    fDest.existed = false;
    // Its record moves with it: the next one is written under the part's path.
    if (SegmentDatabaseService* segments = fClient.GetSegDB(true)) segments->removeResumeInformation(&fDest.file);
    fRecorded = true;
}

bool CFileReceiver::OpenLocalFile() {
    // O_NOFOLLOW: a link put in place of the file since it was made is refused.
    if (InPlace()) {
        fFork = open(fDest.file.path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    } else {
        // The part is made here; one that is not resumed starts empty.
        const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (fResume ? 0 : O_TRUNC);
        fFork = open(fDest.part.c_str(), flags, kPartFileMode);
        // Under the hidden name a link is nobody's item: it goes, and a new part is made.
        if (fFork < 0 && errno == ELOOP && unlink(fDest.part.c_str()) == 0)
            fFork = open(fDest.part.c_str(), flags | O_EXCL, kPartFileMode);
        fPartMade = !fResume;
    }
    if (fFork >= 0) return true;
    fClient.fError = FtpFileWriteErr;
    EngineAccess::Cmd(fClient).answerMask = question::kMaskOkCancelYesToAll;
    return false;
}

// A full disk shows before the transfer: the free space is compared with what
// the file still lacks. Nothing is reserved, so a download that is killed
// holds no more disk than the bytes it wrote; a disk that fills up later is
// still reported by the writes (error 30).
// kAnswerYes: go on; kAnswerNo: skipped; anything else: failed.
int CFileReceiver::CheckSpace() {
    struct stat info {};
    struct statvfs disk {};
    if (fstat(fFork, &info) != 0 || static_cast<unsigned long long>(info.st_size) >= fSize) return kAnswerYes;
    if (fstatvfs(fFork, &disk) != 0) return kAnswerYes;
    const unsigned long long free = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
    if (free >= fSize - static_cast<unsigned long long>(info.st_size)) return kAnswerYes;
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

bool CFileReceiver::StartTransfer() {
    unsigned long long localOffset = 0;
    if (fResume) {
        struct stat info {};
        const unsigned long long local = fstat(fFork, &info) == 0 ? static_cast<unsigned long long>(info.st_size) : 0;
        localOffset = local > kResumeOverlap ? local - kResumeOverlap : 0;
    }
    // Text that travels as CR LF is one byte longer per local line end on the way.
    const bool crLf = fFeatures.textStream == TransferProtocol::ETextStream::kCrLf;
    const unsigned long long lineEnds =
        fText && crLf && localOffset ? ZIziClient::GetNumberOfCRLF(fFork, localOffset) : 0;
    unsigned long long start = 0;
    if (!fClient.OpenRead(fRemoteName, localOffset + lineEnds, fText, &start)) {
        AbandonFile();
        return false;
    }
    fCheckPending = fResume;
    if (start != localOffset + lineEnds) {
        // The server sends the whole file: write it from the start.
        fCheckPending = false;
        localOffset = 0;
        start = 0;
    }
    fPosition = localOffset;
    fFileBytes = localOffset;
    fStreamEnd = start;
    EngineAccess::Stats(fClient).itemBytes = static_cast<double>(localOffset);
    fClient.CorrectSize(localOffset);
    fClient.fPendingCR = false;
    fLastDataTime = PreciseTime();
    return true;
}

// The bytes a read handed out, counted against the size the server gave.
CFileReceiver::ELoopEnd CFileReceiver::Counted(int length) {
    fStreamEnd += static_cast<unsigned long long>(length);
    fLastDataTime = PreciseTime();
    const bool exact = fSizeKnown && (!fText || fFeatures.textStream == TransferProtocol::ETextStream::kStored);
    if (!exact || fStreamEnd <= fSize) return ELoopEnd::kEndOfData;
    char line[160];
    std::snprintf(line, sizeof line, "The server sent more than the %llu bytes the file holds.\r", fSize);
    fClient.SendToTranscript(line, kRTFWarning);
    return ELoopEnd::kTooLong;
}

CFileReceiver::ELoopEnd CFileReceiver::ReceiveLoop() {
    if (fText) return ReceiveTextLoop();
    // Binary data needs no conversion: large blocks, one write each. The block
    // is not zeroed first: for a small file that cost more than its bytes.
    const auto block = std::make_unique_for_overwrite<char[]>(ZIziConnection::kBinaryBlockSize);
    for (;;) {
        if (fClient.UserStopRequest()) return ELoopEnd::kStopped;
        const int length = fClient.ReadBlock(block.get(), static_cast<int>(ZIziConnection::kBinaryBlockSize));
        if (length == 0) return ELoopEnd::kEndOfData;
        if (length < 0) return fClient.UserStopRequest() ? ELoopEnd::kStopped : ELoopEnd::kReceiveFailed;
        if (const ELoopEnd counted = Counted(length); counted != ELoopEnd::kEndOfData) return counted;
        const ELoopEnd written = Deliver(block.get(), length);
        if (written != ELoopEnd::kEndOfData) return written;
    }
}

CFileReceiver::ELoopEnd CFileReceiver::ReceiveTextLoop() {
    const char lineEnd = fClient.LocalTextLineEnd();
    for (;;) {
        if (fClient.UserStopRequest()) return ELoopEnd::kStopped;
        int length = fClient.ReadBlock(fClient.fDataBuffer, static_cast<int>(ZIziConnection::kDataCapacity));
        if (length == 0) break;
        if (length < 0) return fClient.UserStopRequest() ? ELoopEnd::kStopped : ELoopEnd::kReceiveFailed;
        if (const ELoopEnd counted = Counted(length); counted != ELoopEnd::kEndOfData) return counted;
        // A CR that ended the last block was a line end of its own unless an LF follows.
        if (fClient.fPendingCR && fClient.fDataBuffer[0] != '\n') {
            const ELoopEnd written = WriteLocal(&lineEnd, 1);
            if (written != ELoopEnd::kEndOfData) return written;
        }
        length = fClient.ConvertBufferFromText(length);
        const ELoopEnd written = Deliver(fClient.fDataBuffer, length);
        if (written != ELoopEnd::kEndOfData) return written;
    }
    if (fClient.fPendingCR) return WriteLocal(&lineEnd, 1);
    return ELoopEnd::kEndOfData;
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
    return WriteLocal(data, length);
}

CFileReceiver::ELoopEnd CFileReceiver::WriteLocal(const char* data, int length) {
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

// Ends the read; an error of the loop is mapped first and wins.
bool CFileReceiver::FinishTransfer(ELoopEnd end) {
    ZOvaError mapped = FtpNoErr;
    std::uint32_t mask = 0;
    switch (end) {
        case ELoopEnd::kMismatch: mapped = FtpResumeDiffErr; mask = question::kMaskReplaceCancelSkip; break;
        case ELoopEnd::kDiskFull: mapped = FtpDiskFullErr; mask = question::kMaskOk; break;
        case ELoopEnd::kWriteFailed: mapped = FtpFileWriteErr; mask = question::kMaskOkCancelYesToAll; break;
        case ELoopEnd::kTooLong: mapped = FtpRecvDataErr; mask = question::kMaskOkCancelYesToAll; break;
        default: break;
    }
    if (mapped == FtpResumeDiffErr)
        EngineAccess::Stats(fClient).jobBytes -= static_cast<double>(fFileBytes);
    // A stop seen inside a wait left its own error; ending the read is what ends the transfer.
    if (end == ELoopEnd::kStopped && fClient.fError == FtpUserErr) fClient.fError = FtpNoErr;
    // The mapped error makes the protocol abort the transfer.
    if (mapped != FtpNoErr) fClient.fError = mapped;
    // The next file of the walk is asked about with this one's end only when every byte came.
    const bool exact = fSizeKnown && !fText && end == ELoopEnd::kEndOfData && fStreamEnd == fSize;
    if (!exact || mapped != FtpNoErr) EngineAccess::Op(fClient).fetchNext = "";
    EEnd how = EEnd::kWhole;
    if (end == ELoopEnd::kStopped) how = EEnd::kStopped;
    else if (mapped != FtpNoErr) how = EEnd::kAborted;
    else if (end == ELoopEnd::kReceiveFailed) how = EEnd::kFailed;
    const bool finished = fClient.EndRead(how);
    if (mapped != FtpNoErr) {
        EngineAccess::Op(fClient).abortedFile = fClient.fError == FtpAbortErr;
        fClient.fError = mapped;
        EngineAccess::Cmd(fClient).answerMask = mask;
        return false;
    }
    return finished && fClient.fError == FtpNoErr;
}

// Whole: every byte up to the size the server gave arrived. Text that
// travels converted has another length on the way, so there only the
// server's confirmation at the end of the data says so.
bool CFileReceiver::IsWhole(ELoopEnd end, bool finished) const {
    const bool exact = fSizeKnown && (!fText || fFeatures.textStream == TransferProtocol::ETextStream::kStored);
    // The stream's end counts from the file's start, a resumed part included. Where the length is
    // exact, the count reaching the announced size stands as the confirmation: a final reply that
    // fails after every byte arrived does not undo a download.
    const bool confirmed = exact || (end == ELoopEnd::kEndOfData && finished);
    const copycheck::SCopyEnd copy{exact, fSize, 0, fStreamEnd, confirmed, false};
    return copycheck::IsWhole(copy);
}

bool CFileReceiver::AfterTransfer(ELoopEnd end, bool finished, const char* permissions,
                                  const plat::UTCDateTime* date) {
    const bool corrupt = fClient.ReadChecksumFailed();
    const bool complete = IsWhole(end, finished) && !corrupt;
    // A mismatch leaves the local file as it was: its bytes are the user's, not this server's.
    if (end != ELoopEnd::kMismatch && ftruncate(fFork, static_cast<off_t>(fPosition)) != 0 &&
        fClient.fError == FtpNoErr)
        fClient.fError = FtpFileWriteErr;
    CloseFile();
    if (complete && end == ELoopEnd::kEndOfData) fClient.ForwardProgress(-1, fSize, EngineAccess::Count(fClient).filesFound > 0);
    if (!complete) {
        // Kept for the codes' sake; this system stores none.
        (void)CMacFS::SetCreatorAndType(PartRef(), StrToUInt32(kPartialCreator), StrToUInt32(kPartialType));
        // The record of the partial file stays, with the length it has now.
        // Bytes that are not the file's are no part to continue from, nor are they
        // where the server cannot go on from an offset.
        const bool resumable = EngineAccess::Server(fClient).restartProbe != ZIziClient::kProbeUnsupported;
        if (!resumable && !InPlace()) {
            RemoveResumeData();
            (void)unlink(fDest.part.c_str());
        } else if (corrupt) {
            RemoveResumeData();
        } else if (end != ELoopEnd::kMismatch) {
            SaveResumeData();
            fRecorded = true;
        }
        if (fClient.fError == FtpNoErr && (end == ELoopEnd::kEndOfData || end == ELoopEnd::kReceiveFailed))
            fClient.fError = FtpRecvDataErr;
    } else if (fClient.fError != FtpNoErr && !fText) {
        // Every byte arrived; only the end of the dialogue went wrong.
        fClient.FileTransferedTM(ResumeTableService::kDone, fSize);
        fClient.fError = FtpNoErr;
    }
    if (complete && fClient.fError == FtpNoErr && end == ELoopEnd::kEndOfData && PlaceFile(permissions)) {
        RemoveResumeData();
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

// The whole part replaces the target. A replaced file's mode stays unless the
// server gives one. A part that cannot take the final name stays, with its
// record, and the file counts as not written.
bool CFileReceiver::PlaceFile(const char* permissions) {
    if (InPlace()) return true;
    struct stat replaced {};
    if (!permissions && lstat(fDest.file.path.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode))
        // The part is whole either way; a refused mode leaves the default one.
        (void)chmod(fDest.part.c_str(), replaced.st_mode & 07777);
    if (std::rename(fDest.part.c_str(), fDest.file.path.c_str()) == 0) return true;
    fClient.fError = FtpFileWriteErr;
    EngineAccess::Cmd(fClient).answerMask = question::kMaskOkCancelYesToAll;
    return false;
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
    copy.local = plat::FSSpec{1, fDest.part};
    copy.remote = fClient.ConvertFileName(fRemoteName);
    segments->saveOneSegmentInfo(&copy, fRemoteName, fSize);
}

void CFileReceiver::RemoveResumeData() {
    if (!fRecorded && !fResume) return;
    const plat::FSRef part = PartRef();
    if (SegmentDatabaseService* segments = fClient.GetSegDB(true)) segments->removeResumeInformation(&part);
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
    // Only a server's reply carries the counts; a protocol without one has none to extend.
    if (fClient.fReply.Code() == 0) return;
    std::snprintf(line, sizeof line, " Received %llu B of %llu B.", fFileBytes, fSize);
    fClient.fReply.AppendToMessage(line, false);
}

void CFileReceiver::CloseFile() {
    if (fFork < 0) return;
    // Every write was checked when it was made; close has nothing more to report here.
    (void)close(fFork);
    fFork = -1;
}

// A file this download made is deleted again; one that existed stays, and
// so does a part an earlier download left.
void CFileReceiver::AbandonFile() {
    CloseFile();
    // A file that cannot be removed stays empty; the failure that led here is what gets reported.
    if (InPlace() ? !fDest.existed : fPartMade) (void)unlink(fDest.part.c_str());
}

}  // namespace

bool ZIziClient::RetriveFile(const char* remoteName, const plat::UString* localName,
                             const plat::FSRef* folder, const char* permissions,
                             unsigned long long size, bool more, const plat::UTCDateTime* date,
                             const char* remoteFolder) {
    fOp.abortedFile = false;
    fOp.recordedForTM = false;
    // Whatever way this file ends, the name of the next one is for this file's end only.
    struct SNextCleared {
        XString& next;
        ~SNextCleared() { next = ""; }
    } nextCleared{fOp.fetchNext};
    if (fSegmentCoordinator && Features().segmentedReads) {
        fOp.fetchNext = "";
        FileInfoClass entry(remoteName, size, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, nullptr,
                            permissions);
        const bool done = RetriveSegmentFile(&entry, GetServerInfo(), localName, folder, more, date, remoteFolder);
        if (!fSegmentingRefused) return done;
        // Not for segments (text): one connection then.
        fError = FtpNoErr;
    }
    CFileReceiver receiver(*this, remoteName, size);
    return receiver.Receive(localName, folder, permissions, more, date);
}
