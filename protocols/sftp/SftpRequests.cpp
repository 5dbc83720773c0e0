// One function per request: each takes the next request id, sends its packet
// and reads the reply it expects. Failures are logged at the "error" level,
// which the client shows as the server's reply.
#include "protocols/sftp/SftpProtocol.h"

namespace sftp {

namespace {

// Starts a request packet: type and a new id.
std::uint32_t Begin(SftpConn& conn, Buffer& packet, unsigned char type) {
    const std::uint32_t id = conn.msgId++;
    packet.PutChar(type);
    packet.PutInt(id);
    return id;
}

// Returns the id to read the reply with, or 0 when the packet was not sent; code that goes on to
// read has to test for 0 first. A handle is a length-prefixed string just as a path is, so CLOSE
// and READDIR go through here too.
std::uint32_t SendPath(SftpConn& conn, unsigned char type, const std::string& path) {
    Buffer& packet = OutgoingPacket(conn);
    const std::uint32_t id = Begin(conn, packet, type);
    packet.PutString(path.data(), static_cast<std::uint32_t>(path.size()));
    return SendMsg(conn, packet) ? id : 0;
}

std::uint32_t SendPathAttrib(SftpConn& conn, unsigned char type, const std::string& path, const Attrib& a) {
    Buffer& packet = OutgoingPacket(conn);
    const std::uint32_t id = Begin(conn, packet, type);
    packet.PutString(path.data(), static_cast<std::uint32_t>(path.size()));
    EncodeAttrib(packet, a);
    return SendMsg(conn, packet) ? id : 0;
}

// Reads a reply for `id`: its type, with the id checked. -1 when none came
// or it answers another request.
int ReadReply(SftpConn& conn, Buffer& reply, std::uint32_t id) {
    // One reply is taken off the stream, whatever its id; on a mismatch it is gone, not kept for
    // the request it belonged to. So replies read through here have to be asked for in the order
    // the server sends them.
    if (!GetMsg(conn, reply)) return -1;
    const int type = reply.GetChar();
    const std::uint32_t got = reply.GetInt();
    if (got != id) {
        Log(conn.sink, kLogError, "ID mismatch (%u != %u)", got, id);
        return -1;
    }
    return type;
}

// A status that is no reply at all: the stream is out of step or gone.
constexpr std::uint32_t kNoReply = kFxFailure;

std::optional<Attrib> Stat(SftpConn& conn, unsigned char type, const std::string& path, bool quiet) {
    const std::uint32_t id = SendPath(conn, type, path);
    if (!id) return std::nullopt;
    return ReadAttrs(conn, id, quiet);
}

}  // namespace

// Only sends; the id goes to ReadAttrs later, so a caller can put further requests on the stream
// before it waits. 0 means there is no reply to read.
std::uint32_t SendStat(SftpConn& conn, const std::string& path) {
    return SendPath(conn, conn.version == 0 ? kFxpLstat : kFxpStat, path);
}

// An empty result has two causes, told apart by `statusOut`: the server's own code if it answered
// with a status, kNoStatus if the reply was missing, for another id or of a wrong type.
std::optional<Attrib> ReadAttrs(SftpConn& conn, std::uint32_t id, bool quiet, std::uint32_t* statusOut) {
    Buffer reply(conn.sink);
    const int replyType = ReadReply(conn, reply, id);
    if (statusOut) *statusOut = kNoStatus;
    if (replyType == kFxpAttrs) return DecodeAttrib(reply);
    if (replyType == kFxpStatus) {
        const std::uint32_t status = reply.GetInt();
        if (statusOut) *statusOut = status;
        Log(conn.sink, quiet ? kLogDebug1 : kLogError, "Couldn't stat remote file: %s", Fx2Txt(status));
    } else if (replyType >= 0) {
        Log(conn.sink, kLogError, "Expected SSH2_FXP_ATTRS(%u) packet, got %u", kFxpAttrs,
            static_cast<unsigned>(replyType));
    }
    return std::nullopt;
}

// The server's status is returned unlogged, since the callers word the message. kNoReply has the
// value of kFxFailure, so a broken stream and a general failure reported by the server look alike
// to them.
std::uint32_t GetStatus(SftpConn& conn, std::uint32_t id) {
    Buffer reply(conn.sink);
    const int type = ReadReply(conn, reply, id);
    if (type < 0) return kNoReply;
    if (type != kFxpStatus) {
        Log(conn.sink, kLogError, "Expected SSH2_FXP_STATUS(%u) packet, got %u", kFxpStatus,
            static_cast<unsigned>(type));
        return kNoReply;
    }
    return reply.GetInt();
}

std::optional<std::string> GetHandle(SftpConn& conn, std::uint32_t id) {
    Buffer reply(conn.sink);
    const int type = ReadReply(conn, reply, id);
    if (type == kFxpHandle) {
        std::string handle;
        if (reply.GetString(&handle)) return handle;
        return std::nullopt;
    }
    // No handle comes out of a status reply, even one that says kFxOk.
    if (type == kFxpStatus) {
        Log(conn.sink, kLogError, "Couldn't get handle: %s", Fx2Txt(reply.GetInt()));
    } else if (type >= 0) {
        Log(conn.sink, kLogError, "Expected SSH2_FXP_HANDLE(%u) packet, got %u", kFxpHandle,
            static_cast<unsigned>(type));
    }
    return std::nullopt;
}

std::uint32_t DoClose(SftpConn& conn, const std::string& handle) {
    return CloseStatus(conn, SendCloseRequest(conn, handle));
}

std::uint32_t SendCloseRequest(SftpConn& conn, const std::string& handle) {
    return SendPath(conn, kFxpClose, handle);
}

std::uint32_t CloseStatus(SftpConn& conn, std::uint32_t id) {
    // An unsent CLOSE has no reply, and reading would take one meant for another request or wait
    // for nothing. This way out logs nothing itself.
    if (!id) return kNoReply;
    const std::uint32_t status = GetStatus(conn, id);
    if (status != kFxOk) Log(conn.sink, kLogError, "Couldn't close file: %s", Fx2Txt(status));
    return status;
}

// The id is dropped, so the server's answer stays unread on the stream. A ReadReply for a later
// request would meet that answer first and fail on the id; use this only where no further reply is
// read that way.
bool SendClose(SftpConn& conn, const std::string& handle) { return SendPath(conn, kFxpClose, handle) != 0; }

std::optional<std::string> DoRealpath(SftpConn& conn, const std::string& path) {
    const std::uint32_t id = SendPath(conn, kFxpRealpath, path);
    if (!id) return std::nullopt;
    Buffer reply(conn.sink);
    const int type = ReadReply(conn, reply, id);
    if (type == kFxpStatus) {
        Log(conn.sink, kLogError, "Couldn't canonicalise: %s", Fx2Txt(reply.GetInt()));
        return std::nullopt;
    }
    if (type != kFxpName) {
        if (type >= 0)
            Log(conn.sink, kLogError, "Expected SSH2_FXP_NAME(%u) packet, got %u", kFxpName,
                static_cast<unsigned>(type));
        return std::nullopt;
    }
    const std::uint32_t count = reply.GetInt();
    // Several names: the first is the folder; a note, not a failure.
    if (count != 1) Log(conn.sink, kLogPlain, "Got multiple names (%d) from SSH_FXP_REALPATH", static_cast<int>(count));
    std::string name;
    // `count` is tested first because without names there is no string to read. Only the first
    // file name is taken; whatever follows it in the reply is dropped with the buffer.
    if (count == 0 || !reply.GetString(&name)) return std::nullopt;
    return name;
}

std::optional<Attrib> DoStat(SftpConn& conn, const std::string& path, bool quiet) {
    return Stat(conn, conn.version == 0 ? kFxpLstat : kFxpStat, path, quiet);
}

std::optional<Attrib> DoLstat(SftpConn& conn, const std::string& path, bool quiet) {
    // DoStat sends the LSTAT code to a version 0 server anyway, so the same packet goes out after
    // the note.
    if (conn.version == 0) {
        Log(conn.sink, kLogPlain, "Server version does not support lstat operation");
        return DoStat(conn, path, quiet);
    }
    return Stat(conn, kFxpLstat, path, quiet);
}

std::uint32_t DoMkdir(SftpConn& conn, const std::string& path, const Attrib& a) {
    const std::uint32_t id = SendPathAttrib(conn, kFxpMkdir, path, a);
    // An id of 0 skips the read but still ends in the log line below, as a failure. DoRmdir, DoRm,
    // DoSetstat and RenameStatus work the same way.
    const std::uint32_t status = id ? GetStatus(conn, id) : kNoReply;
    if (status != kFxOk) Log(conn.sink, kLogError, "Couldn't create directory: %s", Fx2Txt(status));
    return status;
}

std::uint32_t DoRmdir(SftpConn& conn, const std::string& path) {
    const std::uint32_t id = SendPath(conn, kFxpRmdir, path);
    const std::uint32_t status = id ? GetStatus(conn, id) : kNoReply;
    if (status != kFxOk) Log(conn.sink, kLogError, "Couldn't remove directory: %s", Fx2Txt(status));
    return status;
}

std::uint32_t DoRm(SftpConn& conn, const std::string& path) {
    const std::uint32_t id = SendPath(conn, kFxpRemove, path);
    const std::uint32_t status = id ? GetStatus(conn, id) : kNoReply;
    if (status != kFxOk) Log(conn.sink, kLogError, "Couldn't delete file: %s", Fx2Txt(status));
    return status;
}

std::uint32_t DoSetstat(SftpConn& conn, const std::string& path, const Attrib& a) {
    const std::uint32_t id = SendPathAttrib(conn, kFxpSetstat, path, a);
    const std::uint32_t status = id ? GetStatus(conn, id) : kNoReply;
    if (status != kFxOk)
        Log(conn.sink, kLogError, "Couldn't setstat on \"%s\": %s", path.c_str(), Fx2Txt(status));
    return status;
}

std::uint32_t DoRename(SftpConn& conn, const std::string& oldPath, const std::string& newPath) {
    return RenameStatus(conn, SendRename(conn, oldPath, newPath), oldPath, newPath, kLogError);
}

std::uint32_t SendRename(SftpConn& conn, const std::string& oldPath, const std::string& newPath) {
    Buffer& packet = OutgoingPacket(conn);
    const std::uint32_t id = Begin(conn, packet, kFxpRename);
    packet.PutString(oldPath.data(), static_cast<std::uint32_t>(oldPath.size()));
    packet.PutString(newPath.data(), static_cast<std::uint32_t>(newPath.size()));
    return SendMsg(conn, packet) ? id : 0;
}

// Takes the id from SendRename, 0 included. The paths serve the message alone, and `failureLevel`
// covers that message only: what GetStatus logs about a wrong reply stays at the error level.
std::uint32_t RenameStatus(SftpConn& conn, std::uint32_t id, const std::string& oldPath, const std::string& newPath,
                           ELogLevel failureLevel) {
    const std::uint32_t status = id ? GetStatus(conn, id) : kNoReply;
    if (status != kFxOk)
        Log(conn.sink, failureLevel, "Couldn't rename file \"%s\" to \"%s\": %s", oldPath.c_str(), newPath.c_str(),
            Fx2Txt(status));
    return status;
}

std::uint32_t SendOpen(SftpConn& conn, const std::string& path, std::uint32_t flags, const Attrib& a) {
    Buffer& packet = OutgoingPacket(conn);
    const std::uint32_t id = Begin(conn, packet, kFxpOpen);
    packet.PutString(path.data(), static_cast<std::uint32_t>(path.size()));
    packet.PutInt(flags);
    EncodeAttrib(packet, a);
    return SendMsg(conn, packet) ? id : 0;
}

std::optional<std::string> DoOpen(SftpConn& conn, const std::string& path, std::uint32_t flags, const Attrib& a) {
    const std::uint32_t id = SendOpen(conn, path, flags, a);
    if (!id) return std::nullopt;
    return GetHandle(conn, id);
}

// Opens the folder, asks READDIR until the server reports the end, and closes the handle. On
// false, entries read so far stay in `entries`, so a caller must not take them for the whole
// folder. `entries` may be null: the listing is then read and counted but not kept. Names arrive
// as the server sends them, "." and ".." included if it lists them.
bool DoReaddir(SftpConn& conn, const std::string& path, std::vector<Dirent>* entries) {
    const std::uint32_t openId = SendPath(conn, kFxpOpendir, path);
    if (!openId) return false;
    const std::optional<std::string> handle = GetHandle(conn, openId);
    if (!handle) return false;
    Buffer reply(conn.sink);
    CListingBudget budget(conn.listingBudget);
    for (;;) {
        const std::uint32_t id = SendPath(conn, kFxpReaddir, *handle);
        if (!id) return false;
        const int type = ReadReply(conn, reply, id);
        // Without a matching reply the stream is out of step, so no CLOSE is tried; the ways out
        // below, where the server did answer, close the handle.
        if (type < 0) return false;
        if (type == kFxpStatus) {
            const std::uint32_t status = reply.GetInt();
            if (status == kFxEof) break;
            Log(conn.sink, kLogError, "Couldn't read directory: %s", Fx2Txt(status));
            (void)DoClose(conn, *handle);
            return false;
        }
        if (type != kFxpName) {
            Log(conn.sink, kLogError, "Expected SSH2_FXP_NAME(%u) packet, got %u", kFxpName,
                static_cast<unsigned>(type));
            (void)DoClose(conn, *handle);
            return false;
        }
        const std::uint32_t count = reply.GetInt();
        // An empty NAME reply ends the listing as EOF does. Otherwise a server sending nothing but
        // empty replies would keep the loop going for ever, since the budget counts entries alone.
        if (count == 0) break;
        for (std::uint32_t i = 0; i < count; ++i) {
            Dirent entry;
            if (!reply.GetString(&entry.filename) || !reply.GetString(&entry.longname)) {
                (void)DoClose(conn, *handle);
                return false;
            }
            // Needed even when `entries` is null: the next entry's name starts after these
            // attributes.
            entry.a = DecodeAttrib(reply);
            // A server that lists without end would fill the memory.
            if (!budget.AddBytes(sizeof(Dirent) + CListingBudget::HeapBytes(entry.filename.size()) +
                                 CListingBudget::HeapBytes(entry.longname.size()))) {
                Log(conn.sink, kLogError, "%s", budget.ExceededText().c_str());
                (void)DoClose(conn, *handle);
                return false;
            }
            if (entries) entries->push_back(std::move(entry));
        }
    }
    (void)DoClose(conn, *handle);
    return true;
}

// Joins without tidying: ".." and a trailing slash on `folder` stay, so "a" in "/srv/" gives
// "/srv//a". An empty name in "/srv" gives "/srv/".
std::string MakeAbsolute(const std::string& name, const std::string& folder) {
    if (!name.empty() && name[0] == '/') return name;
    // The root already ends in a slash: "a" becomes "/a", where the general line would make "//a".
    if (folder == "/") return "/" + name;
    return folder + "/" + name;
}

std::string QuoteForGlob(const std::string& name) {
    static constexpr const char* kSpecial = "!$*,-.?[]_{}\\";
    std::string quoted;
    quoted.reserve(name.size() * 2);
    for (const char ch : name) {
        // 13 is the number of characters in kSpecial and has to change with it. Each one found
        // gets a backslash in front: "a*b.c" becomes "a\*b\.c".
        if (std::char_traits<char>::find(kSpecial, 13, ch)) quoted += '\\';
        quoted += ch;
    }
    return quoted;
}

}  // namespace sftp
