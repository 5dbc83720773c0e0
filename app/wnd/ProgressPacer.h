// The pacing of the window's progress bar: transfers report many times a
// second, the bar changes at most about once a second. A value that arrives
// too soon waits and is tried again every half second, so the latest value
// always arrives; a finished value (above 0.999) shows at once.
#pragma once

#include <functional>

#include "seams/Scheduler.h"

class ProgressPacer {
public:
    static constexpr seams::Scheduler::Duration kMinimumGap{1000};
    static constexpr seams::Scheduler::Duration kRetryDelay{500};
    static constexpr double kFinished = 0.999;

    // `show` gets the percentage (fraction x 100).
    ProgressPacer(seams::Scheduler& scheduler, std::function<void(double percent)> show);
    ~ProgressPacer();
    ProgressPacer(const ProgressPacer&) = delete;
    ProgressPacer& operator=(const ProgressPacer&) = delete;

    // Starts the clock as if a value had just been shown.
    void Start();
    // A fraction from 0 to 1; anything outside is clamped.
    void SetValue(double fraction);

private:
    seams::Scheduler& fScheduler;
    std::function<void(double)> fShow;
    seams::Scheduler::Duration fLastShown{0};
    seams::Scheduler::TimerId fRetry = seams::Scheduler::kNoTimer;
};
