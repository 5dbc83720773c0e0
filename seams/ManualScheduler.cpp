#include "seams/ManualScheduler.h"

#include <algorithm>

namespace seams {

Scheduler::TimerId ManualScheduler::add(Duration delay, Duration interval,
                                        std::function<void()> task) {
    const TimerId id = fNextId++;
    fTimers[id] = Timer{fNow + std::max(delay, Duration(0)), interval, std::move(task)};
    return id;
}

Scheduler::TimerId ManualScheduler::after(Duration delay, std::function<void()> task) {
    return add(delay, Duration(0), std::move(task));
}

Scheduler::TimerId ManualScheduler::every(Duration interval, std::function<void()> task) {
    // A zero interval would run for ever within one advance(); one millisecond is the floor.
    const Duration step = std::max(interval, Duration(1));
    return add(step, step, std::move(task));
}

void ManualScheduler::cancel(TimerId id) { fTimers.erase(id); }

bool ManualScheduler::isPending(TimerId id) const { return fTimers.count(id) != 0; }

void ManualScheduler::advance(Duration span) {
    const Duration end = fNow + std::max(span, Duration(0));
    for (;;) {
        // The earliest due timer; ids break ties, so timers run in the order they were made.
        auto next = fTimers.end();
        for (auto it = fTimers.begin(); it != fTimers.end(); ++it) {
            if (it->second.due > end) continue;
            if (next == fTimers.end() || it->second.due < next->second.due) next = it;
        }
        if (next == fTimers.end()) break;
        fNow = next->second.due;
        std::function<void()> task = next->second.task;
        if (next->second.interval.count() > 0) {
            next->second.due += next->second.interval;
        } else {
            fTimers.erase(next);
        }
        task();
    }
    fNow = end;
}

}  // namespace seams
