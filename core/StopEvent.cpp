#include "core/StopEvent.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

CStopEvent::CStopEvent() : fFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CStopEvent::~CStopEvent() {
    if (fFd >= 0) close(fFd);
}

void CStopEvent::Set(bool value) {
    std::lock_guard lock(fMutex);
    if (fFd >= 0 && value != fValue) {
        std::uint64_t count = 1;
        // The counter only moves between 0 and 1, so neither call can block
        // or overflow; a failure leaves the waits their time-outs.
        if (value)
            (void)write(fFd, &count, sizeof count);
        else
            (void)read(fFd, &count, sizeof count);
    }
    fValue = value;
    fChanged = true;
}

bool CStopEvent::Get() {
    std::lock_guard lock(fMutex);
    fChanged = false;
    return fValue;
}

bool CStopEvent::TakeChanged() {
    std::lock_guard lock(fMutex);
    const bool changed = fChanged;
    fChanged = false;
    return changed;
}
