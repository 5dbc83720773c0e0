/*
 * Checks and rewrites names byte by byte, either refusing a name or giving back one that fits a
 * single path component. Nothing here touches the disk.
 */
#include "core/LocalName.h"

namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

bool IsControl(char c) {
    // The cast matters where char is signed: byte 0xC3 of a UTF-8 name would be negative there and
    // pass for a control character.
    auto byte = static_cast<unsigned char>(c);
    return byte < kFirstPrintable || byte == kDelete;
}

}  // namespace

bool SafeLocalComponent(std::string_view remoteName, std::string* out) {
    if (remoteName.empty() || remoteName == "." || remoteName == "..") return false;
    if (remoteName.find('\0') != std::string_view::npos) return false;
    if (remoteName.size() > kMaxLocalComponentBytes) return false;
    std::string component(remoteName);
    for (char& c : component) {
        if (c == '/') c = kLocalSlashReplacement;
        else if (IsControl(c)) c = kLocalNameReplacement;
    }
    if (out) *out = std::move(component);
    return true;
}

bool IsUsableRemoteName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length 4 keeps the NUL in the set; without it the literal would end after the
    // line feed.
    return name.find_first_of(std::string_view("/\r\n\0", 4)) == std::string_view::npos;
}

std::string PartName(std::string_view name) {
    if (name.size() + kPartPrefix.size() > kMaxLocalComponentBytes) return {};
    std::string part(kPartPrefix);
    part += name;
    return part;
}

bool IsPartName(std::string_view name) { return name.starts_with(kPartPrefix); }
