/*
 * Maps an item's facts and up to two answers to one action by a fixed order of tests, without
 * state or side effects. Each test returns as soon as it applies, so their order is the
 * precedence.
 */
#include "core/ExistingItem.h"

#include "core/PortComm.h"

namespace existing {

namespace {

SDecision ResumeOr(const SFacts& facts, EAction otherwise) {
    // Resuming over 300 existing bytes gives offset 300; the other action always starts at 0.
    if (facts.resumable) return {EAction::kResume, facts.existingSize};
    return {otherwise, 0};
}

}  // namespace

bool MayResume(const SResumeNeeds& needs) {
    // Strictly smaller: a file of equal size has nothing left to copy and cannot be resumed.
    return needs.keepsByteCount && needs.writesAtOffset && needs.readsAtOffset &&
           needs.existingSize < needs.sourceSize;
}

bool IsToAll(unsigned answer) {
    return answer == kAnswerYesToAll || answer == kAnswerNoToAll || answer == kAnswerResumeAll;
}

SDecision Decide(const SFacts& facts, unsigned answer, unsigned remembered) {
    if (facts.ownPartOnly && !facts.resumable) return {EAction::kReplace, 0};
    switch (remembered) {
        case kAnswerYesToAll: return {EAction::kReplace, 0};
        case kAnswerNoToAll: return {EAction::kSkip, 0};
        // An item that cannot go on is asked about on its own.
        case kAnswerResumeAll:
            if (facts.resumable) return {EAction::kResume, facts.existingSize};
            break;
        default: break;
    }
    switch (answer) {
        // Reached only when no remembered answer settled the item, which is what makes
        // DecideAsking put its question.
        case 0: return {EAction::kAsk, 0};
        case kAnswerCancel: return {EAction::kCancel, 0};
        case kAnswerNo:
        case kAnswerNoToAll: return {EAction::kSkip, 0};
        case kAnswerNewName: return {EAction::kNewName, 0};
        case kAnswerResume:
        case kAnswerResumeAll: return ResumeOr(facts, EAction::kReplace);
        case kAnswerYes:
        case kAnswerYesToAll: return {EAction::kReplace, 0};
        // An answer no button gives never puts anything over the existing item.
        default: return {EAction::kCancel, 0};
    }
}

}  // namespace existing
