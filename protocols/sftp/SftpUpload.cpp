// Uploads: one local file stepped per block (SendFile) with up to 16 WRITEs
// waiting for their acknowledgement, and the list command around it
// (PutFiles). An empty file is opened and closed without any WRITE.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "core/OtherClasses.h"
#include "engine/EngineAccess.h"
#include "engine/ErrorKeeper.h"
#include "engine/LoginSupport.h"
#include "engine/NameTemplates.h"
#include "engine/StoreSupport.h"
#include "engine/TransferLists.h"
#include "protocols/sftp/SCFtpClient.h"

namespace {

// Blocks read from the local file at once.
constexpr std::size_t kBlocksPerRead = 16;
// The server's line ends: the protocol's servers keep Unix text.
constexpr int kServerLineEnds = 1;
using namespace transferlist::upload;

}  // namespace

// Holds what one file's upload needs while Send runs. The file and name are references, so the
// object must not outlive the SendFile call that builds it; the remote name is copied into a
// string of its own.
class CSftpUpload {
public:
    CSftpUpload(SCFtpClient& client, const plat::FSSpec& file, const plat::UString& name, const char* remoteName)
        : c(client), fFile(file), fName(name), fRemoteName(remoteName) {}
    // Covers the returns that leave Send early, such as a missing connection or a refused remote
    // open, where the local file is still open.
    ~CSftpUpload() {
        if (fFork >= 0) close(fFork);
    }
    bool Send();

private:
    SCFtpClient& c;
    const plat::FSSpec& fFile;
    const plat::UString& fName;
    std::string fRemoteName;
    // -1 means no open file. Send puts it back to -1 after its own close, so the destructor does
    // not close the same number twice.
    int fFork = -1;
};

