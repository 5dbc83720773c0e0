// Packets on the stream: the length prefix, the refusal of over-long replies,
// the transcript name of each packet, and the protocol's greeting.
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "protocols/sftp/SftpProtocol.h"

namespace sftp {

namespace {

constexpr unsigned char kLastRequestType = 99;

const char* TypeName(unsigned char type) {
    switch (type) {
        case kFxpInit: return "INIT";
        case kFxpVersion: return "VERSION";
        case kFxpOpen: return "OPEN";
        case kFxpClose: return "CLOSE";
        case kFxpRead: return "READ";
        case kFxpWrite: return "WRITE";
        case kFxpLstat: return "LSTAT";
        case kFxpFstat: return "FSTAT";
        case kFxpSetstat: return "SETSTAT";
        case kFxpFsetstat: return "FSETSTAT";
        case kFxpOpendir: return "OPENDIR";
        case kFxpReaddir: return "READDIR";
        case kFxpRemove: return "REMOVE";
        case kFxpMkdir: return "MKDIR";
        case kFxpRmdir: return "RMDIR";
        case kFxpRealpath: return "REALPATH";
        case kFxpStat: return "STAT";
        case kFxpRename: return "RENAME";
        case kFxpReadlink: return "READLINK";
        case kFxpSymlink: return "SYMLINK";
        case kFxpStatus: return "STATUS";
        case kFxpHandle: return "HANDLE";
        case kFxpData: return "DATA";
        case kFxpName: return "NAME";
        case kFxpAttrs: return "ATTRS";
        case kFxpExtended: return "EXTENDED";
        case kFxpExtendedReply: return "EXTENDED_REPLY";
        default: return nullptr;
    }
}

const char* StatusName(std::uint32_t code) {
    static const char* const kNames[] = {"OK", "EOF", "NO_SUCH_FILE", "PERMISSION_DENIED", "FAILURE",
                                         "BAD_MESSAGE", "NO_CONNECTION", "CONNECTION_LOST", "OP_UNSUPPORTED"};
    return code < sizeof kNames / sizeof kNames[0] ? kNames[code] : nullptr;
}

std::uint32_t ReadU32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void ToTranscript(SftpSink* sink, const unsigned char* packet, std::uint32_t length) {
    if (!sink || length == 0) return;
    ERTFFormat style = kRTFReply;
    const std::string name = MessageName(packet, length, &style);
    sink->Transcript(name.c_str(), style);
}

}  // namespace

std::string MessageName(const unsigned char* packet, std::uint32_t length, ERTFFormat* style) {
    const unsigned char type = packet[0];
    *style = type <= kLastRequestType ? kRTFCommand : kRTFReply;
    // A STATUS is named by its code: type, id, code.
    if (type == kFxpStatus && length >= 9) {
        const std::uint32_t code = ReadU32(packet + 5);
        if (code != kFxOk) *style = kRTFWarning;
        const char* name = StatusName(code);
        return name ? std::string("SSH2_FX_") + name + "\r" : "UNKNOWN MESSAGE\r";
    }
    const char* name = TypeName(type);
    return name ? std::string("SSH2_FXP_") + name + "\r" : "UNKNOWN MESSAGE\r";
}

bool SendMsg(SftpConn& conn, Buffer& packet, const void* tail, std::uint32_t tailLength) {
    if (conn.dead) {
        packet.Clear();
        return false;
    }
    const std::uint32_t length = packet.Length() + tailLength;
    const unsigned char prefix[4] = {static_cast<unsigned char>(length >> 24), static_cast<unsigned char>(length >> 16),
                                     static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
    ToTranscript(conn.sink, packet.Ptr(), packet.Length());
    if (conn.holding) {
        conn.held.insert(conn.held.end(), prefix, prefix + sizeof prefix);
        conn.held.insert(conn.held.end(), packet.Ptr(), packet.Ptr() + packet.Length());
        const auto* tailBytes = static_cast<const unsigned char*>(tail);
        if (tailLength) conn.held.insert(conn.held.end(), tailBytes, tailBytes + tailLength);
        packet.Clear();
        return true;
    }
    // One write for the prefix, the packet and its data.
    const iovec pieces[3] = {{const_cast<unsigned char*>(prefix), sizeof prefix},
                             {const_cast<unsigned char*>(packet.Ptr()), packet.Length()},
                             {const_cast<void*>(tail), tailLength}};
    EStreamWait cut = EStreamWait::kReady;
    if (!AtomicWritev(conn.out, pieces, tailLength ? 3 : 2, conn.sink, &cut)) {
        packet.Clear();
        if (cut != EStreamWait::kReady) {
            // A stop ends the wait only before the packet's first byte: then
            // nothing went. Anything else may leave half a packet behind, and
            // the stream cannot be framed any more.
            if (cut != EStreamWait::kStopped) conn.dead = true;
            if (conn.sink) conn.sink->StreamCut(cut);
            return false;
        }
        Log(conn.sink, kLogConnectionError, "Couldn't send packet: %s", std::strerror(errno));
        if (conn.sink) conn.sink->StreamClosed();
        return false;
    }
    packet.Clear();
    return true;
}

bool SendMsg(SftpConn& conn, Buffer& packet) { return SendMsg(conn, packet, nullptr, 0); }

HeldSends::HeldSends(SftpConn& conn) : fConn(conn) { fConn.holding = true; }

bool HeldSends::Flush() { return FlushHeld(fConn); }

void HoldSends(SftpConn& conn) { conn.holding = true; }

bool FlushHeld(SftpConn& conn) {
    conn.holding = false;
    if (conn.held.empty()) return !conn.dead;
    std::vector<unsigned char> bytes;
    bytes.swap(conn.held);
    if (conn.dead) return false;
    const iovec piece{bytes.data(), bytes.size()};
    EStreamWait cut = EStreamWait::kReady;
    if (AtomicWritev(conn.out, &piece, 1, conn.sink, &cut)) return true;
    // Their senders were told the requests went: no reply can be matched any more.
    conn.dead = true;
    if (cut != EStreamWait::kReady) {
        if (conn.sink) conn.sink->StreamCut(cut);
        return false;
    }
    Log(conn.sink, kLogConnectionError, "Couldn't send packet: %s", std::strerror(errno));
    if (conn.sink) conn.sink->StreamClosed();
    return false;
}

namespace {

constexpr int kFilled = 1;
constexpr int kEndOfStream = 0;
constexpr int kReadError = -1;
constexpr int kWaitCut = -2;

// Makes at least `n` bytes stand in the read-ahead; kFilled, kEndOfStream,
// kReadError, or kWaitCut with `cut` saying why.
int Fill(SftpConn& conn, std::size_t n, EStreamWait* cut) {
    // Held requests go before any wait for their replies.
    if ((conn.holding || !conn.held.empty()) && !FlushHeld(conn)) return kReadError;
    if (conn.input.size() < kInputCapacity) conn.input.resize(kInputCapacity);
    if (conn.inputEnd - conn.inputStart >= n) return kFilled;
    if (conn.inputStart > 0) {
        std::memmove(conn.input.data(), conn.input.data() + conn.inputStart, conn.inputEnd - conn.inputStart);
        conn.inputEnd -= conn.inputStart;
        conn.inputStart = 0;
    }
    if (n > conn.input.size()) conn.input.resize(n);
    while (conn.inputEnd < n) {
        const ssize_t got = read(conn.in, conn.input.data() + conn.inputEnd, conn.input.size() - conn.inputEnd);
        if (got > 0) {
            conn.inputEnd += static_cast<std::size_t>(got);
            continue;
        }
        if (got == 0) return kEndOfStream;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Bytes of the packet in already: the rest is waited for with the shorter limit.
            const bool partWay = conn.inputEnd > conn.inputStart;
            const EStreamWait waited = !conn.sink ? WaitWithoutLimit(conn.in, POLLIN)
                                       : partWay  ? conn.sink->WaitForRestOfPacket(conn.in)
                                                  : conn.sink->WaitForStream(conn.in, POLLIN);
            if (waited == EStreamWait::kReady) continue;
            *cut = waited;
            return kWaitCut;
        }
        return kReadError;
    }
    return kFilled;
}

bool ReadFailed(SftpConn& conn, Buffer& packet, int result, EStreamWait cut) {
    packet.Clear();
    if (result == kWaitCut) {
        if (cut == EStreamWait::kStopped || cut == EStreamWait::kDisconnected) {
            // The server may still answer what was asked: its late replies are read past.
            conn.staleBelow = conn.msgId;
            conn.staleLeft = kMaxStaleReplies;
        } else {
            conn.dead = true;
        }
        if (conn.sink) conn.sink->StreamCut(cut);
        return false;
    }
    if (result == kEndOfStream) Log(conn.sink, kLogConnectionError, "Connection closed");
    else Log(conn.sink, kLogConnectionError, "Couldn't read packet: %s", std::strerror(errno));
    if (conn.sink) conn.sink->StreamClosed();
    return false;
}

// A reply to a request abandoned by a cut wait: type, then an id from before the cut.
bool IsStaleReply(SftpConn& conn, const unsigned char* body, std::uint32_t length) {
    if (conn.staleLeft == 0 || length < 5 || body[0] == kFxpVersion) return false;
    const std::uint32_t id = ReadU32(body + 1);
    if (id >= conn.staleBelow) return false;
    --conn.staleLeft;
    return true;
}

}  // namespace

bool PacketWaiting(const SftpConn& conn) {
    const std::size_t held = conn.inputEnd - conn.inputStart;
    if (held < 4) return false;
    const std::uint32_t length = ReadU32(conn.input.data() + conn.inputStart);
    return length <= kMaxMessageLength && held >= 4 + static_cast<std::size_t>(length);
}

bool GetMsg(SftpConn& conn, Buffer& packet) {
    packet.Clear();
    for (;;) {
        if (conn.dead) return false;
        EStreamWait cut = EStreamWait::kReady;
        int filled = Fill(conn, 4, &cut);
        if (filled != kFilled) return ReadFailed(conn, packet, filled, cut);
        const std::uint32_t length = ReadU32(conn.input.data() + conn.inputStart);
        if (length > kMaxMessageLength) {
            // The rest of the stream cannot be framed any more: the connection ends.
            Log(conn.sink, kLogConnectionError, "Received message too long %u", length);
            conn.dead = true;
            if (conn.sink) conn.sink->StreamClosed();
            return false;
        }
        filled = Fill(conn, 4 + static_cast<std::size_t>(length), &cut);
        if (filled != kFilled) return ReadFailed(conn, packet, filled, cut);
        const unsigned char* body = conn.input.data() + conn.inputStart + 4;
        conn.inputStart += 4 + static_cast<std::size_t>(length);
        if (IsStaleReply(conn, body, length)) continue;
        packet.Append(body, length);
        ToTranscript(conn.sink, packet.Ptr(), packet.Length());
        return length > 0;
    }
}

Buffer& OutgoingPacket(SftpConn& conn) {
    if (!conn.outgoing) conn.outgoing = std::make_unique<Buffer>(conn.sink);
    conn.outgoing->Clear();
    return *conn.outgoing;
}

bool SendInit(int out, SftpSink* sink) {
    SftpConn conn;
    conn.out = out;
    conn.sink = sink;
    Buffer packet(sink);
    packet.PutChar(kFxpInit);
    packet.PutInt(kProtocolVersion);
    return SendMsg(conn, packet);
}

namespace {

// A limit the server told, within what this client takes; 0 says none.
std::uint32_t Within(std::uint64_t limit, std::uint32_t otherwise) {
    if (limit == 0) return otherwise;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(limit, kMaxTransferLength));
}

// Asks the server for its limits and takes its read and write lengths; a refusal
// or a malformed answer keeps the lengths as they are. False when the stream failed.
bool AskLimits(SftpConn& conn) {
    Buffer& packet = OutgoingPacket(conn);
    const std::uint32_t id = conn.msgId++;
    packet.PutChar(kFxpExtended);
    packet.PutInt(id);
    packet.PutCString(kLimitsExtension);
    if (!SendMsg(conn, packet)) return false;
    Buffer reply(conn.sink);
    if (!GetMsg(conn, reply)) return false;
    const int type = reply.GetChar();
    if (reply.GetInt() != id || type != kFxpExtendedReply || reply.Length() < 32) {
        Log(conn.sink, kLogDebug1, "The server told no limits (reply type %d)", type);
        return true;
    }
    const std::uint64_t packetLength = reply.GetInt64();
    const std::uint64_t readLength = reply.GetInt64();
    const std::uint64_t writeLength = reply.GetInt64();
    // A READ answered short is asked again for the rest: below the shortest block a
    // server's read limit costs requests without need.
    conn.readLength = std::max(Within(readLength, conn.readLength), kMinBlockLength);
    conn.writeLength = Within(writeLength, conn.writeLength);
    // A WRITE's header and handle travel in the same packet as its bytes.
    if (packetLength > kWriteHeaderRoom && conn.writeLength > packetLength - kWriteHeaderRoom)
        conn.writeLength = static_cast<std::uint32_t>(packetLength - kWriteHeaderRoom);
    Log(conn.sink, kLogDebug1, "Server limits: packet %llu, read %u, write %u",
        static_cast<unsigned long long>(packetLength), conn.readLength, conn.writeLength);
    return true;
}

}  // namespace

