// Timers bound to their owner: an object that schedules tasks capturing
// itself holds one of these as a member, and every task still pending when
// the owner goes is cancelled with it, so none runs on a destroyed object.
#pragma once

#include <functional>
#include <vector>

#include "seams/Scheduler.h"

namespace seams {

class OwnedTimers {
public:
    explicit OwnedTimers(Scheduler& scheduler) : fScheduler(scheduler) {}
    ~OwnedTimers();
    OwnedTimers(const OwnedTimers&) = delete;
    OwnedTimers& operator=(const OwnedTimers&) = delete;

    Scheduler::TimerId after(Scheduler::Duration delay, std::function<void()> task);
    Scheduler::TimerId every(Scheduler::Duration interval, std::function<void()> task);
    void cancel(Scheduler::TimerId id);
    bool isPending(Scheduler::TimerId id) const { return fScheduler.isPending(id); }
    // How many of the owner's timers are still pending.
    std::size_t pending() const;

private:
    Scheduler::TimerId Keep(Scheduler::TimerId id);

    Scheduler& fScheduler;
    std::vector<Scheduler::TimerId> fIds;
};

}  // namespace seams
