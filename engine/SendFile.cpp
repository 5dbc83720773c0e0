// One file of an upload, for every protocol: TryToSendFile wraps SendFile
// with the resume-table record, the history event, the question after a
// failure and the permissions afterwards; SendFile opens the remote file
// (TransferProtocol::OpenWrite) and moves the bytes, converting line ends for
// text.
//
// A file counts as sent only when every byte went out and the server's final
// reply is a success; anything else leaves its record not done, so a repeated
// command sends it again.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "core/LocalName.h"
#include "core/OtherClasses.h"
#include "engine/CopyCheck.h"
#include "engine/EngineAccess.h"
#include "engine/RemoteOpsSupport.h"
#include "engine/ErrorKeeper.h"
#include "engine/FtpSession.h"
#include "engine/StoreSupport.h"

namespace {

// Binary uploads read and send this much at a time: about what servers read from their data
// socket at once (vsftpd 64 KiB). Larger sends measured slower on loopback, as the sender then
// waits for the whole block to drain.
constexpr std::size_t kUploadBlockSize = 64 * 1024;
// What one call sends straight from the file at most: the kernel gives back as soon as the
// socket is full, so this only bounds the time between two progress messages.
constexpr int kFileSendBlock = 1024 * 1024;

bool IsConnectionGone(ZOvaError error) {
    return error == FtpRecvErr || error == FtpClosedErr || error == FtpDiscErr || error == FtpSendErr;
}

class CFileSender {
public:
    CFileSender(ZIziClient& client, const plat::FSSpec& file, const plat::UString& shown, char* remote)
        : c(client), fFile(file), fShown(shown), fRemote(remote) {}
    ~CFileSender() {
        CloseFork();
        EngineAccess::Op(c).uploadTarget = "";
    }
    bool Send(unsigned long long offset);

private:
    enum class ELoopEnd { kEndOfFile, kStopped, kReadFailed, kSendFailed };

    void ChooseType();
    bool OpenFork();
    bool StartTransfer(unsigned long long offset);
    ELoopEnd SendLoop();
    ELoopEnd SendBlocksLoop(bool several);
    ELoopEnd SendTextLoop();
    bool Finish(ELoopEnd end);
    bool FinishComplete();
    bool RemovePartial(bool transferEnded);
    bool PutInPlace();
    void WriteTranscript();
    void AppendSentText();
    void CloseFork();

