// Stored passwords and permissions to the texts the address book shows, and
// back.
#include "services/ui/logic/ValueTransformers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

plat::Value Text(const char* utf8) { return plat::Value(plat::UString::Lit(utf8)); }

// A value of another type gives a marker text, so a wrong type fails the comparison instead of
// dereferencing a null pointer.
std::string ShownText(const plat::Value& value) {
    const plat::UString* text = value.AsString();
    return text ? text->ToUTF8() : "<not a text>";
}

// The stored integer holds the permission bits that are taken away from 0777. 18 is octal 022,
// which leaves 755; 644 lacks octal 133, which is 91. A result of zero is still shown with three
// digits.
TEST(NChModTransformer, StoredComplementsShowAsOctalAndBack) {
    EXPECT_EQ(ShownText(NChModTransformer::transformedValue(plat::Value(18))), "755");
    EXPECT_EQ(ShownText(NChModTransformer::transformedValue(plat::Value(0))), "777");
    EXPECT_EQ(ShownText(NChModTransformer::transformedValue(plat::Value(0777))), "000");
    ASSERT_TRUE(NChModTransformer::reverseTransformedValue(Text("644")).AsInteger());
    EXPECT_EQ(*NChModTransformer::reverseTransformedValue(Text("644")).AsInteger(), 91);
    EXPECT_EQ(*NChModTransformer::reverseTransformedValue(Text("755")).AsInteger(), 18);
    EXPECT_TRUE(NChModTransformer::transformedValue(plat::Value()).IsNone());
    EXPECT_TRUE(NChModTransformer::reverseTransformedValue(plat::Value()).IsNone());
}

TEST(NPasswordTransformer, ANonAsciiPasswordRoundTrips) {
    const char* password = "pässwörd ✓ 秘密 Z9";
    const plat::Value stored = NPasswordTransformer::reverseTransformedValue(Text(password));
    const plat::Data* bytes = stored.AsData();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->front(), '$');
    EXPECT_EQ(bytes->back(), 0);
    // The zero byte marks the end of the stored password, so one in the middle would cut it short.
    // The loop leaves out the last byte, which is that mark.
    for (std::size_t i = 0; i + 1 < bytes->size(); ++i) EXPECT_NE((*bytes)[i], 0) << "cut at " << i;
    EXPECT_EQ(ShownText(NPasswordTransformer::transformedValue(stored)), password);
}

TEST(NPasswordTransformer, HighScrambledBytesTakeAFillerThatReadingSkips) {
    // "A" (0x41) scrambles to 0xBE, at or above 181: a filler follows.
    const plat::Data stored = *NPasswordTransformer::reverseTransformedValue(Text("Aa")).AsData();
    // The sum is the leading $, then the scrambled A with its filler, then the scrambled a, then
    // the end mark. The a becomes 0x9E, or 158, which is below 181 and so takes no filler.
    ASSERT_EQ(stored.size(), 1u + 2u + 1u + 1u);
    EXPECT_EQ(stored[1], 0xBE);
    EXPECT_GE(stored[2], 32) << "fillers are never control characters";
    EXPECT_EQ(stored[3], 'a' ^ 0xFF);
    EXPECT_EQ(ShownText(NPasswordTransformer::transformedValue(plat::Value(stored))), "Aa");
}

// An empty password is stored as empty data, without the $ and the end mark, yet both forms read
// back as empty text. Values of the wrong type give an empty result, while no value stays no
// value.
TEST(NPasswordTransformer, EdgeValues) {
    EXPECT_EQ(ShownText(NPasswordTransformer::transformedValue(plat::Value(plat::Data{'$', 0}))), "");
    EXPECT_EQ(ShownText(NPasswordTransformer::transformedValue(plat::Value(plat::Data{}))), "");
    EXPECT_EQ(ShownText(NPasswordTransformer::transformedValue(Text("not data"))), "");
    EXPECT_TRUE(NPasswordTransformer::transformedValue(plat::Value()).IsNone());
    EXPECT_EQ(*NPasswordTransformer::reverseTransformedValue(Text("")).AsData(), plat::Data());
    EXPECT_EQ(*NPasswordTransformer::reverseTransformedValue(plat::Value(5)).AsData(), plat::Data());
    // Spaces around a password are not stored.
    EXPECT_EQ(*NPasswordTransformer::reverseTransformedValue(Text("  key \n")).AsData(),
              *NPasswordTransformer::reverseTransformedValue(Text("key")).AsData());
    // Bytes after the end mark are not part of the password.
    plat::Data trailing = *NPasswordTransformer::reverseTransformedValue(Text("key")).AsData();
    // This byte would read as an x if reading went on past the zero.
    trailing.push_back('x' ^ 0xFF);
    EXPECT_EQ(ShownText(NPasswordTransformer::transformedValue(plat::Value(trailing))), "key");
}

}  // namespace
