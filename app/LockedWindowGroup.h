// The group of locked windows, as the application delegate keeps it: a move
// of one moves the others by as much, a minimise minimises the others and a
// restore brings them back, the one brought to the front brings the others
// forward. The window given is always left out of the group.
#pragma once

#include <functional>
#include <vector>

#include "seams/Scheduler.h"

class NLockedWindow;
class QPoint;

class LockedWindowGroup {
public:
    // `closeTogether`: the "closeAllLocked" default now; `terminate`: the quit.
    LockedWindowGroup(seams::Scheduler& scheduler, std::function<bool()> closeTogether,
                      std::function<void()> terminate);
    ~LockedWindowGroup();
    LockedWindowGroup(const LockedWindowGroup&) = delete;
    LockedWindowGroup& operator=(const LockedWindowGroup&) = delete;

    // A closed locked window quits the program this long after.
    static constexpr seams::Scheduler::Duration kTerminateDelay{100};

    void Add(NLockedWindow* window);
    void Remove(NLockedWindow* window);
    const std::vector<NLockedWindow*>& Windows() const { return fWindows; }

    void OrderFrontExcept(NLockedWindow* window);
    // The user moved `window` by `delta`: the other locked windows follow.
    void MoveLockedWindowsBy(NLockedWindow* window, const QPoint& delta);
    void MiniaturizeLockedWindows(NLockedWindow* window);
    void DeminiaturizeLockedWindows(NLockedWindow* window);
    // A locked window is being closed: true when the close waits for the quit instead.
    bool CloseTakesAll(NLockedWindow* window);
    // The program ends: its windows close one by one, each of them alone.
    void SetEnding(bool ending) { fEnding = ending; }
    bool Moving() const { return fMoving; }

private:
    seams::Scheduler& fScheduler;
    std::function<bool()> fCloseTogether;
    std::function<void()> fTerminate;
    std::vector<NLockedWindow*> fWindows;
    bool fMoving = false;
    bool fEnding = false;
    seams::Scheduler::TimerId fTerminateTimer = seams::Scheduler::kNoTimer;
};
