/*
 * Exercises a string wrapper that can hold text, an empty string or no string at all, and checks
 * that these states stay apart through conversion, joining, searching, template filling and path
 * editing. Expected values are mostly compared as UTF-16 units through Show, which gives a missing
 * string a visible marker, while a null Get() confirms that there is none. Many calls edit the
 * object in place, so later checks in a test often start from the text the earlier ones left. Path
 * edits and template filling on a missing string are expected to leave it missing.
 */
#include "core/CString.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using plat::UString;

// The view measures the text up to its first zero unit, so a literal with a zero inside would be
// cut short there.
UString U(const char16_t* s) { return UString(std::u16string_view(s)); }
CString C(const char16_t* s) { return CString(U(s)); }

// The text for messages; "<none>" for none.
std::u16string Show(const CString& s) { return s.Get() ? s.Get()->Units() : u"<none>"; }

TEST(CString, ConstructionReadsMacRomanAssignmentReadsAscii) {
    CString constructed("\xE9");
    EXPECT_EQ(Show(constructed), u"\u00C8");  // 0xE9 is E grave in Mac OS Roman
    EXPECT_EQ(Show(CString("caf\x8E")), u"caf\u00E9");

    CString assigned;
    assigned = "\xE9";
    // The byte lies outside ASCII, so assignment yields no string, where the constructor above
    // decoded the same byte.
    EXPECT_EQ(assigned.Get(), nullptr);
    assigned = "plain";
    EXPECT_EQ(Show(assigned), u"plain");
    // Assigning null drops the text held before, so a reused object does not keep "plain".
    assigned = static_cast<const char*>(nullptr);
    EXPECT_EQ(assigned.Get(), nullptr);
    EXPECT_EQ(CString(static_cast<const char*>(nullptr)).Get(), nullptr);
}

TEST(CString, NoneAndEmptyDiffer) {
    CString none, otherNone, empty(U(u""));
    EXPECT_TRUE(none == otherNone);
    EXPECT_FALSE(none == empty);
    EXPECT_TRUE(none != empty);
    // IsEmpty is true for both states, so code that must tell them apart has to look at Get() or
    // compare with null.
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(none == static_cast<const UString*>(nullptr));
    EXPECT_FALSE(empty == static_cast<const UString*>(nullptr));
    EXPECT_TRUE(C(u"a") == U(u"a"));
    EXPECT_FALSE(C(u"A") == C(u"a"));  // exact, no case folding
    EXPECT_TRUE(C(u"a").IsValueTheSame(C(u"a")));
}

TEST(CString, CopiesAndPointerAssignmentAreIndependent) {
    UString source = U(u"abc");
    CString a(&source);
    CString b = a;
    b += U(u"d");
    EXPECT_EQ(Show(a), u"abc");
    EXPECT_EQ(Show(b), u"abcd");
    // The pointer refers to the string that a itself holds. An assignment that released the old
    // string before reading the new one would lose the text here.
    a = a.Get();  // the same string: nothing changes
    EXPECT_EQ(Show(a), u"abc");
    a = a;
    EXPECT_EQ(Show(a), u"abc");
    a = static_cast<const UString*>(nullptr);
    EXPECT_EQ(a.Get(), nullptr);
}

TEST(CString, UniStrNamesConvertBothWays) {
    plat::HFSUniStr255 name;
    name.length = 3;
    name.unicode[0] = u'a';
    name.unicode[1] = 0x00E9;
    name.unicode[2] = u'b';
    EXPECT_EQ(Show(CString(name)), u"a\u00E9b");
    CString assigned;
    assigned = name;
    EXPECT_EQ(Show(assigned), u"a\u00E9b");

    name.length = 400;  // a damaged length is clamped to the array
    EXPECT_EQ(CString(name).Length(), 255u);
}

TEST(CString, GetUniStrTakesAtMost255Units) {
    plat::HFSUniStr255 name;
    CString::GetUniStr(UString(std::u16string(300, u'x')), &name);
    EXPECT_EQ(name.length, 255);
    EXPECT_EQ(name.unicode[254], u'x');
    CString::GetUniStr(U(u"ab"), &name);
    EXPECT_EQ(name.length, 2);
    EXPECT_EQ(name.unicode[1], u'b');
    // A missing source resets the length, so the 2 from the previous call does not make old units
    // look like a name.
    CString::GetUniStr(nullptr, &name);
    EXPECT_EQ(name.length, 0);
    CString::GetUniStr(U(u"ab"), nullptr);  // no name record: nothing to fill
}

