// Names and text encodings: local and server names, percent escapes and
// the 255-unit name records.
#include "core/MacFS.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "core/CString.h"
#include "core/MacFSSupport.h"
#include "core/XString.h"
#include "core/XThread.h"

using namespace macfs;

namespace {

// Counts chars of the scratch array in GetRealFileName, so here elements and bytes are the same
// number.
constexpr std::size_t kFlushScratchToServer = 767;     // flush room, local -> server
// Counts array elements, not bytes: ServerBytesToUnits builds 255 char16_t from it, GetUniFileName
// 255 chars.
constexpr std::size_t kFlushScratchFromServer = 255;   // flush room, server -> local
// Convert takes its room in bytes, so a full 255-unit record is passed as 510.
constexpr std::size_t kUniStr255Bytes = 510;           // 255 UTF-16 units
// A Pascal string states its length in one byte, so 255 is the longest it can be; the C string
// forms below keep the same limit.
constexpr std::size_t kPascalMax = 255;

// Runs a converter under the one converter mutex.
plat::ConvertStatus LockedConvert(plat::TextConverter& converter, const void* in,
                                  std::size_t inBytes, void* out, std::size_t capacity,
                                  std::size_t* written, std::size_t* used = nullptr) {
    // The mutex belongs to the class and not to the converter, so conversions through different
    // converters also wait for one another.
    CCMutex& mutex = CMacFS::Mutex();
    mutex.Lock();
    plat::ConvertStatus status = converter.Convert(in, inBytes, out, capacity, written, used);
    mutex.Unlock();
    return status;
}

// Fetches what the converter still holds back after a conversion. Both the capacity and the
// returned count are in bytes, so callers with UTF-16 scratch divide by the unit size.
std::size_t LockedFlush(plat::TextConverter& converter, void* out, std::size_t capacity) {
    CCMutex& mutex = CMacFS::Mutex();
    mutex.Lock();
    std::size_t count = converter.Flush(out, capacity);
    mutex.Unlock();
    return count;
}

// A usable conversion: all converted, or as much as the output could hold.
bool IsUsable(plat::ConvertStatus status) {
    // Callers that test with this accept a cut result as success. GetRealFileName and
    // ServerBytesToUnits don't use it, because they need the whole name.
    return status == plat::ConvertStatus::kOK || status == plat::ConvertStatus::kOutputFull;
}

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::string_view CutUTF8(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // Steps back while the first byte left out is a continuation byte (10xxxxxx), since cutting
    // there would split a character. With bytes 61 C3 A9 and a limit of 2, text[2] is A9, so the
    // end moves to 1 and only "a" stays.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// Encodings whose bytes below 0x80 are the ASCII characters, one unit each.
bool IsAsciiCompatible(plat::TextEncoding encoding) {
    return encoding == plat::kEncodingUTF8 || encoding == plat::kEncodingISOLatin1 ||
           encoding == plat::kEncodingWindowsLatin1 || encoding == plat::kEncodingASCII ||
           encoding == plat::kEncodingMacRoman;
}

bool IsAscii(std::string_view bytes) {
    // Eight bytes at a time: every listed name is checked.
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    std::size_t i = 0;
    for (; i + sizeof(std::uint64_t) <= bytes.size(); i += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        // memcpy reads the word without needing the name's bytes to be aligned for a 64-bit load.
        // Byte order doesn't matter, as the mask tests the top bit of each byte alike.
        std::memcpy(&word, bytes.data() + i, sizeof word);
        if (word & kHighBits) return false;
    }
    // Checks the up to seven bytes that don't fill a whole word.
    for (; i < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    return true;
}

// Bytes as Windows Latin-1 text; the five bytes that code page leaves
// undefined read as the character of the same number.
plat::UString WindowsLatin1Text(std::string_view bytes) {
    // ASCII is itself in Windows Latin-1; most names need no converter.
    if (IsAscii(bytes)) return plat::UString(std::u16string(bytes.begin(), bytes.end()));
    // The whole text is tried in one call first; the slower loop below runs only when that
    // decoding gives nothing.
    if (auto whole = plat::DecodeBytes(bytes, plat::kEncodingWindowsLatin1)) {
        return plat::UString(*whole);
    }
    std::u16string units;
    for (char c : bytes) {
        auto one = plat::DecodeBytes(std::string_view(&c, 1), plat::kEncodingWindowsLatin1);
        // The cast through unsigned char prevents sign extension: where char is signed, byte 0x81
        // would otherwise become 0xFF81 instead of 0x0081.
        units.push_back(one && one->size() == 1 ? (*one)[0]
                                                : static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return plat::UString(units);
}

// Converts the server's bytes to UTF-16 with room to grow; nothing when the
// converter rejects them.
std::optional<std::u16string> ServerBytesToUnits(plat::TextConverter& converter,
                                                 std::string_view bytes) {
    // Most names are plain ASCII: they need no converter (nor its lock) to become units.
    if (converter.To() == plat::kEncodingUTF16 && IsAsciiCompatible(converter.From()) && IsAscii(bytes))
        return std::u16string(bytes.begin(), bytes.end());
    // The 16 extra units keep the buffer from being empty for an empty name, so doubling it can
    // always make it larger.
    std::u16string units(bytes.size() + 16, u'\0');
    while (true) {
        std::size_t written = 0;
        plat::ConvertStatus status = LockedConvert(converter, bytes.data(), bytes.size(),
                                                   units.data(), units.size() * sizeof(char16_t),
                                                   &written);
        if (status == plat::ConvertStatus::kOutputFull) {
            // Each retry converts the name again from its first byte into the larger buffer, so
            // nothing from the short attempt is kept.
            units.resize(units.size() * 2);
            continue;
        }
        if (status != plat::ConvertStatus::kOK) return std::nullopt;
        units.resize(written / sizeof(char16_t));
        char16_t scratch[kFlushScratchFromServer];
        // Flushed only after a complete conversion; the units held back belong at the end of the
        // name.
        std::size_t flushed = LockedFlush(converter, scratch, sizeof scratch);
        units.append(scratch, flushed / sizeof(char16_t));
        return units;
    }
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

// UTF-16 to 8-bit text of at most `limit` bytes; a character the target
// lacks, or a malformed one, becomes "?".
std::string UnitsToBytesLossy(plat::TextConverter& converter, std::u16string_view units,
                              std::size_t limit) {
    // The buffer is allocated at the full limit, so Convert can write straight into it; it is
    // shrunk to the bytes really used at the end.
    std::string out(limit, '\0');
    std::size_t outPos = 0;
    std::size_t pos = 0;
    while (pos < units.size() && outPos < limit) {
        std::size_t written = 0;
        std::size_t used = 0;
        // The loop relies on written and used being reported on a failure too: they tell where the
        // bad character starts. For "a", an unsupported character and "b", the first call yields
        // "a", then "?" is added, and the next call starts at "b".
        plat::ConvertStatus status =
            LockedConvert(converter, units.data() + pos, (units.size() - pos) * sizeof(char16_t),
                          out.data() + outPos, limit - outPos, &written, &used);
        outPos += written;
        pos += used / sizeof(char16_t);
        if (status == plat::ConvertStatus::kOK || status == plat::ConvertStatus::kOutputFull) break;
        // The text before the bad character may have filled the buffer, which leaves no room for
        // the "?".
        if (outPos >= limit) break;
        out[outPos++] = '?';
        // A character outside the basic plane takes two units. Skipping both gives one "?" for it,
        // where skipping one would leave a lone low surrogate to fail again.
        pos += (IsHighSurrogate(units[pos]) && pos + 1 < units.size()) ? 2 : 1;
    }
    out.resize(outPos);
    return out;
}

// The converter to use: the given one, or a temporary one made here.
struct ConverterChoice {
    plat::TextConverter* converter = nullptr;
    // Owns the converter made here, while the pointer above is what callers use. The choice must
    // therefore outlive the conversion; moving it is fine, as the converter itself stays in place
    // on the heap.
    std::unique_ptr<plat::TextConverter> temporary;
};

ConverterChoice ChooseConverter(plat::TextConverter* given, plat::TextEncoding from,
                                plat::TextEncoding to) {
    ConverterChoice choice;
    if (given != nullptr) {
        choice.converter = given;
    } else {
        // Make can give no converter, so callers test the pointer before using it.
        choice.temporary = plat::TextConverter::Make(from, to);
        choice.converter = choice.temporary.get();
    }
    return choice;
}

// Local 8-bit text to UTF-16 into a 255-unit record.
bool BytesToUniStr255(std::string_view bytes, plat::HFSUniStr255& uni,
                      plat::TextConverter* given) {
    // Without a given converter the bytes are read as UTF-8, the local form.
    ConverterChoice choice = ChooseConverter(given, plat::kEncodingUTF8, plat::kEncodingUTF16);
    if (choice.converter == nullptr) return false;
    std::size_t written = 0;
    plat::ConvertStatus status = LockedConvert(*choice.converter, bytes.data(), bytes.size(),
                                               uni.unicode, kUniStr255Bytes, &written);
    // Text too long for the record is cut and still succeeds. On failure the length is left as it
    // was, though units may already have been written.
    if (!IsUsable(status)) return false;
    uni.length = static_cast<std::uint16_t>(written / sizeof(char16_t));
    return true;
}

}  // namespace

// True means the buffer holds the name in the converter's target encoding. False doesn't mean an
// empty buffer: after a failed conversion it holds the local form, possibly cut, so callers must
// look at the result before sending the name.
bool CMacFS::GetRealFileName(const plat::UString& name, char* buffer, std::size_t capacity,
                             plat::TextConverter* converter) {
    if (buffer == nullptr) return false;
    if (converter == nullptr) converter = gUnicodeISOConverter;
    if (converter != nullptr) {
        const std::u16string& units = name.Units();
        std::size_t written = 0;
        plat::ConvertStatus status =
            LockedConvert(*converter, units.data(), units.size() * sizeof(char16_t), buffer,
                          capacity, &written);
        // A name cut short would name another item on the server, so only
        // a whole conversion counts.
        if (status == plat::ConvertStatus::kOK) {
            buffer[written] = '\0';
            char scratch[kFlushScratchToServer];
            std::size_t flushed = LockedFlush(*converter, scratch, sizeof scratch);
            std::size_t room = capacity - written;
            // Held-back bytes that don't fit fail the name as a whole, with an empty string left
            // in the buffer, for the same reason as a cut conversion.
            if (flushed > room) {
                buffer[0] = '\0';
                return false;
            }
            std::memcpy(buffer + written, scratch, flushed);
            buffer[written + flushed] = '\0';
            return true;
        }
    }
    // The local form, cut to fit with its terminator.
    std::string local = LocalBytes(name);
    std::string_view cut = CutUTF8(local, capacity == 0 ? 0 : capacity - 1);
    std::memcpy(buffer, cut.data(), cut.size());
    buffer[cut.size()] = '\0';
    return false;
}

// Turns a server name into display text, in the order bytes, units, then escapes. A null name
// leaves out unchanged.
void CMacFS::RemoteFileNameToMac(const char* name, CString& out, plat::TextConverter* converter,
                                 bool percent) {
    if (name == nullptr) return;
    if (converter == nullptr) converter = gISOUnicodeConverter;
    std::string_view bytes(name);
    std::optional<std::u16string> units;
    if (converter != nullptr) units = ServerBytesToUnits(*converter, bytes);
    // A rejected name still gets a readable form, because the Windows Latin-1 reading has a
    // character for each byte.
    plat::UString text = units ? plat::UString(std::move(*units)) : WindowsLatin1Text(bytes);
    if (percent) {
        plat::UString decoded;
        // Escapes are decoded after the conversion, so each one becomes a unit of its own:
        // "%C3%A9" gives U+00C3 and U+00A9, not one "é". RemoteURLFileNameToMac decodes the bytes
        // first for that reason.
        ConvertPercent(text, decoded);
        text = decoded;
    }
    // Moved, not copied: listings make one display name per entry.
    out = CString(std::move(text));
}

// Tells whether RemoteFileNameToMac, called without percent decoding, would give the same
// characters back. The test mirrors the ASCII shortcut in ServerBytesToUnits, so the two
// conditions have to change together.
bool CMacFS::RemoteNameShowsAsItself(std::string_view name, plat::TextConverter* converter) {
    if (!IsAscii(name)) return false;
    if (converter == nullptr) converter = gISOUnicodeConverter;
    // Without a converter the bytes read as Windows Latin-1, where ASCII is itself.
    return converter == nullptr || (converter->To() == plat::kEncodingUTF16 && IsAsciiCompatible(converter->From()));
}

void CMacFS::RemoteURLFileNameToMac(const char* name, CString& out) {
    if (name == nullptr) return;
    XString decoded;
    ConvertPercent(name, decoded);
    // Passes false so that escapes are decoded once only: "%2541" becomes "%41" and must not go on
    // to become "A". If gFullUniNameConverter is null, the callee falls back to
    // gISOUnicodeConverter.
    RemoteFileNameToMac(decoded.c_str(), out, gFullUniNameConverter, false);
}

// Here uni.length counts bytes both ways: on entry it is the room, on return the bytes written.
// The caller must set it beforehand. The room is capped at 510 and rounded down to even, so 21
// becomes 20 and no half unit is stored.
bool CMacFS::GetUniFileName(const char* name, plat::HFSUniStr255& uni,
                            plat::TextConverter* converter) {
    if (name == nullptr) return false;
    if (converter == nullptr) converter = gISOUnicodeConverter;
    if (converter == nullptr) return false;
    // Whole units only, within the record.
    std::size_t capacity = std::min<std::size_t>(uni.length, kUniStr255Bytes) & ~std::size_t{1};
    std::size_t written = 0;
    plat::ConvertStatus status =
        LockedConvert(*converter, name, std::strlen(name), uni.unicode, capacity, &written);
    if (!IsUsable(status)) return false;
    char scratch[kFlushScratchFromServer];
    std::size_t flushed = LockedFlush(*converter, scratch, sizeof scratch);
    // Held-back bytes are added only as far as whole units still fit; the rest is dropped.
    std::size_t extra = std::min(flushed, capacity - written) & ~std::size_t{1};
    std::memcpy(reinterpret_cast<char*>(uni.unicode) + written, scratch, extra);
    uni.length = static_cast<std::uint16_t>(written + extra);
    return true;
}

// Gives 0 for a character that is no hex digit, the same as for "0", so callers check with
// IsHexDigit first.
int CMacFS::axtoi(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

namespace {

bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// Decodes "%xx" escapes of a sequence of units; `Out` collects the result.
template <class Unit, class Out>
void DecodePercents(const Unit* text, std::size_t length, Out&& out) {
    for (std::size_t i = 0; i < length; ++i) {
        // Both digits must exist and be hex, or the "%" is kept as plain text: "100%" and "%zz"
        // pass through unchanged. The digits are tested at full unit width, so the narrowing to
        // char below loses nothing.
        if (text[i] == '%' && i + 2 < length &&
            IsHexDigit(static_cast<char16_t>(text[i + 1])) &&
            IsHexDigit(static_cast<char16_t>(text[i + 2]))) {
            // For "%2F" this is 16 * 2 + 15 = 47, a slash. The highest value, from "%FF", is 255.
            int value = 16 * CMacFS::axtoi(static_cast<char>(text[i + 1])) +
                        CMacFS::axtoi(static_cast<char>(text[i + 2]));
            if (!out(static_cast<Unit>(value))) return;
            // Skips the two digits; the loop's own step skips the "%". Decoded output isn't
            // scanned again.
            i += 2;
        } else if (!out(text[i])) {
            return;
        }
    }
}

}  // namespace

void CMacFS::ConvertPercent(const char* text, XString& out) {
    std::string decoded;
    if (text != nullptr) {
        std::string_view in(text);
        // A decoded zero byte ends the text.
        DecodePercents(in.data(), in.size(), [&](char c) {
            // Returning false stops DecodePercents, so "a%00b" gives "a". The UTF-16 overload has
            // no such stop and keeps the zero unit.
            if (c == '\0') return false;
            decoded.push_back(c);
            return true;
        });
    }
    out = decoded.c_str();
}

void CMacFS::ConvertPercent(const plat::UString& text, plat::UString& out) {
    std::u16string decoded;
    const std::u16string& units = text.Units();
    DecodePercents(units.data(), units.size(), [&](char16_t c) {
        decoded.push_back(c);
        return true;
    });
    out = plat::UString(decoded);
}

bool CMacFS::CToUniStr255(const char* text, plat::HFSUniStr255& uni,
                          plat::TextConverter* converter) {
    if (text == nullptr) return false;
    std::string_view bytes(text);
    // The local form is UTF-8: cut between characters.
    bool local = converter == nullptr || converter->From() == plat::kEncodingUTF8;
    // The limit counts bytes before conversion, not characters. 128 two-byte characters take 256
    // bytes, so the cut falls back to 254 and keeps 127 of them. Other encodings are cut at byte
    // 255 exactly.
    bytes = local ? CutUTF8(bytes, kPascalMax) : bytes.substr(0, std::min(bytes.size(), kPascalMax));
    return BytesToUniStr255(bytes, uni, converter);
}

bool CMacFS::PasToUniStr255(const unsigned char* pascal, plat::HFSUniStr255& uni,
                            plat::TextConverter* converter) {
    if (pascal == nullptr) return false;
    // The first byte is the length and the text follows it, so no terminator is needed and zero
    // bytes inside the text are kept.
    std::string_view bytes(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
    return BytesToUniStr255(bytes, uni, converter);
}

bool CMacFS::UniStr255ToC(const plat::HFSUniStr255& uni, char* buffer, std::size_t size,
                          plat::TextConverter* converter) {
    // Here the length counts units. It is clamped so that a larger value in the record can't make
    // the read run past the name.
    std::size_t count = std::min<std::size_t>(uni.length, kUniStr255Units);
    return UniStr255ToC(uni.unicode, count, buffer, size, converter);
}

bool CMacFS::UniStr255ToC(const char16_t* units, std::size_t count, char* buffer,
                          std::size_t size, plat::TextConverter* converter) {
    if (units == nullptr || buffer == nullptr || size == 0) return false;
    ConverterChoice choice = ChooseConverter(converter, plat::kEncodingUTF16, plat::kEncodingUTF8);
    if (choice.converter == nullptr) return false;
    // One byte is set aside for the terminator: size 10 allows 9 bytes of text, and size 1 gives
    // an empty string. Text cut at the limit still returns true.
    std::size_t limit = std::min(kPascalMax, size - 1);
    std::string text = UnitsToBytesLossy(*choice.converter, std::u16string_view(units, count), limit);
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return true;
}

// The target needs 256 bytes: one for the length and up to 255 for the text. No terminator is
// written.
bool CMacFS::UniStr255ToPas(const plat::HFSUniStr255& uni, unsigned char* pascal256,
                            plat::TextConverter* converter) {
    if (pascal256 == nullptr) return false;
    ConverterChoice choice = ChooseConverter(converter, plat::kEncodingUTF16, plat::kEncodingUTF8);
    if (choice.converter == nullptr) return false;
    std::size_t count = std::min<std::size_t>(uni.length, kUniStr255Units);
    std::string text =
        UnitsToBytesLossy(*choice.converter, std::u16string_view(uni.unicode, count), kPascalMax);
    pascal256[0] = static_cast<unsigned char>(text.size());
    std::memcpy(pascal256 + 1, text.data(), text.size());
    return true;
}
