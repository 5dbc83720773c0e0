// The growable byte buffer of the packet code with its big-endian encoders,
// and complete reads and writes on a descriptor.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocols/sftp/SftpLog.h"

namespace sftp {

inline constexpr std::size_t kBufferInitialSize = 4096;
inline constexpr std::uint32_t kBufferMaxAppend = 1048576;
inline constexpr std::size_t kBufferMaxAlloc = 10485760;
inline constexpr std::size_t kBufferGrowExtra = 32768;
// The longest string a reply may carry (and the longest packet).
inline constexpr std::uint32_t kMaxStringLength = 262144;
// What a byte read from an empty buffer reads as (a STATUS type).
inline constexpr int kEmptyBufferChar = 101;

// A byte array with the offset of the first unread byte and of the end of the
// data. Shortages and refused sizes are logged to the buffer's sink.
class Buffer {
public:
    explicit Buffer(SftpSink* sink = nullptr);
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    void SetSink(SftpSink* sink) { fSink = sink; }
    void Clear() { fOffset = fEnd = 0; }
    std::uint32_t Length() const { return fEnd - fOffset; }
    const unsigned char* Ptr() const { return fData.data() + fOffset; }
    std::size_t Allocated() const { return fData.size(); }

    // Room for `n` bytes at the end (null when refused).
    unsigned char* AppendSpace(std::uint32_t n);
    void Append(const void* data, std::uint32_t n);
    // Copies `n` bytes out and advances; false (nothing copied) when fewer are left.
    bool Get(void* out, std::uint32_t n);
    bool Consume(std::uint32_t n);

    void PutChar(int value);
    void PutInt(std::uint32_t value);
    void PutInt64(std::uint64_t value);
    void PutString(const void* data, std::uint32_t n);
    void PutCString(const char* text);
    int GetChar();
    // 0 when the bytes are missing (logged).
    std::uint32_t GetInt();
    std::uint64_t GetInt64();
    // A u32 length and that many bytes; false (logged) when missing or too long.
    bool GetString(std::string* out);
    // The same without a copy: the bytes stay in the buffer, valid until it changes.
    bool GetStringView(std::string_view* out);

private:
    std::vector<unsigned char> fData;
    std::uint32_t fOffset = 0;
    std::uint32_t fEnd = 0;
    SftpSink* fSink;
};

// Calls read or write until `n` bytes are done, retrying on EINTR and EAGAIN
// (waiting for the descriptor). `n` on success, 0 at the end of the stream,
// -1 on another error.
ssize_t AtomicRead(int fd, void* data, std::size_t n);
ssize_t AtomicWrite(int fd, const void* data, std::size_t n);
// Writes every byte of the pieces, waiting for room through `sink` (a plain
// wait without one); false on an error or the end of the stream, and when a
// wait was cut before the first byte (`cut` says why). Once a byte went, the
// rest goes through a stop: half a packet would break the stream.
bool AtomicWritev(int fd, const iovec* pieces, int count, SftpSink* sink = nullptr, EStreamWait* cut = nullptr);

}  // namespace sftp
