// Writing one remote file for the engine's upload walk (TransferProtocol):
// OPEN with the local file's permission bits and times (truncating, or at an
// offset to continue a partial copy), WRITEs of the transfer length with up
// to the connection's requests waiting for their acknowledgement, and CLOSE.
// An empty file is opened and closed without any WRITE.
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/OtherClasses.h"
#include "protocols/sftp/SCFtpClient.h"

bool SCFtpClient::OpenWrite(const char* name, unsigned long long offset, bool, const char* localPath,
                            unsigned long long* start) {
    fError = FtpNoErr;
    fWrite.reset();
    sftp::SftpConn* conn = Conn();
    // Without a local file the bytes come from another server: only a resumed copy writes so.
    if (!conn || !name || (!localPath && offset == 0)) {
        FailWith(FtpInitErr);
        return false;
    }
    const std::optional<sftp::SFileOpen> opened = localPath
                                                      ? sftp::KwelPut(*conn, name, fFolder, localPath, true, offset > 0)
                                                      : sftp::KwelContinue(*conn, name, fFolder);
    if (!StartWrite(name, offset, opened, start)) return false;
    // The part's RENAME can go with the last bytes where no file of the name is known and
    // a plain RENAME would refuse one all the same: should a write then fail, the bytes go
    // back under the part's name and no file was replaced.
    if (conn->renameKeepsTakenName && !fOp.uploadTarget.IsEmpty()) {
        fWrite->part = name;
        fWrite->target = fOp.uploadTarget.c_str();
    }
    return true;
}

bool SCFtpClient::OpenRelayWrite(const char* name, unsigned long long size, bool, unsigned long long* start) {
    fError = FtpNoErr;
    fWrite.reset();
    sftp::SftpConn* conn = Conn();
    if (!conn || !name) {
        FailWith(FtpInitErr);
        return false;
    }
    return StartWrite(name, 0, sftp::KwelCreate(*conn, name, fFolder, size), start);
}

bool SCFtpClient::StartWrite(const char* name, unsigned long long offset,
                             const std::optional<sftp::SFileOpen>& opened, unsigned long long* start) {
    sftp::SftpConn* conn = Conn();
    GetErrorMsg();
    if (!opened || !conn) {
        FailWith(FtpReplyErr);
        return false;
    }
    SWrite& write = fWrite.emplace();
    write.handle = opened->handle;
    write.reply = std::make_unique<sftp::Buffer>(static_cast<sftp::SftpSink*>(this));
    write.name = name;
    write.size = opened->size;
    sftp::StartUpload(*conn, write.state);
    write.state.offset = offset;
    *start = offset;
    return true;
}

int SCFtpClient::WriteBlock(const char* data, int length) {
    sftp::SftpConn* conn = Conn();
    if (!fWrite || !conn || length < 0) {
        FailWith(FtpInitErr);
        return -1;
    }
    SWrite& write = *fWrite;
    const int blockLength = static_cast<int>(conn->writeLength);
    int sent = 0;
    while (sent < length) {
        const int n = std::min(blockLength, length - sent);
        // The file's last WRITE waits for the CLOSE behind it: both go in one write.
        if (write.size > 0 && write.state.offset + static_cast<std::uint64_t>(n) >= write.size) sftp::HoldSends(*conn);
        const int step = sftp::PutStep(*conn, *write.reply, write.handle, write.name, data + sent,
                                       static_cast<std::uint32_t>(n), write.state);
        if (step < 0 || ++write.steps % kScanSteps == 0) GetErrorMsg();
        if (step < 0) {
            write.refused = step == -1;
            FailWith(FtpReplyErr);
            return sent > 0 ? sent : -1;
        }
        sent += n;
    }
    return sent;
}

