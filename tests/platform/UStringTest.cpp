/*
 * Pins how UString converts between UTF-16, UTF-8 and named byte encodings, and how its searches
 * and slices answer at the edges: a failed search gives -1, and a position past the end gives an
 * empty or zero result.
 */
#include "platform/UString.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

UString U(const char16_t* s) { return UString(std::u16string_view(s)); }

TEST(UString, Utf8ConversionIsStrictOnInput) {
    EXPECT_EQ(UString::FromUTF8("caf\xC3\xA9"), U(u"caf\u00E9"));
    EXPECT_FALSE(UString::FromUTF8("caf\xE9").has_value());
    // Lit returns a plain string, so malformed UTF-8 shows up as an empty one.
    EXPECT_EQ(UString::Lit("caf\xE9"), UString());
    EXPECT_EQ(U(u"\u00E9\U0001F600").ToUTF8(), "\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(UString, BytesInNamedEncoding) {
    EXPECT_EQ(UString::FromBytes("\x8E", kEncodingMacRoman), U(u"\u00E9"));
    EXPECT_EQ(U(u"\u00E9").ToBytes(kEncodingMacRoman), "\x8E");
    EXPECT_FALSE(U(u"\u00E9").ToBytes(kEncodingASCII).has_value());
    EXPECT_EQ(U(u"\u00E9").ToBytes(kEncodingASCII, '?'), "?");
}

TEST(UString, FindNeverFindsEmptyAndHandlesOutOfRangeStart) {
    UString s = U(u"abcabc");
    EXPECT_EQ(s.Find(U(u"bc")), 1);
    // The start may skip a match: from 2 the one at 1 is passed over.
    EXPECT_EQ(s.Find(U(u"bc"), 2), 4);
    EXPECT_EQ(s.Find(U(u"bc"), 100), -1);
    EXPECT_EQ(s.Find(UString()), -1);
    EXPECT_EQ(s.FindBackwards(U(u"bc")), 4);
    EXPECT_EQ(s.FindBackwards(UString()), -1);
    EXPECT_EQ(s.Find(U(u"x")), -1);
    EXPECT_EQ(UString().FindBackwards(U(u"a")), -1);
}

TEST(UString, PrefixSuffixAndSubstring) {
    UString s = U(u"name.txt");
    EXPECT_TRUE(s.HasPrefix(U(u"name")));
    EXPECT_TRUE(s.HasSuffix(U(u".txt")));
    EXPECT_TRUE(s.HasSuffix(UString()));
    // Here the suffix is longer than the string itself.
    EXPECT_FALSE(U(u"a").HasSuffix(U(u"ba")));
    EXPECT_EQ(s.Substring(5), U(u"txt"));
    EXPECT_EQ(s.Substring(2, 2), U(u"me"));
    EXPECT_EQ(s.Substring(50, 2), UString());
    EXPECT_EQ(s.At(100), 0);
}

}  // namespace
}  // namespace plat
