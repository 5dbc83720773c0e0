// Archive types by name, the escapes of listed names, and the forms in
// which names reach the programs.
#include <gtest/gtest.h>

#include "tools/ZipNames.h"
#include "tools/ZipTypes.h"

// Only the end of the last path component decides, and it is compared case by case: "a.TAR" has no
// type. A name needs something before the dot, so ".tar" has none, and neither has "a.tar/", which
// ends in a slash.
TEST(ZipTypes, TypeFromTheName) {
    const std::pair<const char*, EZipType> cases[] = {
        {"a.tar", kZipTar},          {"/x/y/a.tar", kZipTar},  {"a.tgz", kZipTgz},   {"a.tar.gz", kZipTgz},
        {"a.gz", kZipNone},          {"a.zip", kZipZip},       {"a.tbz", kZipTbz},   {"a.tar.bz", kZipTbz},
        {"a.bz", kZipNone},          {"a.tar.bz2", kZipNone},  {"a.TAR", kZipNone},  {"a.Zip", kZipNone},
        {"tar", kZipNone},           {".tar", kZipNone},       {"a.tar/", kZipNone}, {"dir.zip/inner", kZipNone},
    };
    for (const auto& [name, type] : cases) EXPECT_EQ(ZipType(name), type) << name;
    // The list holds gz and bz although "a.gz" and "a.bz" above have no type. The comparison fixes
    // its order too.
    EXPECT_EQ(ZipExtensionsArray(), (std::vector<std::string>{"tar", "zip", "tgz", "gz", "tbz", "bz"}));
}

TEST(ZipNames, EscapesDecode) {
    // The left column is what a listing shows, with C++ doubling each backslash: caf\303\251
    // stands for the bytes C3 A9. In \1234 the escape takes 123, octal for 83 or "S", and the 4
    // stays a plain character.
    const std::pair<const char*, std::string> cases[] = {
        {"caf\\303\\251", "caf\xC3\xA9"},
        {"\\303\\251t\\303\\251", "\xC3\xA9t\xC3\xA9"},
        {"back\\\\slash", "back\\slash"},
        {"line\\nbreak\\ttab", "line\nbreak\ttab"},
        {"end\\30", "end\\30"},        // too short for an octal escape
        {"x\\9yz", "x\\9yz"},          // not an escape at all
        {"\\1234", "S4"},              // three digits at most
        {"plain name", "plain name"},
        {"trailing\\", "trailing\\"},
    };
    for (const auto& [listed, bytes] : cases) EXPECT_EQ(zipnames::DecodeEscapes(listed), bytes) << listed;
    EXPECT_EQ(zipnames::ConvertName("caf\\303\\251")->ToUTF8(), "caf\xC3\xA9");
    // \351 is the byte E9, which UTF-8 does not allow before a "t", so no string comes back.
    EXPECT_FALSE(zipnames::ConvertName("\\351t\\351"));
    // zipinfo prints names as they are: a backslash there is one.
    EXPECT_EQ(zipnames::MemberBytes(kZipZip, "caf\\303"), "caf\\303");
    EXPECT_EQ(zipnames::MemberBytes(kZipTgz, "caf\\303\\251"), "caf\xC3\xA9");
}

TEST(ZipNames, ContainedPaths) {
    // Two dots count only as a whole component, so "..a/b.." passes. "dir/.." is refused even
    // though it climbs no higher than the top.
    const std::pair<const char*, bool> cases[] = {
        {"a.txt", true},      {"dir/a.txt", true},  {"dir/", true},         {"..a/b..", true},
        {"", false},          {"/etc/passwd", false}, {"../up", false},     {"dir/../../up", false},
        {"dir/..", false},    {"..", false},        {"a\nb", false},
    };
    for (const auto& [path, contained] : cases) EXPECT_EQ(zipnames::IsContainedPath(path), contained) << path;
    // The length is given because a view made from the bare literal would end at the zero and test
    // only "a".
    EXPECT_FALSE(zipnames::IsContainedPath(std::string_view("a\0b", 3)));
}

TEST(ZipNames, OperandsAndPatterns) {
    // A leading dash would read as an option; "./" keeps the same file and hides the dash. An
    // absolute path already starts with a slash.
    EXPECT_EQ(zipnames::Operand("-rf"), "./-rf");
    EXPECT_EQ(zipnames::Operand("/abs/-x.zip"), "/abs/-x.zip");
    EXPECT_EQ(zipnames::Operand("plain"), "plain");
    EXPECT_EQ(zipnames::ExactPattern("-T"), "\\-T");
    // The closing bracket stays bare: once its opening one is escaped it ends no set.
    EXPECT_EQ(zipnames::ExactPattern("a[1]*?\\b"), "a\\[1]\\*\\?\\\\b");
    EXPECT_EQ(zipnames::ExactPattern("x-y"), "x-y");
    EXPECT_EQ(zipnames::LastComponent("dir/sub/"), "sub");
    EXPECT_EQ(zipnames::LastComponent("file"), "file");
}
