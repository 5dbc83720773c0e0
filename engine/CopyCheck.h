// The one check at the end of a file copy, for downloads, uploads and
// site-to-site copies alike: a copy is whole only when every byte up to the
// announced size arrived (counted from where a resume began), the server
// confirmed the transfer and, where the server gave one, the hash matched.
// A short, long or unconfirmed copy never ends as a success.
#pragma once

#include <cstdint>

namespace copycheck {

struct SCopyEnd {
    // The size was announced and the bytes travel unchanged (text converted on
    // the way has another length: then only the confirmation tells).
    bool sizeKnown = true;
    std::uint64_t announced = 0;  // the file's size as announced before the copy
    std::uint64_t start = 0;      // where the bytes of this copy began (a resume)
    std::uint64_t moved = 0;      // the bytes this copy moved from there
    bool confirmed = false;       // the server(s) confirmed the whole transfer
    bool hashFailed = false;      // a hash the server gave does not match the bytes
};

enum class EVerdict {
    kWhole,
    kShort,        // fewer bytes than announced
    kLong,         // more bytes than announced
    kUnconfirmed,  // the bytes are all there, but no server confirmed them
    kHashDiffers,
};

EVerdict Verify(const SCopyEnd& end);
inline bool IsWhole(const SCopyEnd& end) { return Verify(end) == EVerdict::kWhole; }

}  // namespace copycheck
