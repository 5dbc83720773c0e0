// The archive jobs' channel to the window: a CPortComm of kind 3. A job is
// stopped only by cancelling it (its child is killed), never by a stop
// request, so every send of a job is repeated until it goes through and the
// end message always arrives.
#pragma once

#include "core/PortComm.h"

class CZipComm final : public CPortComm {
public:
    CZipComm() : CPortComm(kPortCommArchive) {}

    bool UserStopRequest() override { return false; }
    // Zeroes the byte counters and sets the clocks and the total, at the
    // start of a job with progress.
    void StartJob(double total);
};
