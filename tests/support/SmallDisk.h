#pragma once

// A tmpfs of a few hundred KiB mounted on a folder for the holder's life (root only), for what
// a full or read-only disk does to a job.

#include <sys/mount.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace testsupport {

class SmallDisk {
public:
    static constexpr const char* kDefaultSize = "size=256k";
    explicit SmallDisk(const std::string& path, const char* size = kDefaultSize) : fPath(path) {
        std::filesystem::create_directories(path);
        fMounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, size) == 0;
    }
    ~SmallDisk() {
        if (fMounted) ::umount2(fPath.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return fMounted; }
    // Nothing more can be written there, not even by root.
    bool MakeReadOnly() { return ::mount(nullptr, fPath.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

private:
    std::string fPath;
    bool fMounted = false;
};

// Bytes no compressor shrinks, the same every run for one seed.
inline std::string Incompressible(std::size_t size, std::uint64_t seed = 0x9E3779B97F4A7C15ull) {
    std::string bytes(size, '\0');
    std::uint64_t state = seed;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<char>(state & 0xFF);
    }
    return bytes;
}

}  // namespace testsupport
