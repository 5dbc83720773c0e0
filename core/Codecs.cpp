#include "core/Codecs.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/XString.h"

namespace {

// Scrambling keys. Stored secrets depend on them: never change them.
// The main key is a byte that never occurs in UTF-8 text.
constexpr std::uint8_t kMainKey = 0xFF;
// Substituted bytes at or above this value are followed by a filler byte.
constexpr std::uint8_t kFillerThreshold = 0xC0;
constexpr std::uint8_t kFillerXor = 0x5A;
constexpr std::uint8_t kFillerAdd = 0xA7;
// Fillers that would be control characters are replaced by this one.
constexpr std::uint8_t kLastControlByte = 31;
constexpr char kControlFillerStandIn = '.';
// Key of the oldest "*" form.
constexpr std::uint8_t kOldXorKey = 0x6B;

constexpr std::size_t kBase64GroupBytes = 3;
constexpr std::size_t kBase64GroupChars = 4;
constexpr std::size_t kBase64LineChars = 64;
// The OpenSSL calls take int lengths: feed them in chunks well below that.
constexpr std::size_t kCodecChunk = 1 << 20;

constexpr char kLineFeed = '\n';

std::string ScrambleBytes(std::string_view clear) {
    std::string scrambled;
    scrambled.reserve(clear.size() * 2);
    for (char ch : clear) {
        const auto c = static_cast<std::uint8_t>(ch);
        const auto b = static_cast<std::uint8_t>(c ^ kMainKey);
        scrambled += static_cast<char>(b);
        if (b < kFillerThreshold) continue;
        const auto filler = static_cast<std::uint8_t>((c ^ kFillerXor) + kFillerAdd);
        scrambled += filler <= kLastControlByte ? kControlFillerStandIn : static_cast<char>(filler);
    }
    return scrambled;
}

// Every scrambled byte is read, so a clear byte equal to the main key (which
// scrambles to 0) comes back too instead of ending the text.
std::string UnscrambleBytes(std::string_view scrambled) {
    std::string clear;
    clear.reserve(scrambled.size());
    for (std::size_t i = 0; i < scrambled.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(scrambled[i]);
        clear += static_cast<char>(b ^ kMainKey);
        if (b >= kFillerThreshold) ++i;  // skip the filler
    }
    return clear;
}

std::string UnXorBytes(std::string_view stored) {
    std::string clear(stored);
    for (char& ch : clear) ch = static_cast<char>(static_cast<std::uint8_t>(ch) ^ kOldXorKey);
    return clear;
}

struct EncodeCtxFree {
    void operator()(EVP_ENCODE_CTX* ctx) const { EVP_ENCODE_CTX_free(ctx); }
};
using EncodeCtx = std::unique_ptr<EVP_ENCODE_CTX, EncodeCtxFree>;

bool Overlaps(const void* a, std::size_t aLength, const void* b, std::size_t bLength) {
    const auto* aBegin = static_cast<const unsigned char*>(a);
    const auto* bBegin = static_cast<const unsigned char*>(b);
    std::less<const unsigned char*> before;
    return before(aBegin, bBegin + bLength) && before(bBegin, aBegin + aLength);
}

// Encodes into `output`, which holds EncodedLength(length) characters and
// one more: OpenSSL ends its text with a zero byte it does not count.
// Returns the count written, or nothing when OpenSSL fails.
std::optional<std::size_t> EncodeInto(const unsigned char* input, std::size_t length,
                                      unsigned char* output) {
    EncodeCtx ctx(EVP_ENCODE_CTX_new());
    if (!ctx) return std::nullopt;
    EVP_EncodeInit(ctx.get());
    std::size_t written = 0;
    for (std::size_t done = 0; done < length;) {
        const std::size_t chunk = std::min(kCodecChunk, length - done);
        int chunkWritten = 0;
        if (EVP_EncodeUpdate(ctx.get(), output + written, &chunkWritten, input + done,
                             static_cast<int>(chunk)) != 1) {
            return std::nullopt;
        }
        written += static_cast<std::size_t>(chunkWritten);
        done += chunk;
    }
    int finalWritten = 0;
    EVP_EncodeFinal(ctx.get(), output + written, &finalWritten);
    return written + static_cast<std::size_t>(finalWritten);
}

struct DecodeResult {
    std::size_t written = 0;
    bool damaged = false;
};

DecodeResult DecodeInto(const unsigned char* input, std::size_t length, unsigned char* output) {
    DecodeResult result;
    EncodeCtx ctx(EVP_ENCODE_CTX_new());
    if (!ctx) {
        result.damaged = true;
        return result;
    }
    EVP_DecodeInit(ctx.get());
    for (std::size_t done = 0; done < length;) {
        const std::size_t chunk = std::min(kCodecChunk, length - done);
        int chunkWritten = 0;
        const int status = EVP_DecodeUpdate(ctx.get(), output + result.written, &chunkWritten,
                                            input + done, static_cast<int>(chunk));
        // On failure OpenSSL still counts the bytes decoded before the damage.
        result.written += static_cast<std::size_t>(std::max(chunkWritten, 0));
        if (status < 0) {
            result.damaged = true;
            return result;
        }
        done += chunk;
    }
    int finalWritten = 0;
    if (EVP_DecodeFinal(ctx.get(), output + result.written, &finalWritten) < 0) result.damaged = true;
    result.written += static_cast<std::size_t>(std::max(finalWritten, 0));
    return result;
}

// The clear text of the Base64 body of a "$" form, decoded as far as the
// Base64 is intact; false when it is damaged.
bool UnscrambleBase64Body(std::string_view body, std::string& clear) {
    std::string scrambled(CABase64::DecodedCapacity(body.size()), '\0');
    unsigned length = static_cast<unsigned>(scrambled.size());
    const int status =
        CABase64::decode(body.data(), static_cast<unsigned>(body.size()), scrambled.data(), &length);
    scrambled.resize(length);
    clear = UnscrambleBytes(scrambled);
    return status == 0;
}

}  // namespace

