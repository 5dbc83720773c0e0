// The worker that makes and frees a pane's large sets of rows, held up by the
// test: what is handed to it meanwhile waits until the test lets it go.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "browser/NFileBrowser.h"

namespace testsupport {

class HeldListingWorker {
public:
    HeldListingWorker() {
        browser::NFileBrowser::OnListingWorker([state = fState] {
            std::unique_lock<std::mutex> lock(state->mutex);
            state->changed.wait(lock, [&] { return state->released; });
        });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(fState->mutex);
        fState->released = true;
        fState->changed.notify_all();
    }
    // Nothing is left waiting on the worker after the test.
    ~HeldListingWorker() { Release(); }
    HeldListingWorker(const HeldListingWorker&) = delete;
    HeldListingWorker& operator=(const HeldListingWorker&) = delete;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
    };
    std::shared_ptr<State> fState = std::make_shared<State>();
};

}  // namespace testsupport
