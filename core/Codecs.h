// Password scrambling, Base64 and CRC-16.
//
// Secrets in stored records and preferences are kept in a scrambled printable
// form: a light obfuscation (byte substitution with inserted filler bytes,
// then Base64), not encryption.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class XString;

// The longest secret EncodePass accepts, in bytes.
inline constexpr std::size_t kMaxPassLength = 512;

// First bytes of the stored forms of a secret.
inline constexpr char kPassMarkerBase64 = '$';  // current form: Base64 of the scrambled bytes
inline constexpr char kPassMarkerRaw = '#';     // older records: the scrambled bytes themselves
inline constexpr char kPassMarkerXor = '*';     // oldest records: each byte XOR a key

// Replaces the text by its "$" form; the empty text stays empty. A text longer
// than kMaxPassLength is refused: false, and the text is left unchanged.
[[nodiscard]] bool EncodePass(XString& text);

// Replaces a "$", "#" or "*" form by the clear text; any other text is clear
// already and stays. False when a "$" form holds damaged Base64: the text then
// holds what could be decoded.
bool DecodePass(XString& text);

// True when `firstByte` starts the current scrambled form.
bool PasswordIsBase64(char firstByte);

// The same two operations on plain byte strings.
std::optional<std::string> ScramblePass(std::string_view clear);
// Nothing when a "$" form holds damaged Base64.
std::optional<std::string> UnscramblePass(std::string_view stored);

// Base64 in lines of 64 characters, each ended by a line feed (the last too).
class CABase64 {
public:
    // Characters encode writes for `inputLength` bytes.
    static std::size_t EncodedLength(std::size_t inputLength);
    // The most bytes decode can write for `inputLength` characters.
    static std::size_t DecodedCapacity(std::size_t inputLength);

    // `*outputLength` gives the capacity of `output` on entry and the number
    // of characters written on success. -1 when the pointer is null, the
    // capacity is below EncodedLength or the input is too long; nothing is
    // written then. Input and output may overlap.
    static int encode(const void* input, unsigned inputLength, char* output,
                      unsigned* outputLength);

    // `*outputLength` gives the capacity of `output` on entry (at least
    // DecodedCapacity) and the number of bytes written on return. Line feeds
    // are skipped. -1 when the pointer is null, the capacity is too small or
    // the text is damaged; for damaged text the bytes decoded before the
    // damage are written and counted.
    static int decode(const char* input, unsigned inputLength, void* output,
                      unsigned* outputLength);

    static std::string Encode(std::string_view bytes);
    // Nothing when the text is damaged.
    static std::optional<std::string> Decode(std::string_view text);
};

// CRC-16 with polynomial 0x1021, most significant bit first, no reflection and
// no final XOR (the XMODEM variant when started at 0).
class CRC16 {
public:
    explicit CRC16(std::uint16_t initial = 0) : crc_(initial) {}

    void UpdateCRC(std::uint8_t byte);
    void UpdateCRC(std::string_view bytes);
    std::uint16_t GetCRC() const { return crc_; }
    void Set(std::uint16_t value) { crc_ = value; }
    void Reset() { crc_ = 0; }

private:
    std::uint16_t crc_;
};
