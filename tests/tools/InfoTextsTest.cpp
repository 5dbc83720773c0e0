// The information panel's size text: the exact count, and the short form
// only where it says something more.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/TextConversions.h"
#include "services/PrefsGlobals.h"
#include "support/Locale.h"
#include "tools/InfoTexts.h"

namespace {

// Builds the expected count with the same conversion and the same separators that the panel's
// preferences supply, so the tests hold whatever those are set to.
std::string Exact(std::uint64_t bytes) { return ConvertSizeToBytes(bytes, gpThSep(), gpByteText()).ToUTF8(); }

TEST(InfoTexts, ASizeIsSaidOnceWhereItsShortFormWouldRepeatIt) {
    // 1000 bytes still stand alone and 1001 is the first size with a short form. 52428800 is 50 *
    // 1024 * 1024.
    const struct {
        std::uint64_t bytes;
        std::string text;
    } cases[] = {
        {0, Exact(0)},
        {17, Exact(17)},
        {1000, Exact(1000)},
        {1001, Exact(1001) + " (1 kB)"},
        {52428800, Exact(52428800) + " (50 MB)"},
    };
    for (const auto& c : cases) EXPECT_EQ(infotexts::SizeText(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(infotexts::SizeText(17).find('('), std::string::npos);
    testsupport::CLocaleScope other(testsupport::kOtherLocales);
    OSTREL_REQUIRE_LOCALE(other);
    // The expected texts were built before the locale changed, so it must not influence the
    // result.
    for (const auto& c : cases) EXPECT_EQ(infotexts::SizeText(c.bytes), c.text) << c.bytes << " in " << other.Name();
}

}  // namespace