// The engine's own blocks would be shorter than a server that takes large
// WRITEs allows: read here, each block is one WRITE of the full length.
int SCFtpClient::WriteFromFile(int file, int length) {
    sftp::SftpConn* conn = Conn();
    if (!fWrite || !conn || length < 0) {
        FailWith(FtpInitErr);
        return -1;
    }
    SWrite& write = *fWrite;
    const std::size_t blockLength = conn->writeLength;
    if (!write.block) write.block = std::make_unique_for_overwrite<char[]>(blockLength);
    const std::size_t want = std::min(blockLength, static_cast<std::size_t>(length));
    std::size_t got = 0;
    while (got < want) {
        const ssize_t n = read(file, write.block.get() + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (got > 0) break;  // what was read goes; the next call meets the error again
            return kFileReadFailed;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got == 0) return 0;
    return WriteBlock(write.block.get(), static_cast<int>(got));
}

bool SCFtpClient::EndWrite(EEnd end) {
    if (!fWrite) return false;
    const ZOvaError before = fError;
    sftp::SftpConn* conn = fConn.get();
    SWrite& write = *fWrite;
    bool acknowledged = false;
    bool closed = false;
    if (conn && !conn->dead && fError != FtpClosedErr) {
        if (end == EEnd::kWhole) {
            // The CLOSE goes out behind the last WRITEs, not a round trip after
            // their acknowledgements: replies come in the order asked, so those
            // are read first and a refused write still fails this file.
            const std::uint32_t closeId = sftp::SendCloseRequest(*conn, write.handle);
            // A part that got all its bytes takes its file's name in the same round trip;
            // a refused write or close puts it back under the part's name.
            std::uint32_t renameId = 0;
            if (closeId && !write.target.empty() && write.state.offset == write.size)
                renameId = sftp::SendRename(*conn, sftp::MakeAbsolute(write.part, fFolder),
                                            sftp::MakeAbsolute(write.target, fFolder));
            // Every write must be acknowledged before the file counts as sent.
            int step = 0;
            while (!write.state.queue.empty() && step != -2 && !conn->dead) {
                step = sftp::PutStep(*conn, *write.reply, write.handle, write.name, nullptr, 0, write.state);
                if (step == -1) write.refused = true;
            }
            acknowledged = write.state.queue.empty();
            if (acknowledged && !conn->dead) closed = sftp::CloseStatus(*conn, closeId) == sftp::kFxOk;
            else AbandonReplies(static_cast<int>(write.state.queue.size()) + 1 + (renameId ? 1 : 0));
            if (renameId && acknowledged && !conn->dead) FinishRenameAhead(renameId, closed && !write.refused);
        } else {
            AbandonReplies(static_cast<int>(write.state.queue.size()));
        }
        if (end != EEnd::kWhole && !conn->dead) {
            // After anything but a whole write the CLOSE gets a short wait, through a stop.
            fDraining = true;
            closed = sftp::DoClose(*conn, write.handle) == sftp::kFxOk;
            fDraining = false;
        }
    }
    GetErrorMsg();
    const bool refused = write.refused;
    fWrite.reset();
    if (before != FtpNoErr) fError = before;
    if (refused) FailWith(FtpReplyErr);
    if (end != EEnd::kWhole && fConn && fConn->dead) CloseConnection();
    return acknowledged && closed && !refused && fError == FtpNoErr;
}

void SCFtpClient::FinishRenameAhead(std::uint32_t id, bool written) {
    const SWrite& write = *fWrite;
    SRenamedAhead ahead{write.part, write.target, sftp::MakeAbsolute(write.part, fFolder),
                        sftp::MakeAbsolute(write.target, fFolder)};
    // A refusal (the name is taken) is no failure of the upload: the replacement asks again.
    if (sftp::RenameStatus(*fConn, id, ahead.from, ahead.to, sftp::kLogDebug1) != sftp::kFxOk) return;
    if (written) {
        fRenamedAhead = std::move(ahead);
        return;
    }
    // The name held no file before (the RENAME would have refused it), and the failure's
    // clean-up looks for the part: the bytes go back under the part's name.
    (void)sftp::DoRename(*fConn, ahead.to, ahead.from);
}

void SCFtpClient::SettleRenamedAhead() {
    const SRenamedAhead ahead = *fRenamedAhead;
    fRenamedAhead.reset();
    if (fConn->dead) return;
    // The upload did not take the rename (its own check found the copy not whole): the
    // part goes back to where the engine keeps it. A failure here is not the failure
    // of what runs now; the transcript tells it.
    const ZOvaError before = fError;
    (void)sftp::RenameStatus(*fConn, sftp::SendRename(*fConn, ahead.to, ahead.from), ahead.to, ahead.from,
                             sftp::kLogPlain);
    if (!fConn->dead) fError = before;
}

bool SCFtpClient::ReplaceWithPart(const char* part, const char* name) {
    if (fRenamedAhead && part && name && fRenamedAhead->part == part && fRenamedAhead->target == name) {
        fRenamedAhead.reset();
        fError = FtpNoErr;
        return RenameEnded(part, name, PreciseTime(), true);
    }
    return ZIziClient::ReplaceWithPart(part, name);
}
