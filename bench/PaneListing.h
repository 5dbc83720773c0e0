// The listing the pane benchmarks show, and their timing helpers.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "browser/NFileBrowser.h"
#include "core/XFileInfo.h"

namespace panebench {

constexpr std::int64_t kNewest = 1700000000;

// Names in a scrambled order, a folder every 20 entries, dates spread over years; with
// `pictures`, every third file a .jpg so the kinds differ too.
inline void FillListing(CFileInfoList& listing, int count, bool pictures) {
    char name[64];
    for (int i = 0; i < count; ++i) {
        const int key = (i * 7919) % count;
        std::snprintf(name, sizeof name, "%s %06d.%s", i % 20 ? "file" : "folder", key,
                      pictures && i % 3 == 0 ? "jpg" : "txt");
        const plat::UTCDateTime time = plat::UnixToUTCDateTime(kNewest - std::int64_t(key) * 977);
        auto* entry = new FileInfoClass(name, std::uint64_t(key) * 131, i % 20 ? 0u : std::uint32_t(browser::kEntryFolder),
                                        &time, "owner", "staff", "-rw-r--r--");
        entry->displayName = plat::UString::Lit(name);
        listing.Add(entry);
    }
}

inline double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double Longest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

}  // namespace panebench
