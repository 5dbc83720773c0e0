// A scheduler whose clock moves only when a test calls advance(): timers due by
// then run in time order (ties in the order they were made), including timers
// that the running tasks schedule within the advanced span.
#pragma once

#include "seams/Scheduler.h"

#include <map>
#include <utility>

namespace seams {

class ManualScheduler final : public Scheduler {
public:
    TimerId after(Duration delay, std::function<void()> task) override;
    TimerId every(Duration interval, std::function<void()> task) override;
    void cancel(TimerId id) override;
    bool isPending(TimerId id) const override;
    Duration now() const override { return fNow; }

    // Moves the clock forward by `span`, running every task that falls due.
    void advance(Duration span);
    // How many timers wait.
    std::size_t pendingCount() const { return fTimers.size(); }

private:
    struct Timer {
        Duration due;
        Duration interval;  // zero for a one-shot timer
        std::function<void()> task;
    };
    TimerId add(Duration delay, Duration interval, std::function<void()> task);

    Duration fNow{0};
    TimerId fNextId = 1;
    std::map<TimerId, Timer> fTimers;
};

}  // namespace seams
