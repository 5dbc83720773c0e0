// Text encodings of the platform layer.
//
// The numeric identifiers are the string-encoding numbers stored in connection
// records and preferences (0x08000100 is UTF-8, 0 is Mac OS Roman, ...), so a
// stored value keeps its meaning. Conversion goes through iconv.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

using TextEncoding = std::uint32_t;

inline constexpr TextEncoding kEncodingMacRoman = 0x00000000;
inline constexpr TextEncoding kEncodingUTF16 = 0x00000100;       // host order
inline constexpr TextEncoding kEncodingISOLatin1 = 0x00000201;
inline constexpr TextEncoding kEncodingWindowsLatin1 = 0x00000500;
inline constexpr TextEncoding kEncodingASCII = 0x00000600;
inline constexpr TextEncoding kEncodingUTF8 = 0x08000100;
inline constexpr TextEncoding kEncodingUTF16BE = 0x10000100;
inline constexpr TextEncoding kEncodingUTF16LE = 0x14000100;
inline constexpr TextEncoding kEncodingInvalid = 0xFFFFFFFF;

// The iconv name of an encoding, or nullptr when the number is not one we know.
const char* IconvName(TextEncoding encoding);

// True when IconvName knows the encoding.
bool IsKnownEncoding(TextEncoding encoding);

// Converts bytes in `from` to UTF-16 code units. Returns nothing when the
// input is not valid in that encoding (no lossy substitution).
std::optional<std::u16string> DecodeBytes(std::string_view bytes, TextEncoding from);

// Converts UTF-16 code units to bytes in `to`. When `lossByte` is non-zero a
// unit that `to` cannot represent becomes that byte; otherwise the conversion
// fails and returns nothing.
std::optional<std::string> EncodeUnits(std::u16string_view units, TextEncoding to,
                                       char lossByte = 0);

// Strict UTF-8 to UTF-16: overlong forms, encoded surrogates and truncated
// sequences give nothing.
std::optional<std::u16string> UnitsFromUTF8(std::string_view utf8);

// UTF-16 to UTF-8 that never fails: an unpaired surrogate becomes U+FFFD.
std::string UTF8FromUnits(std::u16string_view units);

}  // namespace plat