// --- Password scrambling ---

std::optional<std::string> ScramblePass(std::string_view clear) {
    if (clear.size() > kMaxPassLength) return std::nullopt;
    if (clear.empty()) return std::string();
    std::string text = CABase64::Encode(ScrambleBytes(clear));
    if (!text.empty() && text.back() == kLineFeed) text.pop_back();
    return kPassMarkerBase64 + text;
}

std::optional<std::string> UnscramblePass(std::string_view stored) {
    if (stored.empty()) return std::string();
    const std::string_view body = stored.substr(1);
    switch (stored.front()) {
        case kPassMarkerBase64: {
            std::string clear;
            if (!UnscrambleBase64Body(body, clear)) return std::nullopt;
            return clear;
        }
        case kPassMarkerRaw:
            return UnscrambleBytes(body);
        case kPassMarkerXor:
            return UnXorBytes(body);
        default:
            return std::string(stored);
    }
}

bool EncodePass(XString& text) {
    std::optional<std::string> scrambled = ScramblePass(text.str());
    if (!scrambled) return false;
    text = scrambled->c_str();
    return true;
}

bool DecodePass(XString& text) {
    const std::string& stored = text.str();
    if (!stored.empty() && stored.front() == kPassMarkerBase64) {
        // Damaged Base64 still yields the bytes before the damage.
        std::string clear;
        const bool intact = UnscrambleBase64Body(std::string_view(stored).substr(1), clear);
        text = clear.c_str();
        return intact;
    }
    std::optional<std::string> clear = UnscramblePass(stored);
    // Only the "$" form can fail, and it was handled above.
    text = clear ? clear->c_str() : "";
    return true;
}

bool PasswordIsBase64(char firstByte) {
    return firstByte == kPassMarkerBase64;
}

// --- Base64 ---

