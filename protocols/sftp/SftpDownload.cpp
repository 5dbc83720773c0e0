// Downloads: one remote file stepped per block (RetriveFile) and the list
// command around it (GetFiles). Up to 17 READs stay in flight; blocks are
// written in file order, so a short reply whose rest arrives later never
// shifts text or leaves a hole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>

#include "core/OtherClasses.h"
#include "engine/EngineAccess.h"
#include "engine/ErrorKeeper.h"
#include "engine/LoginSupport.h"
#include "engine/NameTemplates.h"
#include "engine/TransferLists.h"
#include "protocols/sftp/SCFtpClient.h"

namespace {

// A resumed download fetches this many bytes at the end of the local file again.
constexpr unsigned long long kResumeOverlap = 64;
// Local writes gather this many bytes: one system call for many blocks.
constexpr std::size_t kWriteBatch = 256 * 1024;
using namespace transferlist::download;

// An exhausted quota counts as a full disk, so both lead to the same error and question.
bool IsDiskFull(int err) { return err == ENOSPC || err == EDQUOT; }

}  // namespace

// One download of one file, used for a single Receive call. Receive opens the remote file,
// prepares the local one and steps the READs; each block passes through Deliver, which puts it in
// order, WriteInOrder, which converts and gathers it, and Flush, which writes it. Finish trims and
// closes the file. The outcome is left in the client's fError.
class CSftpDownload {
public:
    CSftpDownload(SCFtpClient& client, const char* remoteName, unsigned long long size)
        : c(client), fRemoteName(remoteName), fSize(size) {}
    ~CSftpDownload() { CloseLocal(); }
    bool Receive(const plat::UString* localName, const plat::FSRef* folder, const char* permissions, bool more,
                 const plat::UTCDateTime* date);

private:
    bool ReserveSpace();
    void ChooseMode();
    bool Deliver(std::string_view data, std::uint64_t offset);
    bool WriteInOrder(std::string_view data);
    // Writes the bytes waiting for the local file.
    bool Flush();
    void Finish(const char* permissions, const plat::UTCDateTime* date);
    // May be called repeatedly: fFork is -1 once closed, so the destructor does nothing after an
    // earlier close.
    void CloseLocal() {
        if (fFork >= 0) close(fFork);
        fFork = -1;
    }
    // A file that was there before the download is kept; one made for it is removed.
    void AbandonLocal() {
        CloseLocal();
        if (!fDest.existed) (void)unlink(fDest.file.path.c_str());
    }
    // Replaces whatever error stood before, and fWriteFailed ends the receive loop and blocks
    // further flushes.
    void FailLocal(int err) {
        fWriteFailed = true;
        c.fError = IsDiskFull(err) ? FtpDiskFullErr : FtpFileWriteErr;
    }

    SCFtpClient& c;
    const char* fRemoteName;
    // The caller's value at first; Receive replaces it with the size reported when the remote file
    // is opened.
    unsigned long long fSize;
    ZIziClient::SDestFile fDest;
    sftp::SFileOpen fOpen;
    sftp::DownloadState fState;
    int fFork = -1;
    bool fText = false;
    bool fWriteFailed = false;
    // Carries a carriage return at the end of one block over to the conversion of the next.
    bool fPendingCR = false;
    unsigned long long fStart = 0;
    // Counts remote bytes as they arrive, including blocks that still wait in fEarly.
    unsigned long long fReceived = 0;
    // The next remote offset to write, the local position it goes to, and
    // the blocks that came before their turn.
    unsigned long long fTextOffset = 0;
    // Used for binary files too. It parts from fTextOffset when the conversion changes the length,
    // and it moves when a flush succeeds, not when a block is taken.
    unsigned long long fTextPosition = 0;
    // Keyed by remote offset, so the block due next is found by looking up fTextOffset.
    std::map<std::uint64_t, std::string> fEarly;
    // Local bytes gathered for one write.
    std::string fWaiting;
};

