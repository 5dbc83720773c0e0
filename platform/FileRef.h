// Local file references and file times.
//
// On this system a local item is addressed by its POSIX path. `FSRef` names an
// item that exists; `FSSpec` names an item that may not exist yet (a parent
// folder and a name, joined into one path). The volume number 0 marks the
// virtual root that stands for all mounted volumes.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

struct FSRef {
    std::string path;
    bool operator==(const FSRef&) const = default;
};

struct FSSpec {
    std::int16_t volume = 1;  // 0: the virtual root of all volumes
    std::string path;
    bool operator==(const FSSpec&) const = default;
};

// A file time: seconds since 1904-01-01 00:00:00 UTC in 48 bits plus a
// 1/65536 s fraction, as file-system catalogs and stored records keep it.
struct UTCDateTime {
    constexpr UTCDateTime() = default;
    constexpr UTCDateTime(std::uint16_t high, std::uint32_t low, std::uint16_t fractionPart)
        : lowSeconds(low), highSeconds(high), fraction(fractionPart) {}
    // The 32-bit word first: eight bytes without padding, which a listing of a million entries
    // holds a million of.
    std::uint32_t lowSeconds = 0;
    std::uint16_t highSeconds = 0;
    std::uint16_t fraction = 0;
    bool operator==(const UTCDateTime&) const = default;
};
static_assert(sizeof(UTCDateTime) == 8);

// Seconds between 1904-01-01 and 1970-01-01.
inline constexpr std::int64_t kSecondsFrom1904To1970 = 2082844800;

inline std::int64_t UTCDateTimeToUnix(const UTCDateTime& t) {
    std::int64_t since1904 = (static_cast<std::int64_t>(t.highSeconds) << 32) | t.lowSeconds;
    return since1904 - kSecondsFrom1904To1970;
}

inline UTCDateTime UnixToUTCDateTime(std::int64_t unixSeconds, std::uint16_t fraction = 0) {
    std::int64_t since1904 = unixSeconds + kSecondsFrom1904To1970;
    if (since1904 < 0) since1904 = 0;
    UTCDateTime t;
    t.highSeconds = static_cast<std::uint16_t>((since1904 >> 32) & 0xFFFF);
    t.lowSeconds = static_cast<std::uint32_t>(since1904 & 0xFFFFFFFF);
    t.fraction = fraction;
    return t;
}

// A Unicode file name of at most 255 UTF-16 units.
struct HFSUniStr255 {
    std::uint16_t length = 0;
    char16_t unicode[255] = {};
};

}  // namespace plat