// Opens the local file, then the remote one, sends block by block, drains the waiting
// acknowledgements and closes. The result is true only if fError is still FtpNoErr at the end.
bool CSftpUpload::Send() {
    const char type = c.fTransferType;
    // Type 'A' makes each file text; 'X' decides per file, by matching the remote name against the
    // text templates; other types send the bytes unchanged.
    const bool text = type == 'A' ||
                      (type == 'X' && NameTemplates::MatchFileNameTemplates(c.fTextTemplates.get(), fRemoteName.c_str()));
    CString status;
    // Never false for a key that is not null.
    (void)status.GetFromRes(text ? "StatASCII" : "StatBINAR");
    status += c.ConvertFileName(fRemoteName.c_str());
    if (const plat::UString* shown = status.Get()) c.ForwardName(kMsgItemName, *shown);

    // Opened before the remote file, so a local file that cannot be read ends the upload before
    // the server is asked to open anything.
    fFork = open(fFile.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fFork < 0) {
        c.fError = FtpFileReadErr;
        EngineAccess::Cmd(c).answerMask = question::kMaskOkCancelYesToAll;
        return false;
    }
    struct stat info {};
    // If fstat fails the size is 0. It serves only progress and the last comparison; the loop
    // below reads until read() returns 0.
    const unsigned long long size = fstat(fFork, &info) == 0 ? static_cast<unsigned long long>(info.st_size) : 0;
    sftp::SftpConn* conn = c.Conn();
    if (!conn) return false;
    c.fError = FtpNoErr;
    const std::optional<sftp::SFileOpen> opened = sftp::KwelPut(*conn, fRemoteName, c.fFolder, fFile.path.c_str(), true);
    c.GetErrorMsg();
    if (!opened) {
        c.FailWith(FtpReplyErr);
        return false;
    }
    sftp::UploadState state;
    sftp::StartUpload(*conn, state);
    sftp::Buffer reply(&c);
    // The local file is read in large pieces and sent in blocks of the transfer length.
    const std::size_t blockLength = opened->transferLength;
    // With a transfer length of 32768, one read asks for up to 524288 bytes.
    std::vector<char> block(blockLength * kBlocksPerRead);
    // Lives across blocks and reads: a CR LF pair may be split between two of them and must still
    // become one line end.
    bool pendingCR = false;
    bool readFailed = false;
    unsigned long long sent = 0;
    int step = 0;
    unsigned steps = 0;
    for (;;) {
        if (c.Aborting() || EngineAccess::Conn(c).disconnectRequest.Get()) break;
        const ssize_t got = read(fFork, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            readFailed = true;
            break;
        }
        if (got == 0) break;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got) && step >= 0; at += blockLength) {
            // The last block of a read may be short: 70000 bytes at a length of 32768 go as 32768,
            // 32768 and 4464.
            const std::size_t n = std::min(blockLength, static_cast<std::size_t>(got) - at);
            c.ForwardProgress(static_cast<int>(n), size, EngineAccess::Count(c).filesFound > 0);
            // Counts local bytes before any line-end conversion, so it can be compared with the
            // local size even for text.
            sent += n;
            if (text) {
                const std::string converted =
                    SCFtpClient::ConvertBufferIntoText(block.data() + at, n, kServerLineEnds, &pendingCR);
                // A block of a single CR can convert to nothing, its line end being held in
                // pendingCR. PutStep is not called then, because a zero length is how the drain
                // below waits for acknowledgements.
                step = converted.empty() ? 0
                                         : sftp::PutStep(*conn, reply, opened->handle, fRemoteName, converted.data(),
                                                         static_cast<std::uint32_t>(converted.size()), state);
            } else {
                step = sftp::PutStep(*conn, reply, opened->handle, fRemoteName, block.data() + at,
                                     static_cast<std::uint32_t>(n), state);
            }
            if (step < 0 || ++steps % SCFtpClient::kScanSteps == 0) c.GetErrorMsg();
            // Leaves only the inner loop; the same test at the top of the outer loop then ends the
            // reading.
            if (c.Aborting() || EngineAccess::Conn(c).disconnectRequest.Get()) break;
        }
        if (step < 0) break;
    }
    c.GetErrorMsg();
    // A CR as the file's last byte has no next block to bring out its line end: "a" and CR have
    // sent only "a" so far, and the LF goes here.
    if (text && pendingCR && step >= 0) {
        const char lineEnd = '\n';
        step = sftp::PutStep(*conn, reply, opened->handle, fRemoteName, &lineEnd, 1, state);
    }
    close(fFork);
    fFork = -1;
    if (EngineAccess::Conn(c).disconnectRequest.Get()) {
        c.fError = FtpDiscErr;
        return false;
    }
    int drained = 0;
    // Null data and zero length send no new WRITE but take in replies to those waiting. A result
    // of -1 lets the drain go on; -2 or a closed connection ends it.
    while (!state.queue.empty() && drained > -2 && c.fError != FtpClosedErr)
        drained = sftp::PutStep(*conn, reply, opened->handle, fRemoteName, nullptr, 0, state);
    if (c.fError == FtpNoErr) {
        (void)sftp::DoClose(*conn, opened->handle);
        c.GetErrorMsg();
    }
    if (step < 0 || drained < 0) c.FailWith(FtpReplyErr);
    // An upload that was stopped, or whose local file failed to read, leaves a partial remote
    // copy, which is deleted here.
    if (c.Aborting() || readFailed) {
        (void)c.FinishDataTransferCommand(true, 0, true);
        {
            CErrorKeeper keepError(c);
            (void)c.Dele(fRemoteName.c_str());
        }
        if (readFailed) c.fError = FtpFileReadErr;
        return false;
    }
    // Skipped if the file grew or shrank while it was read, since the bytes sent then differ from
    // the size taken at the start.
    if (c.fError == FtpNoErr && sent == size) c.ForwardProgress(-1, size, EngineAccess::Count(c).filesFound > 0);
    return c.fError == FtpNoErr;
}

bool SCFtpClient::SendFile(const plat::FSSpec* file, const plat::UString* name, char* remoteName,
                           unsigned long long) {
    if (!file || !name || !remoteName) {
        fError = FtpInitErr;
        return false;
    }
    CSftpUpload upload(*this, *file, *name, remoteName);
    return upload.Send();
}

