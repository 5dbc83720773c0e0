// The data buffer: every listing and text block passes here; binary
// transfers receive into blocks of their own.
#include <cstdio>

#include "engine/FtpConnection.h"

namespace {

// Shared by the receive and send paths, which set their general error only when this is false.
bool IsRequestOrClose(int result) {
    return result == ZIziConnection::kWaitStopped || result == ZIziConnection::kWaitDisconnected ||
           result == ZIziConnection::kWaitClosed;
}

}  // namespace

int ZIziConnection::GetData(bool ignored) {
    return GetData(0, ignored);
}

// Keeps the first `offset` bytes and receives behind them; an offset that leaves no room fails
// before the socket is read.
int ZIziConnection::GetData(int offset, bool /*ignored*/) {
    if (offset < 0 || static_cast<std::size_t>(offset) >= kDataCapacity) {
        fError = FtpMemErr;
        return -1;
    }
    const int read = ReceiveInto(fDataBuffer + offset, static_cast<int>(kDataCapacity) - offset);
    // A read that fills the buffer puts the terminator at index kDataCapacity, so the buffer must
    // hold one byte more than that.
    if (read >= 0) fDataBuffer[offset + read] = '\0';
    return read;
}

// Adds no terminator, so a caller's block may be filled to its last byte.
int ZIziConnection::ReceiveInto(char* buffer, int length) {
    const int read = recv_sense(fDataSocket, buffer, length, 0);
    // Stop, disconnect and inactivity keep their own errors.
    if (read < 0 && !IsRequestOrClose(read)) fError = FtpRecvDataErr;
    return read;
}

// A limit of zero or less gives an empty string without touching the socket.
int ZIziConnection::GetLimitedData(int maxBytes) {
    if (maxBytes <= 0) {
        fDataBuffer[0] = '\0';
        return 0;
    }
    if (static_cast<std::size_t>(maxBytes) > kDataCapacity) maxBytes = static_cast<int>(kDataCapacity);
    const int read = recv_sense(fDataSocket, fDataBuffer, maxBytes, 0);
    if (read >= 0) {
        fDataBuffer[read] = '\0';
        return read;
    }
    if (!IsRequestOrClose(read)) fError = FtpRecvDataErr;
    return read;
}

int ZIziConnection::GetDataFromFile(std::FILE* file, int offset) {
    if (offset < 0 || static_cast<std::size_t>(offset) >= kDataCapacity) {
        fError = FtpMemErr;
        return -1;
    }
    const std::size_t read = std::fread(fDataBuffer + offset, 1, kDataCapacity - static_cast<std::size_t>(offset), file);
    fDataBuffer[static_cast<std::size_t>(offset) + read] = '\0';
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart. Bytes
    // read before an error are still returned.
    if (read == 0 && std::ferror(file)) {
        fError = FtpFileReadErr;
        return -1;
    }
    return static_cast<int>(read);
}

// An empty request returns 0 and leaves fError alone, whereas a 0 from send_sense counts as a
// failure.
int ZIziConnection::PutBytes(const char* buffer, int length) {
    if (length <= 0) return 0;
    const int sent = send_sense(fDataSocket, buffer, length, 0);
    if (sent < 1 && !IsRequestOrClose(sent)) fError = FtpSendDataErr;
    return sent;
}

// An oversized length is cut, so the caller must go by the returned count.
int ZIziConnection::PutData(int length) {
    if (length > static_cast<int>(kDataCapacity)) length = static_cast<int>(kDataCapacity);
    return PutBytes(fDataBuffer, length);
}

// Fails until AllocateUploadBuffer has run, and again after FreeUploadBuffer.
int ZIziConnection::PutDataFromTmp(int length) {
    if (!fUploadBuffer) {
        fError = FtpMemErr;
        return -1;
    }
    if (length > static_cast<int>(fUploadBufferSize)) length = static_cast<int>(fUploadBufferSize);
    return PutBytes(fUploadBuffer.get(), length);
}

// Replaces any earlier buffer along with its contents.
void ZIziConnection::AllocateUploadBuffer(std::size_t size) {
    fUploadBuffer = std::make_unique<char[]>(size);
    fUploadBufferSize = size;
}

void ZIziConnection::FreeUploadBuffer() {
    fUploadBuffer.reset();
    fUploadBufferSize = 0;
}
