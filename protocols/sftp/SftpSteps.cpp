// Transfers stepped per block: several READ or WRITE requests stay in flight
// on the one stream, and each call handles one reply, so that the caller can
// write the local file, report progress and look at the stop request between
// two replies.
#include <algorithm>

#include "protocols/sftp/SftpProtocol.h"

namespace sftp {

namespace {

bool SendRead(SftpConn& conn, const std::string& handle, const SReadRequest& request) {
    Buffer& packet = OutgoingPacket(conn);
    packet.PutChar(kFxpRead);
    packet.PutInt(request.id);
    packet.PutString(handle.data(), static_cast<std::uint32_t>(handle.size()));
    packet.PutInt64(request.offset);
    packet.PutInt(request.length);
    return SendMsg(conn, packet);
}

}  // namespace

int GetStep(SftpConn& conn, Buffer& reply, const std::string& handle, DownloadState& state,
            std::string_view* data, std::uint64_t* offset) {
    *data = {};
    while (state.InFlight() + state.held < state.allowed) {
        SReadRequest request{conn.msgId++, state.blockLength, state.nextOffset};
        state.nextOffset += state.blockLength;
        state.queue.push_back(request);
        if (!SendRead(conn, handle, request)) return -1;
    }
    if (!GetMsg(conn, reply)) return -1;
    const int type = reply.GetChar();
    const std::uint32_t id = reply.GetInt();
    const auto found = std::find_if(state.queue.begin(), state.queue.end(),
                                    [id](const SReadRequest& r) { return r.id == id; });
    if (found == state.queue.end()) {
        Log(conn.sink, kLogError, "Unexpected reply %u", id);
        return -2;
    }
    if (type == kFxpStatus) {
        const std::uint32_t status = reply.GetInt();
        if (status != kFxEof) {
            state.readError = true;
            Log(conn.sink, kLogError, "Couldn't read from remote file: %s", Fx2Txt(status));
        }
        state.allowed = 0;
        state.queue.erase(found);
        return 0;
    }
    if (type != kFxpData) {
        Log(conn.sink, kLogError, "Expected SSH2_FXP_DATA(%u) packet, got %u", kFxpData, static_cast<unsigned>(type));
        return -1;
    }
    if (!reply.GetStringView(data)) return -1;
    const std::uint32_t got = static_cast<std::uint32_t>(data->size());
    if (got > found->length) {
        Log(conn.sink, kLogError, "Received more data than asked for %u > %u", got, found->length);
        return -1;
    }
    *offset = found->offset;
    // The rest of a short reply that reaches the announced size lies beyond the file: the
    // caller asks on only if it wants to hear the end of the file said.
    const bool reachesSize = state.expectedSize != 0 && found->offset + got >= state.expectedSize;
    if (got == found->length || reachesSize) {
        state.queue.erase(found);
    } else {
        // The rest of the range is asked for again under a new id.
        found->id = conn.msgId++;
        found->offset += got;
        found->length -= got;
        Log(conn.sink, kLogDebug3, "Short data block, re-requesting %llu -> %llu (%2d)",
            static_cast<unsigned long long>(found->offset),
            static_cast<unsigned long long>(found->offset + found->length - 1), state.InFlight());
        if (!SendRead(conn, handle, *found)) return -1;
        state.blockLength = std::max(got, kMinBlockLength);
    }
    if (state.allowed != 0) {
        if (state.expectedSize != 0 && state.nextOffset > state.expectedSize) {
            state.allowed = 1;
            Log(conn.sink, kLogDebug3, "Finish at %llu (%2d)", static_cast<unsigned long long>(state.nextOffset),
                state.InFlight());
        } else if (state.allowed <= static_cast<int>(conn.numRequests)) {
            ++state.allowed;
        }
    }
    return static_cast<int>(got);
}

void StartUpload(const SftpConn& conn, UploadState& state) {
    state = UploadState{};
    state.firstId = conn.msgId;
}

int PutStep(SftpConn& conn, Buffer& reply, const std::string& handle, const std::string& remoteName,
            const char* data, std::uint32_t length, UploadState& state) {
    if (length > 0) {
        const SWriteRequest request{conn.msgId++, length, state.offset};
        state.lastId = request.id;
        state.queue.push_back(request);
        Buffer& packet = OutgoingPacket(conn);
        packet.PutChar(kFxpWrite);
        packet.PutInt(request.id);
        packet.PutString(handle.data(), static_cast<std::uint32_t>(handle.size()));
        packet.PutInt64(request.offset);
        packet.PutInt(length);
        if (!SendMsg(conn, packet, data, length)) return -2;
        state.offset += length;
    } else if (state.queue.empty()) {
        return 1;
    }
    const bool full = state.queue.size() >= conn.numRequests;
    // The first WRITE is not waited for on its own: a file of one block would pay a round trip
    // for it, and a refusal shows with the next acknowledgement read just the same.
    if (length == 0 || full) {
        if (!GetMsg(conn, reply)) return -2;
        const int type = reply.GetChar();
        const std::uint32_t id = reply.GetInt();
        if (type != kFxpStatus) {
            Log(conn.sink, kLogError, "Expected SSH2_FXP_STATUS(%d) packet, got %d", kFxpStatus, type);
            return -2;
        }
        const auto found = std::find_if(state.queue.begin(), state.queue.end(),
                                        [id](const SWriteRequest& r) { return r.id == id; });
        if (found == state.queue.end()) {
            Log(conn.sink, kLogError, "Can't find request for ID %u", id);
            return -2;
        }
        const std::uint32_t status = reply.GetInt();
        state.queue.erase(found);
        ++state.acknowledged;
        if (status != kFxOk) {
            Log(conn.sink, kLogError, "Couldn't write to remote file \"%s\": %s", remoteName.c_str(), Fx2Txt(status));
            return -1;
        }
    }
    return length > 0 ? static_cast<int>(length) : (state.queue.empty() ? 1 : 0);
}

}  // namespace sftp
