#include "tools/ZipComm.h"

void CZipComm::StartJob(double total) {
    ResetJobCounters(total);
    fStats.itemBytes = 0;
    // The first progress message waits its interval from the start, like the later ones.
    fStats.lastProgressTime = fStats.rateStartTime;
}

void CZipComm::FinishItem(int bytes, std::uint64_t total) {
    fStats.lastProgressTime = 0;
    ForwardProgress(bytes, total, false);
}
