/*
 * Turns a button mask, an icon number and the label keys into a row of buttons and an icon.
 * LayOutQuestion tests the mask bit by bit and appends as it goes, so the order of its tests is
 * the order of the buttons on screen.
 */
#include "services/ui/logic/QuestionLayout.h"

namespace {

constexpr const char* kContinueKey = "BtnContinue";
constexpr const char* kContinueAllKey = "BtnContinueAll";
constexpr const char* kBrowseKey = "BtnBrowse";
constexpr const char* kResumeKey = "BtnResume";
constexpr const char* kCancelKey = "BtnCancel";

constexpr int kStopIcon = 0;
constexpr int kNoteIcon = 1;
constexpr int kCautionIcon = 2;

bool Has(unsigned mask, unsigned bit) { return (mask & bit) != 0; }

std::string YesLabel(unsigned mask, const QuestionLabelKeys& keys) {
    // Compares the whole mask, not single bits: 1 and 3 read OK, but 11 (Yes, Cancel, No) reads
    // Yes and 0x101 reads Continue.
    if (mask == kQuestionMaskNotice || mask == kQuestionMaskOKCancel) return keys.ok;
    if (Has(mask, kQuestionContinueWording)) return kContinueKey;
    return keys.yes;
}

}  // namespace

ResumeButtonState ResumeStateForMask(unsigned mask) {
    // The enabled bit is tested first, so a mask with both 64 and 128 gives a working button.
    if (Has(mask, kQuestionResume)) return ResumeButtonState::Enabled;
    if (Has(mask, kQuestionResumeShown)) return ResumeButtonState::Disabled;
    return ResumeButtonState::Removed;
}

QuestionIcon IconForQuestion(int icon, unsigned mask) {
    // A negative icon with mask 3 gives Caution; just the bare mask 1 keeps the panel's image.
    if (icon < 0) return mask == kQuestionMaskNotice ? QuestionIcon::PanelDefault : QuestionIcon::Caution;
    switch (icon) {
        case kStopIcon: return QuestionIcon::Stop;
        case kNoteIcon: return QuestionIcon::Note;
        case kCautionIcon: return QuestionIcon::Caution;
        default: return QuestionIcon::None;
    }
}

QuestionLayout LayOutQuestion(unsigned mask, int icon, const QuestionLabelKeys& keys) {
    QuestionLayout layout;
    layout.icon = IconForQuestion(icon, mask);
    // Left: the rarer choices; right: the usual ones, the default last.
    const ResumeButtonState resume = ResumeStateForMask(mask);
    if (resume != ResumeButtonState::Removed)
        layout.buttons.push_back({QuestionButtonRole::Resume, kResumeKey, int(kQuestionResume),
                                  resume == ResumeButtonState::Enabled});
    if (Has(mask, kQuestionNoToAll))
        layout.buttons.push_back({QuestionButtonRole::NoToAll, keys.noAll, int(kQuestionNoToAll), true});
    if (Has(mask, kQuestionYesToAll))
        layout.buttons.push_back({QuestionButtonRole::YesToAll,
                                  Has(mask, kQuestionContinueWording) ? kContinueAllKey : keys.yesAll,
                                  int(kQuestionYesToAll), true});
    if (Has(mask, kQuestionCancel))
        layout.buttons.push_back({QuestionButtonRole::Cancel, kCancelKey, int(kQuestionCancel), true});
    if (Has(mask, kQuestionNo)) {
        layout.buttons.push_back({QuestionButtonRole::No, keys.no, int(kQuestionNo), true});
    } else if (Has(mask, kQuestionBrowse)) {
        // Answers 8 like No, so the answer alone can't tell the two apart; the browse flag does.
        layout.buttons.push_back({QuestionButtonRole::No, kBrowseKey, int(kQuestionNo), true});
        layout.browse = true;
    }
    // Added without testing its bit, so even mask 0 yields one button.
    layout.buttons.push_back({QuestionButtonRole::Yes, YesLabel(mask, keys), int(kQuestionYes), true});
    return layout;
}
