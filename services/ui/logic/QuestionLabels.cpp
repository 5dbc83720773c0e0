/*
 * Keeps one shared set of label keys, created with the defaults on first use; a reference from
 * Current() therefore shows later changes too.
 */
#include "services/ui/logic/QuestionLabels.h"

namespace QuestionLabels {

namespace {

QuestionLabelKeys& Keys() {
    static QuestionLabelKeys keys;
    return keys;
}

void Replace(std::string& slot, const char* key) {
    // Null keeps the present key, which may itself be temporary.
    if (key) slot = key;
}

}  // namespace

const QuestionLabelKeys& Current() { return Keys(); }

void SetButtonOKTemp(const std::string& okKey) { Keys().ok = okKey; }

void SetButtonsTextTemp(const char* yes, const char* no, const char* yesAll, const char* noAll) {
    Replace(Keys().yes, yes);
    Replace(Keys().no, no);
    Replace(Keys().yesAll, yesAll);
    Replace(Keys().noAll, noAll);
}

void SetButtonsTextDef() { Keys() = QuestionLabelKeys(); }

}  // namespace QuestionLabels
