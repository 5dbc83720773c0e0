// Which buttons a question shows for its button mask, what they read and
// what they answer, and which icon it carries. Every button answers its own
// mask bit, except Browse, which takes the No button's place and answer.
#pragma once

#include <string>
#include <vector>

#include "services/ui/logic/QuestionLabels.h"

// Bits of a question's button mask.
enum EQuestionButtons : unsigned {
    kQuestionYes = 1,        // always shown: OK, Yes or Continue
    kQuestionCancel = 2,
    kQuestionYesToAll = 4,
    kQuestionNo = 8,
    kQuestionNoToAll = 16,
    kQuestionBrowse = 32,    // the No button as Browse, when 8 is absent
    kQuestionResume = 64,
    kQuestionResumeShown = 128,  // Resume shown but disabled, when 64 is absent
    kQuestionContinueWording = 0x100,  // Continue texts for 1 and 4; no button
};

// Masks the engine sends.
inline constexpr unsigned kQuestionMaskNotice = kQuestionYes;
inline constexpr unsigned kQuestionMaskOKCancel = kQuestionYes | kQuestionCancel;

enum class QuestionButtonRole { Yes, Cancel, YesToAll, No, NoToAll, Resume };

struct QuestionButton {
    QuestionButtonRole role;
    std::string labelKey;
    int answer;
    bool enabled;
    bool operator==(const QuestionButton&) const = default;
};

enum class QuestionIcon {
    Stop,          // 0
    Note,          // 1
    Caution,       // 2, and negative icons
    None,          // above 2
    PanelDefault,  // negative icon with a notice mask: the panel's own image
};

enum class ResumeButtonState { Removed, Disabled, Enabled };

struct QuestionLayout {
    // In the order they stand in the button row, left to right.
    std::vector<QuestionButton> buttons;
    QuestionIcon icon = QuestionIcon::None;
    bool browse = false;  // the No button reads Browse
};

ResumeButtonState ResumeStateForMask(unsigned mask);
QuestionIcon IconForQuestion(int icon, unsigned mask);
QuestionLayout LayOutQuestion(unsigned mask, int icon, const QuestionLabelKeys& keys);
