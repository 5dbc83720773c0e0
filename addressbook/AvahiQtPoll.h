// Avahi's event-loop interface served by Qt's event loop: a watched file
// descriptor is a pair of QSocketNotifiers, a timeout a single-shot QTimer.
// Avahi ships a Qt adapter only for Qt 5, hence this one.
#pragma once

#include <avahi-common/watch.h>

class AvahiQtPoll {
public:
    AvahiQtPoll();
    AvahiQtPoll(const AvahiQtPoll&) = delete;
    AvahiQtPoll& operator=(const AvahiQtPoll&) = delete;

    // Valid while this object lives; every watch and timeout made through it
    // must be freed before (the Avahi client frees its own when it goes).
    const AvahiPoll* Poll() const { return &poll_; }

private:
    AvahiPoll poll_{};
};
