// The multistatus document a PROPFIND answers with, read into one entry per
// response. Elements are matched by their local names, so any namespace
// prefix (D:, d:, lp1:, none) reads the same; only properties of a propstat
// whose status is 2xx count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dav {

struct SEntry {
    std::string path;   // the href's path, decoded once, without a trailing "/"
    std::string name;   // its last component
    bool folder = false;
    bool hasSize = false;
    std::uint64_t size = 0;
    std::optional<std::int64_t> modified;  // seconds since 1970, UTC
};

// The responses in document order; false when the text is no XML document
// or holds no multistatus element.
bool ParseMultistatus(std::string_view xml, std::vector<SEntry>* entries);

// The listed folder's own entry among `entries` (its path equals `folder`,
// or, when none does, the first one), or -1 when there is none.
int SelfEntry(const std::vector<SEntry>& entries, const std::string& folder);

}  // namespace dav
