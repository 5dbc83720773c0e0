/*
 * Tests the scrambling of stored secrets, Base64 and CRC-16. A secret is scrambled and written as
 * Base64 behind a "$"; the helpers run that path in place through XString and check success on the
 * way, so the tests can compare plain strings. Decoding picks the form by the first character and
 * must also read the "#" and "*" forms. Fixed expected texts pin the formats down, while round
 * trips cover many lengths and byte values.
 */
#include "core/Codecs.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/XString.h"

namespace {

// Stored records hold secrets in these forms; the keys must never change.
constexpr unsigned char kOldXorKey = 0x6B;

// Secrets pass through c_str(), where a zero byte would end the text, so the caller starts at 1.
// The counter is an int because an unsigned char could never reach 256 and the loop would not end.
std::string AllBytesFrom(int first) {
    std::string bytes;
    for (int b = first; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

// Builds the "*" form by hand: 's' (0x73) becomes 0x73 ^ 0x6B = 0x18. A 'k' is 0x6B itself and
// would give a zero byte, which cuts the text short in Decoded, so samples must not contain one.
std::string XorForm(const std::string& clear) {
    std::string stored = "*";
    for (char c : clear) stored += static_cast<char>(static_cast<unsigned char>(c) ^ kOldXorKey);
    return stored;
}

// The "#" form holds the scrambled bytes that the "$" form carries in Base64.
std::string RawFormOf(const std::string& dollarForm) {
    std::optional<std::string> scrambled = CABase64::Decode(dollarForm.substr(1));
    // Only an EXPECT works here: gtest's ASSERT macros return without a value, which a function
    // with a result cannot do. value_or then lets the caller go on after a failure.
    EXPECT_TRUE(scrambled.has_value());
    return "#" + scrambled.value_or("");
}

std::string Encoded(const std::string& clear) {
    XString text(clear.c_str());
    EXPECT_TRUE(EncodePass(text));
    return text.str();
}

std::string Decoded(const std::string& stored) {
    XString text(stored.c_str());
    EXPECT_TRUE(DecodePass(text));
    return text.str();
}

}  // namespace

// --- Password scrambling ---

TEST(PassScrambling, RoundTripsEveryKindOfSecret) {
    const std::vector<std::string> secrets = {
        "a",
        "secret",
        "Pa55 w0rd!",                  // digits and blanks carry filler bytes
        "p\xC3\xA4sswort \xE2\x82\xAC",  // UTF-8
        AllBytesFrom(1),               // every byte value, 0xFF included
        std::string(48, 'x'),
        std::string(511, '7'),
        std::string(kMaxPassLength, '\x01'),
    };
    for (const std::string& clear : secrets) {
        SCOPED_TRACE(clear);
        const std::string stored = Encoded(clear);
        // front() and back() are undefined on an empty string, so an empty result has to end the
        // test here.
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(stored.front(), '$');
        EXPECT_TRUE(PasswordIsBase64(stored.front()));
        // CABase64::Encode closes its text with a line feed, but the stored form must not end in
        // one. Those between lines remain, which is why the next check lets '\n' through.
        EXPECT_NE(stored.back(), '\n');
        for (char c : stored) EXPECT_TRUE(c == '\n' || (c > ' ' && c < 127)) << int(c);
        EXPECT_EQ(Decoded(stored), clear);
        // Byte strings: the raw form of 0xFF holds a zero byte.
        EXPECT_EQ(UnscramblePass(RawFormOf(stored)), clear);
    }
}

TEST(PassScrambling, ScrambledFormsAreStable) {
    // Stored records written earlier must stay readable.
    EXPECT_EQ(Encoded("secret"), "$jJqcjZqL");
    EXPECT_EQ(Encoded("Pa55 w0rd!"), "$r57KLsou3yGIzy6Nm94i");
    EXPECT_EQ(Decoded("$r57KLsou3yGIzy6Nm94i"), "Pa55 w0rd!");
}

TEST(PassScrambling, DecodesEveryStoredForm) {
    struct Case {
        std::string stored;
        std::string clear;
    };
    // A marker with nothing behind it decodes to an empty text. Only the very first character
    // counts: "x$y" and " #" hold marker characters later on and come back unchanged, as does any
    // text without a marker.
    const std::vector<Case> cases = {
        {"$", ""},
        {"#", ""},
        {"*", ""},
        {"$jJqcjZqL", "secret"},
        {"#\x8c\x9a\x9c\x8d\x9a\x8b", "secret"},
        {XorForm("secret"), "secret"},
        {XorForm("Caf\xC3\xA9 42"), "Caf\xC3\xA9 42"},
        {"", ""},
        {"plain", "plain"},
        {"x$y", "x$y"},
        {" #", " #"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(Decoded(c.stored), c.clear);
    }
}

TEST(PassScrambling, EmptyTextStaysEmpty) {
    XString text("");
    // An empty secret gets no "$" in front, yet the call still reports success.
    EXPECT_TRUE(EncodePass(text));
    EXPECT_EQ(text.str(), "");
}

TEST(PassScrambling, RefusesSecretsOverTheLimit) {
    // One byte over the limit is enough. EncodePass must leave the text as it was, so a caller
    // that gets false still has the clear secret and not half a result.
    const std::string tooLong(kMaxPassLength + 1, 'k');
    XString text(tooLong.c_str());
    EXPECT_FALSE(EncodePass(text));
    EXPECT_EQ(text.str(), tooLong);
    EXPECT_FALSE(ScramblePass(tooLong).has_value());
}

TEST(PassScrambling, LongSecretsSpanSeveralBase64Lines) {
    const std::string clear(100, '5');  // every byte carries a filler: 200 scrambled bytes
    const std::string stored = Encoded(clear);
    // With 48 bytes to a line, 200 scrambled bytes fill four lines and leave 8 bytes for a fifth,
    // so line feeds must appear inside the stored text and decoding has to step over them.
    EXPECT_NE(stored.find('\n'), std::string::npos);
    EXPECT_EQ(Decoded(stored), clear);
}

TEST(PassScrambling, EncodingTwiceScramblesTheScrambledForm) {
    XString text("secret");
    ASSERT_TRUE(EncodePass(text));
    const std::string once = text.str();
    // EncodePass doesn't look for an existing "$", so the second call takes the stored form for a
    // new secret. Each DecodePass removes one layer, and callers must decode as often as they
    // encoded.
    ASSERT_TRUE(EncodePass(text));
    EXPECT_NE(text.str(), once);
    ASSERT_TRUE(DecodePass(text));
    EXPECT_EQ(text.str(), once);
    ASSERT_TRUE(DecodePass(text));
    EXPECT_EQ(text.str(), "secret");
}

TEST(PassScrambling, DamagedBase64IsReported) {
    // '!' is outside the Base64 alphabet. Both the in-place call and the one returning an optional
    // have to report it.
    XString text("$jJqc!!!!");
    EXPECT_FALSE(DecodePass(text));
    EXPECT_FALSE(UnscramblePass("$jJqc!!!!").has_value());
}

// --- Base64 ---

TEST(Base64, EncodesKnownVectors) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // Three bytes become four characters and a line feed closes the text, but empty input gives no
    // line feed at all. The last case passes its length because its leading zero byte would
    // otherwise end the string at once.
    const std::vector<Case> cases = {
        {"", ""},
        {"f", "Zg==\n"},
        {"fo", "Zm8=\n"},
        {"foo", "Zm9v\n"},
        {"foobar", "Zm9vYmFy\n"},
        {std::string("\0\xFF\x10", 3), "AP8Q\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CABase64::Encode(c.bytes), c.text);
        EXPECT_EQ(CABase64::Decode(c.text), c.bytes);
    }
}

TEST(Base64, WritesLinesOfSixtyFourCharacters) {
    // The lengths sit around the 48 bytes that fill a line: 48 bytes give 64 characters and a line
    // feed, 65 in all, while 49 add a second line of 4 and its line feed, 70 in all.
    for (std::size_t length : {47u, 48u, 49u, 96u, 100u, 1000u}) {
        SCOPED_TRACE(length);
        const std::string text = CABase64::Encode(std::string(length, 'q'));
        EXPECT_EQ(text.size(), CABase64::EncodedLength(length));
        ASSERT_EQ(text.back(), '\n');
        std::size_t lineStart = 0;
        for (std::size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', lineStart)) {
            const std::size_t lineLength = lf - lineStart;
            // A line feed with text behind it closes a full line; only the last line may be
            // shorter.
            if (lf + 1 < text.size()) EXPECT_EQ(lineLength, 64u);
            else EXPECT_LE(lineLength, 64u);
            lineStart = lf + 1;
        }
    }
}

TEST(Base64, RoundTripsBinaryData) {
    // The fixed seed makes a failure repeatable. Steps of 7 reach every remainder of a division by
    // 3, and so each kind of Base64 padding.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::size_t length = 0; length < 300; length += 7) {
        std::string bytes;
        for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>(byte(random));
        EXPECT_EQ(CABase64::Decode(CABase64::Encode(bytes)), bytes) << length;
    }
}

TEST(Base64, EncodeRefusesTooSmallOutput) {
    const char input[] = "abc";
    char output[8] = "xxxxxxx";
    // Enough for the input length but not for its Base64 text and line feed.
    unsigned capacity = 4;
    EXPECT_EQ(CABase64::encode(input, 3, output, &capacity), -1);
    EXPECT_STREQ(output, "xxxxxxx");
    EXPECT_EQ(CABase64::encode(input, 3, output, nullptr), -1);
    capacity = 5;
    EXPECT_EQ(CABase64::encode(input, 3, output, &capacity), 0);
    EXPECT_EQ(capacity, 5u);
    EXPECT_EQ(std::string(output, 5), "YWJj\n");
}

// A buffer of exactly the encoded length followed by a guard byte: nothing,
// OpenSSL's terminating zero included, may land on the guard (the library is
// not instrumented, so AddressSanitizer alone would not see it).
TEST(Base64, EncodeIntoAnExactSizeBufferWritesNothingPastIt) {
    // The guard must differ from zero, or a terminating zero written over it would go unnoticed.
    constexpr char kGuard = 'Z';
    for (const std::size_t length : {1u, 3u, 47u, 48u, 49u, 1000u}) {
        const std::string input(length, 'q');
        const std::size_t exact = CABase64::EncodedLength(length);
        auto output = std::make_unique<char[]>(exact + 1);
        output[exact] = kGuard;
        unsigned capacity = static_cast<unsigned>(exact);
        ASSERT_EQ(CABase64::encode(input.data(), static_cast<unsigned>(length), output.get(), &capacity), 0);
        EXPECT_EQ(output[exact], kGuard) << length;
        EXPECT_EQ(capacity, exact);
        EXPECT_EQ(std::string(output.get(), capacity), CABase64::Encode(input)) << length;
    }
}

TEST(Base64, EmptyInputGivesNothing) {
    char output[4];
    unsigned length = sizeof output;
    EXPECT_EQ(CABase64::encode(nullptr, 0, output, &length), 0);
    EXPECT_EQ(length, 0u);
    // The encode call has just set the length to 0, so the room must be stated again before
    // decoding.
    length = sizeof output;
    EXPECT_EQ(CABase64::decode("", 0, output, &length), 0);
    EXPECT_EQ(length, 0u);
}

TEST(Base64, EncodesInPlace) {
    // Six bytes grow to nine, so the output overruns input not yet read unless encode allows for
    // shared buffers. The string has its full size beforehand, and replace keeps it.
    std::string buffer(CABase64::EncodedLength(6), '\0');
    buffer.replace(0, 6, "foobar");
    unsigned length = static_cast<unsigned>(buffer.size());
    ASSERT_EQ(CABase64::encode(buffer.data(), 6, buffer.data(), &length), 0);
    EXPECT_EQ(buffer.substr(0, length), "Zm9vYmFy\n");
}

TEST(Base64, DecodeChecksItsOutputAndSkipsLineFeeds) {
    const std::string text = CABase64::Encode(std::string(60, 'z'));  // two lines
    std::string output(CABase64::DecodedCapacity(text.size()), '\0');
    // Sixty bytes make lines of 64 and 16 characters. Room four bytes below DecodedCapacity is
    // refused, as is a missing length; the full size is then set again for the call that succeeds.
    unsigned length = static_cast<unsigned>(output.size()) - 4;
    EXPECT_EQ(CABase64::decode(text.data(), static_cast<unsigned>(text.size()), output.data(), &length), -1);
    EXPECT_EQ(CABase64::decode(text.data(), static_cast<unsigned>(text.size()), output.data(), nullptr), -1);
    length = static_cast<unsigned>(output.size());
    ASSERT_EQ(CABase64::decode(text.data(), static_cast<unsigned>(text.size()), output.data(), &length), 0);
    EXPECT_EQ(output.substr(0, length), std::string(60, 'z'));
}

// --- CRC-16 ---

TEST(Crc16, MatchesTheXmodemCheckValues) {
    struct Case {
        std::string bytes;
        std::uint16_t initial;
        std::uint16_t crc;
    };
    // The start value decides the result: the same nine digits give 0x31C3 from 0 and 0x29B1 from
    // 0xFFFF. No input leaves the register as it was loaded.
    const std::vector<Case> cases = {
        {"", 0, 0x0000},
        {"abc", 0, 0x9DD6},
        {"123456789", 0, 0x31C3},
        {"123456789", 0xFFFF, 0x29B1},  // the same register started at all ones
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        CRC16 crc(c.initial);
        crc.UpdateCRC(c.bytes);
        EXPECT_EQ(crc.GetCRC(), c.crc);
    }
}

TEST(Crc16, SetAndResetLoadTheRegister) {
    CRC16 crc;
    // The cast selects the overload for one byte. Feeding "a" and then "bc" must equal "abc" in
    // one go, and loading the saved register with Set must resume from the same point.
    crc.UpdateCRC(static_cast<std::uint8_t>('a'));
    const std::uint16_t afterA = crc.GetCRC();
    crc.UpdateCRC(std::string_view("bc"));
    EXPECT_EQ(crc.GetCRC(), 0x9DD6);
    crc.Set(afterA);
    crc.UpdateCRC(std::string_view("bc"));
    EXPECT_EQ(crc.GetCRC(), 0x9DD6);
    crc.Reset();
    EXPECT_EQ(crc.GetCRC(), 0);
}
