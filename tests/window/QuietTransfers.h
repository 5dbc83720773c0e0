// What the navigation tests give a pane's transfers: a queue that counts
// what it is handed, no status line and no command of their own.
#pragma once

#include "seams/TransferQueue.h"
#include "window/AddedItemNotice.h"
#include "window/PaneTransfers.h"

namespace windowtest {

class CountingQueue final : public seams::TransferQueue {
public:
    explicit CountingQueue(bool accepts = true) : fAccepts(accepts) {}
    bool handOver(const seams::TransferHandOver&) override {
        ++handed;
        return fAccepts;
    }
    void cancelWaiting() override {}
    void setStandingOverwriteAnswer(int) override {}
    int handed = 0;

private:
    bool fAccepts;
};

inline PaneTransfers::Services QuietTransfers(seams::TransferQueue& queue, AddedItemNotice& notice) {
    return {queue, notice, [](browser::NFileBrowser&) -> PaneStatusLine* { return nullptr; }, [] { return 1; },
            [](int, const browser::SCommandParam&, browser::NFileBrowser&) { return false; }};
}

}  // namespace windowtest
