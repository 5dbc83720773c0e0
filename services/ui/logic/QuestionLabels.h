// The label keys of a question's buttons. A caller may replace them for the
// next sheet (the reconnect question reads "Retry", the file-exists question
// "Replace" and "Skip"); showing a sheet puts the defaults back, so a
// temporary label lasts one sheet. Main thread only.
#pragma once

#include <string>

struct QuestionLabelKeys {
    std::string ok = "BtnOK";
    std::string yes = "BtnYes";
    std::string no = "BtnNo";
    std::string yesAll = "BtnYesAll";
    std::string noAll = "BtnNoAll";
    bool operator==(const QuestionLabelKeys&) const = default;
};

namespace QuestionLabels {

// The keys the next question uses.
const QuestionLabelKeys& Current();
// Replaces the OK key for the next sheet.
void SetButtonOKTemp(const std::string& okKey);
// Replaces each key that is given (not null) for the next sheet.
void SetButtonsTextTemp(const char* yes, const char* no, const char* yesAll, const char* noAll);
// Restores all five defaults.
void SetButtonsTextDef();

}  // namespace QuestionLabels
