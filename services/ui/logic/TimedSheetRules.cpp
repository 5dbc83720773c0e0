/*
 * Picks an expired sheet's answer, testing Resume first, so the box counts only without it; other
 * default codes pass through unchanged.
 */
#include "services/ui/logic/TimedSheetRules.h"

#include "seams/SheetRequest.h"

int TimedSheetAnswer(int defaultCode, bool resumeEnabled, std::optional<bool> applyToAllOn) {
    if (resumeEnabled) return seams::kSheetResume;
    if (applyToAllOn) {
        if (*applyToAllOn && defaultCode == seams::kSheetOK) return seams::kSheetYesToAll;
        if (!*applyToAllOn && defaultCode == seams::kSheetYesToAll) return seams::kSheetOK;
    }
    return defaultCode;
}
