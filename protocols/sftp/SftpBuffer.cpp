/*
 * Holds packet bytes in one vector and moves whole runs of bytes over a descriptor. Writers append
 * at fEnd and readers advance fOffset, so the unread data is the span between the two. The Put
 * calls end in AppendSpace, the one place that slides, grows or refuses storage; most reads end in
 * Get, which checks the length before it copies. The descriptor functions share no state with the
 * buffer: they repeat partial transfers until the full count is through or the stream ends or
 * fails.
 */
#include "protocols/sftp/SftpBuffer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sftp {

Buffer::Buffer(SftpSink* sink) : fData(kBufferInitialSize), fSink(sink) {}

Buffer::~Buffer() {
    // Packets carry passwords' neighbours and file data: nothing stays in freed memory.
    std::fill(fData.begin(), fData.end(), 0);
}

// Tries the free tail first, then sliding the unread bytes down, then larger storage. The loop
// ends because a slide leaves fOffset at 0 and grown storage fits n. fEnd already counts the n
// bytes on return, so the caller must fill them, and before another append, which may move the
// storage.
unsigned char* Buffer::AppendSpace(std::uint32_t n) {
    if (n > kBufferMaxAppend) {
        Log(fSink, kLogError, "buffer_append_space: len %u not supported", n);
        return nullptr;
    }
    if (fOffset == fEnd) fOffset = fEnd = 0;
    for (;;) {
        if (static_cast<std::size_t>(fEnd) + n < fData.size()) {
            unsigned char* start = fData.data() + fEnd;
            fEnd += n;
            return start;
        }
        // With 4096 bytes of storage, an offset of 2048 does not slide the data and 2049 does.
        if (fOffset > fData.size() / 2) {
            std::memmove(fData.data(), fData.data() + fOffset, fEnd - fOffset);
            fEnd -= fOffset;
            fOffset = 0;
            continue;
        }
        // A first append of 5000 bytes asks for 4096 + 5000 + 32768 = 41864 bytes. A refusal here
        // leaves the unread bytes readable.
        const std::size_t grown = fData.size() + n + kBufferGrowExtra;
        if (grown > kBufferMaxAlloc) {
            Log(fSink, kLogError, "buffer_append_space: alloc %zu not supported", grown);
            return nullptr;
        }
        // The old storage is cleared before it goes, as the whole buffer is at the end.
        std::vector<unsigned char> larger(grown);
        // Every byte keeps its index, so fOffset and fEnd stay valid in the larger storage.
        std::copy(fData.begin(), fData.end(), larger.begin());
        std::fill(fData.begin(), fData.end(), 0);
        fData.swap(larger);
    }
}

void Buffer::Append(const void* data, std::uint32_t n) {
    unsigned char* room = AppendSpace(n);
    if (room && n) std::memcpy(room, data, n);
}

bool Buffer::Get(void* out, std::uint32_t n) {
    if (n > Length()) {
        Log(fSink, kLogError, "buffer_get: trying to get more bytes %u than in buffer %u", n, Length());
        return false;
    }
    if (n) std::memcpy(out, fData.data() + fOffset, n);
    fOffset += n;
    return true;
}

bool Buffer::Consume(std::uint32_t n) {
    if (n > Length()) {
        Log(fSink, kLogError, "buffer_consume: trying to get more bytes than in buffer");
        return false;
    }
    fOffset += n;
    return true;
}

void Buffer::PutChar(int value) {
    const unsigned char byte = static_cast<unsigned char>(value);
    Append(&byte, 1);
}

// Shifts fix the byte order whatever the host uses: 258 goes out as 0, 0, 1, 2.
void Buffer::PutInt(std::uint32_t value) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    Append(bytes, sizeof bytes);
}

void Buffer::PutInt64(std::uint64_t value) {
    PutInt(static_cast<std::uint32_t>(value >> 32));
    PutInt(static_cast<std::uint32_t>(value));
}

void Buffer::PutString(const void* data, std::uint32_t n) {
    PutInt(n);
    Append(data, n);
}

// A null text adds nothing, not even a length, while an empty one adds a length of 0.
void Buffer::PutCString(const char* text) {
    if (!text) {
        Log(fSink, kLogError, "buffer_put_cstring: s == NULL");
        return;
    }
    PutString(text, static_cast<std::uint32_t>(std::strlen(text)));
}

int Buffer::GetChar() {
    unsigned char byte = 0;
    return Get(&byte, 1) ? byte : kEmptyBufferChar;
}

