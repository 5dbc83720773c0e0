/*
 * Converts byte buffers between text encodings and checks the status together with the bytes that
 * were written, since output from before an error is kept. All sizes are in bytes, also for
 * UTF-16, which is passed in the machine's own byte order. Further tests cover a full output
 * buffer, reuse after a failure and the making of converters, where an unknown encoding gives
 * null.
 */
#include "platform/TextConverter.h"

#include <gtest/gtest.h>

#include <string>

using plat::ConvertStatus;
using plat::TextConverter;

namespace {

// Views the units as they lie in memory, two bytes each and without a terminator: four letters
// give eight bytes.
std::string Bytes(const std::u16string& units) {
    return std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2);
}

struct ConvertCase {
    const char* label;
    plat::TextEncoding from;
    plat::TextEncoding to;
    std::string input;
    ConvertStatus status;
    std::string output;  // what lands in the buffer, also on failure
};

class TextConverterConvert : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(TextConverterConvert, GivesStatusAndOutput) {
    const ConvertCase& c = GetParam();
    auto converter = TextConverter::Make(c.from, c.to);
    ASSERT_NE(converter, nullptr);
    char out[64];
    // No case expects this length, so Convert has to set it on failure too.
    std::size_t written = 99;
    EXPECT_EQ(converter->Convert(c.input.data(), c.input.size(), out, sizeof out, &written),
              c.status);
    EXPECT_EQ(std::string(out, written), c.output);
}

// On failure the output ends before the offending character: "a", euro, "b" leaves only "a" in
// Latin-1, which has no euro sign. E9 opens a three-byte sequence that "z" cannot continue. C3 at
// the very end counts as invalid too, not as a wait for more input. D800 is the first half of a
// surrogate pair and is followed by no second half.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextConverterConvert,
    ::testing::Values(
        ConvertCase{"utf8_to_utf16", plat::kEncodingUTF8, plat::kEncodingUTF16, "caf\xC3\xA9",
                    ConvertStatus::kOK, Bytes(u"caf\u00E9")},
        ConvertCase{"utf16_to_latin1", plat::kEncodingUTF16, plat::kEncodingISOLatin1,
                    Bytes(u"caf\u00E9"), ConvertStatus::kOK, "caf\xE9"},
        ConvertCase{"euro_not_in_latin1", plat::kEncodingUTF16, plat::kEncodingISOLatin1,
                    Bytes(u"a\u20ACb"), ConvertStatus::kUnrepresentable, "a"},
        ConvertCase{"euro_in_windows_latin1", plat::kEncodingUTF16, plat::kEncodingWindowsLatin1,
                    Bytes(u"\u20AC"), ConvertStatus::kOK, "\x80"},
        ConvertCase{"euro_in_mac_roman", plat::kEncodingUTF16, plat::kEncodingMacRoman,
                    Bytes(u"\u20AC\u00E9"), ConvertStatus::kOK, "\xDB\x8E"},
        ConvertCase{"bad_utf8_is_invalid", plat::kEncodingUTF8, plat::kEncodingUTF16,
                    "ab\xE9z", ConvertStatus::kInvalidInput, Bytes(u"ab")},
        ConvertCase{"cut_utf8_is_invalid", plat::kEncodingUTF8, plat::kEncodingUTF16,
                    "ab\xC3", ConvertStatus::kInvalidInput, Bytes(u"ab")},
        ConvertCase{"lone_surrogate_is_invalid", plat::kEncodingUTF16, plat::kEncodingUTF8,
                    Bytes(std::u16string(u"a") + char16_t(0xD800) + u"b"),
                    ConvertStatus::kInvalidInput, "a"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(TextConverter, FullOutputKeepsWholeCharactersThatFit) {
    auto converter = TextConverter::Make(plat::kEncodingUTF16, plat::kEncodingUTF8);
    ASSERT_NE(converter, nullptr);
    std::string in = Bytes(u"a\u00E9\u00E9");  // 1 + 2 + 2 bytes in UTF-8
    char out[4];
    std::size_t written = 0;
    std::size_t used = 0;
    EXPECT_EQ(converter->Convert(in.data(), in.size(), out, sizeof out, &written, &used),
              ConvertStatus::kOutputFull);
    // "a" and the first accented letter take 3 bytes. The second letter would need 5 in all, so
    // the fourth byte stays unused rather than take half a character.
    EXPECT_EQ(std::string(out, written), "a\xC3\xA9");
    // Counts input bytes, two units of two bytes each, so a caller can go on from there with the
    // second accented letter.
    EXPECT_EQ(used, 4u);
}

TEST(TextConverter, StartsAfreshAfterAFailedCall) {
    auto converter = TextConverter::Make(plat::kEncodingUTF8, plat::kEncodingUTF16);
    ASSERT_NE(converter, nullptr);
    char out[16];
    std::size_t written = 0;
    // C3 begins a two-byte sequence. If the converter held on to it, the next call's "ok" would be
    // read as its continuation and fail.
    EXPECT_EQ(converter->Convert("x\xC3", 2, out, sizeof out, &written),
              ConvertStatus::kInvalidInput);
    EXPECT_EQ(converter->Convert("ok", 2, out, sizeof out, &written), ConvertStatus::kOK);
    EXPECT_EQ(std::string(out, written), Bytes(u"ok"));
    // Zero bytes: nothing from either call is held back.
    EXPECT_EQ(converter->Flush(out, sizeof out), 0u);
}

TEST(TextConverter, UnknownEncodingGivesNoConverter) {
    // One unknown side is enough to get null, whichever it is.
    EXPECT_EQ(TextConverter::Make(0x7777, plat::kEncodingUTF16), nullptr);
    EXPECT_EQ(TextConverter::Make(plat::kEncodingUTF16, plat::kEncodingInvalid), nullptr);
}

TEST(TextConverterPair, ForServerMakesBothDirections) {
    auto pair = plat::TextConverterPair::ForServer(plat::kEncodingMacRoman);
    ASSERT_NE(pair.localToRemote, nullptr);
    ASSERT_NE(pair.remoteToLocal, nullptr);
    // The local side is UTF-16 and the given encoding is the server's.
    EXPECT_EQ(pair.localToRemote->From(), plat::kEncodingUTF16);
    EXPECT_EQ(pair.localToRemote->To(), plat::kEncodingMacRoman);
    EXPECT_EQ(pair.remoteToLocal->From(), plat::kEncodingMacRoman);

    // An unknown encoding leaves both directions null rather than half a pair, so users must check
    // before converting.
    auto none = plat::TextConverterPair::ForServer(0x7777);
    EXPECT_EQ(none.localToRemote, nullptr);
    EXPECT_EQ(none.remoteToLocal, nullptr);
}

}  // namespace
