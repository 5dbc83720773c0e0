/*
 * Decides between menu and action for one press with a single timer. MouseDown arms it, leaving
 * the button cancels it, and MouseUp performs the action unless fActionDone says the menu was
 * already shown.
 */
#include "controls/logic/HoldButtonLogic.h"

HoldButtonLogic::HoldButtonLogic(seams::Scheduler& scheduler, Hooks hooks)
    : fScheduler(scheduler), fHooks(std::move(hooks)) {}

// The pending callback captures this, so it must not outlive the object.
HoldButtonLogic::~HoldButtonLogic() { Cancel(); }

void HoldButtonLogic::Schedule(seams::Scheduler::Duration delay) {
    Cancel();
    fTimer = fScheduler.after(delay, [this] {
        // Cleared before the hook runs, so the spent timer no longer counts as pending.
        fTimer = seams::Scheduler::kNoTimer;
        DelayedAction();
    });
}

void HoldButtonLogic::Cancel() {
    if (fTimer != seams::Scheduler::kNoTimer) fScheduler.cancel(fTimer);
    fTimer = seams::Scheduler::kNoTimer;
}

void HoldButtonLogic::MouseDown() {
    fActionDone = false;
    fDelayedAction = true;
    Schedule(kHoldForMenuDelay);
    if (fHooks.setHighlighted) fHooks.setHighlighted(true);
}

void HoldButtonLogic::MouseDragged(bool inside) {
    if (!inside) {
        if (fHooks.setHighlighted) fHooks.setHighlighted(false);
        fDelayedAction = false;
        Cancel();
        return;
    }
    if (fTimer == seams::Scheduler::kNoTimer && !fActionDone) Schedule(kHoldForMenuRearmDelay);
    fDelayedAction = true;
    if (fHooks.setHighlighted) fHooks.setHighlighted(true);
}

void HoldButtonLogic::DelayedAction() {
    fDelayedAction = false;
    // When no menu was shown, fActionDone stays false and the release still performs the action.
    if (fHooks.showMenu && fHooks.showMenu()) fActionDone = true;
}

void HoldButtonLogic::MouseUp(bool inside) {
    if (fHooks.setHighlighted) fHooks.setHighlighted(false);
    fDelayedAction = false;
    Cancel();
    if (!fActionDone && inside && fHooks.performAction) fHooks.performAction();
}