std::uint32_t Buffer::GetInt() {
    unsigned char b[4] = {};
    if (!Get(b, sizeof b)) return 0;
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// Checks for all 8 bytes first, so a short buffer is left as it was instead of losing the high
// half. The high word gets its own statement because the operands of | have no fixed order of
// evaluation.
std::uint64_t Buffer::GetInt64() {
    if (Length() < 8) {
        Log(fSink, kLogError, "buffer_get: trying to get more bytes %u than in buffer %u", 8u, Length());
        return 0;
    }
    const std::uint64_t high = GetInt();
    return (high << 32) | GetInt();
}

bool Buffer::GetString(std::string* out) {
    std::string_view view;
    if (!GetStringView(&view)) return false;
    if (out) out->assign(view);
    return true;
}

// With fewer than 4 bytes the buffer stays untouched, but a refused length is noticed after GetInt
// has consumed its 4 bytes.
bool Buffer::GetStringView(std::string_view* out) {
    if (Length() < 4) {
        Log(fSink, kLogError, "buffer_get: trying to get more bytes %u than in buffer %u", 4u, Length());
        return false;
    }
    const std::uint32_t n = GetInt();
    if (n > kMaxStringLength) {
        Log(fSink, kLogError, "buffer_get_string: bad string length %u", n);
        return false;
    }
    if (n > Length()) {
        Log(fSink, kLogError, "buffer_get: trying to get more bytes %u than in buffer %u", n, Length());
        return false;
    }
    if (out) *out = std::string_view(reinterpret_cast<const char*>(Ptr()), n);
    fOffset += n;
    return true;
}

namespace {

// io(done) attempts the bytes from done onwards. The end of the stream gives 0 even if some bytes
// went through before it, so a partial count is not reported.
template <typename Io>
ssize_t Complete(int fd, std::size_t n, short waitFor, Io io) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t step = io(done);
        if (step > 0) {
            done += static_cast<std::size_t>(step);
            continue;
        }
        if (step == 0) return 0;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd p{fd, waitFor, 0};
            (void)poll(&p, 1, -1);
            continue;
        }
        return -1;
    }
    return static_cast<ssize_t>(n);
}

}  // namespace

ssize_t AtomicRead(int fd, void* data, std::size_t n) {
    auto* bytes = static_cast<char*>(data);
    return Complete(fd, n, POLLIN, [&](std::size_t done) { return read(fd, bytes + done, n - done); });
}

ssize_t AtomicWrite(int fd, const void* data, std::size_t n) {
    const auto* bytes = static_cast<const char*>(data);
    // A peer that went away must end the request, not the process (no SIGPIPE).
    return Complete(fd, n, POLLOUT, [&](std::size_t done) {
        // send works on sockets alone; another descriptor gives ENOTSOCK, and the same bytes then
        // go through write.
        const ssize_t sent = send(fd, bytes + done, n - done, MSG_NOSIGNAL);
        return sent < 0 && errno == ENOTSOCK ? write(fd, bytes + done, n - done) : sent;
    });
}

// Works on a copy of the pieces because a partial send edits them; more than 4 are refused before
// anything is sent.
bool AtomicWritev(int fd, const iovec* pieces, int count, SftpSink* sink, EStreamWait* cut) {
    iovec left[4];
    if (count > 4) return false;
    std::copy(pieces, pieces + count, left);
    iovec* next = left;
    bool sentAny = false;
    while (count > 0) {
        msghdr message{};
        message.msg_iov = next;
        message.msg_iovlen = static_cast<std::size_t>(count);
        ssize_t sent = sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == ENOTSOCK) sent = writev(fd, next, count);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                const EStreamWait waited =
                    sink ? sink->WaitForStream(fd, POLLOUT, sentAny) : WaitWithoutLimit(fd, POLLOUT);
                if (waited == EStreamWait::kReady) continue;
                if (cut) *cut = waited;
                return false;
            }
            return false;
        }
        if (sent == 0) return false;
        sentAny = true;
        auto done = static_cast<std::size_t>(sent);
        // Drops finished pieces, then trims the one that was cut. With pieces of 4 and 9 bytes and
        // 6 sent, the first goes, and the second starts 2 bytes later with 7 left.
        while (count > 0 && done >= next->iov_len) {
            done -= next->iov_len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + done;
            next->iov_len -= done;
        }
    }
    return true;
}

}  // namespace sftp
