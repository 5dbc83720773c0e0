// The engine's one question helper against the real answer channel: what it
// reads of an answer's text (never past the announced bytes, nothing of a
// refused or missing payload), the mask and key the window sees, and whether
// the answer stays in the client's answer table.
#include "engine/Questions.h"

#include <gtest/gtest.h>

#include <string>

#include "core/XString.h"
#include "engine/LoginHarness.h"

namespace {

struct AnswerCase {
    const char* what;
    int code;             // the answer code the window gives
    std::string text;     // the bytes sent with it
    int expectedCode;     // what Ask returns
    std::string expectedText;
};

class AskReadsTheAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AskReadsTheAnswer, AsTheChannelDeliveredIt) {
    const AnswerCase& c = GetParam();
    logintest::ClientHarness h;
    h.answer = c.code;
    h.answerText = c.text;
    ASSERT_EQ(h.client->OpenPipe(), 0);
    int answer = 0;
    XString text = "left over";
    h.Run([&] {
        const plat::Value request = question::TextRequest("the question");
        answer = question::Ask(*h.client, FtpFileExistErr, question::kMaskReplaceCancelSkip, &request, &text);
    });
    EXPECT_EQ(answer, c.expectedCode) << c.what;
    EXPECT_EQ(text.str(), c.expectedText) << c.what;
    ASSERT_EQ(h.questions.size(), 1u) << c.what;
    EXPECT_EQ(h.questions[0].code, FtpFileExistErr);
    EXPECT_EQ(h.questions[0].mask, question::kMaskReplaceCancelSkip);
    EXPECT_EQ(h.questions[0].text, "the question");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AskReadsTheAnswer,
    ::testing::Values(
        AnswerCase{"no text", kAnswerYes, "", kAnswerYes, ""},
        AnswerCase{"a new name", kAnswerNewName, "renamed.txt", kAnswerNewName, "renamed.txt"},
        AnswerCase{"a user and a password", kAnswerYes, "anna\nsecret", kAnswerYes, "anna\nsecret"},
        AnswerCase{"a zero byte inside", kAnswerNewName, std::string("short\0tail", 10), kAnswerNewName, "short"},
        AnswerCase{"one byte", kAnswerNewName, "x", kAnswerNewName, "x"},
        AnswerCase{"longer than an answer may be", kAnswerNewName, std::string(kMaxAnswerLength + 1, 'n'),
                   kAnswerCancel, ""}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return "Answer" + std::to_string(info.index); });

TEST(AskRemembers, TheAnswerForItsCodeUnlessToldToForget) {
    logintest::ClientHarness h;
    h.answer = kAnswerYesToAll;
    ASSERT_EQ(h.client->OpenPipe(), 0);
    h.Run([&] {
        const plat::UString request = question::TextRequest("kept");
        (void)question::Ask(*h.client, FtpDirCreateErr, question::kMaskOkCancelYesToAll, &request);
        (void)question::Ask(*h.client, FtpHostNameErr, question::kMaskOkCancel, &request, nullptr,
                            question::EMemory::kForget);
    });
    EXPECT_EQ(h.client->RememberedAnswer(FtpDirCreateErr), std::uint32_t{kAnswerYesToAll});
    EXPECT_EQ(h.client->RememberedAnswer(FtpHostNameErr), 0u);
    // The error stays the last question's key for the caller to clear.
    EXPECT_EQ(h.client->fError, FtpHostNameErr);
}

TEST(AnswerText, ReadsOnlyTheAnnouncedBytes) {
    // A buffer with no terminator within the announced length: only those bytes count.
    CPortComm::AnswerBuffer data(new char[4]{'a', 'b', 'c', 'd'});
    EXPECT_EQ(question::AnswerText(data, 2).str(), "ab");
    EXPECT_EQ(question::AnswerText(data, 0).str(), "");
    EXPECT_EQ(question::AnswerText(CPortComm::AnswerBuffer(), 7).str(), "");
}

}  // namespace