// From the moment the remote file is open, an early return closes its handle first, except after a
// disconnect request. True does not always mean that a file arrived: a skipped destination also
// counts as success, so the caller can tell it from a failure.
bool CSftpDownload::Receive(const plat::UString* localName, const plat::FSRef* folder, const char* permissions,
                            bool more, const plat::UTCDateTime* date) {
    c.fError = FtpNoErr;
    sftp::SftpConn* conn = c.Conn();
    if (!conn) return false;
    const std::optional<sftp::SFileOpen> opened =
        sftp::KwelGet(*conn, SCFtpClient::QuoteSpecialCharacters(fRemoteName),
                      SCFtpClient::QuoteSpecialCharacters(c.fFolder));
    // Runs before FailWith, which sets an error only if none stands: an error line found in the
    // scan therefore wins over the general reply error.
    c.GetErrorMsg();
    if (!opened) {
        c.FailWith(FtpReplyErr);
        return false;
    }
    fOpen = *opened;
    fSize = fOpen.size;
    const int created = c.CreateDestFile(localName, folder, more, fSize, date, false, &fDest);
    if (created != ZIziClient::kDestReady) {
        (void)sftp::DoClose(*conn, fOpen.handle);
        c.GetErrorMsg();
        return created == ZIziClient::kDestSkipped;
    }
    const std::string& path = fDest.file.path;
    EngineAccess::Op(c).recordedForTM = true;
    // "/a/b.txt" is split into "/a" and "b.txt". Without a slash, npos + 1 wraps round to 0 and
    // the whole path is the name.
    const std::size_t slash = path.rfind('/');
    c.StoreFileNameForTM(slash == std::string::npos ? "" : path.substr(0, slash).c_str(),
                         path.substr(slash + 1).c_str(), false);
    // O_NOFOLLOW: a link put in place of the file since it was made is refused.
    fFork = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fFork < 0) {
        c.fError = FtpFileWriteErr;
        EngineAccess::Cmd(c).answerMask = question::kMaskOkCancelYesToAll;
        (void)sftp::DoClose(*conn, fOpen.handle);
        return false;
    }
    if (!ReserveSpace()) {
        (void)sftp::DoClose(*conn, fOpen.handle);
        // False from ReserveSpace with no error standing means that the user chose to pass over
        // this file, which is reported as success.
        return c.fError == FtpNoErr;
    }
    ChooseMode();
    if (fDest.resume) {
        struct stat info {};
        // A local file of 1000 bytes resumes at 936, one of 50 bytes at 0. If the size cannot be
        // read it counts as 0, and the download starts from the beginning.
        const unsigned long long local = fstat(fFork, &info) == 0 ? static_cast<unsigned long long>(info.st_size) : 0;
        fStart = local > kResumeOverlap ? local - kResumeOverlap : 0;
        c.CorrectSize(fStart);
    }
    // The write position, the offset due next and the first offset to request must start out
    // equal, or the first block would be parked in fEarly as out of turn.
    fTextOffset = fTextPosition = fStart;
    fState.nextOffset = fStart;
    fState.blockLength = fOpen.transferLength;
    fState.expectedSize = fSize;
    sftp::Buffer reply(&c);
    std::string_view data;
    std::uint64_t offset = 0;
    bool stopped = false;
    unsigned steps = 0;
    // Goes on while replies are due or more requests are allowed. A step that returns 0 brings no
    // data but does not end the loop; a negative one does.
    while ((fState.InFlight() > 0 || fState.allowed > 0) && !fWriteFailed && !fState.readError) {
        if (c.UserStopRequest()) {
            stopped = true;
            break;
        }
        const int got = sftp::GetStep(*conn, reply, fOpen.handle, fState, &data, &offset);
        // The error output is scanned after each step without data, and otherwise once in
        // kScanSteps blocks, since steps is counted up only when data came.
        if (got <= 0 || ++steps % SCFtpClient::kScanSteps == 0) c.GetErrorMsg();
        if (got > 0 && !Deliver(data, offset)) break;
        if (got < 0) break;
    }
    c.GetErrorMsg();
    (void)Flush();
    // What was flushed stays on disk here, and neither the outstanding replies nor the remote
    // handle are dealt with.
    if (EngineAccess::Conn(c).disconnectRequest.Get()) {
        c.fError = FtpDiscErr;
        CloseLocal();
        return false;
    }
    // The requests still out are answered before the handle can close.
    fState.allowed = 0;
    int last = 0;
    // Unlike the loop above, this one carries on after -1 and gives up at -2 or below. Blocks that
    // still arrive are delivered unless the user stopped or a local write failed.
    while (last > -2 && c.fError != FtpClosedErr && fState.InFlight() > 0) {
        last = sftp::GetStep(*conn, reply, fOpen.handle, fState, &data, &offset);
        if (last > 0 && !stopped && !fWriteFailed) (void)Deliver(data, offset);
    }
    // After an error the handle is closed only if no reply is outstanding and the connection still
    // stands.
    if (c.fError == FtpNoErr || (fState.InFlight() == 0 && c.fError != FtpClosedErr)) {
        (void)sftp::DoClose(*conn, fOpen.handle);
        c.GetErrorMsg();
    }
    // An abort discards a newly made file, while a plain stop goes on to Finish, which keeps the
    // part received.
    if (c.Aborting()) {
        (void)c.FinishDataTransferCommand(true, 0, true);
        AbandonLocal();
        return false;
    }
    if (fState.readError) c.FailWith(FtpReplyErr);
    Finish(permissions, date);
    return c.fError == FtpNoErr && !stopped;
}

