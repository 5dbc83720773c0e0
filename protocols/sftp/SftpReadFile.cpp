// Reading one remote file for the engine's download walk (TransferProtocol):
// OPEN, READs kept in flight (up to the connection's requests plus one, of
// the transfer length each), the bytes handed out in file order, and CLOSE.
// Blocks that come before their turn are held, and they count against the
// requests allowed in flight, so whatever order a server answers in, what is
// held stays below that many blocks.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "protocols/sftp/SCFtpClient.h"

namespace {

bool IsFolder(const sftp::Attrib& a) { return (a.flags & sftp::kAttrPermissions) && S_ISDIR(a.perm); }

}  // namespace

bool SCFtpClient::OpenRead(const char* name, unsigned long long offset, bool, unsigned long long* start) {
    fError = FtpNoErr;
    fRead.reset();
    const std::string path = sftp::MakeAbsolute(name ? name : "", fFolder);
    // The OPEN sent with the size's STAT is this file's: its answer is the handle.
    std::uint32_t openedAhead = 0;
    if (fOpenAhead && fOpenAhead->path == path && fConn && fOpenAhead->id >= fConn->staleBelow) {
        openedAhead = fOpenAhead->id;
        fOpenAhead.reset();
    }
    sftp::SftpConn* conn = Conn();
    if (!conn || !name) {
        FailWith(FtpReplyErr);
        return false;
    }
    // The OPEN sent ahead is answered before anything sent now: its answer is read first, or a
    // STAT asked again (its size's one failed) would be handed the OPEN's answer.
    std::optional<std::string> handle;
    if (openedAhead) handle = sftp::GetHandle(*conn, openedAhead);
    // The STAT of the size just asked for is this file's: no second one.
    std::optional<sftp::Attrib> a = fStatAttrib && fStatPath == path ? fStatAttrib : sftp::DoStat(*conn, path, false);
    fStatAttrib.reset();
    if (!openedAhead && a && !IsFolder(*a)) handle = sftp::DoOpen(*conn, path, sftp::kOpenRead, sftp::Attrib{});
    if (a && IsFolder(*a)) {
        sftp::Log(this, sftp::kLogError, "Cannot download a directory: %s", path.c_str());
        // A folder opened ahead is closed again, unanswered.
        if (handle && sftp::SendClose(*conn, *handle)) AbandonReplies(1);
        handle.reset();
    }
    if (!a && handle) {
        // The size could not be read: the file opened ahead is closed again.
        if (sftp::SendClose(*conn, *handle)) AbandonReplies(1);
        handle.reset();
    }
    GetErrorMsg();
    if (!handle) {
        FailWith(FtpReplyErr);
        return false;
    }
    SRead& read = fRead.emplace();
    read.handle = *handle;
    read.reply = std::make_unique<sftp::Buffer>(static_cast<sftp::SftpSink*>(this));
    read.state.nextOffset = offset;
    read.state.blockLength = conn->readLength;
    read.state.expectedSize = (a->flags & sftp::kAttrSize) ? a->size : 0;
    read.position = offset;
    *start = offset;
    return true;
}

int SCFtpClient::HandOut(char* buffer, int capacity) {
    SRead& read = *fRead;
    if (read.ready.empty()) {
        const auto next = read.early.find(read.position);
        if (next == read.early.end()) return 0;
        read.readyHeld = std::move(next->second);
        read.ready = read.readyHeld;
        read.early.erase(next);
        --read.state.held;
    }
    const std::size_t count = std::min(read.ready.size(), static_cast<std::size_t>(capacity));
    std::memcpy(buffer, read.ready.data(), count);
    read.ready.remove_prefix(count);
    read.position += count;
    return static_cast<int>(count);
}

// Every byte up to the size the server gave is handed out: the file is
// complete, and asking on only to hear "End of file" would cost a round trip
// per file. (A byte beyond the size would be an error anyway.) The requests
// still out are read past when their replies come.
bool SCFtpClient::ReachedTheSize() {
    SRead& read = *fRead;
    const std::uint64_t size = read.state.expectedSize;
    if (size == 0 || read.position < size || !read.ready.empty() || !read.early.empty()) return false;
    AbandonReplies(read.state.InFlight());
    read.state.queue.clear();
    read.state.allowed = 0;
    return true;
}

