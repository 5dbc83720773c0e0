/*
 * Applies what happens to one locked window to the others in the list. Each operation gets the
 * window it started from, skips it, and works on the rest through their lock and hidden marks.
 * Closing is different: it is put off and turned into a single delayed quit. The group holds plain
 * pointers and does not own the windows, so a window has to be removed before it is destroyed.
 */
#include "app/LockedWindowGroup.h"

#include <QPoint>
#include <QWidget>

#include <algorithm>

#include "app/NLockedWindow.h"

LockedWindowGroup::LockedWindowGroup(seams::Scheduler& scheduler, std::function<bool()> closeTogether,
                                     std::function<void()> terminate)
    : fScheduler(scheduler), fCloseTogether(std::move(closeTogether)), fTerminate(std::move(terminate)) {}

// The timer's callback uses this object, so it must not fire after the group is gone.
LockedWindowGroup::~LockedWindowGroup() { fScheduler.cancel(fTerminateTimer); }

void LockedWindowGroup::Add(NLockedWindow* window) {
    // Adding a window twice keeps one entry, so a move is not applied to it twice.
    if (std::find(fWindows.begin(), fWindows.end(), window) == fWindows.end()) fWindows.push_back(window);
}

void LockedWindowGroup::Remove(NLockedWindow* window) {
    fWindows.erase(std::remove(fWindows.begin(), fWindows.end(), window), fWindows.end());
}

void LockedWindowGroup::OrderFrontExcept(NLockedWindow* window) {
    if (!window->IsLocked()) return;
    for (NLockedWindow* other : fWindows)
        if (other != window && other->IsLocked() && other->Window().isVisible()) other->Window().raise();
    // The window asked for stays the front one.
    window->Window().raise();
}

void LockedWindowGroup::MoveLockedWindowsBy(NLockedWindow* window, const QPoint& delta) {
    // Moving the others can report moves of their own; those end here instead of being passed
    // round the group again.
    if (fMoving) return;
    fMoving = true;
    for (NLockedWindow* other : fWindows)
        if (other != window && other->IsLocked() && other->Window().isVisible())
            other->MoveFrameOrigin(other->iLastOrigin() + delta);
    fMoving = false;
}

void LockedWindowGroup::MiniaturizeLockedWindows(NLockedWindow* window) {
    for (NLockedWindow* other : fWindows) {
        if (other == window || !other->IsLocked() || !other->Window().isVisible()) continue;
        // Marked first, so its own minimise takes no one else along.
        other->setIIsHidden(true);
        other->Window().showMinimized();
    }
}

void LockedWindowGroup::DeminiaturizeLockedWindows(NLockedWindow* window) {
    for (NLockedWindow* other : fWindows) {
        // The hidden mark alone decides; the lock is not asked again here.
        if (other == window || !other->iIsHidden()) continue;
        other->setIIsHidden(false);
        other->Window().showNormal();
        other->Window().raise();
    }
}

bool LockedWindowGroup::CloseTakesAll(NLockedWindow* window) {
    // The setting is asked at each close, so a change to it takes effect at once. While the
    // program is ending, closes go through normally.
    if (fEnding || !window->IsLocked() || !fCloseTogether || !fCloseTogether()) return false;
    // The window stays until the quit closes it with the others.
    if (!fScheduler.isPending(fTerminateTimer))
        fTerminateTimer = fScheduler.after(kTerminateDelay, [this] {
            fTerminateTimer = seams::Scheduler::kNoTimer;
            if (fTerminate) fTerminate();
        });
    return true;
}