// Reserves the blocks the file still lacks, so that a full disk shows before the transfer.
// The reservation lies beyond the end and leaves the size alone: the file on disk is always
// exactly the bytes received so far, even when the program is killed at any moment.
bool CSftpDownload::ReserveSpace() {
    struct stat info {};
    // A file whose size cannot be read, or that is already long enough, needs no reservation. With
    // 1000 bytes on disk and 5000 expected, 4000 are reserved from offset 1000.
    if (fstat(fFork, &info) != 0 || static_cast<unsigned long long>(info.st_size) >= fSize) return true;
    const int err = fallocate(fFork, FALLOC_FL_KEEP_SIZE, info.st_size,
                              static_cast<off_t>(fSize - static_cast<unsigned long long>(info.st_size)));
    // Other failures, such as a file system without fallocate, are ignored: the reservation is an
    // early check, not a condition for the transfer.
    if (err != 0 && IsDiskFull(errno)) {
        // A partial reservation is given back before the user decides.
        (void)ftruncate(fFork, info.st_size);
        const plat::UString shown = plat::UString::FromUTF8(fDest.file.path).value_or(plat::UString());
        const int answer = question::Ask(c, FtpDiskFullErr, question::kMaskOkCancelNo, &shown);
        if (answer == kAnswerCancel || answer == kAnswerNo) {
            // No clears the error, so Receive reports success for the skipped file; Cancel leaves
            // the error as it is. Any other answer goes on without a reservation.
            if (answer == kAnswerNo) {
                c.fError = FtpNoErr;
                c.CorrectSize(fSize);
            }
            AbandonLocal();
            return false;
        }
        c.fError = FtpNoErr;
    }
    return true;
}

// Type 'A' converts when GetServerInfo agrees, 'X' when the remote name matches a text template;
// everything else is stored byte for byte. Must run before the first Deliver, which relies on
// fText.
void CSftpDownload::ChooseMode() {
    const char type = c.fTransferType;
    fText = (type == 'A' && c.GetServerInfo()) ||
            (type == 'X' && NameTemplates::MatchFileNameTemplates(c.fTextTemplates.get(), fRemoteName));
    CString status;
    // Never false for a key that is not null.
    (void)status.GetFromRes(fText ? "StatASCII" : "StatBINAR");
    status += c.ConvertFileName(fRemoteName);
    if (const plat::UString* text = status.Get()) c.ForwardName(kMsgItemName, *text);
}

// Returns false only when a local write failed. If the block at 32768 comes before the one at 0,
// it is parked; once 0 to 32767 is written, fTextOffset is 32768 and the parked block follows at
// once. Should the first block bring just 1000 bytes, the parked one waits until the rest from
// 1000 on has come.
bool CSftpDownload::Deliver(std::string_view data, std::uint64_t offset) {
    fReceived += data.size();
    c.ForwardProgress(static_cast<int>(data.size()), fSize, EngineAccess::Count(c).filesFound > 0);
    // Blocks are written in file order, so that the local file is always a
    // whole start of the remote one: a download that is killed leaves no hole
    // for a later resume to keep.
    if (offset != fTextOffset) {
        // The data is a view, so a block that must outlive this step is copied.
        fEarly.emplace(offset, std::string(data));
        return true;
    }
    if (!WriteInOrder(data)) return false;
    for (auto next = fEarly.find(fTextOffset); next != fEarly.end(); next = fEarly.find(fTextOffset)) {
        // Moved out before the erase, which destroys the map's string. The lookup is repeated each
        // time because WriteInOrder advances fTextOffset.
        const std::string block = std::move(next->second);
        fEarly.erase(next);
        if (!WriteInOrder(block)) return false;
    }
    return true;
}

