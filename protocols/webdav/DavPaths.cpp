/*
 * Converts paths between the decoded text kept here and the escaped form a URL carries, and
 * resolves relative ones. ResolveFolder and ResolveFile prefix the current folder unless the name
 * begins with a slash, then hand over to NormalizedPath, which rebuilds the path from what
 * Segments yields. Segments and HrefPath return views into the caller's text, so that text must
 * outlive them.
 */
#include "protocols/webdav/DavPaths.h"

#include <vector>

namespace dav {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Unreserved characters and the sub-delimiters a path segment may hold as
// they are (RFC 3986), with "/" between segments. "%" is always escaped.
bool KeptInPath(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-': case '.': case '_': case '~': case '/': case '!': case '$': case '&': case '\'':
        case '(': case ')': case '*': case '+': case ',': case ';': case '=': case ':': case '@':
            return true;
        default: return false;
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::vector<std::string_view> Segments(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // With "a/" the last round starts at the text's end, finds nothing and steps past it, so
    // substr never gets a start out of range.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string EscapePath(std::string_view path) {
    std::string escaped;
    escaped.reserve(path.size());
    for (char ch : path) {
        // Where char is signed, a byte such as 0xC3 would be negative and index outside the digit
        // table; as 195 it gives "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if (KeptInPath(c)) {
            escaped += ch;
        } else {
            escaped += '%';
            escaped += kHexDigits[c >> 4];
            escaped += kHexDigits[c & 0x0F];
        }
    }
    return escaped;
}

std::string UnescapeOnce(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so "a%4" keeps its "%4" as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                plain += static_cast<char>(high * 16 + low);
                // Skips the digits so that output is never decoded again: "%2541" becomes "%41",
                // not "A".
                i += 2;
                continue;
            }
        }
        plain += text[i];
    }
    return plain;
}

std::string_view HrefPath(std::string_view href) {
    const std::size_t scheme = href.find("://");
    if (scheme == std::string_view::npos || href.find('/') < scheme) return href;
    const std::size_t path = href.find('/', scheme + 3);
    return path == std::string_view::npos ? std::string_view("/") : href.substr(path);
}

std::string NormalizedPath(std::string_view path, bool folder) {
    std::vector<std::string_view> kept;
    for (std::string_view part : Segments(path)) {
        if (part == ".") continue;
        if (part == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    std::string joined;
    for (std::string_view part : kept) {
        joined += '/';
        joined += part;
    }
    // Returned before the folder's slash is added, or the top would become "//".
    if (joined.empty()) return "/";
    if (folder) joined += '/';
    return joined;
}

std::string ResolveFolder(const std::string& current, std::string_view target) {
    if (!target.empty() && target.front() == '/') return NormalizedPath(target, true);
    // The extra slash is harmless, since Segments drops empty parts: "/a/" with "../b" gives "/b",
    // and an empty target gives the current folder.
    return NormalizedPath(current + "/" + std::string(target), true);
}

std::string ResolveFile(const std::string& current, std::string_view name) {
    if (!name.empty() && name.front() == '/') return NormalizedPath(name, false);
    return NormalizedPath(current + "/" + std::string(name), false);
}

std::string ParentFolder(const std::string& folder) { return ResolveFolder(folder, ".."); }

std::string ShownFolder(const std::string& folder) {
    if (folder.size() > 1 && folder.back() == '/') return folder.substr(0, folder.size() - 1);
    return folder.empty() ? std::string("/") : folder;
}

std::string LastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // For "/" alone the slash is at 0 and the result is empty.
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace dav
