// An editor's save carried through the file watch on a test's own clock: the
// watch holds a change until it has settled, and the test runs that wait out
// instead of sleeping through it.
#pragma once

#include <QCoreApplication>

#include <functional>

#include "browser/NFWManager.h"
#include "seams/ManualScheduler.h"
#include "support/WaitFor.h"

namespace testsupport {

// Waits (running the main thread's events) until the watch set its settle timer on `clock`, runs
// that timer out, then waits until `done` holds. False when either wait ran out.
inline bool SettleSave(seams::ManualScheduler& clock, const std::function<bool()>& done) {
    if (!WaitFor([&] {
            QCoreApplication::processEvents();
            return clock.pendingCount() >= 1;
        }))
        return false;
    clock.advance(browser::NFWManager::kSettleDelay);
    return WaitFor([&] {
        QCoreApplication::processEvents();
        return done();
    });
}

}  // namespace testsupport
