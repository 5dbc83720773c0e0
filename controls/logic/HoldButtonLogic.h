// The press-and-hold rule of the delayed button (back and forward): a short
// click performs the action; holding the button for half a second asks the
// target for a menu instead. Leaving the button while pressed cancels both;
// coming back re-arms the menu with a shorter wait. Every wait runs on the
// scheduler, so tests drive it with the manual clock.
#pragma once

#include <functional>

#include "seams/Scheduler.h"

inline constexpr seams::Scheduler::Duration kHoldForMenuDelay{500};
inline constexpr seams::Scheduler::Duration kHoldForMenuRearmDelay{400};

class HoldButtonLogic {
public:
    struct Hooks {
        // Pops up the target's menu; false when the target has none.
        std::function<bool()> showMenu;
        std::function<void()> performAction;
        std::function<void(bool)> setHighlighted;
    };

    HoldButtonLogic(seams::Scheduler& scheduler, Hooks hooks);
    ~HoldButtonLogic();
    HoldButtonLogic(const HoldButtonLogic&) = delete;
    HoldButtonLogic& operator=(const HoldButtonLogic&) = delete;

    // A disabled button leaves the press to the platform: call nothing.
    void MouseDown();
    void MouseDragged(bool inside);
    void MouseUp(bool inside);

    bool MenuShownForThisPress() const { return fActionDone; }
    bool HoldPending() const { return fDelayedAction; }

private:
    void Schedule(seams::Scheduler::Duration delay);
    void Cancel();
    void DelayedAction();

    seams::Scheduler& fScheduler;
    Hooks fHooks;
    seams::Scheduler::TimerId fTimer = seams::Scheduler::kNoTimer;
    bool fActionDone = false;
    bool fDelayedAction = false;
};
