// A transfer queue for tests: it keeps what was handed over and the answers
// made standing, and refuses when told to.
#pragma once

#include <vector>

#include "seams/TransferQueue.h"

namespace seams {

class FakeTransferQueue final : public TransferQueue {
public:
    bool handOver(const TransferHandOver& transfer) override {
        if (refuse) return false;
        handedOver.push_back(transfer);
        return true;
    }
    void cancelWaiting() override { ++cancels; }
    void setStandingOverwriteAnswer(int code) override { standing.push_back(code); }

    bool refuse = false;
    std::vector<TransferHandOver> handedOver;
    int cancels = 0;
    std::vector<int> standing;
};

}  // namespace seams
