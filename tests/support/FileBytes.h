// Whole files and test patterns of many megabytes. Both run in the sanitizer builds too, where a
// character-by-character stream read or fill costs most of a big-file test's time, so they work
// a block at a time.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace testsupport {

// The file's bytes; empty when it cannot be opened.
inline std::string ReadFileBytes(const std::string& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    constexpr std::size_t kBlock = 1 << 20;
    for (;;) {
        const std::size_t had = bytes.size();
        bytes.resize(had + kBlock);
        const ssize_t got = ::read(fd, bytes.data() + had, kBlock);
        if (got <= 0) {
            bytes.resize(had);
            break;
        }
        bytes.resize(had + static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

// Bytes that differ from position to position (so a shifted or repeated block shows), the same
// for the same size and seed. The fill is plain arithmetic on memory nothing else sees yet, so
// it is left out of the race detector's bookkeeping.
__attribute__((no_sanitize_thread)) inline void FillPattern(char* out, std::size_t size, unsigned seed) {
    unsigned value = seed;
    for (std::size_t i = 0; i < size; ++i) {
        value = value * 1103515245u + 12345u;
        out[i] = static_cast<char>(value >> 16);
    }
}

inline std::string PatternBytes(std::size_t size, unsigned seed = 1) {
    std::string bytes(size, '\0');
    FillPattern(bytes.data(), size, seed);
    return bytes;
}

}  // namespace testsupport
