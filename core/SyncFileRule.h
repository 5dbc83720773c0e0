// The synchronisation test (CMacFS::ShouldBeSynchronized) on a plain local
// file its folder's read already looked at, so that a comparison of many
// files looks at each of them once.
#pragma once

#include <cstdint>

#include "platform/FileRef.h"

class FileInfoClass;

namespace syncrule {

// A plain local file (no link) as one stat gave it.
struct SLocalFile {
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;  // nanoseconds since 1970
};

// The rule of the path form with the same reasons and results, without
// looking at the disk (`local` null: no local item). The client's text
// sizes and followed links need the path form.
bool ShouldBeSynchronized(const FileInfoClass& entry, const SLocalFile* local, bool sizeOnly, int& reason,
                          plat::UTCDateTime& localDate, std::uint64_t& localSize);

}  // namespace syncrule