int SCFtpClient::AtEndOfReplies() {
    SRead& read = *fRead;
    if (read.state.readError) {
        FailWith(FtpReplyErr);
        return -1;
    }
    if (read.early.empty()) return 0;
    // The server said the file ends, yet bytes after a hole came: the hole is never filled.
    sftp::Log(this, sftp::kLogError, "The server left out bytes %llu to %llu of the file.",
              static_cast<unsigned long long>(read.position),
              static_cast<unsigned long long>(read.early.begin()->first - 1));
    GetErrorMsg();
    FailWith(FtpRecvDataErr);
    return -1;
}

// Fills the buffer with the next bytes in file order: it waits for a reply
// only while it has nothing to hand out, then takes what has arrived already,
// so one local write takes many blocks.
int SCFtpClient::ReadBlock(char* buffer, int capacity) {
    sftp::SftpConn* conn = Conn();
    if (!fRead || !conn || capacity <= 0) {
        FailWith(FtpInitErr);
        return -1;
    }
    SRead& read = *fRead;
    if (read.failed) return -1;
    int filled = 0;
    for (;;) {
        filled += HandOut(buffer + filled, capacity - filled);
        if (filled == capacity) return filled;
        if (read.state.InFlight() == 0 && read.state.allowed == 0) return filled > 0 ? filled : AtEndOfReplies();
        if (ReachedTheSize()) return filled;
        if (filled > 0 && !sftp::PacketWaiting(*conn)) return filled;
        std::string_view data;
        std::uint64_t offset = 0;
        const int got = sftp::GetStep(*conn, *read.reply, read.handle, read.state, &data, &offset);
        if (got <= 0 || ++read.steps % kScanSteps == 0) GetErrorMsg();
        if (got < 0) {
            FailWith(FtpReplyErr);
            // The bytes before the failure are handed out first.
            read.failed = true;
            return filled > 0 ? filled : -1;
        }
        if (got == 0) continue;
        const bool inTurn = read.ready.empty() && offset == read.position;
        if (inTurn && data.size() <= static_cast<std::size_t>(capacity - filled)) {
            std::memcpy(buffer + filled, data.data(), data.size());
            filled += static_cast<int>(data.size());
            read.position += data.size();
        } else if (inTurn) {
            // The block stays in the reply until it is handed out: the next call takes the rest.
            const std::size_t fits = static_cast<std::size_t>(capacity - filled);
            std::memcpy(buffer + filled, data.data(), fits);
            filled += static_cast<int>(fits);
            read.position += fits;
            read.ready = data.substr(fits);
        } else {
            read.early.emplace(offset, std::string(data));
            ++read.state.held;
        }
    }
}

// The replies still due after a transfer that did not end whole are read
// past as they come (they may never come); nobody waits for them.
void SCFtpClient::AbandonReplies(int outstanding) {
    sftp::SftpConn* conn = fConn.get();
    if (!conn || outstanding <= 0) return;
    conn->staleBelow = conn->msgId;
    conn->staleLeft = static_cast<std::uint32_t>(outstanding) + sftp::kMaxStaleReplies;
}

bool SCFtpClient::EndRead(EEnd end) {
    if (!fRead) return false;
    const ZOvaError before = fError;
    sftp::SftpConn* conn = fConn.get();
    bool closed = false;
    if (conn && !conn->dead && fError != FtpClosedErr && end == EEnd::kWhole) {
        // Every byte is here: the CLOSE's answer changes nothing, and it is read past
        // later instead of costing a round trip per file.
        closed = sftp::SendClose(*conn, fRead->handle);
        AbandonReplies(1);
    } else if (conn && !conn->dead && fError != FtpClosedErr) {
        AbandonReplies(fRead->state.InFlight());
        // After anything but a whole read the CLOSE gets a short wait, through a stop.
        fDraining = true;
        closed = sftp::DoClose(*conn, fRead->handle) == sftp::kFxOk;
        fDraining = false;
    }
    GetErrorMsg();
    fRead.reset();
    // What ended the transfer stays the error the walk reports.
    if (before != FtpNoErr) fError = before;
    if (end != EEnd::kWhole && fConn && fConn->dead) CloseConnection();
    return closed && fError == FtpNoErr;
}