    ZIziClient& c;
    const plat::FSSpec& fFile;
    const plat::UString& fShown;
    char* fRemote;
    // Where the bytes go: the part beside the file until it is whole, or the file itself.
    std::string fWritten;
    bool fBeside = false;
    int fFork = -1;
    bool fText = false;
    unsigned long long fSize = 0;
    unsigned long long fSent = 0;  // file bytes gone out, a resumed start included
};

bool CFileSender::Send(unsigned long long offset) {
    ChooseType();
    plat::UString label = store::TypeLabel(fText, true);
    label += fShown;
    // The name only labels the progress; a message that cannot be delivered changes nothing.
    (void)c.ForwardName(kMsgItemName, label);
    EngineAccess::Stats(c).itemBytes = 0;
    if (!OpenFork()) return false;
    if (!StartTransfer(offset)) return false;
    return Finish(SendLoop());
}

void CFileSender::ChooseType() {
    if (c.fTransferType != 'X') fText = c.fTransferType == 'A';
    else fText = c.MatchFileNameTemplates(c.fTextTemplates.get(), &fShown);
}

bool CFileSender::OpenFork() {
    const plat::FSRef ref{fFile.path};
    struct stat info {};
    // Only regular files are sent: a named pipe would block the open, a device never end.
    if (stat(fFile.path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        c.SendToTranscript(("Not a regular file, not sent: " + fFile.path + "\r").c_str(), kRTFWarning);
        EngineAccess::Cmd(c).answerMask = question::kMaskOkCancelYesToAll;
        c.fError = FtpFileReadErr;
        AppendSentText();
        return false;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) ShortWait(c.fUploadOpenRetryMicros);
        if (CMacFS::Open2GBDF(ref, kForkRead, fFork) == kNoErr) {
            // The size of what is read from the open file: a link's target's, not the link's own.
            struct stat opened {};
            fSize = fstat(fFork, &opened) == 0 ? std::uint64_t(opened.st_size) : 0;
            return true;
        }
        fFork = -1;
    }
    EngineAccess::Cmd(c).answerMask = question::kMaskOkCancelYesToAll;
    c.fError = FtpFileReadErr;
    AppendSentText();
    return false;
}

bool CFileSender::StartTransfer(unsigned long long offset) {
    // Text changes the byte count on the way, so only binary files resume.
    const bool resume = !fText && offset > 0 && offset < fSize;
    // A "/" in a name would make it a path on the server.
    ZIziClient::ConvertSlashIntoDots(fRemote);
    // The bytes go beside the file under its part name and take its place once whole, so a
    // failed or stopped upload leaves the server's file as it was. A resume of a file an
    // older upload left under its own name goes on there; a server that shows a file only
    // once whole needs no part.
    const std::string part = PartName(fRemote);
    fBeside = !c.Features().writesWhole && !part.empty() && !IsPartName(fRemote) &&
              !(resume && EngineAccess::Op(c).resumeInPlace);
    fWritten = fBeside ? part : std::string(fRemote);
    EngineAccess::Op(c).uploadWritten = fWritten.c_str();
    EngineAccess::Op(c).uploadTarget = fBeside && EngineAccess::Op(c).uploadIntoNewFolder ? fRemote : "";
    unsigned long long start = 0;
    if (!c.OpenWrite(fWritten.c_str(), resume ? offset : 0, fText, fFile.path.c_str(), &start)) {
        c.CorrectSize(fSize);
        CloseFork();
        return false;
    }
    if (resume && start == offset) {
        if (lseek(fFork, static_cast<off_t>(offset), SEEK_SET) < 0) {
            c.fError = FtpFileReadErr;
            (void)Finish(ELoopEnd::kReadFailed);  // the read error is what gets reported
            return false;
        }
        c.CorrectSize(offset);
        EngineAccess::Stats(c).itemBytes = static_cast<double>(offset);
        fSent = offset;
    }
    c.fError = FtpNoErr;
    EngineAccess::Op(c).uploadEndedInCR = false;
    return true;
}

// Binary data needs no conversion: straight from the file where the protocol can, otherwise
// in large blocks, each read and sent at once.
CFileSender::ELoopEnd CFileSender::SendLoop() {
    if (fText) return SendTextLoop();
    const bool several = EngineAccess::Stats(c).jobTotal > static_cast<double>(fSize);
    for (;;) {
        if (c.UserStopRequest()) return ELoopEnd::kStopped;
        const int put = c.WriteFromFile(fFork, kFileSendBlock);
        if (put == TransferProtocol::kNotFromFile) return SendBlocksLoop(several);
        if (put == TransferProtocol::kFileReadFailed) return ELoopEnd::kReadFailed;
        if (put == 0) return ELoopEnd::kEndOfFile;
        if (put < 0) return c.UserStopRequest() ? ELoopEnd::kStopped : ELoopEnd::kSendFailed;
        // A call cut short by a stop or a failure counts what went out; the next one tells why.
        fSent += static_cast<unsigned long long>(put);
        c.ForwardProgress(put, fSize, several);
    }
}

CFileSender::ELoopEnd CFileSender::SendBlocksLoop(bool several) {
    const auto block = std::make_unique<char[]>(kUploadBlockSize);
    for (;;) {
        if (c.UserStopRequest()) return ELoopEnd::kStopped;
        ssize_t got;
        do {
            got = read(fFork, block.get(), kUploadBlockSize);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return ELoopEnd::kReadFailed;
        if (got == 0) return ELoopEnd::kEndOfFile;
        c.ForwardProgress(static_cast<int>(got), fSize, several);
        const int put = c.WriteBlock(block.get(), static_cast<int>(got));
        // A block cut short by a stop still counts what went out, for the transcript.
        if (put > 0) fSent += static_cast<unsigned long long>(put);
        if (put != got) return c.UserStopRequest() ? ELoopEnd::kStopped : ELoopEnd::kSendFailed;
    }
}

CFileSender::ELoopEnd CFileSender::SendTextLoop() {
    const bool several = EngineAccess::Stats(c).jobTotal > static_cast<double>(fSize);
    for (;;) {
        if (c.UserStopRequest()) return ELoopEnd::kStopped;
        ssize_t got;
        do {
            got = read(fFork, c.fDataBuffer, ZIziConnection::kDataCapacity);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return ELoopEnd::kReadFailed;
        if (got == 0) return ELoopEnd::kEndOfFile;
        c.ForwardProgress(static_cast<int>(got), fSize, several);
        long length = static_cast<long>(got);
        c.ConvertBufferIntoText(length);
        if (length > 0 && c.WriteBlock(c.fUploadBuffer.get(), static_cast<int>(length)) != length)
            return c.UserStopRequest() ? ELoopEnd::kStopped : ELoopEnd::kSendFailed;
        fSent += static_cast<unsigned long long>(got);
    }
}

bool CFileSender::Finish(ELoopEnd end) {
    CloseFork();
    WriteTranscript();
    switch (end) {
        case ELoopEnd::kStopped: {
            // The stop seen by a wait left its own error; ending the write is what ends the transfer.
            if (c.fError == FtpUserErr) c.fError = FtpNoErr;
            const bool finished = c.EndWrite(TransferProtocol::EEnd::kStopped);
            AppendSentText();
            return RemovePartial(finished) && finished;
        }
        case ELoopEnd::kReadFailed: {
            c.fError = FtpFileReadErr;
            const bool finished = c.EndWrite(TransferProtocol::EEnd::kAborted);
            (void)RemovePartial(finished);  // the read error is what gets reported
            EngineAccess::Cmd(c).answerMask = question::kMaskOkCancelYesToAll;
            c.fError = FtpFileReadErr;
            AppendSentText();
            return false;
        }
        case ELoopEnd::kSendFailed: {
            (void)c.EndWrite(TransferProtocol::EEnd::kFailed);
            if (c.fError == FtpNoErr) c.fError = FtpSendDataErr;
            {
                CErrorKeeper keepError(c);
                (void)RemovePartial(true);  // the failed send is what gets reported
            }
            AppendSentText();
            return false;
        }
        case ELoopEnd::kEndOfFile:
        default:
            return FinishComplete();
    }
}

// Every byte read went out: the server's confirmation decides.
bool CFileSender::FinishComplete() {
    const bool finished = c.EndWrite(TransferProtocol::EEnd::kWhole);
    AppendSentText();
    const copycheck::SCopyEnd copy{true, fSize, 0, fSent, finished && c.fError == FtpNoErr, false};
    if (fSent == fSize) c.ForwardProgress(-1, 0, false);
    if (copycheck::IsWhole(copy)) {
        if (!PutInPlace()) return false;
        c.FileTransferedTM(ResumeTableService::kDone, fSize);
        EngineAccess::Count(c).uploadBytes += fSize;
        return true;
    }
    // A refused final reply (a full quota, say) or a file that changed size while it was read.
    if (c.fError == FtpNoErr) c.fError = FtpSendDataErr;
    CErrorKeeper keepError(c);
    (void)RemovePartial(true);  // the failure above is what gets reported
    return false;
}

// The whole part takes the file's place. The upload's reply stays the one its
// history row tells; a refused rename keeps the whole part and fails with the
// server's words.
bool CFileSender::PutInPlace() {
    if (!fBeside) return true;
    const CReply sent = c.fReply;
    if (!c.ReplaceWithPart(fWritten.c_str(), fRemote)) {
        if (c.fError == FtpNoErr) c.fError = FtpReplyErr;
        return false;
    }
    EngineAccess::Op(c).uploadWritten = fRemote;
    c.fReply = sent;
    c.fError = FtpNoErr;
    return true;
}

// The partial remote copy goes only when it cannot be continued later: the
// server cannot resume. What a stop or a local failure left stays for a resume.
// True when nothing needed deleting or the delete worked.
bool CFileSender::RemovePartial(bool transferEnded) {
    if (!transferEnded || IsConnectionGone(c.fError) || !EngineAccess::Conn(c).connected.Get()) return true;
    // Only a refusal known from before: a probe right after an abort could
    // read the abort's late reply as its own and delete a resumable file.
    if (EngineAccess::Server(c).restartProbe != ZIziClient::kProbeUnsupported) return true;
    CErrorKeeper keepError(c);
    // The upload's history row tells the failure, not the clean-up's answer.
    const CReply failing = c.fReply;
    c.fError = FtpNoErr;
    const bool deleted = c.Dele(fWritten.c_str());
    // A failed delete reports its own error.
    if (!deleted) keepError.Drop();
    else c.fReply = failing;
    return deleted;
}

void CFileSender::WriteTranscript() {
    char line[256];
    if (fSent == fSize) {
        std::snprintf(line, sizeof line, "Socket closed. Sent %llu B\r", fSent);
        c.SendToTranscript(line, kRTFNotice);
        return;
    }
    const long idle = c.fLastSendTime > 0 ? static_cast<long>(PreciseTime() - c.fLastSendTime) : 0;
    std::snprintf(line, sizeof line, "Socket closed. Sent %llu B of %llu B. Last transfer %ld seconds ago.\r",
                  fSent, fSize, idle);
    c.SendToTranscript(line, kRTFWarning);
}

void CFileSender::AppendSentText() {
    // Only a server's reply carries the counts; a protocol without one has none to extend.
    if (c.fReply.Code() == 0) return;
    char text[96];
    std::snprintf(text, sizeof text, " Sent %llu B of %llu B.", fSent, fSize);
    c.fReply.AppendToMessage(text, false);
}

void CFileSender::CloseFork() {
    if (fFork < 0) return;
    // Nothing was written through this descriptor: its close has nothing to report.
    (void)CMacFS::CloseFork(fFork);
    fFork = -1;
}

// The permissions after an upload: the remembered umask's complement, or
// the local mode of a file its owner may run.
void SetRemoteMode(ZIziClient& c, const plat::FSSpec& file, const char* remote) {
    unsigned mode = 0;
    if (EngineAccess::Server(c).umask != -1) {
        mode = ~static_cast<unsigned>(EngineAccess::Server(c).umask) & store::kModeBits;
    } else {
        // The mode of what was sent: a link's target's (a link's own is always 777).
        struct stat info {};
        if (stat(file.path.c_str(), &info) != 0 || !(info.st_mode & store::kOwnerExecute)) return;
        mode = info.st_mode & store::kModeBits;
    }
    char text[8];
    std::snprintf(text, sizeof text, "%03o", mode);
    // The file is on the server either way; a server that refuses the mode keeps its own.
    if (!c.ChangeMode(remote, text)) c.fError = FtpNoErr;
}

// After a failed SendFile: the answer about going on (2 stops the command).
int AnswerFailure(ZIziClient& c, const plat::UString& shown, bool more, bool quiet,
                  const char* localPath) {
    if (c.fError != FtpReplyErr) {
        if (!more) EngineAccess::Cmd(c).answerMask = question::kMaskOk;
        const ZOvaError code = c.fError;
        if (code >= 0 && code < kErrorKeyCount && EngineAccess::Cmd(c).answers[code] == kAnswerYesToAll) return kAnswerYes;
        return question::Ask(c, code, EngineAccess::Cmd(c).answerMask, &shown);
    }
    if (quiet) return kAnswerCancel;
    const int replyCode = c.fReply.Code();
    if (c.ReplyRefusedName() && localPath) c.FileTransferedTM(ResumeTableService::kRefused, 0);
    if (c.ErrorCodeInTable(replyCode) && c.RepliesCarryCodes()) return kAnswerYes;
    return store::AskAboutServerReply(c, shown);
}

}  // namespace

bool ZIziClient::TryToSendFile(const plat::FSSpec* file, const plat::UString* name, char* remoteName,
                               bool more, unsigned long long offset, bool quiet,
                               const char* localPath) {
    if (!file || !name || !remoteName) {
        fError = FtpInitErr;
        return false;
    }
    if (localPath) StoreFileNameForTM(localPath, nullptr, false);
    const plat::Date start{PreciseTime()};
    const bool sent = SendFile(file, name, remoteName, offset);
    const plat::Date end{PreciseTime()};
    if (fOp.uploadNames) {
        // The queue's listing no longer knows what the server holds under these names.
        if (sent && !UserStopRequest())
            fOp.uploadNames->Sent(fOp.uploadNamesKey, remoteName, PartName(remoteName));
        else
            fOp.uploadNames->GiveUp(fOp.uploadNamesKey);
    }
    // At the root the folder already ends in its separator: "/name", never "//name".
    const XString item = remoteops::InCurrentFolder(*this, name->ToUTF8().c_str());
    addHistoryEvent(fLink.address.c_str(), fLink.userName.c_str(), item.c_str(), kHistoryUpload, fReply.Code(),
                    fReply.Message(), &start, &end);
    if (sent && !UserStopRequest()) {
        ++fCount.uploadFiles;
        if (ModesFollowUploads()) SetRemoteMode(*this, *file, remoteName);
        return true;
    }
    fOp.uploadIncomplete = true;
    // A disconnect ends the whole command, not only this file.
    if (fLink.disconnectRequest.Get()) return false;
    if (UserStopRequest()) {
        // Not done: a re-run sends it again, or resumes it where the server supports that.
        int state = 0;
        if (localPath && !(store::RecordedState(*this, localPath, &state) && state == ResumeTableService::kDone))
            FileTransferedTM(ResumeTableService::kStopped, 0);
        return true;
    }
    if (AnswerFailure(*this, *name, more, quiet, localPath) == kAnswerCancel) return false;
    // The user goes on with the next item; this file's record stays not done.
    fError = FtpNoErr;
    // Whatever arrived of the file gets its mode like a whole one; the file it would
    // replace keeps its own.
    if (ModesFollowUploads() && !fOp.uploadWritten.IsEmpty()) SetRemoteMode(*this, *file, fOp.uploadWritten.c_str());
    return true;
}

bool ZIziClient::SendFile(const plat::FSSpec* file, const plat::UString* name, char* remoteName,
                          unsigned long long offset) {
    if (!file || !name || !remoteName) {
        fError = FtpInitErr;
        return false;
    }
    fOp.uploadWritten = "";
    CFileSender sender(*this, *file, *name, remoteName);
    return sender.Send(offset);
}

bool CFtpSession::ReplaceWithPart(const char* part, const char* name) {
    // RNFR and RNTO as the upload's own last step: the history keeps the upload's row alone.
    // An FTP server renames over a taken name; a refusal keeps both files as they are.
    // Both go out in one write before either reply is read, saving a wait per file: a server that
    // refuses RNFR answers the RNTO after it with a refusal too, so nothing is renamed.
    // The next row's questions about its name go in the same write when the engine goes
    // on with that row here: the server answers them with the rename, a wait fewer per row.
    std::optional<SNamesAhead> next = NextRowsNames();
    fNamesAhead.reset();
    // In a folder walk the next file's transfer begins with PASV (its name is answered by the
    // folder's listing): that goes in the same write too.
    const bool pasvForNext = !next && fOp.fileFollows && fLink.passive && fPretProbe != kProbeSupported;
    {
        CHeldCommands pair(*this);
        if (SendCmd("RNFR", part) < 1 || SendCmd("RNTO", name) < 1) return false;
        if (pasvForNext && SendCmd("PASV", "") < 1) return false;
        if (next) {
            KeepTranscriptAside(&next->lines);
            const bool asked = next->pasvOnly ? SendCmd("PASV", "") >= 1
                                              : SendNameQuestions(next->name.c_str(), next->part.c_str(), next->pasv);
            KeepTranscriptAside(nullptr);
            if (!asked) next.reset();
        }
        if (!pair.Send()) return false;
    }
    const bool from = FinishControlCommand() || fReply.Class() == 3;
    const CReply fromReply = fReply;
    const ZOvaError fromError = fError;
    // The RNTO's reply is read either way, so it is never taken for a later command's.
    if (fromError == FtpClosedErr || fromError == FtpDiscErr || fromError == FtpUserErr) return false;
    fError = FtpNoErr;
    const bool to = FinishControlCommand() && fReply.Class() == 2;
    const CReply toReply = fReply;
    const ZOvaError toError = fError;
    std::optional<CReply> pasv;
    if (pasvForNext && toError != FtpClosedErr && toError != FtpDiscErr && toError != FtpUserErr) {
        // Read whatever it says: the next file's PASV exchange judges it when it takes it.
        fError = FtpNoErr;
        if (GetCommandReply(0) >= 1) pasv = fReply;
    }
    if (next && toError != FtpClosedErr && toError != FtpDiscErr && toError != FtpUserErr) {
        // Read whatever the rename's end: their replies are never taken for a later command's.
        fError = FtpNoErr;
        KeepTranscriptAside(&next->lines);
        bool kept = next->pasvOnly ? ReadPasvAhead(next->answers) : ReadNameAnswers(next->pasv, next->answers);
        if (kept && !next->pasvOnly && next->answers.entered == EProbe::kYes) {
            // A folder of that name let the CWD in: back at once, whether the row comes or not.
            kept = Cwd(next->folder.c_str()) && fServer.currentFolder == next->folder;
        }
        KeepTranscriptAside(nullptr);
        if (kept) {
            next->sentMark = fCommandsSent;
            fNamesAhead = std::move(next);
        } else {
            // Nobody takes them: what happened on the connection stays in this transcript.
            for (const auto& [text, style] : next->lines) SendToTranscript(text.c_str(), style);
        }
    }
    // The rename's outcome stands: a connection that failed on the questions fails the next command.
    fReply = toReply;
    fError = toError;
    fPasvAhead = pasv;
    if (from && to) return true;
    if (!from) {
        // The refusal that counts is the first one.
        fReply = fromReply;
        fError = fromError;
    }
    if (fError == FtpNoErr) fError = FtpReplyErr;
    return false;
}

bool ZIziClient::ReplaceWithPart(const char* part, const char* name) {
    if (RenameItem(part, name, false)) return true;
    if (IsConnectionGone(fError) || UserStopRequest()) return false;
    // A server that keeps a taken name from a rename (SFTP's version 3) gets the old file
    // removed first. The part stays whole.
    const CReply refused = fReply;
    const ZOvaError error = fError;
    fError = FtpNoErr;
    if (!Dele(name)) {
        fReply = refused;
        fError = error;
        return false;
    }
    return RenameItem(part, name, false);
}

void ZIziClient::ConvertSlashIntoDots(char* name) {
    for (; name && *name; ++name)
        if (*name == '/') *name = ':';
}
