/*
 * Gives each scheduled task its own QTimer, kept in fTimers under an id that is not reused. Both
 * kinds of timer go through start(); an entry leaves the map when its one-shot fires or when it is
 * cancelled, and isPending() just asks the map.
 */
#include "seams/QtScheduler.h"

#include <QTimer>

namespace seams {

QtScheduler::QtScheduler(QObject* parent) : QObject(parent) { fClock.start(); }

QtScheduler::~QtScheduler() {
    // Cancelled and fired timers are no longer in the map; as children of this object they are
    // deleted by the event loop or with the QObject base.
    for (auto& [id, timer] : fTimers) delete timer;
}

Scheduler::TimerId QtScheduler::after(Duration delay, std::function<void()> task) {
    return start(delay, false, std::move(task));
}

Scheduler::TimerId QtScheduler::every(Duration interval, std::function<void()> task) {
    return start(interval, true, std::move(task));
}

Scheduler::TimerId QtScheduler::start(Duration delay, bool repeating, std::function<void()> task) {
    const TimerId id = fNextId++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(!repeating);
    timer->setTimerType(Qt::PreciseTimer);
    fTimers[id] = timer;
    connect(timer, &QTimer::timeout, this, [this, id, repeating, task = std::move(task)] {
        if (!repeating) {
            // Forget the timer before the task runs: the task may schedule or cancel others.
            auto it = fTimers.find(id);
            if (it == fTimers.end()) return;
            // Deletion waits for the event loop, because this timer is still delivering its own
            // timeout signal.
            it->second->deleteLater();
            fTimers.erase(it);
        }
        task();
    });
    // A negative delay counts as zero, so -5 ms fires on the next pass of the event loop.
    timer->start(std::chrono::milliseconds(delay.count() < 0 ? 0 : delay.count()));
    return id;
}

void QtScheduler::cancel(TimerId id) {
    auto it = fTimers.find(id);
    if (it == fTimers.end()) return;
    it->second->stop();
    it->second->deleteLater();
    fTimers.erase(it);
}

bool QtScheduler::isPending(TimerId id) const { return fTimers.count(id) != 0; }

Scheduler::Duration QtScheduler::now() const { return Duration(fClock.elapsed()); }

}  // namespace seams
