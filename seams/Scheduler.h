// Every delay and timer of the windows goes through a Scheduler, so a test can
// run a 0.5 s retry or a 55 s timed sheet on a manual clock instead of waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace seams {

class Scheduler {
public:
    using Duration = std::chrono::milliseconds;
    using TimerId = std::uint64_t;  // 0 is never a timer
    static constexpr TimerId kNoTimer = 0;

    virtual ~Scheduler() = default;

    // Runs `task` once on the main thread after `delay`.
    virtual TimerId after(Duration delay, std::function<void()> task) = 0;
    // Runs `task` every `interval` until cancelled.
    virtual TimerId every(Duration interval, std::function<void()> task) = 0;
    // Cancels a pending timer; an unknown or finished id is ignored.
    virtual void cancel(TimerId id) = 0;
    virtual bool isPending(TimerId id) const = 0;
    // Time on the scheduler's own clock, from an arbitrary start.
    virtual Duration now() const = 0;
};

}  // namespace seams
