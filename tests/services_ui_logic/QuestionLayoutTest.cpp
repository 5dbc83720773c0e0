// A question's buttons by mask: what they read, what they answer, where they
// stand, and the label keys that last one sheet.
#include "services/ui/logic/QuestionLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/ui/logic/QuestionLabels.h"

namespace {

using Role = QuestionButtonRole;

// The defaulted comparison covers all three fields, so one EXPECT_EQ on two vectors catches a
// wrong label, answer, enabled state, count or order of buttons.
struct Shown {
    std::string label;
    int answer;
    bool enabled;
    bool operator==(const Shown&) const = default;
};

// Lays the mask out with freshly built default label keys rather than QuestionLabels::Current(),
// so labels set temporarily elsewhere cannot change the table's results.
std::vector<Shown> ShownFor(unsigned mask) {
    std::vector<Shown> shown;
    for (const QuestionButton& b : LayOutQuestion(mask, 2, QuestionLabelKeys()).buttons)
        shown.push_back({b.labelKey, b.answer, b.enabled});
    return shown;
}

struct MaskCase {
    const char* what;
    unsigned mask;
    std::vector<Shown> buttons;  // left to right
};

class QuestionMasks : public ::testing::TestWithParam<MaskCase> {};

TEST_P(QuestionMasks, ShowTheButtonsOfTheirBits) {
    EXPECT_EQ(ShownFor(GetParam().mask), GetParam().buttons) << GetParam().what;
}

// An answer is usually the value of the button's own bit. Bit 32 differs: it relabels the No
// button, which still answers 8. Bit 128 only makes Resume visible, and 64 enables it. 0x100
// changes wording alone, so 0x100 + 1 + 4 still answers 1 and 4. The button of bit 1 stands last
// in each row, and reads BtnOK only when it is alone or beside Cancel.
INSTANTIATE_TEST_SUITE_P(
    Table, QuestionMasks,
    ::testing::Values(
        MaskCase{"notice", 1, {{"BtnOK", 1, true}}},
        MaskCase{"OK and Cancel", 3, {{"BtnCancel", 2, true}, {"BtnOK", 1, true}}},
        MaskCase{"Yes and No", 1 + 8, {{"BtnNo", 8, true}, {"BtnYes", 1, true}}},
        MaskCase{"Continue wording", 0x100 + 1 + 4,
                 {{"BtnContinueAll", 4, true}, {"BtnContinue", 1, true}}},
        MaskCase{"Browse in place of No", 1 + 32, {{"BtnBrowse", 8, true}, {"BtnYes", 1, true}}},
        MaskCase{"No wins over Browse", 1 + 8 + 32, {{"BtnNo", 8, true}, {"BtnYes", 1, true}}},
        MaskCase{"Resume shown disabled", 1 + 128, {{"BtnResume", 64, false}, {"BtnYes", 1, true}}},
        MaskCase{"Resume enabled", 1 + 64 + 128, {{"BtnResume", 64, true}, {"BtnYes", 1, true}}},
        MaskCase{"default mask 31",
                 31,
                 {{"BtnNoAll", 16, true},
                  {"BtnYesAll", 4, true},
                  {"BtnCancel", 2, true},
                  {"BtnNo", 8, true},
                  {"BtnYes", 1, true}}},
        MaskCase{"every button",
                 0xFF,
                 {{"BtnResume", 64, true},
                  {"BtnNoAll", 16, true},
                  {"BtnYesAll", 4, true},
                  {"BtnCancel", 2, true},
                  {"BtnNo", 8, true},
                  {"BtnYes", 1, true}}}));

// Browse and No both answer 8, so the browse flag is what tells them apart. With both bits set, 1
// + 8 + 32, the button is a plain No and the flag stays false.
TEST(QuestionLayout, OnlyBrowseMarksTheNoButtonAsBrowse) {
    EXPECT_TRUE(LayOutQuestion(1 + 32, 2, {}).browse);
    EXPECT_FALSE(LayOutQuestion(1 + 8 + 32, 2, {}).browse);
    EXPECT_FALSE(LayOutQuestion(1, 2, {}).browse);
}

// A negative icon number leaves the choice to the mask: -1 gives Caution for mask 3, which has a
// Cancel button, but PanelDefault for the one-button mask 1.
TEST(QuestionLayout, IconsByNumberAndTheNegativeRule) {
    struct Case {
        int icon;
        unsigned mask;
        QuestionIcon expected;
    };
    for (const Case& c : {Case{0, 3, QuestionIcon::Stop}, Case{1, 3, QuestionIcon::Note},
                          Case{2, 3, QuestionIcon::Caution}, Case{3, 3, QuestionIcon::None},
                          Case{-1, 3, QuestionIcon::Caution}, Case{-1, 1, QuestionIcon::PanelDefault}})
        EXPECT_EQ(IconForQuestion(c.icon, c.mask), c.expected) << c.icon << " / " << c.mask;
}

// Bit 64 is enough by itself to enable Resume; 128 without it keeps the button but disabled.
TEST(QuestionLayout, ResumeStates) {
    EXPECT_EQ(ResumeStateForMask(1), ResumeButtonState::Removed);
    EXPECT_EQ(ResumeStateForMask(128), ResumeButtonState::Disabled);
    EXPECT_EQ(ResumeStateForMask(64), ResumeButtonState::Enabled);
}

// The keys are static state shared by the whole process. The null third argument leaves the yesAll
// key at its default.
TEST(QuestionLabels, TemporaryKeysReplaceOnlyWhatIsGivenUntilTheDefaultsReturn) {
    QuestionLabels::SetButtonsTextTemp("BtnOver", "BtnSkip", nullptr, "BtnSkipAll");
    QuestionLabels::SetButtonOKTemp("BtnRetry");
    const QuestionLabelKeys& keys = QuestionLabels::Current();
    EXPECT_EQ(keys.yes, "BtnOver");
    EXPECT_EQ(keys.no, "BtnSkip");
    EXPECT_EQ(keys.yesAll, "BtnYesAll");
    EXPECT_EQ(keys.noAll, "BtnSkipAll");
    // Mask 3 puts the OK button last, and that takes the key from SetButtonOKTemp, not the yes key
    // "BtnOver".
    EXPECT_EQ(LayOutQuestion(3, 2, keys).buttons.back().labelKey, "BtnRetry");
    // Without this reset the temporary keys would stay set for whatever runs later in the same
    // process.
    QuestionLabels::SetButtonsTextDef();
    EXPECT_EQ(QuestionLabels::Current(), QuestionLabelKeys());
}

}  // namespace
