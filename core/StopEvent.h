// A request flag that other threads raise and a worker's waits wake on (the
// stop request of a worker, the disconnect request of a connection). The
// value is guarded by its own mutex like a CProtected<bool>, and an eventfd
// is readable exactly while the value is true, so a wait can poll() it beside
// a socket or a pipe and end the moment the request is made.
#pragma once

#include <mutex>

class CStopEvent {
public:
    CStopEvent();
    ~CStopEvent();
    CStopEvent(const CStopEvent&) = delete;
    CStopEvent& operator=(const CStopEvent&) = delete;

    // Sets the value and the changed flag; the event follows the value.
    void Set(bool value);
    // The value; clears the changed flag (as every read of a locked value does).
    bool Get();
    // Reads and clears the changed flag.
    bool TakeChanged();
    // Readable while the value is true; -1 when no eventfd could be made, and
    // the waits then see the request at the end of their time-out.
    int Fd() const { return fFd; }

private:
    std::mutex fMutex;
    bool fValue = false;
    bool fChanged = false;
    int fFd = -1;
};

// Which requests a wait ends on, and their events.
struct SStopEvents {
    static constexpr int kCount = 2;
    int fds[kCount] = {-1, -1};
};
