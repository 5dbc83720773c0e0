/*
 * Checks the conversion between encoded bytes and UTF-16 units against fixed tables. DecodeBytes
 * has to give the exact text or no value at all; EncodeUnits does the same unless the caller names
 * a loss byte, which then stands in for each character the encoding lacks. One parameterised test
 * takes input that must survive a round trip, another input that must be refused. The single tests
 * cover loss bytes, unpaired surrogates, encoding names and long text.
 */
#include "platform/Encoding.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/UString.h"

namespace plat {
namespace {

struct RoundTripCase {
    // Becomes part of the test's name, so GoogleTest needs it unique within the table and made of
    // letters, digits and underscores.
    const char* name;
    TextEncoding encoding;
    std::string bytes;
    std::u16string units;
};

// Gives one unit's bytes as this machine stores them, so the plain UTF-16 case expects the host's
// order: 0x20AC is AC 20 on a little-endian machine.
std::string HostUTF16Bytes(char16_t u) {
    std::string bytes(2, '\0');
    std::memcpy(bytes.data(), &u, 2);
    return bytes;
}

class EncodingRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(EncodingRoundTrip, DecodesToTheRightCharacterAndEncodesBack) {
    const auto& c = GetParam();
    auto units = DecodeBytes(c.bytes, c.encoding);
    ASSERT_TRUE(units.has_value());
    EXPECT_EQ(*units, c.units);
    auto bytes = EncodeUnits(c.units, c.encoding);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, c.bytes);
}

// Literals holding zero bytes are given with their length, because a plain conversion to
// std::string stops at the first zero: "a\0\0\0" would shrink to one byte instead of two UTF-16
// units.
INSTANTIATE_TEST_SUITE_P(
    Table, EncodingRoundTrip,
    ::testing::Values(
        RoundTripCase{"MacRomanEAcute", kEncodingMacRoman, "\x8E", u"\u00E9"},
        RoundTripCase{"MacRomanUpperHalf", kEncodingMacRoman, "\x80\x8A\xA5\xD2\xE9",
                      u"\u00C4\u00E4\u2022\u201C\u00C8"},
        RoundTripCase{"MacRomanAscii", kEncodingMacRoman, "a/b c", u"a/b c"},
        RoundTripCase{"Latin1EAcute", kEncodingISOLatin1, "\xE9", u"\u00E9"},
        RoundTripCase{"WindowsLatin1Euro", kEncodingWindowsLatin1, "\x80\xE9", u"\u20AC\u00E9"},
        RoundTripCase{"Ascii", kEncodingASCII, "plain", u"plain"},
        RoundTripCase{"UTF8TwoAndFourBytes", kEncodingUTF8, "caf\xC3\xA9 \xF0\x9F\x98\x80",
                      u"caf\u00E9 \U0001F600"},
        RoundTripCase{"UTF8Empty", kEncodingUTF8, "", u""},
        RoundTripCase{"UTF16LE", kEncodingUTF16LE, std::string("\xE9\x00\xAC\x20", 4),
                      u"\u00E9\u20AC"},
        RoundTripCase{"UTF16BE", kEncodingUTF16BE, std::string("\x00\xE9\x20\xAC", 4),
                      u"\u00E9\u20AC"},
        RoundTripCase{"UTF16HostOrder", kEncodingUTF16, HostUTF16Bytes(0x20AC), u"\u20AC"},
        RoundTripCase{"UTF16KeepsEmbeddedZero", kEncodingUTF16LE, std::string("a\0\0\0", 4),
                      std::u16string(u"a\0", 2)}),
    [](const auto& info) { return std::string(info.param.name); });

struct InvalidCase {
    const char* name;
    TextEncoding encoding;
    std::string bytes;
};

class EncodingRefusesInvalid : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(EncodingRefusesInvalid, GivesNothingInsteadOfSubstituting) {
    EXPECT_FALSE(DecodeBytes(GetParam().bytes, GetParam().encoding).has_value());
}

// Some of these byte runs have the right shape but a forbidden value: C0 AF and E0 80 AF are
// longer spellings of U+002F, ED A0 80 spells the surrogate U+D800, and F4 90 80 80 spells
// U+110000, one past the last code point. The one-byte UTF-16 input is half a unit.
INSTANTIATE_TEST_SUITE_P(
    Table, EncodingRefusesInvalid,
    ::testing::Values(InvalidCase{"UTF8Truncated", kEncodingUTF8, "ab\xC3"},
                      InvalidCase{"UTF8StrayContinuation", kEncodingUTF8, "\x80"},
                      InvalidCase{"UTF8Overlong", kEncodingUTF8, "\xC0\xAF"},
                      InvalidCase{"UTF8OverlongThreeBytes", kEncodingUTF8, "\xE0\x80\xAF"},
                      InvalidCase{"UTF8EncodedSurrogate", kEncodingUTF8, "\xED\xA0\x80"},
                      InvalidCase{"UTF8AboveUnicode", kEncodingUTF8, "\xF4\x90\x80\x80"},
                      InvalidCase{"UTF8Latin1Byte", kEncodingUTF8, "caf\xE9"},
                      InvalidCase{"AsciiHighByte", kEncodingASCII, "\xE9"},
                      InvalidCase{"WindowsLatin1Undefined", kEncodingWindowsLatin1, "\x81"},
                      InvalidCase{"UTF16OddLength", kEncodingUTF16LE, "A"},
                      InvalidCase{"UTF16LoneHighSurrogate", kEncodingUTF16LE, std::string("\x00\xD8", 2)},
                      InvalidCase{"UnknownEncoding", 0x7777, "abc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Encoding, EveryMacRomanByteDecodes) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    auto units = DecodeBytes(all, kEncodingMacRoman);
    ASSERT_TRUE(units.has_value());
    EXPECT_EQ(units->size(), 256u);
    // Getting the same bytes back also shows that no two bytes share a character, since one of
    // them could then not return.
    EXPECT_EQ(EncodeUnits(*units, kEncodingMacRoman), all);
}

TEST(Encoding, UnrepresentableCharacterFailsWithoutLossByte) {
    EXPECT_FALSE(EncodeUnits(u"caf\u00E9", kEncodingASCII).has_value());
    EXPECT_FALSE(EncodeUnits(u"\u65E5", kEncodingMacRoman).has_value());
}

TEST(Encoding, LossByteReplacesEachUnrepresentableCharacterOnce) {
    EXPECT_EQ(EncodeUnits(u"caf\u00E9", kEncodingASCII, '?'), "caf?");
    // A surrogate pair is one character and becomes one loss byte.
    EXPECT_EQ(EncodeUnits(u"a\U0001F600b\u65E5\u672C", kEncodingMacRoman, '?'), "a?b??");
    EXPECT_EQ(EncodeUnits(u"\u00F1\u65E5x", kEncodingISOLatin1, '_'), "\xF1_x");
}

TEST(Encoding, UnpairedSurrogateIsUnrepresentable) {
    std::u16string lone = u"a";
    lone.push_back(0xD800);
    lone.push_back(u'b');
    EXPECT_FALSE(EncodeUnits(lone, kEncodingUTF8).has_value());
    EXPECT_EQ(EncodeUnits(lone, kEncodingUTF8, '?'), "a?b");
    EXPECT_EQ(EncodeUnits(lone, kEncodingMacRoman, '?'), "a?b");
    // Here the high surrogate is the last unit, so the search for its partner meets the end of the
    // text.
    std::u16string trailingHigh = u"x";
    trailingHigh.push_back(0xDBFF);
    EXPECT_EQ(EncodeUnits(trailingHigh, kEncodingISOLatin1, '?'), "x?");
}

// EF BF BD is U+FFFD, the replacement character. This conversion returns text even for a broken
// unit, where EncodeUnits without a loss byte gives nothing.
TEST(Encoding, LenientUTF8OutputMarksUnpairedSurrogates) {
    std::u16string lone;
    lone.push_back(0xDC00);
    lone.push_back(u'x');
    EXPECT_EQ(UTF8FromUnits(lone), "\xEF\xBF\xBDx");
}

TEST(Encoding, KnownEncodingsHaveIconvNames) {
    for (TextEncoding e : {kEncodingMacRoman, kEncodingUTF16, kEncodingISOLatin1,
                           kEncodingWindowsLatin1, kEncodingASCII, kEncodingUTF8,
                           kEncodingUTF16BE, kEncodingUTF16LE}) {
        EXPECT_TRUE(IsKnownEncoding(e)) << e;
        // Three bytes are one and a half UTF-16 units, so the UTF-16 encodings may refuse this
        // input; the others have to decode it.
        EXPECT_TRUE(DecodeBytes("abc", e).has_value() || e == kEncodingUTF16 ||
                    e == kEncodingUTF16BE || e == kEncodingUTF16LE)
            << e;
    }
    EXPECT_STREQ(IconvName(kEncodingMacRoman), "MACINTOSH");
    EXPECT_FALSE(IsKnownEncoding(kEncodingInvalid));
    EXPECT_EQ(IconvName(kEncodingInvalid), nullptr);
}

// Each character takes one byte here, so a piece lost or doubled where the conversion resumes
// would change the length of the result.
TEST(Encoding, LongTextConvertsPastTheInternalChunk) {
    std::u16string units(20000, u'\u00E9');
    auto bytes = EncodeUnits(units, kEncodingMacRoman);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, std::string(20000, '\x8E'));
    EXPECT_EQ(DecodeBytes(*bytes, kEncodingMacRoman), units);
}

}  // namespace
}  // namespace plat
