/*
 * Checks how names sent by a server are turned into local file names, and which listed names count
 * as usable. The two rules differ on purpose in these tables: a slash or a line break is rewritten
 * by the first and refused by the second. Both refuse an empty name, the two dot names and an
 * embedded zero byte.
 */
#include "core/LocalName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
    std::string remote;
    bool accepted;
    std::string local;  // when accepted
};

// Each slash becomes a colon, so "../../etc/passwd" ends as the single component
// "..:..:etc:passwd". Control characters become one underscore apiece, and 255 bytes is the
// longest name accepted.
TEST(LocalNameTest, RemoteNamesBecomeOneSafeComponent) {
    const NameCase cases[] = {
        {"", false, ""},
        {".", false, ""},
        {"..", false, ""},
        {std::string("a\0b", 3), false, ""},
        {std::string(256, 'x'), false, ""},
        {std::string(255, 'x'), true, std::string(255, 'x')},
        {"readme.txt", true, "readme.txt"},
        {" leading and inner  blanks ", true, " leading and inner  blanks "},
        {".profile", true, ".profile"},
        {"...", true, "..."},
        {"../../etc/passwd", true, "..:..:etc:passwd"},
        {"/", true, ":"},
        {"/..", true, ":.."},
        {"a/b", true, "a:b"},
        {"docs -> /var/docs", true, "docs -> :var:docs"},
        {"bell\x07\ttab\r\nline\x7f", true, "bell__tab__line_"},
        {"caf\xc3\xa9", true, "caf\xc3\xa9"},  // non-ASCII bytes are kept
        {"back\\slash", true, "back\\slash"},   // not a separator here
    };
    for (const NameCase& c : cases) {
        // The preset value shows that a refusal leaves the output untouched.
        std::string out = "unchanged";
        EXPECT_EQ(SafeLocalComponent(c.remote, &out), c.accepted) << c.remote;
        EXPECT_EQ(out, c.accepted ? c.local : "unchanged") << c.remote;
    }
}

TEST(LocalNameTest, OneRuleSaysWhichListedNamesAreUsable) {
    const struct {
        std::string name;
        bool usable;
    } cases[] = {
        {"", false},           {".", false},         {"..", false},        {"a/b", false},
        {"/", false},          {std::string("a\0b", 3), false},           {"line\rend", false},
        {"line\nend", false}, {"\r\n", false},      {"...", true},        {".profile", true},
        {"tab\tand\x07" "bell", true},  {" blanks ", true},  {"caf\xc3\xa9", true}, {"back\\slash", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsUsableRemoteName(c.name), c.usable) << c.name;
}

// A null output asks for the verdict alone.
TEST(LocalNameTest, CheckWithoutOutput) {
    EXPECT_TRUE(SafeLocalComponent("name", nullptr));
    EXPECT_FALSE(SafeLocalComponent("..", nullptr));
}

}  // namespace
