#include "core/TextConversions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <string>

#include "core/CString.h"
#include "core/MacFS.h"
#include "support/Locale.h"

namespace {

TEST(TextConversionsTest, FourCharacterCodesBothWays) {
    EXPECT_EQ(StrToUInt32("TEXT"), 0x54455854u);
    EXPECT_EQ(StrToUInt32("\xFF\x80xy"), 0xFF807879u);  // bytes read unsigned
    EXPECT_EQ(StrToUInt32("ab"), 0x61620000u);           // stops at the terminator
    EXPECT_EQ(StrToUInt32(""), 0u);
    EXPECT_EQ(StrToUInt32(nullptr), 0u);
    EXPECT_STREQ(UInt32ToStr(0x5A76656Bu), "Zvek");
    EXPECT_STREQ(UInt32ToStr(StrToUInt32("\xFF\x80xy")), "\xFF\x80xy");
}

struct SizeCase {
    std::uint64_t size;
    char separator;
    char byteChar;
    const char* text;
};

// The one size rule of every view, the same under another language.
TEST(TextConversionsTest, SizeTextsPickTheirUnitAlike) {
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},        {17, "17 B"},          {1000, "1000 B"},       {3072, "3 kB"},
        {52428800, "50 MB"}, {1572864, "1.5 MB"}, {1610612736, "1.50 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
    testsupport::CLocaleScope other(testsupport::kOtherLocales);
    OSTREL_REQUIRE_LOCALE(other);
    for (const auto& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes << " in " << other.Name();
}

TEST(TextConversionsTest, SizeGroupsDigitsFromTheRight) {
    const SizeCase cases[] = {
        {1234567, ',', 'B', "1,234,567 B"},
        {0, ',', 'B', "0 B"},
        {999, ',', 'B', "999 B"},
        {1000, ',', 'B', "1,000 B"},
        {123456, '.', 'o', "123.456 o"},
        {1234567, '\0', 'B', "1234567 B"},
        {std::numeric_limits<std::uint64_t>::max(), ',', 'B', "18,446,744,073,709,551,615 B"},
    };
    for (const SizeCase& c : cases) {
        EXPECT_EQ(ConvertSizeToBytes(c.size, c.separator, c.byteChar).ToUTF8(), c.text);
    }
}

TEST(TextConversionsTest, DateJoinsShortDateAndTimeWithSeconds) {
    EXPECT_EQ(ConvertUTCDateToString(nullptr).ToUTF8(), "?");
    plat::UTCDateTime date = plat::UnixToUTCDateTime(1700000000);
    CString day, time;
    CMacFS::UTCDateToString(date, day, 0);
    CMacFS::UTCTimeToString(date, time, true);
    ASSERT_FALSE(day.IsEmpty());
    EXPECT_EQ(ConvertUTCDateToString(&date).ToUTF8(), day.ToUTF8() + " " + time.ToUTF8());
}

TEST(TextConversionsTest, TextFromResourceGivesLocalizedTextOrKey) {
    EXPECT_EQ(TextFromResource("MsgDisksView").str(), "Disks");
    EXPECT_EQ(TextFromResource("NoSuchKeyAnywhere").str(), "NoSuchKeyAnywhere");
    EXPECT_EQ(TextFromResource(nullptr).str(), "");
}

}  // namespace
