// Text-encoding conversion through iconv, with a hand-written UTF-8 codec
// because UTF-8 is by far the most frequent case and needs exact rules
// (strict on input, U+FFFD for unpaired surrogates on lenient output).
#include "platform/Encoding.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <map>
#include <utility>

namespace plat {

namespace {

// iconv's name of UTF-16 in this machine's byte order, without a byte-order mark.
constexpr const char* kHostUTF16 =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
constexpr const char* kHostUTF32 =
    std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";

struct EncodingName {
    TextEncoding encoding;
    const char* iconvName;
};

// Stored encoding numbers and glibc's names for them.
const EncodingName kEncodingNames[] = {
    {kEncodingMacRoman, "MACINTOSH"},
    {kEncodingUTF16, kHostUTF16},
    {kEncodingISOLatin1, "ISO-8859-1"},
    {0x00000202, "ISO-8859-2"},
    {0x00000205, "ISO-8859-5"},
    {0x00000207, "ISO-8859-7"},
    {0x0000020F, "ISO-8859-15"},
    {0x00000400, "CP437"},
    {0x00000410, "CP850"},
    {kEncodingWindowsLatin1, "CP1252"},
    {0x00000501, "CP1250"},
    {0x00000502, "CP1251"},
    {0x00000503, "CP1253"},
    {kEncodingASCII, "ASCII"},
    {0x00000632, "GB18030"},
    {0x00000920, "EUC-JP"},
    {0x00000940, "EUC-KR"},
    {0x00000A01, "SHIFT_JIS"},
    {0x00000A02, "KOI8-R"},
    {0x00000A03, "BIG5"},
    {kEncodingUTF8, "UTF-8"},
    {0x0C000100, kHostUTF32},
    {kEncodingUTF16BE, "UTF-16BE"},
    {kEncodingUTF16LE, "UTF-16LE"},
    {0x18000100, "UTF-32BE"},
    {0x1C000100, "UTF-32LE"},
};

constexpr char16_t kReplacementChar = 0xFFFD;
constexpr std::size_t kChunkBytes = 4096;

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// --- UTF-8 ---

// The length of a UTF-8 sequence from its lead byte, or 0 for a byte that
// cannot start one.
int UTF8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Decodes one sequence at `i`; rejects overlong forms, surrogates and values
// above U+10FFFF. Returns false on malformed input.
bool DecodeUTF8Char(std::string_view in, std::size_t& i, char32_t& out) {
    auto lead = static_cast<unsigned char>(in[i]);
    int len = UTF8SequenceLength(lead);
    if (len == 0 || i + len > in.size()) return false;
    char32_t c = len == 1 ? lead : lead & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(in[i + k]);
        if ((b & 0xC0) != 0x80) return false;
        c = (c << 6) | (b & 0x3F);
    }
    static constexpr char32_t kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMinForLength[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += len;
    out = c;
    return true;
}

void AppendUTF16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

void AppendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Walks the units as code points; an unpaired surrogate is reported as such
// (with `paired` false) so each caller decides what it becomes.
template <typename Sink>
void ForEachCodePoint(std::u16string_view units, Sink sink) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        if (IsHighSurrogate(u) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            char32_t c = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
            sink(c, true);
        } else {
            sink(u, !IsHighSurrogate(u) && !IsLowSurrogate(u));
        }
    }
}

std::optional<std::string> EncodeUTF8(std::u16string_view units, char lossByte) {
    std::string out;
    out.reserve(units.size());
    bool failed = false;
    ForEachCodePoint(units, [&](char32_t c, bool valid) {
        if (valid) {
            AppendUTF8(out, c);
        } else if (lossByte != 0) {
            out.push_back(lossByte);
        } else {
            failed = true;
        }
    });
    if (failed) return std::nullopt;
    return out;
}

// --- iconv ---

// One open conversion per thread and direction: an iconv descriptor must not
// be shared between threads, and opening one per call is needlessly slow.
class ConverterCache {
public:
    ~ConverterCache() {
        for (auto& [key, cd] : converters_) iconv_close(cd);
    }

