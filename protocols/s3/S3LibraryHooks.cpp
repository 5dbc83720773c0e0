// Functions of libs3 that the program supplies in its place. libs3 calls its
// own helpers through the dynamic linker, and the executable exports these
// (CMakeLists.txt), so libs3 finds them before its own:
//
// - urlEncode: libs3's writes a space as "+", which a service reads as a
//   plus in a path; the key it signed is then not the key it asked for
//   (SignatureDoesNotMatch, or an object under another name). Here every
//   byte outside the unreserved set is %-encoded, a space as "%20".
#include <cstring>
#include <string>

#include "protocols/s3/S3Paths.h"

namespace s3 {

namespace {

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
}

}  // namespace

std::string UrlEncoded(const std::string& text, const char* kept) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if (Unreserved(c) || (c != 0 && kept && std::strchr(kept, byte))) {
            encoded += byte;
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

}  // namespace s3

extern "C" {

// libs3's contract: `dest` holds three bytes for each of at most
// `maxSrcSize` bytes of `src` and the end; 0 when `src` is longer. A "/"
// stays, as libs3's own keeps it (a key's folders are path segments).
__attribute__((visibility("default"))) int urlEncode(char* dest, const char* src, int maxSrcSize) {
    if (!dest) return 0;
    *dest = 0;
    if (!src) return 1;
    const std::string text(src);
    if (maxSrcSize < 0 || text.size() > static_cast<std::size_t>(maxSrcSize)) return 0;
    const std::string encoded = s3::UrlEncoded(text, s3::kPathKept);
    encoded.copy(dest, encoded.size());
    dest[encoded.size()] = 0;
    return 1;
}

}  // extern "C"