std::size_t CABase64::EncodedLength(std::size_t inputLength) {
    const std::size_t chars = (inputLength + kBase64GroupBytes - 1) / kBase64GroupBytes * kBase64GroupChars;
    const std::size_t lines = (chars + kBase64LineChars - 1) / kBase64LineChars;
    return chars + lines;
}

std::size_t CABase64::DecodedCapacity(std::size_t inputLength) {
    return (inputLength + kBase64GroupChars - 1) / kBase64GroupChars * kBase64GroupBytes;
}

int CABase64::encode(const void* input, unsigned inputLength, char* output, unsigned* outputLength) {
    if (!outputLength) return -1;
    if (!input || inputLength == 0) {
        *outputLength = 0;
        return 0;
    }
    const std::size_t needed = EncodedLength(inputLength);
    if (!output || *outputLength < needed) return -1;
    // Scratch space takes OpenSSL's terminating zero, which the caller's
    // buffer need not have room for, and makes overlapping buffers harmless.
    std::vector<unsigned char> text(needed + 1);
    std::optional<std::size_t> written = EncodeInto(static_cast<const unsigned char*>(input), inputLength, text.data());
    if (!written) return -1;
    std::memcpy(output, text.data(), *written);
    *outputLength = static_cast<unsigned>(*written);
    return 0;
}

int CABase64::decode(const char* input, unsigned inputLength, void* output, unsigned* outputLength) {
    if (!outputLength) return -1;
    if (!input || inputLength == 0) {
        *outputLength = 0;
        return 0;
    }
    const std::size_t needed = DecodedCapacity(inputLength);
    if (!output || *outputLength < needed) return -1;
    std::vector<unsigned char> copy;
    const auto* source = reinterpret_cast<const unsigned char*>(input);
    if (Overlaps(input, inputLength, output, needed)) {
        copy.assign(source, source + inputLength);
        source = copy.data();
    }
    const DecodeResult result = DecodeInto(source, inputLength, static_cast<unsigned char*>(output));
    *outputLength = static_cast<unsigned>(result.written);
    return result.damaged ? -1 : 0;
}

std::string CABase64::Encode(std::string_view bytes) {
    std::string text(EncodedLength(bytes.size()) + 1, '\0');  // and OpenSSL's zero
    std::optional<std::size_t> written = EncodeInto(
        reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
        reinterpret_cast<unsigned char*>(text.data()));
    // OpenSSL only fails here when it cannot allocate its small context.
    text.resize(written.value_or(0));
    return text;
}

std::optional<std::string> CABase64::Decode(std::string_view text) {
    std::string bytes(DecodedCapacity(text.size()), '\0');
    const DecodeResult result =
        DecodeInto(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                   reinterpret_cast<unsigned char*>(bytes.data()));
    if (result.damaged) return std::nullopt;
    bytes.resize(result.written);
    return bytes;
}

// --- CRC-16 ---

namespace {

constexpr std::uint16_t kCrcPolynomial = 0x1021;
constexpr std::uint16_t kCrcTopBit = 0x8000;
constexpr int kBitsPerByte = 8;

constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < table.size(); ++i) {
        auto crc = static_cast<std::uint16_t>(i << kBitsPerByte);
        for (int bit = 0; bit < kBitsPerByte; ++bit) {
            crc = static_cast<std::uint16_t>((crc & kCrcTopBit) ? (crc << 1) ^ kCrcPolynomial : crc << 1);
        }
        table[i] = crc;
    }
    return table;
}

// Built at compile time: no first-use race between threads.
constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

void CRC16::UpdateCRC(std::uint8_t byte) {
    crc_ = static_cast<std::uint16_t>((crc_ << kBitsPerByte) ^ kCrcTable[(crc_ >> kBitsPerByte) ^ byte]);
}

void CRC16::UpdateCRC(std::string_view bytes) {
    for (char ch : bytes) UpdateCRC(static_cast<std::uint8_t>(ch));
}