    // The descriptor reset to its initial state, or nullopt when iconv does
    // not know the pair.
    std::optional<iconv_t> Get(const char* to, const char* from) {
        auto key = std::make_pair(std::string(to), std::string(from));
        auto it = converters_.find(key);
        if (it == converters_.end()) {
            iconv_t cd = iconv_open(to, from);
            if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
            it = converters_.emplace(std::move(key), cd).first;
        }
        // Resetting cannot fail on a valid descriptor; the result carries no information.
        iconv(it->second, nullptr, nullptr, nullptr, nullptr);
        return it->second;
    }

private:
    std::map<std::pair<std::string, std::string>, iconv_t> converters_;
};

ConverterCache& Converters() {
    thread_local ConverterCache cache;
    return cache;
}

enum class StepResult { Done, Invalid, Incomplete };

// Converts as much of [in, in + inLeft) as possible, appending to `out`.
// Stops at the end, at an invalid sequence or at an incomplete one.
StepResult ConvertRun(iconv_t cd, const char*& in, std::size_t& inLeft, std::string& out) {
    char buffer[kChunkBytes];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t rc = iconv(cd, const_cast<char**>(&in), &inLeft, &outPtr, &outLeft);
        out.append(buffer, outPtr - buffer);
        if (rc != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        return errno == EINVAL ? StepResult::Incomplete : StepResult::Invalid;
    }
    // Flush any shift state (stateful encodings); nothing is pending for the others.
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
        return StepResult::Invalid;
    }
    out.append(buffer, outPtr - buffer);
    return StepResult::Done;
}

std::u16string UnitsFromHostBytes(const std::string& bytes) {
    std::u16string units(bytes.size() / sizeof(char16_t), u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        char16_t u;
        std::memcpy(&u, bytes.data() + i * sizeof u, sizeof u);
        units[i] = u;
    }
    return units;
}

// The number of units an unrepresentable character at `units[i]` occupies.
std::size_t CharacterUnits(std::u16string_view units, std::size_t i) {
    if (IsHighSurrogate(units[i]) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) return 2;
    return 1;
}

}  // namespace

const char* IconvName(TextEncoding encoding) {
    for (const auto& entry : kEncodingNames) {
        if (entry.encoding == encoding) return entry.iconvName;
    }
    return nullptr;
}

bool IsKnownEncoding(TextEncoding encoding) { return IconvName(encoding) != nullptr; }

std::optional<std::u16string> UnitsFromUTF8(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t c;
        if (!DecodeUTF8Char(utf8, i, c)) return std::nullopt;
        AppendUTF16(out, c);
    }
    return out;
}

std::string UTF8FromUnits(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    ForEachCodePoint(units, [&](char32_t c, bool valid) { AppendUTF8(out, valid ? c : kReplacementChar); });
    return out;
}

std::optional<std::u16string> DecodeBytes(std::string_view bytes, TextEncoding from) {
    if (from == kEncodingUTF8) return UnitsFromUTF8(bytes);
    const char* name = IconvName(from);
    if (name == nullptr) return std::nullopt;
    auto cd = Converters().Get(kHostUTF16, name);
    if (!cd) return std::nullopt;
    const char* in = bytes.data();
    std::size_t inLeft = bytes.size();
    std::string out;
    if (ConvertRun(*cd, in, inLeft, out) != StepResult::Done) return std::nullopt;
    return UnitsFromHostBytes(out);
}

std::optional<std::string> EncodeUnits(std::u16string_view units, TextEncoding to, char lossByte) {
    if (to == kEncodingUTF8) return EncodeUTF8(units, lossByte);
    const char* name = IconvName(to);
    if (name == nullptr) return std::nullopt;
    auto cd = Converters().Get(name, kHostUTF16);
    if (!cd) return std::nullopt;
    std::string out;
    std::size_t pos = 0;  // in units
    while (true) {
        const char* in = reinterpret_cast<const char*>(units.data() + pos);
        std::size_t inLeft = (units.size() - pos) * sizeof(char16_t);
        StepResult result = ConvertRun(*cd, in, inLeft, out);
        if (result == StepResult::Done) return out;
        // Invalid: a character `to` lacks, or an unpaired surrogate. Incomplete:
        // a high surrogate at the very end. Both are one unrepresentable character.
        if (lossByte == 0) return std::nullopt;
        pos = units.size() - inLeft / sizeof(char16_t);
        out.push_back(lossByte);
        pos += CharacterUnits(units, pos);
        if (pos >= units.size()) return out;
        // The descriptor may hold a partial state after the error; start clean.
        iconv(*cd, nullptr, nullptr, nullptr, nullptr);
    }
}

}  // namespace plat
