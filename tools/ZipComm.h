// The archive jobs' channel to the window: a CPortComm of kind 3. A job is
// stopped only by cancelling it (its child is killed), never by a stop
// request, so every send of a job is repeated until it goes through and the
// end message always arrives. Only when the archive object itself goes do
// sends and question waits give up: nobody is left to answer.
#pragma once

#include <atomic>

#include "core/PortComm.h"

class CZipComm final : public CPortComm {
public:
    CZipComm() : CPortComm(kPortCommArchive) {}

    bool UserStopRequest() override { return fOwnerGone.load(); }
    void OwnerGone() { fOwnerGone = true; }
    // Zeroes the byte counters and sets the clocks and the total, at the
    // start of a job with progress.
    void StartJob(double total);
    // The last bytes of an item, sent whatever the interval: a short job
    // still shows how far it came.
    void FinishItem(int bytes, std::uint64_t total);

private:
    std::atomic<bool> fOwnerGone{false};
};
