// What an information panel says of an item, as plain text decisions: the
// kind key of a remote entry, the exact and short size, the size count a
// server returns, and the remote path an entry stands at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace infotexts {

// Listing attribute bits the panel looks at.
inline constexpr std::uint32_t kFolder = 0x04;
inline constexpr std::uint32_t kVolume = 0x10;
inline constexpr std::uint32_t kLink = 0x20;
inline constexpr std::uint32_t kArchiveEntry = 0x800;
inline constexpr std::uint32_t kBucket = 0x2000;

// "Folder", "PackFolder", "File", "PackFile" or "Bucket", with "Lnk" after it for a link.
std::string RemoteKindKey(std::uint32_t attributes);
// A remote entry whose size the server counts: a folder, a link or a bucket.
bool RemoteSizeCountable(std::uint32_t attributes);

// "12,345 B (12 kB)": the exact count with thousands separators, then the
// short form; "17 B" alone where the short form would only repeat it.
std::string SizeText(std::uint64_t bytes);

// A size count's result, "bytes files folders kind"; none for a failure
// (the engine puts "!" before its failures) or a text that is no count.
struct SSizeCount {
    std::uint64_t bytes = 0;
    std::uint32_t files = 0;
    std::uint32_t folders = 0;
    char kind = 'D';
    // A lower-case kind: the count could not reach everything.
    bool approximate() const { return kind >= 'a' && kind <= 'z'; }
};
std::optional<SSizeCount> ParseSizeCount(const std::string& text);

// The path of an entry `relative` below the remote folder `folder` ("/" separated).
std::string RemoteJoin(const std::string& folder, const std::string& relative);
// The folder that holds a remote path ("/" for a top-level item).
std::string RemoteParent(const std::string& path);

}  // namespace infotexts