TEST(CString, ToXStringGivesMacRoman) {
    EXPECT_STREQ(XString(C(u"caf\u00E9")).c_str(), "caf\x8E");
    EXPECT_STREQ(XString(CString()).c_str(), "");
    // U+65E5 has no Mac OS Roman byte and becomes a single question mark, with its neighbours
    // kept.
    EXPECT_STREQ(XString(C(u"a\u65E5b")).c_str(), "a?b");
}

// A nullopt side means no string and u"" an empty one, so a row can tell them apart. GoogleTest
// uses the name as the case's suffix, so it must be unique and made of letters, digits or
// underscores.
struct JoinCase {
    const char* name;
    std::optional<std::u16string> left, right, expected;
};

class CStringJoin : public ::testing::TestWithParam<JoinCase> {};

CString Make(const std::optional<std::u16string>& s) { return s ? CString(UString(*s)) : CString(); }

TEST_P(CStringJoin, NoneSideGivesTheOther) {
    const auto& c = GetParam();
    CString joined = Make(c.left) + Make(c.right);
    EXPECT_TRUE(joined == Make(c.expected)) << Show(joined).size();
    CString appended = Make(c.left);
    appended += Make(c.right);
    EXPECT_TRUE(appended == Make(c.expected));
    // These operators take an actual UString, by value or by address, so rows without a right side
    // cannot use them.
    if (c.right) {
        UString right(*c.right);
        EXPECT_TRUE(Make(c.left) + right == Make(c.expected));
        EXPECT_TRUE(Make(c.left) + &right == Make(c.expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CStringJoin,
                         ::testing::Values(JoinCase{"BothNone", std::nullopt, std::nullopt, std::nullopt},
                                           JoinCase{"LeftNone", std::nullopt, u"b", u"b"},
                                           JoinCase{"RightNone", u"a", std::nullopt, u"a"},
                                           JoinCase{"EmptyAndNone", u"", std::nullopt, u""},
                                           JoinCase{"Both", u"a", u"b", u"ab"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CString, SelfAppendDoubles) {
    CString s = C(u"ab");
    // Source and destination are one object, so the append must not lose or reread its own units
    // as the text grows.
    s += s;
    EXPECT_EQ(Show(s), u"abab");
}

TEST(CString, SubtractRemovesOnlyASuffix) {
    CString s = C(u"file.txt");
    s -= U(u".doc");
    EXPECT_EQ(Show(s), u"file.txt");
    s -= U(u".txt");
    EXPECT_EQ(Show(s), u"file");
    CString none;
    none -= U(u"x");
    EXPECT_EQ(none.Get(), nullptr);
    s -= static_cast<const UString*>(nullptr);
    EXPECT_EQ(Show(s), u"file");
}

TEST(CString, LengthCharAndSearch) {
    CString s = C(u"a/b/c");
    EXPECT_EQ(s.Length(), 5u);
    EXPECT_EQ(s.GetChar(1), u'/');
    // Index 5 equals the length and is already out of range, which gives 0 and not an error.
    EXPECT_EQ(s.GetChar(5), 0);
    EXPECT_EQ(CString().GetChar(0), 0);
    EXPECT_EQ(s.Find(U(u"/")), 1);
    EXPECT_EQ(s.FindRev(U(u"/")), 3);
    // An empty search text counts as not found, unlike std::u16string::find, which would return 0.
    EXPECT_EQ(s.Find(U(u"")), -1);
    EXPECT_EQ(s.Find(nullptr), -1);
    EXPECT_EQ(CString().Find(U(u"a")), -1);
    EXPECT_EQ(CString().FindRev(U(u"a")), -1);
}

TEST(CString, CopyToUnicode) {
    // The filler reveals any write beyond the text: copying "ab" must leave the last two units
    // alone.
    std::vector<char16_t> buffer(4, u'#');
    EXPECT_FALSE(CString().CopyToUnicode(buffer.data()));
    EXPECT_TRUE(C(u"ab").CopyToUnicode(buffer.data()));
    EXPECT_EQ(std::u16string(buffer.begin(), buffer.end()), u"ab##");  // no terminator
    // Five units do not fit a capacity of four, so the copy is refused.
    EXPECT_FALSE(C(u"abcde").CopyToUnicode(buffer.data(), buffer.size()));
    EXPECT_FALSE(C(u"ab").CopyToUnicode(nullptr));
}

TEST(CString, GetFromResFindsTheTextOrKeepsTheKey) {
    CString s;
    EXPECT_TRUE(s.GetFromRes("MsgDisksView"));
    EXPECT_EQ(s.ToUTF8(), "Disks");
    // An unknown key still returns true and becomes the text itself, so the result cannot tell a
    // found text from a missing one. A null key returns false and keeps the previous text.
    EXPECT_TRUE(s.GetFromRes("MsgNoSuchKeyAnywhere"));
    EXPECT_EQ(s.ToUTF8(), "MsgNoSuchKeyAnywhere");
    EXPECT_FALSE(s.GetFromRes(nullptr));
    EXPECT_EQ(s.ToUTF8(), "MsgNoSuchKeyAnywhere");
}

TEST(CString, Insert1ParamCText) {
    CString s = C(u"Cannot open %s.");
    EXPECT_TRUE(s.Insert1Param("caf\x8E"));  // engine names are Mac OS Roman bytes
    EXPECT_EQ(Show(s), u"Cannot open caf\u00E9.");
    s = C(u"[%s]");
    // A null argument is shown as a question mark and the call still succeeds.
    EXPECT_TRUE(s.Insert1Param(static_cast<const char*>(nullptr)));
    EXPECT_EQ(Show(s), u"[?]");
}

TEST(CString, InsertOnNoneFails) {
    CString none;
    EXPECT_FALSE(none.Insert1Param("x"));
    EXPECT_FALSE(none.Insert1Param(U(u"x")));
    EXPECT_FALSE(none.Insert2Params(U(u"x"), U(u"y")));
    EXPECT_EQ(none.Get(), nullptr);
}

TEST(CString, Insert2ParamsShowsNullFirstArgumentAsQuestionMark) {
    CString s = C(u"Move %@ to %@?");
    UString second = U(u"/b");
    EXPECT_TRUE(s.Insert2Params(nullptr, &second));
    EXPECT_EQ(Show(s), u"Move ? to /b?");
}

TEST(CString, Insert3ParamsPositional) {
    CString s = C(u"%3$@-%2$@-%1$@");
    // The numbers in the markers choose the arguments, so the third argument fills the first
    // place.
    EXPECT_TRUE(s.Insert3Params(U(u"a"), U(u"b"), U(u"c")));
    EXPECT_EQ(Show(s), u"c-b-a");
}

TEST(CString, TemplateThatCannotBeFilledKeepsTheText) {
    // One string cannot fill these: three markers for one value, a number format, a lone per cent
    // sign at the end, and %n. A refused call must leave the template unchanged, with no marker
    // half filled.
    for (const char16_t* templ : {u"%@ %@ %@", u"%d", u"bad %", u"%n"}) {
        CString s = C(templ);
        EXPECT_FALSE(s.Insert1Param(U(u"x"))) << Show(s).size();
        EXPECT_EQ(Show(s), templ);
    }
}

struct SlashCase {
    const char16_t* in;
    const char16_t* out;
};

TEST(CString, AddFinishedSlashPicksTheSeparator) {
    // A backslash is added when the text has backslashes and no slash, as in C:\a. Any slash wins,
    // so a\b/c gains a slash, and so does abc, which has neither. An existing ending is not
    // doubled, and an empty path stays empty so that it does not turn into the root.
    const SlashCase cases[] = {{u"/a", u"/a/"},        {u"/a/", u"/a/"},       {u"abc", u"abc/"},
                               {u"C:\\a", u"C:\\a\\"}, {u"C:\\", u"C:\\"},     {u"a\\b/c", u"a\\b/c/"},
                               {u"", u""}};
    for (const auto& c : cases) {
        CString s = C(c.in);
        s.AddFinishedSlash();
        EXPECT_EQ(Show(s), c.out) << std::u16string(c.in).size();
    }
    CString none;
    none.AddFinishedSlash();
    EXPECT_EQ(none.Get(), nullptr);
}

TEST(CString, RemoveFinishedSlashByType) {
    struct Case {
        ESrvTypes type;
        const char16_t* in;
        const char16_t* out;
    };
    const Case cases[] = {
        {kSrvTypeUnix, u"/", u"/"},           {kSrvTypeUnix, u"/a/", u"/a"},
        {kSrvTypeDOS, u"C:\\", u"C:\\"},       {kSrvTypeDOS, u"C:\\a\\", u"C:\\a"},
        {kSrvTypeVMS, u"/a/", u"/a/"},         {kSrvTypeVMS, u"[a]\\", u"[a]\\"},
        {kSrvTypeGuess, u"/a/", u"/a"},        {kSrvTypeGuess, u"C:\\a\\", u"C:\\a"},
        {kSrvTypeOther, u"/a/", u"/a"},        {kSrvTypeDOS, u"/a/", u"/a/"},
        {kSrvTypeUnix, u"C:\\a\\", u"C:\\a\\"}, {kSrvTypeGuess, u"a//", u"a/"},
        {kSrvTypeUnix, u"", u""},
    };
    for (const auto& c : cases) {
        CString s = C(c.in);
        s.RemoveFinishedSlash(c.type);
        EXPECT_EQ(Show(s), c.out) << "type " << c.type << " input size " << std::u16string(c.in).size();
    }
}

TEST(CString, AddVMSSubDir) {
    CString vms = C(u"[a.b]");
    // The new name goes inside the closing bracket, after a dot. Text without brackets, as in the
    // next case, is joined with a slash.
    vms.AddVMSSubDir(U(u"c"));
    EXPECT_EQ(Show(vms), u"[a.b.c]");
    CString unix = C(u"/a");
    unix.AddVMSSubDir(U(u"c"));
    EXPECT_EQ(Show(unix), u"/a/c");
    CString empty = C(u"");
    empty.AddVMSSubDir(U(u"c"));
    EXPECT_EQ(Show(empty), u"");
    CString none;
    none.AddVMSSubDir(U(u"c"));
    EXPECT_EQ(none.Get(), nullptr);
    vms.AddVMSSubDir(nullptr);
    EXPECT_EQ(Show(vms), u"[a.b.c]");
}

TEST(CString, RemoveLinkDest) {
    // The cut does not need a whole arrow: "ab > c -> d" ends at the first > because a space
    // precedes it, while "a>b" stays whole. One hyphen goes with the mark, so "-->x" leaves "-",
    // and the spaces before it go too.
    const SlashCase cases[] = {
        {u"name -> target", u"name"},     {u"abc", u"abc"},           {u"a>b", u"a>b"},
        {u">abc", u""},                   {u"-->x", u"-"},            {u"my link  ->  /x/y", u"my link"},
        {u"a - b -> c", u"a - b"},        {u"x->", u"x"},             {u"", u""},
        {u"ab > c -> d", u"ab"},
    };
    for (const auto& c : cases) {
        CString s = C(c.in);
        s.RemoveLinkDest();
        EXPECT_EQ(Show(s), c.out) << CString(U(c.in)).ToUTF8();
    }
}

TEST(CString, PathComponents) {
    EXPECT_EQ(Show(C(u"/a/b/").LastPathComponent()), u"b");
    EXPECT_EQ(Show(C(u"/a/b").SuperPathComponent()), u"/a");
    EXPECT_EQ(Show(C(u"/a").StringByAppendingPathComponent(U(u"b"))), u"/a/b");
    // The type makes the backslash a separator, and the one at the end does not count as an empty
    // last component.
    EXPECT_EQ(Show(C(u"C:\\DIR\\").LastRemotePathComponent(kSrvTypeDOS)), u"DIR");
    CString path = C(u"/a/");
    // The base already ends in a slash, and the join must not double it.
    path.AppendPathComponent(U(u"b"));
    EXPECT_EQ(Show(path), u"/a/b");
    path.AppendPathComponent(nullptr);
    EXPECT_EQ(Show(path), u"/a/b");

    CString none;
    EXPECT_EQ(none.LastPathComponent().Get(), nullptr);
    EXPECT_EQ(none.SuperPathComponent().Get(), nullptr);
    EXPECT_EQ(none.LastRemotePathComponent(kSrvTypeUnix).Get(), nullptr);
    // Unlike +=, which takes over the right side when the left is missing, this creates no string.
    none.AppendPathComponent(U(u"b"));
    EXPECT_EQ(none.Get(), nullptr);
}

}  // namespace