bool CSftpDownload::WriteInOrder(std::string_view data) {
    // Advances by the remote length, before any conversion, because the offsets of later blocks
    // are remote ones.
    fTextOffset += data.size();
    if (fText) fWaiting += SCFtpClient::ConvertBufferFromText(data.data(), data.size(), true, &fPendingCR);
    else fWaiting += data;
    return fWaiting.size() < kWriteBatch || Flush();
}

// After a failed write the bytes stay in fWaiting and each later call returns false without trying
// again.
bool CSftpDownload::Flush() {
    if (fWaiting.empty() || fWriteFailed) return !fWriteFailed;
    const int err = transferlist::WriteAt(fFork, fWaiting.data(), fWaiting.size(), fTextPosition);
    if (err != 0) {
        FailLocal(err);
        return false;
    }
    fTextPosition += fWaiting.size();
    fWaiting.clear();
    return true;
}

void CSftpDownload::Finish(const char* permissions, const plat::UTCDateTime* date) {
    (void)Flush();
    // A carriage return held back at the very end has no next block to settle it, so it becomes a
    // line end. With replies still due, the following bytes are unknown and it is left out.
    if (fText && fPendingCR && fState.InFlight() == 0) {
        const char lineEnd = '\n';
        if (transferlist::WriteAt(fFork, &lineEnd, 1, fTextPosition) == 0) ++fTextPosition;
        fPendingCR = false;
    }
    // Everything written is a whole start of the file; blocks that came early stay out.
    const unsigned long long length = fTextPosition;
    // Also cuts the old tail of a resumed file: with 1000 local bytes, a start at 936 and just 30
    // bytes received, 966 remain, and the next resume starts from there.
    if (ftruncate(fFork, static_cast<off_t>(length)) != 0) c.FailWith(FtpFileWriteErr);
    CloseLocal();
    // Bytes kept from before count as well: a file of 5000 resumed at 936 needs 4064 received. An
    // incomplete file gets neither its permissions nor its date, but stays on disk.
    const bool complete = c.fError == FtpNoErr && fState.InFlight() == 0 && fStart + fReceived >= fSize;
    if (!complete) return;
    c.SetCreatorAndType(fDest.file, permissions, fText);
    c.PreserveDateIfNeeded(fDest.file, date);
    c.ForwardProgress(-1, fSize, EngineAccess::Count(c).filesFound > 0);
}

bool SCFtpClient::RetriveFile(const char* remoteName, const plat::UString* localName, const plat::FSRef* folder,
                              const char* permissions, unsigned long long size, bool more,
                              const plat::UTCDateTime* date, const char*) {
    // These flags belong to one file and are cleared before each, as Receive sets recordedForTM
    // again once the local file is made.
    fOp.abortedFile = false;
    fOp.recordedForTM = false;
    CSftpDownload download(*this, remoteName, size);
    return download.Receive(localName, folder, permissions, more, date);
}

namespace {

// The transfer type of a list's mode; false for a mode without meaning.
bool TypeOfMode(std::uint64_t mode, char* type) {
    // A mode outside these leaves the type as it was, and GetFiles then fails before any transfer.
    switch (mode) {
        case kModeAuto: case kModeAutoToo: *type = 'X'; return true;
        case kModeBinary: *type = 'I'; return true;
        case kModeText: *type = 'A'; return true;
        default: return false;
    }
}

}  // namespace

