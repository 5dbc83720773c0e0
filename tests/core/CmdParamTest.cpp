/*
 * Checks that CCmdParam holds its own copies of up to three texts and keeps a null apart from an
 * empty text, through construction, assignment and Set.
 */
#include "core/CmdParam.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CmdParamTest, CopiesTextsAndKeepsNullsAbsent) {
    std::string first = "from";
    CCmdParam params(first.c_str(), nullptr, "");
    first = "changed";
    EXPECT_STREQ(params.First(), "from");
    EXPECT_EQ(params.Second(), nullptr);
    EXPECT_STREQ(params.Third(), "");
    EXPECT_EQ(params.Get(-1), nullptr);
    EXPECT_EQ(params.Get(3), nullptr);
    EXPECT_EQ(CCmdParam().First(), nullptr);
}

TEST(CmdParamTest, AssignmentAndSetReplaceAllThree) {
    CCmdParam a("1", "2", "3");
    CCmdParam b;
    b = a;
    a.Set("x");
    EXPECT_STREQ(b.Third(), "3");
    EXPECT_STREQ(a.First(), "x");
    EXPECT_EQ(a.Second(), nullptr);
    EXPECT_EQ(a.Third(), nullptr);
}

TEST(CmdParamTest, SetFromItsOwnTextsIsSafe) {
    CCmdParam p("old name", "new name");
    // The arguments point into the very object being changed, so Set must finish reading all three
    // before it lets go of an old text.
    p.Set(p.Second(), p.First(), p.First());
    EXPECT_STREQ(p.First(), "new name");
    EXPECT_STREQ(p.Second(), "old name");
    EXPECT_STREQ(p.Third(), "old name");
}

}  // namespace
