// Packets on the stream: the length prefix, the refusal of over-long replies,
// the transcript name of each packet, and the protocol's greeting.
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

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
    const std::uint32_t length = packet.Length() + tailLength;
    const unsigned char prefix[4] = {static_cast<unsigned char>(length >> 24), static_cast<unsigned char>(length >> 16),
                                     static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
    ToTranscript(conn.sink, packet.Ptr(), packet.Length());
    // One write for the prefix, the packet and its data.
    const iovec pieces[3] = {{const_cast<unsigned char*>(prefix), sizeof prefix},
                             {const_cast<unsigned char*>(packet.Ptr()), packet.Length()},
                             {const_cast<void*>(tail), tailLength}};
    if (!AtomicWritev(conn.out, pieces, tailLength ? 3 : 2)) {
        Log(conn.sink, kLogConnectionError, "Couldn't send packet: %s", std::strerror(errno));
        if (conn.sink) conn.sink->StreamClosed();
        packet.Clear();
        return false;
    }
    packet.Clear();
    return true;
}

bool SendMsg(SftpConn& conn, Buffer& packet) { return SendMsg(conn, packet, nullptr, 0); }

namespace {

// Makes at least `n` bytes stand in the read-ahead; 1 done, 0 end of stream, -1 error.
int Fill(SftpConn& conn, std::size_t n) {
    if (conn.input.size() < kInputCapacity) conn.input.resize(kInputCapacity);
    if (conn.inputEnd - conn.inputStart >= n) return 1;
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
        if (got == 0) return 0;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd p{conn.in, POLLIN, 0};
            (void)poll(&p, 1, -1);
            continue;
        }
        return -1;
    }
    return 1;
}

bool ReadFailed(SftpConn& conn, Buffer& packet, int result) {
    if (result == 0) Log(conn.sink, kLogConnectionError, "Connection closed");
    else Log(conn.sink, kLogConnectionError, "Couldn't read packet: %s", std::strerror(errno));
    if (conn.sink) conn.sink->StreamClosed();
    packet.Clear();
    return false;
}

}  // namespace

bool GetMsg(SftpConn& conn, Buffer& packet) {
    packet.Clear();
    int filled = Fill(conn, 4);
    if (filled <= 0) return ReadFailed(conn, packet, filled);
    const std::uint32_t length = ReadU32(conn.input.data() + conn.inputStart);
    if (length > kMaxMessageLength) {
        // The rest of the stream cannot be framed any more: the connection ends.
        Log(conn.sink, kLogConnectionError, "Received message too long %u", length);
        if (conn.sink) conn.sink->StreamClosed();
        return false;
    }
    filled = Fill(conn, 4 + static_cast<std::size_t>(length));
    if (filled <= 0) return ReadFailed(conn, packet, filled);
    packet.Append(conn.input.data() + conn.inputStart + 4, length);
    conn.inputStart += 4 + static_cast<std::size_t>(length);
    ToTranscript(conn.sink, packet.Ptr(), packet.Length());
    return length > 0;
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
    // Extensions are not used: their name and data pairs are read past.
    while (reply.Length() > 0) {
        if (!reply.GetString(nullptr) || !reply.GetString(nullptr)) break;
    }
    conn->transferLength = transferLength;
    conn->numRequests = requests;
    if (conn->version == 0 && conn->transferLength > kVersion0TransferLength)
        conn->transferLength = kVersion0TransferLength;
    conn->msgId = 1;
    return conn;
}

std::unique_ptr<SftpConn> DoInit(int in, int out, std::uint32_t transferLength, std::uint32_t requests,
                                 SftpSink* sink) {
    if (!SendInit(out, sink)) return nullptr;
    return ReceiveVersion(in, out, transferLength, requests, sink);
}

}  // namespace sftp