// Prepares the list until its header no longer asks for a full path, adds up the sizes, lets the
// user confirm, fetches the files and, for a move, removes the remote ones. Afterwards it returns
// to the folder noted once the header was settled.
bool SCFtpClient::GetFiles(bool continuing) {
    if (!fCmd.rerun && !fQueueClient) ClearDatabaseTM();
    CFileInfoList* list = fCmd.paramList.get();
    std::unique_ptr<CFileInfoList> resolvedList;
    FileInfoClass* header = nullptr;
    bool move = false;
    for (;;) {
        header = transferlist::DownloadHeader(list);
        if (!header) {
            fError = FtpInitErr;
            return false;
        }
        if (header->spec && !transferlist::ResolveLocalFolder(*header)) {
            fError = FtpDirOpenErr;
            return false;
        }
        if ((header->attributes & kHeaderChangeFolder) && !Cwd(header->name.c_str())) return false;
        // Set and never cleared, so a move asked for by the first header survives a change to a
        // resolved list.
        if (header->attributes & kHeaderMove) move = true;
        if (!(header->attributes & kHeaderFullPath)) break;
        TurnOffCWDPWDOptimization();
        CFileInfoList* resolved = list;
        const bool prepared = PrepareForDownload(resolved);
        // The replacement list gets its owner before the result is checked, so it is freed on the
        // failure path too. The loop then reads the header of the new list.
        if (resolved != list) {
            resolvedList.reset(resolved);
            list = resolved;
        }
        if (!prepared) return false;
    }
    const XString kept = fFolder.c_str();
    // In a header item, size holds the transfer mode and not a length.
    if (!TypeOfMode(header->size, &fTransferType)) {
        fError = FtpInitErr;
        return false;
    }
    if (!header->spec && Prefs().forceAscii) fTransferType = 'A';
    if (fTransferType == 'X') NameTemplates::PrepareFileNameTemplates(fTextTemplates, Prefs().asTextTemplates.c_str());
    fCount.filesFound = 0;
    double total = 0;
    {
        const bool note = fLink.traceLevel != kTraceWithSegments;
        if (note) SendToTranscript("Calculating downloaded folder(s) size... ", kRTFNotice);
        // Held in an optional so that it can end before the closing note is sent, not at the end
        // of the block.
        std::optional<login::CQuietTrace> quiet(std::in_place, *this);
        total = static_cast<double>(GetTotalFilesSize(list, 1, nullptr, header->ref.get(), nullptr, nullptr, nullptr));
        quiet.reset();
        if (note) SendToTranscript("completed\r", kRTFNotice);
    }
    // These errors return at once without a change of folder; others from the size count are
    // cleared below, before the transfer starts.
    if (fError == FtpSendErr || fError == FtpRecvErr || fError == FtpClosedErr) return false;
    if (UserStopRequest()) {
        if (fError != FtpAbortErr) (void)Cwd(kept.c_str());
        return false;
    }
    if (fCount.filesFound > 0 && question::Ask(*this, FtpSetSize, question::kMaskOkCancel, list) == kAnswerCancel) {
        (void)Cwd(kept.c_str());
        return false;
    }
    fError = FtpNoErr;
    if (!continuing) ResetJobCounters(total);
    const plat::FSRef* folder = header->spec ? header->ref.get() : nullptr;
    const bool headerIsFolder = (header->attributes & kHeaderIsFolder) != 0;
    // A name to save under makes sense for a single file, so a folder header passes none.
    const plat::UString* saveAs = headerIsFolder ? nullptr : header->displayName.Get();
    bool done = RetriveFilesFromList(list, folder, 1, saveAs, nullptr, true);
    // The remote files are removed only after a complete transfer with no error and no cancel
    // request, since they are then the sole other copy.
    if (done && move && fError == FtpNoErr && !WasAnyCancelRequest()) {
        CString status;
        (void)status.GetFromRes("StatRMV");
        if (const plat::UString* text = status.Get()) ForwardName(kMsgItemName, *text);
        list->RemoveFirstItem();
        // RemoveFiles is given no list, so it runs only if the one just fetched is the command's
        // own.
        if (list == fCmd.paramList.get()) done = RemoveFiles();
        ClearCachedListing(fFolder.c_str());
    }
    // Takes the error before Cwd runs, so the test below looks at the outcome of the transfer. A
    // failed return to the folder turns the result into false.
    CErrorKeeper keepError(*this);
    if (keepError.Kept() != FtpAbortErr && fConn && !Cwd(kept.c_str())) done = false;
    return done;
}
