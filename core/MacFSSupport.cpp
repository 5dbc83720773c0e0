/*
 * Turns local byte names into platform strings and back, and answers questions about items on
 * disk. SpecToRef asks SpecPath for the path and then Exists, which rests on Lstat, so a dangling
 * link still counts as an existing item. Failures come back as false or an empty optional.
 */
#include "core/MacFSSupport.h"

#include <cstdlib>

#include "core/CString.h"

namespace macfs {

plat::UString LocalText(std::string_view bytes) {
    if (auto text = plat::UString::FromUTF8(bytes)) return *text;
    std::u16string units;
    // A lone byte 0xE9, which is not valid UTF-8, becomes the single unit U+00E9.
    for (unsigned char c : bytes) units.push_back(c);
    return plat::UString(units);
}

std::string LocalBytes(const plat::UString& text) { return text.ToUTF8(); }

bool Lstat(const std::string& path, struct stat& st) {
    return !path.empty() && lstat(path.c_str(), &st) == 0;
}

bool Exists(const std::string& path) {
    struct stat st;
    return Lstat(path, st);
}

std::optional<std::string> RealPath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string out(resolved);
    // With a null buffer realpath allocates the result, so it is freed here once copied.
    std::free(resolved);
    return out;
}

plat::UTCDateTime FileTime(const struct timespec& t) {
    constexpr std::uint64_t kFractionScale = 65536;  // UTCDateTime fraction units
    constexpr std::uint64_t kNanosPerSecond = 1000000000;
    // Half a second, 500000000 ns, gives 32768; 999999999 ns gives 65535, which still fits 16
    // bits.
    auto fraction = static_cast<std::uint16_t>(static_cast<std::uint64_t>(t.tv_nsec) * kFractionScale /
                                               kNanosPerSecond);
    return plat::UnixToUTCDateTime(t.tv_sec, fraction);
}

bool IsDisksRoot(const plat::FSSpec& spec) { return spec.volume == 0; }

std::optional<std::string> SpecPath(const plat::FSSpec& spec) {
    if (IsDisksRoot(spec) || spec.path.empty()) return std::nullopt;
    return spec.path;
}

std::optional<plat::FSRef> SpecToRef(const plat::FSSpec& spec) {
    auto path = SpecPath(spec);
    if (!path || !Exists(*path)) return std::nullopt;
    return plat::FSRef{*path};
}

void SetText(CString& out, const plat::UString& text) { out = text; }

}  // namespace macfs