std::unique_ptr<SftpConn> ReceiveVersion(int in, int out, std::uint32_t transferLength, std::uint32_t requests,
                                         SftpSink* sink) {
    auto conn = std::make_unique<SftpConn>();
    conn->in = in;
    conn->out = out;
    conn->sink = sink;
    Buffer reply(sink);
    if (!GetMsg(*conn, reply)) return nullptr;
    const int type = reply.GetChar();
    if (type != kFxpVersion) {
        Log(sink, kLogError, "Invalid packet back from SSH2_FXP_INIT (type %u)", static_cast<unsigned>(type));
        return nullptr;
    }
    conn->version = reply.GetInt();
    // Of the extensions' name and data pairs only the limits and the rename are used.
    bool offersLimits = false;
    while (reply.Length() > 0) {
        std::string name;
        if (!reply.GetString(&name) || !reply.GetString(nullptr)) break;
        if (name == kLimitsExtension) offersLimits = true;
        if (name == kPosixRenameExtension) conn->renameKeepsTakenName = true;
    }
    conn->readLength = conn->writeLength = transferLength;
    conn->numRequests = requests;
    if (conn->version == 0) {
        conn->readLength = std::min(conn->readLength, kVersion0TransferLength);
        conn->writeLength = std::min(conn->writeLength, kVersion0TransferLength);
    }
    conn->msgId = 1;
    if (offersLimits && conn->version > 0 && !AskLimits(*conn)) return nullptr;
    return conn;
}

std::unique_ptr<SftpConn> DoInit(int in, int out, std::uint32_t transferLength, std::uint32_t requests,
                                 SftpSink* sink) {
    if (!SendInit(out, sink)) return nullptr;
    return ReceiveVersion(in, out, transferLength, requests, sink);
}

}  // namespace sftp
