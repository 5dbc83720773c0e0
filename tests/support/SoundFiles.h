// Sound files the preview tests read the duration of.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace testsupport {

// A mono 8-bit WAV file of `seconds` of silence at 8,000 samples a second.
inline void WriteSilence(const std::string& path, int seconds) {
    const std::uint32_t data = 8000u * static_cast<std::uint32_t>(seconds);
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    u32(36 + data);
    out << "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(1);  // one channel
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    out << "data";
    u32(data);
    out << std::string(data, '\x80');
}

}  // namespace testsupport
