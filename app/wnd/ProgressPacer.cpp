/*
 * Passes progress values on to a callback, holding back early ones with a single scheduler timer
 * that carries the newest value.
 */
#include "app/wnd/ProgressPacer.h"

#include <algorithm>
#include <cmath>

ProgressPacer::ProgressPacer(seams::Scheduler& scheduler, std::function<void(double)> show)
    : fScheduler(scheduler), fShow(std::move(show)), fLastShown(scheduler.now()) {}

// The pending callback captures this, so it must not outlive the pacer.
ProgressPacer::~ProgressPacer() { fScheduler.cancel(fRetry); }

void ProgressPacer::Start() { fLastShown = fScheduler.now(); }

void ProgressPacer::SetValue(double fraction) {
    fScheduler.cancel(fRetry);
    fRetry = seams::Scheduler::kNoTimer;
    if (std::isnan(fraction)) fraction = 0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    // A value arriving 300 ms after the last one shown is retried at 800 and shows at 1300.
    if (fraction <= kFinished && fScheduler.now() - fLastShown <= kMinimumGap) {
        fRetry = fScheduler.after(kRetryDelay, [this, fraction] {
            fRetry = seams::Scheduler::kNoTimer;
            SetValue(fraction);
        });
        return;
    }
    fShow(fraction * 100.0);
    fLastShown = fScheduler.now();
}
