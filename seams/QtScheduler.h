// The scheduler of the running program: Qt timers on the main thread.
#pragma once

#include "seams/Scheduler.h"

#include <QElapsedTimer>
#include <QObject>

#include <map>
#include <memory>

class QTimer;

namespace seams {

class QtScheduler final : public QObject, public Scheduler {
public:
    explicit QtScheduler(QObject* parent = nullptr);
    ~QtScheduler() override;

    TimerId after(Duration delay, std::function<void()> task) override;
    TimerId every(Duration interval, std::function<void()> task) override;
    void cancel(TimerId id) override;
    bool isPending(TimerId id) const override;
    Duration now() const override;

private:
    TimerId start(Duration delay, bool repeating, std::function<void()> task);

    // Started once in the constructor, so now() counts milliseconds from there.
    QElapsedTimer fClock;
    // Starts at 1 because 0 is kNoTimer.
    TimerId fNextId = 1;
    // Holds pending timers only: a one-shot's entry goes before its task runs, while a repeating
    // one stays until cancelled.
    std::map<TimerId, QTimer*> fTimers;
};

}  // namespace seams
