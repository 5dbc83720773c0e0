// A kernel pipe one site-to-site block travels through. The source moves the
// bytes from its data connection into it and the destination from it onto
// its own data connection (splice), so a plain copy between two FTP servers
// never brings its bytes into the program's memory. Shared by the two ends:
// the descriptors close only once neither side holds the pipe any longer.
#pragma once

#include <cstddef>
#include <memory>

namespace sitetosite {

class CRelayPipe {
public:
    // What a pipe is asked to hold: one block of the buffered path. A system
    // that allows less gives its own limit (1 MiB for an ordinary user).
    static constexpr std::size_t kWantedCapacity = 4 * 1024 * 1024;
    static constexpr std::size_t kFallbackCapacity = 1024 * 1024;

    // Null when no pipe can be made (the copy then goes through the program's buffers).
    static std::shared_ptr<CRelayPipe> Make();

    CRelayPipe(int readEnd, int writeEnd, std::size_t capacity);
    ~CRelayPipe();
    CRelayPipe(const CRelayPipe&) = delete;
    CRelayPipe& operator=(const CRelayPipe&) = delete;

    int ReadEnd() const { return fRead; }
    int WriteEnd() const { return fWrite; }
    // The bytes the pipe holds at most: a fill never asks for more.
    std::size_t Capacity() const { return fCapacity; }

private:
    int fRead;
    int fWrite;
    std::size_t fCapacity;
};

}  // namespace sitetosite
