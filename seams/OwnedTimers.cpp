/*
 * Passes each timer to the shared scheduler and records its id in fIds, so that the destructor can
 * cancel exactly this owner's timers.
 */
#include "seams/OwnedTimers.h"

#include <algorithm>

namespace seams {

OwnedTimers::~OwnedTimers() {
    // The list may still hold finished ids; cancel ignores those.
    for (Scheduler::TimerId id : fIds) fScheduler.cancel(id);
}

// Prunes before it adds: with ids 1 and 2 kept and 1 finished, keeping 3 leaves 2 and 3.
Scheduler::TimerId OwnedTimers::Keep(Scheduler::TimerId id) {
    // Finished timers leave the list as new ones come, so it stays short.
    std::erase_if(fIds, [this](Scheduler::TimerId kept) { return !fScheduler.isPending(kept); });
    fIds.push_back(id);
    return id;
}

Scheduler::TimerId OwnedTimers::after(Scheduler::Duration delay, std::function<void()> task) {
    return Keep(fScheduler.after(delay, std::move(task)));
}

Scheduler::TimerId OwnedTimers::every(Scheduler::Duration interval, std::function<void()> task) {
    return Keep(fScheduler.every(interval, std::move(task)));
}

void OwnedTimers::cancel(Scheduler::TimerId id) {
    fScheduler.cancel(id);
    std::erase(fIds, id);
}

std::size_t OwnedTimers::pending() const {
    return std::size_t(std::count_if(fIds.begin(), fIds.end(),
                                     [this](Scheduler::TimerId id) { return fScheduler.isPending(id); }));
}

}  // namespace seams
