// The items of one local folder as a synchronisation pairs them with a
// server's listing: kind, size and modification time by name.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/FileRef.h"

struct SLocalItem {
    enum class EKind { kFile, kFolder, kOther };
    EKind kind = EKind::kOther;
    // A link that is not followed stays kOther: it is never copied or removed.
    bool link = false;
    std::uint64_t size = 0;
    plat::UTCDateTime modified;
    // The same time to the nanosecond, as the synchronisation memory keeps it.
    std::int64_t modifiedNs = 0;
};

// The items of `folder` by name, "." and ".." left out; hidden ones
// (a leading ".") only with `hidden`; links read through their targets with
// `followLinks`. Nothing when the folder cannot be read.
std::optional<std::map<std::string, SLocalItem>> ReadLocalFolder(const std::string& folder, bool hidden,
                                                                 bool followLinks);
