#include "core/Token.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> AllTokens(const char* text, const char* delimiters) {
    CToken tokens(text);
    std::vector<std::string> out;
    while (const char* token = tokens.GetNextToken(delimiters)) out.push_back(token);
    return out;
}

struct TokenCase {
    const char* text;
    const char* delimiters;
    std::vector<std::string> tokens;
};

TEST(TokenTest, SplitsAtAnyDelimiterSkippingRuns) {
    const TokenCase cases[] = {
        {"a b  c", " ", {"a", "b", "c"}},
        {"  lead and trail  ", " ", {"lead", "and", "trail"}},
        {"one\r\ntwo\n\nthree\r", "\r\n", {"one", "two", "three"}},
        {"*.txt, *.doc;*.c", " ,;", {"*.txt", "*.doc", "*.c"}},
        {"nodelimiter", " ", {"nodelimiter"}},
        {"   ", " ", {}},
        {"", " ", {}},
        {"abc", "", {"abc"}},
        {"abc", nullptr, {"abc"}},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AllTokens(c.text, c.delimiters), c.tokens);
    }
}

TEST(TokenTest, NullTextGivesNoTokensAndZeroRest) {
    CToken tokens(nullptr);
    int rest = 99;
    EXPECT_EQ(tokens.GetNextToken(" ", &rest), nullptr);
    EXPECT_EQ(rest, 0);
}

TEST(TokenTest, RestReportsUnfinishedLastToken) {
    CToken tokens("line one\r\nline two\r\npart");
    int rest = -1;
    EXPECT_STREQ(tokens.GetNextToken("\r\n", &rest), "line one");
    EXPECT_EQ(rest, 0);
    EXPECT_STREQ(tokens.GetNextToken("\r\n", &rest), "line two");
    EXPECT_EQ(rest, 0);
    EXPECT_STREQ(tokens.GetNextToken("\r\n", &rest), "part");
    EXPECT_EQ(rest, 4);
    EXPECT_EQ(tokens.GetNextToken("\r\n", &rest), nullptr);
    EXPECT_EQ(rest, 0);
    EXPECT_EQ(tokens.GetNextToken("\r\n", &rest), nullptr);  // stays at the end
}

TEST(TokenTest, LastTokenBeforeFinalDelimiterIsComplete) {
    CToken tokens("done\n");
    int rest = -1;
    EXPECT_STREQ(tokens.GetNextToken("\r\n", &rest), "done");
    EXPECT_EQ(rest, 0);
    EXPECT_EQ(tokens.GetNextToken("\r\n", &rest), nullptr);
}

TEST(TokenTest, DelimitersMayChangeBetweenCalls) {
    CToken tokens("227 Entering Passive Mode (127,0,0,1,4,1)\r\n");
    EXPECT_STREQ(tokens.GetNextToken(" "), "227");
    EXPECT_STREQ(tokens.GetNextToken("("), "Entering Passive Mode ");
    EXPECT_STREQ(tokens.GetNextToken(","), "127");
    EXPECT_STREQ(tokens.GetNextToken(")"), "0,0,1,4,1");
}

TEST(TokenTest, WorksOnACopy) {
    std::string text = "a b";
    CToken tokens(text.c_str());
    text.assign("z z");
    EXPECT_STREQ(tokens.GetNextToken(" "), "a");
    EXPECT_EQ(text, "z z");
}

}  // namespace
