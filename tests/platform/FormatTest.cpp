/*
 * Checks Format, which fills a printf-like template from a list of typed arguments, or gives no
 * value when the two do not fit. Two tables share one parameterised test: the first lists the
 * exact text expected, the second holds templates that must be refused. Two further tests cover
 * the decimal point under another locale and random templates. The tables record where Format
 * keeps C's rules, such as integer truncation, and where it is stricter, as with a missing
 * argument or one of the wrong kind.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <random>

#include "platform/UString.h"

namespace plat {
namespace {

using A = FormatArg;

struct FormatCase {
    const char* name;
    std::u16string templ;
    std::vector<FormatArg> args;
    std::optional<std::u16string> expected;  // nullopt: the template is refused
};

class FormatTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTable, GivesTheTextOrRefuses) {
    const auto& c = GetParam();
    auto result = Format(UString(c.templ), c.args);
    if (!c.expected) {
        // The streamed text is evaluated only when the check fails, which is when there is a
        // result to read.
        EXPECT_FALSE(result.has_value()) << result->ToUTF8();
    } else {
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->Units(), *c.expected) << result->ToUTF8();
    }
}

const UString kA = UString(std::u16string_view(u"a"));
const UString kB = UString(std::u16string_view(u"b"));

// Numbers are cut to the size the placeholder names: 5000000000 under %d leaves 705032704 after
// taking away 4294967296, and 65537 under %hd and 257 under %hhu both leave 1. C text is read as
// UTF-8 and, where that fails, as Mac Roman, so 8E becomes U+00E9. A text precision counts UTF-16
// units but does not split a pair: two units of "a" and an emoji leave just "a". In %2$*1$d the
// width 3 comes from the first argument and the value 9 from the second.
INSTANTIATE_TEST_SUITE_P(
    Filled, FormatTable,
    ::testing::Values(
        FormatCase{"Object", u"Hello %@!", {A::Obj(UString::Lit("World"))}, u"Hello World!"},
        FormatCase{"CText", u"[%s]", {A::Str("abc")}, u"[abc]"},
        FormatCase{"CTextUtf8", u"%s", {A::Str("caf\xC3\xA9")}, u"caf\u00E9"},
        FormatCase{"CTextNotUtf8ReadsMacRoman", u"%s", {A::Str("caf\x8E")}, u"caf\u00E9"},
        FormatCase{"CTextEndsAtZero", u"%s", {A::Str(std::string("ab\0cd", 5))}, u"ab"},
        FormatCase{"ObjectInCTextPlace", u"%s", {A::Obj(kA)}, u"a"},
        FormatCase{"CTextInObjectPlace", u"%@", {A::Str("x")}, u"x"},
        FormatCase{"UnicodeTemplate", u"\u00E9 %@ \U0001F600", {A::Obj(kA)}, u"\u00E9 a \U0001F600"},
        FormatCase{"Signed", u"%d %i", {A::Int(-42), A::Int(7)}, u"-42 7"},
        FormatCase{"WidthAndFlags", u"%5d|%-5d|%05d", {A::Int(42), A::Int(42), A::Int(42)},
                   u"   42|42   |00042"},
        FormatCase{"Signs", u"%+d|% d", {A::Int(5), A::Int(5)}, u"+5| 5"},
        FormatCase{"Radixes", u"%x %X %o %#x", {A::Int(255), A::Int(255), A::Int(255), A::Int(255)},
                   u"ff FF 377 0xff"},
        FormatCase{"UnsignedOfNegative", u"%u", {A::Int(-1)}, u"4294967295"},
        FormatCase{"IntTruncatesLikeC", u"%d", {A::Int(5000000000LL)}, u"705032704"},
        FormatCase{"Long", u"%lu", {A::UInt(5000000000ULL)}, u"5000000000"},
        FormatCase{"LongLongAndQuad", u"%lld %qd", {A::Int(-5000000000LL), A::Int(6000000000LL)},
                   u"-5000000000 6000000000"},
        FormatCase{"Short", u"%hd %hhu", {A::Int(65537), A::Int(257)}, u"1 1"},
        FormatCase{"SizeT", u"%zu", {A::UInt(7)}, u"7"},
        FormatCase{"Precision", u"%.3d", {A::Int(7)}, u"007"},
        FormatCase{"Reals", u"%.2f|%8.3f|%e|%g", {A::Real(3.14159), A::Real(3.14159),
                   A::Real(12345.678), A::Real(0.0001)}, u"3.14|   3.142|1.234568e+04|0.0001"},
        FormatCase{"LongReal", u"%lf %Lg", {A::Real(1.5), A::Real(2)}, u"1.500000 2"},
        FormatCase{"Char", u"%c%c", {A::Int('A'), A::Int(0xE9)}, u"A\u00E9"},
        FormatCase{"WideChar", u"%C %lc", {A::Int(0x20AC), A::Int(0x263A)}, u"\u20AC \u263A"},
        FormatCase{"TextWidth", u"%5@|%-5@|", {A::Obj(UString::Lit("ab")), A::Obj(UString::Lit("ab"))},
                   u"   ab|ab   |"},
        FormatCase{"TextPrecision", u"%.2@|%.1s", {A::Obj(UString::Lit("abcdef")), A::Str("xyz")},
                   u"ab|x"},
        FormatCase{"TextPrecisionKeepsSurrogatePairs", u"%.2@", {A::Obj(UString(std::u16string_view(u"a\U0001F600")))},
                   u"a"},
        FormatCase{"StarWidth", u"%*d|", {A::Int(4), A::Int(7)}, u"   7|"},
        FormatCase{"NegativeStarWidthLeftJustifies", u"%*d|", {A::Int(-4), A::Int(7)}, u"7   |"},
        FormatCase{"StarPrecision", u"%.*f", {A::Int(1), A::Real(2.46)}, u"2.5"},
        FormatCase{"NegativeStarPrecisionIsNone", u"%.*f", {A::Int(-1), A::Real(2.5)}, u"2.500000"},
        FormatCase{"Positional", u"%2$@ %1$@", {A::Obj(kA), A::Obj(kB)}, u"b a"},
        FormatCase{"PositionalRepeat", u"%1$@%1$@", {A::Obj(kA)}, u"aa"},
        FormatCase{"PositionalWithFlags", u"%1$05d", {A::Int(3)}, u"00003"},
        FormatCase{"PositionalStar", u"%2$*1$d", {A::Int(3), A::Int(9)}, u"  9"},
        FormatCase{"Percent", u"100%%", {}, u"100%"},
        FormatCase{"PercentBeforeLetter", u"%%d %%n", {}, u"%d %n"},
        FormatCase{"Pointer", u"%p", {A::UInt(0x1f)}, u"0x1f"},
        FormatCase{"ExtraArgumentsIgnored", u"%@", {A::Obj(kA), A::Obj(kB)}, u"a"},
        FormatCase{"NoPlaceholders", u"plain", {}, u"plain"},
        FormatCase{"EmptyTemplate", u"", {}, u""}),
    [](const auto& info) { return std::string(info.param.name); });

// One bad placeholder refuses the whole template, with no partial text. Integers and reals are not
// converted into each other, even where the value would fit. Positions start at 1, so %0$@ fails
// like a position past the end, while surplus arguments are accepted in the first table. Widths
// and precisions have an upper limit, and a width passed for a star has one too; the longest width
// exceeds an int, so reading its digits must not wrap round to a small number. %n, which in C
// stores through a pointer, is refused even with an argument present.
INSTANTIATE_TEST_SUITE_P(
    Refused, FormatTable,
    ::testing::Values(
        FormatCase{"StrayPercentAtEnd", u"abc %", {A::Int(1)}, std::nullopt},
        FormatCase{"LonePercent", u"%", {}, std::nullopt},
        FormatCase{"WriteBack", u"%n", {A::Int(0)}, std::nullopt},
        FormatCase{"WriteBackWithLength", u"%hn", {A::Int(0)}, std::nullopt},
        FormatCase{"WriteBackPositional", u"%1$n", {A::Int(0)}, std::nullopt},
        FormatCase{"TooFewObjects", u"%@ %@", {A::Obj(kA)}, std::nullopt},
        FormatCase{"NoArguments", u"%s", {}, std::nullopt},
        FormatCase{"PositionPastArguments", u"%3$@", {A::Obj(kA), A::Obj(kB)}, std::nullopt},
        FormatCase{"PositionZero", u"%0$@", {A::Obj(kA)}, std::nullopt},
        FormatCase{"NumberForText", u"%@", {A::Int(1)}, std::nullopt},
        FormatCase{"TextForNumber", u"%d", {A::Obj(kA)}, std::nullopt},
        FormatCase{"IntegerForReal", u"%f", {A::Int(1)}, std::nullopt},
        FormatCase{"RealForInteger", u"%d", {A::Real(1)}, std::nullopt},
        FormatCase{"RealForChar", u"%c", {A::Real(1)}, std::nullopt},
        FormatCase{"UnknownConversion", u"%y", {A::Int(1)}, std::nullopt},
        FormatCase{"WideText", u"%ls", {A::Str("a")}, std::nullopt},
        FormatCase{"LongDoubleInteger", u"%Ld", {A::Int(1)}, std::nullopt},
        FormatCase{"HugeWidth", u"%99999d", {A::Int(1)}, std::nullopt},
        FormatCase{"HugePrecision", u"%.99999f", {A::Real(1)}, std::nullopt},
        FormatCase{"OverflowingWidth", u"%99999999999999999999d", {A::Int(1)}, std::nullopt},
        FormatCase{"HugeStarWidth", u"%*d", {A::Int(1000000), A::Int(1)}, std::nullopt},
        FormatCase{"TextStarWidth", u"%*d", {A::Obj(kA), A::Int(1)}, std::nullopt},
        FormatCase{"StarWithoutArgument", u"%*d", {}, std::nullopt},
        FormatCase{"EndsAfterPosition", u"%1$", {A::Obj(kA)}, std::nullopt},
        FormatCase{"EndsAfterFlags", u"%-", {A::Obj(kA)}, std::nullopt},
        FormatCase{"EndsAfterStarPrecision", u"%.*", {A::Int(1)}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Format, NumbersIgnoreTheProcessLocale) {
    // A program may switch to the user's locale; numbers still use ".".
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the string setlocale returns may be overwritten by the next call.
    std::string saved = previous ? previous : "C";
    // Null means the locale is not installed; the test then runs under the old one, and a failure
    // message says which it was. German would write 1,5.
    bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    auto result = Format(UString::Lit("%.1f"), {A::Real(1.5)});
    // Restored before the ASSERT, which leaves the function on failure and would pass the changed
    // locale on to later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->ToUTF8(), "1.5") << (switched ? "under de_DE" : "locale not installed");
}

// Random templates built from the characters that matter to the parser must
// never crash or read past the arguments, whatever comes of them.
TEST(Format, RandomTemplatesNeverCrash) {
    // The percent sign is listed four times among 52 characters, so about one pick in 13 is one;
    // listed once, most templates would hold no placeholder.
    const std::u16string alphabet = u"%%%%$*.-+ #0123456789lhqzLjtdiuoxXcCs@fFeEgGaApnyab\u00E9";
    const std::vector<FormatArg> argSets[] = {
        {},
        {A::Int(-3), A::Obj(kA)},
        {A::Real(1.5), A::Str("x\x8E"), A::UInt(7), A::Int(2)},
    };
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(1, 12);
    int produced = 0;
    for (int i = 0; i < 20000; ++i) {
        std::u16string templ;
        for (int n = length(random); n > 0; --n) templ.push_back(alphabet[pick(random)]);
        // The divisor is the number of argument sets; an added set stays unused until it changes
        // too.
        const auto& args = argSets[i % 3];
        if (auto result = Format(UString(templ), args)) ++produced;
    }
    // Guards against a Format that refuses everything, which would get through the loop without
    // filling any template.
    EXPECT_GT(produced, 0);
}

}  // namespace
}  // namespace plat
