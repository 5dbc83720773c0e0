/*
 * Judges a finished copy in a fixed order: a hash mismatch first, then the byte count, and the
 * server's confirmation last.
 */
#include "engine/CopyCheck.h"

namespace copycheck {

EVerdict Verify(const SCopyEnd& end) {
    if (end.hashFailed) return EVerdict::kHashDiffers;
    if (end.sizeKnown) {
        const std::uint64_t arrived = end.start + end.moved;
        if (arrived < end.announced) return EVerdict::kShort;
        if (arrived > end.announced) return EVerdict::kLong;
    }
    return end.confirmed ? EVerdict::kWhole : EVerdict::kUnconfirmed;
}

}  // namespace copycheck
