#include "engine/RelayPipe.h"

#include <fcntl.h>
#include <unistd.h>

namespace sitetosite {

namespace {

// The pipe's size as set, or 0 when the system refuses it.
std::size_t Resize(int fd, std::size_t wanted) {
    const int got = fcntl(fd, F_SETPIPE_SZ, static_cast<int>(wanted));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

}  // namespace

std::shared_ptr<CRelayPipe> CRelayPipe::Make() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return nullptr;
    std::size_t capacity = Resize(ends[1], kWantedCapacity);
    if (capacity == 0) capacity = Resize(ends[1], kFallbackCapacity);
    if (capacity == 0) {
        const int current = fcntl(ends[1], F_GETPIPE_SZ);
        capacity = current > 0 ? static_cast<std::size_t>(current) : 0;
    }
    if (capacity == 0) {
        (void)close(ends[0]);
        (void)close(ends[1]);
        return nullptr;
    }
    return std::make_shared<CRelayPipe>(ends[0], ends[1], capacity);
}

CRelayPipe::CRelayPipe(int readEnd, int writeEnd, std::size_t capacity)
    : fRead(readEnd), fWrite(writeEnd), fCapacity(capacity) {}

CRelayPipe::~CRelayPipe() {
    // Bytes still in the pipe belong to a file that was given up: they go with it.
    (void)close(fRead);
    (void)close(fWrite);
}

}  // namespace sitetosite
