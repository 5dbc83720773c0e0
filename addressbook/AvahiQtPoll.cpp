/*
 * Lets the Avahi client library run on Qt's event loop by filling in its table of poll functions.
 * The constructor installs the file-local functions; Avahi calls them to create, change and free
 * watches and timeouts, and Qt's signals carry readiness and expiry back to Avahi's callbacks.
 * Each watch or timeout is a heap struct that holds parentless Qt objects, so the matching free
 * function has to release both.
 */
#include "addressbook/AvahiQtPoll.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <climits>

// Avahi's opaque watch and timeout types are ours to define.
struct AvahiWatch {
    int fd = -1;
    AvahiWatchEvent happened = static_cast<AvahiWatchEvent>(0);
    AvahiWatchCallback callback = nullptr;
    void* userdata = nullptr;
    QSocketNotifier* readable = nullptr;
    QSocketNotifier* writable = nullptr;
};

struct AvahiTimeout {
    QTimer* timer = nullptr;
    AvahiTimeoutCallback callback = nullptr;
    void* userdata = nullptr;
};

namespace {

// The notifiers go through deleteLater: a watch may be freed by its own
// callback while the notifier's signal is still being delivered. Nothing
// touches the watch after its callback returns.
void Notify(AvahiWatch* watch, AvahiWatchEvent event) {
    // Stored before the callback runs, so that a call to WatchGetEvents from inside it returns the
    // event being delivered.
    watch->happened = event;
    watch->callback(watch, watch->fd, event, watch->userdata);
}

// The events are a bit mask, and both notifiers are set each time: AVAHI_WATCH_IN alone turns
// reading on and writing off.
void SetEvents(AvahiWatch* watch, AvahiWatchEvent events) {
    watch->readable->setEnabled((events & AVAHI_WATCH_IN) != 0);
    watch->writable->setEnabled((events & AVAHI_WATCH_OUT) != 0);
}

AvahiWatch* WatchNew(const AvahiPoll*, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                     void* userdata) {
    auto* watch = new AvahiWatch;
    watch->fd = fd;
    watch->callback = callback;
    watch->userdata = userdata;
    watch->readable = new QSocketNotifier(fd, QSocketNotifier::Read);
    watch->writable = new QSocketNotifier(fd, QSocketNotifier::Write);
    QObject::connect(watch->readable, &QSocketNotifier::activated, [watch] { Notify(watch, AVAHI_WATCH_IN); });
    QObject::connect(watch->writable, &QSocketNotifier::activated, [watch] { Notify(watch, AVAHI_WATCH_OUT); });
    // A QSocketNotifier starts out enabled, so the directions not asked for must be switched off
    // here.
    SetEvents(watch, events);
    return watch;
}

void WatchUpdate(AvahiWatch* watch, AvahiWatchEvent events) { SetEvents(watch, events); }

AvahiWatchEvent WatchGetEvents(AvahiWatch* watch) { return watch->happened; }

void WatchFree(AvahiWatch* watch) {
    for (QSocketNotifier* notifier : {watch->readable, watch->writable}) {
        // Disabled and disconnected first, because the notifiers outlive the watch until the event
        // loop deletes them, and their lambdas hold a pointer to it.
        notifier->setEnabled(false);
        QObject::disconnect(notifier, nullptr, nullptr, nullptr);
        notifier->deleteLater();
    }
    delete watch;
}

// Milliseconds from now until the absolute time Avahi gives.
int MillisecondsUntil(const struct timeval* when) {
    struct timeval now {};
    gettimeofday(&now, nullptr);
    // The microsecond part may be negative: from 10.9 s to 12.1 s gives 2 * 1000 + (-800000 /
    // 1000) = 1200 ms.
    const long long ms = (static_cast<long long>(when->tv_sec) - now.tv_sec) * 1000 +
                         (static_cast<long long>(when->tv_usec) - now.tv_usec) / 1000;
    // A time already past becomes 0, which fires on the next pass of the event loop; a very
    // distant one is capped at what QTimer's int interval holds.
    return static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX));
}

void Arm(AvahiTimeout* timeout, const struct timeval* when) {
    // A null time disarms the timeout but keeps it, so a later TimeoutUpdate can start it again.
    if (when == nullptr) {
        timeout->timer->stop();
        return;
    }
    timeout->timer->start(MillisecondsUntil(when));
}

AvahiTimeout* TimeoutNew(const AvahiPoll*, const struct timeval* when, AvahiTimeoutCallback callback,
                         void* userdata) {
    auto* timeout = new AvahiTimeout;
    timeout->callback = callback;
    timeout->userdata = userdata;
    timeout->timer = new QTimer;
    timeout->timer->setSingleShot(true);
    QObject::connect(timeout->timer, &QTimer::timeout,
                     [timeout] { timeout->callback(timeout, timeout->userdata); });
    Arm(timeout, when);
    return timeout;
}

void TimeoutUpdate(AvahiTimeout* timeout, const struct timeval* when) { Arm(timeout, when); }

void TimeoutFree(AvahiTimeout* timeout) {
    timeout->timer->stop();
    QObject::disconnect(timeout->timer, nullptr, nullptr, nullptr);
    timeout->timer->deleteLater();
    delete timeout;
}

}  // namespace

AvahiQtPoll::AvahiQtPoll() {
    poll_.userdata = this;
    poll_.watch_new = WatchNew;
    poll_.watch_update = WatchUpdate;
    poll_.watch_get_events = WatchGetEvents;
    poll_.watch_free = WatchFree;
    poll_.timeout_new = TimeoutNew;
    poll_.timeout_update = TimeoutUpdate;
    poll_.timeout_free = TimeoutFree;
}
