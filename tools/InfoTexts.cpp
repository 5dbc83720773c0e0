/*
 * Turns listing attribute bits, byte counts, size count replies and remote paths into what a panel
 * shows. The functions keep no state between calls and need no order. Input that fits no case gets
 * a plain fallback, such as "File" or "/", or an empty optional.
 */
#include "tools/InfoTexts.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>

#include "core/TextConversions.h"
#include "services/NAppHelp.h"
#include "services/PrefsGlobals.h"

namespace infotexts {

namespace {

// The short size form counts bytes themselves up to this many.
constexpr std::uint64_t kLargestExactShortForm = 1000;

}  // namespace

std::string RemoteKindKey(std::uint32_t attributes) {
    std::string key;
    const bool packed = attributes & kArchiveEntry;
    // The order decides when several bits are set: a folder inside an archive gives "PackFolder",
    // and kBucket matters only when neither of the other two is there.
    if (attributes & kFolder) key = packed ? "PackFolder" : "Folder";
    else if (packed) key = "PackFile";
    else if (attributes & kBucket) key = "Bucket";
    else key = "File";
    if (attributes & kLink) key += "Lnk";
    return key;
}

bool RemoteSizeCountable(std::uint32_t attributes) { return attributes & (kFolder | kLink | kBucket); }

std::string SizeText(std::uint64_t bytes) {
    const std::string exact = ConvertSizeToBytes(bytes, gpThSep(), gpByteText()).ToUTF8();
    // Up to the first unit the short form is the exact count again: said once.
    if (bytes <= kLargestExactShortForm) return exact;
    return exact + " (" + FormatSize(bytes) + ")";
}

std::optional<SSizeCount> ParseSizeCount(const std::string& text) {
    // sscanf would skip leading blanks and accept a sign, so the first character itself has to be
    // a digit.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return std::nullopt;
    SSizeCount count;
    std::uint64_t bytes = 0;
    unsigned files = 0, folders = 0;
    char kind = 0;
    const int read = std::sscanf(text.c_str(), "%" SCNu64 " %u %u %c", &bytes, &files, &folders, &kind);
    if (read < 1) return std::nullopt;
    count.bytes = bytes;
    // The two counts are taken only as a pair: "500 3" gives 500 bytes and leaves both at 0.
    if (read >= 3) {
        count.files = files;
        count.folders = folders;
    }
    if (read >= 4) count.kind = kind;
    return count;
}

std::string RemoteJoin(const std::string& folder, const std::string& relative) {
    if (relative.empty()) return folder;
    // A path that already starts at the root replaces the folder.
    if (!relative.empty() && relative.front() == '/') return relative;
    if (folder.empty()) return "/" + relative;
    return folder.back() == '/' ? folder + relative : folder + "/" + relative;
}

// Trailing slashes go first, so "/a/b/" becomes "/a/b" and gives "/a".
std::string RemoteParent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return trimmed.substr(0, slash);
}

}  // namespace infotexts
