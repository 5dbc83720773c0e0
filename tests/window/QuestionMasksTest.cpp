// The engine's named question masks against what the question sheet makes of
// them: each mask keeps the number the window and the stored answers expect,
// and lays out the buttons its name says.
#include "engine/Questions.h"

#include <gtest/gtest.h>

#include <vector>

#include "services/ui/logic/QuestionLabels.h"
#include "services/ui/logic/QuestionLayout.h"

namespace {

using Role = QuestionButtonRole;

struct MaskCase {
    const char* name;
    std::uint32_t mask;
    std::uint32_t value;  // the number on the wire
    std::vector<Role> buttons;  // left to right, as the sheet lays them out
};

class NamedMasks : public ::testing::TestWithParam<MaskCase> {};

TEST_P(NamedMasks, KeepTheirValueAndShowTheirButtons) {
    const MaskCase& c = GetParam();
    EXPECT_EQ(c.mask, c.value) << c.name;
    std::vector<Role> shown;
    for (const QuestionButton& button : LayOutQuestion(c.mask, 2, QuestionLabelKeys()).buttons)
        shown.push_back(button.role);
    EXPECT_EQ(shown, c.buttons) << c.name;
}

using namespace question;

INSTANTIATE_TEST_SUITE_P(
    Vocabulary, NamedMasks,
    ::testing::Values(
        MaskCase{"OK", kMaskOk, 1, {Role::Yes}},
        MaskCase{"OK, Cancel", kMaskOkCancel, 3, {Role::Cancel, Role::Yes}},
        MaskCase{"OK, Cancel, Yes to all", kMaskOkCancelYesToAll, 7, {Role::YesToAll, Role::Cancel, Role::Yes}},
        MaskCase{"OK, Cancel, No", kMaskOkCancelNo, 11, {Role::Cancel, Role::No, Role::Yes}},
        MaskCase{"Replace, Cancel, Skip", kMaskReplaceCancelSkip, 11, {Role::Cancel, Role::No, Role::Yes}},
        MaskCase{"the two all buttons", kMaskToAllButtons, 20, {Role::NoToAll, Role::YesToAll, Role::Yes}},
        MaskCase{"all five buttons", kMaskAllButtons, 31,
                 {Role::NoToAll, Role::YesToAll, Role::Cancel, Role::No, Role::Yes}},
        MaskCase{"Replace, Cancel, Skip, all", kMaskReplaceCancelSkip | kMaskToAllButtons, 31,
                 {Role::NoToAll, Role::YesToAll, Role::Cancel, Role::No, Role::Yes}},
        MaskCase{"with resume", kMaskReplaceCancelSkip | kButtonResume, 75,
                 {Role::Resume, Role::Cancel, Role::No, Role::Yes}},
        MaskCase{"with resume disabled", kMaskReplaceCancelSkip | kMarkResumeDisabled, 139,
                 {Role::Resume, Role::Cancel, Role::No, Role::Yes}}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return "Mask" + std::to_string(info.index); });

TEST(NamedMasks, ResumeIsEnabledOnlyWhenOffered) {
    EXPECT_EQ(ResumeStateForMask(kMaskReplaceCancelSkip | kButtonResume), ResumeButtonState::Enabled);
    EXPECT_EQ(ResumeStateForMask(kMaskReplaceCancelSkip | kMarkResumeDisabled), ResumeButtonState::Disabled);
    EXPECT_EQ(ResumeStateForMask(kMaskAllButtons), ResumeButtonState::Removed);
}

TEST(NamedMasks, EachButtonAnswersItsOwnBit) {
    // The sheet answers with the bit of the button pressed; the engine reads
    // that number as the answer code.
    const std::vector<std::pair<std::uint32_t, unsigned>> bits = {
        {kButtonYes, kQuestionYes},         {kButtonCancel, kQuestionCancel}, {kButtonYesToAll, kQuestionYesToAll},
        {kButtonNo, kQuestionNo},           {kButtonNoToAll, kQuestionNoToAll}, {kButtonResume, kQuestionResume},
    };
    for (const auto& [engine, sheet] : bits) EXPECT_EQ(engine, sheet);
    const std::uint32_t offered = kMaskAllButtons | kButtonResume;
    for (const QuestionButton& button : LayOutQuestion(offered, 2, QuestionLabelKeys()).buttons)
        EXPECT_NE(offered & static_cast<std::uint32_t>(button.answer), 0u) << button.labelKey;
    EXPECT_EQ(std::uint32_t{kButtonYes}, std::uint32_t{kAnswerYes});
    EXPECT_EQ(std::uint32_t{kButtonCancel}, std::uint32_t{kAnswerCancel});
    EXPECT_EQ(std::uint32_t{kButtonNo}, std::uint32_t{kAnswerNo});
}

TEST(NamedMasks, MarksThatMeanTwoThingsKeepTheirBits) {
    // 32: "incomplete on the server" with FtpFileIncompl, the Browse button elsewhere.
    EXPECT_EQ(kMarkIncompleteOnServer, 32u);
    EXPECT_EQ(kMarkIncompleteOnServer, std::uint32_t{kQuestionBrowse});
    // 128: resume shown disabled in a mask, resume all as an answer.
    EXPECT_EQ(kMarkResumeDisabled, 128u);
    EXPECT_EQ(kMarkResumeDisabled, std::uint32_t{kQuestionResumeShown});
    EXPECT_EQ(kMarkResumeDisabled, std::uint32_t{kAnswerResumeAll});
    EXPECT_EQ(kMarkContinueWording, std::uint32_t{kQuestionContinueWording});
}

}  // namespace