// Runs the whole command: reads the list's header item, changes to the target folder, asks the
// user, sends the list and goes back. With all set, the listing, the size count and the question
// are skipped.
bool SCFtpClient::PutFiles(bool all) {
    XString kept = fFolder.c_str();
    if (!fCmd.rerun && !fQueueClient && !fLink.ctoC) ClearDatabaseTM();
    fOp.uploadIncomplete = false;
    FileInfoClass* header = nullptr;
    int index = 0;
    CFileInfoList* list = fCmd.paramList.get();
    if (!list || !list->Get(header, index)) {
        fError = FtpInitErr;
        return false;
    }
    // The first item is no file but the command's header: its attributes are flags, its name the
    // target and its size the transfer type. The flags are copied because the item is removed
    // further down.
    const std::uint32_t flags = header->attributes;
    XString folder;
    XString newName;
    if (flags & kHeaderWholeFolder) {
        folder = header->name;
    } else {
        const XString& name = header->name;
        // The search starts at the second character, so a leading slash does not count as the
        // divider. For "docs/a.txt" it finds 3, which gives the folder "docs" and the new name
        // "a.txt".
        const int slash = name.Length() > 1 ? XString(name.c_str() + 1).Find("/") : -1;
        if (slash >= 0) {
            folder = name.Left(slash + 1);
            newName = name.Mid(slash + 2);
        } else {
            newName = name;
        }
    }
    switch (header->size) {
        case kSelectAuto: case kSelectAutoToo: fTransferType = 'X'; fOp.autoTypeChosen = true; break;
        case kSelectBinary: fTransferType = 'I'; break;
        case kSelectText: fTransferType = 'A'; break;
        default: return false;
    }
    if (fTransferType == 'X') PrepareFileNameTemplates(fTextTemplates, Prefs().asTextTemplates.c_str());
    if (!folder.IsEmpty()) {
        if (!Cwd(folder.c_str())) return false;
        if (flags & kHeaderWholeFolder) ClearCachedListing(folder.c_str());
        if (folder == "..") {
            if (!Pwd(nullptr)) return false;
            ClearCachedListing(fFolder.c_str());
        }
    }
    CFileInfoList listing;
    bool listed = false;
    if (!(flags & kHeaderPlain) && !all) {
        listed = DoList(&listing, kSwitchOn, kSwitchOn, kSwitchOff, nullptr, false);
        if (!listed) return false;
    }
    fLocalFinder.ResetFinder(0, 0);
    if (!all) {
        const unsigned long long total = GetTotalLocalFilesSize(list);
        // An error already set by the count is kept; otherwise the stop is reported as the user's.
        if (total == CMacFSFinder::kSizeStopped) {
            if (fError == FtpNoErr) fError = FtpUserErr;
            return false;
        }
        fStats.jobTotal = static_cast<double>(total);
    }
    if (UserStopRequest()) {
        fError = FtpUserErr;
        return false;
    }
    fOp.allFiles = all;
    // A cancel returns false with no error set. It can only happen with all false, so allFiles is
    // not left on.
    if (!all && question::Ask(*this, FtpSetSize2, kAnswerMaskOkCancel, list) == kAnswerCancel) {
        fError = FtpNoErr;
        return false;
    }
    fError = FtpNoErr;
    if (!all) ResetJobCounters(fStats.jobTotal);
    const bool sent = SendFilesFromList(list, listed ? &listing : nullptr, newName.IsEmpty() ? nullptr : &newName);
    fOp.allFiles = false;
    {
        // Runs after a failed send too, before its result is looked at.
        CErrorKeeper keepError(*this);
        ClearCachedListing(fFolder.c_str());
        if (!(flags & kHeaderStay) && !kept.IsEmpty() && kept != "." && fConn) (void)Cwd(kept.c_str());
    }
    if (!sent) return false;
    // The local originals are offered for removal only after a send with no error, cancel request
    // or incomplete upload.
    if (fError == FtpNoErr && (flags & kHeaderMove) && !WasAnyCancelRequest() && !fOp.uploadIncomplete) {
        // The window removes the sent local originals; its answer is not read.
        list->RemoveFirstItem();
        (void)question::Ask(*this, FtpRmvFiles, kAnswerMaskNotice, list);
        fError = FtpNoErr;
    }
    FreeParams();
    return true;
}
