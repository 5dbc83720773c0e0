// A pane's local folder reads held up by the test, for panes that read
// their folders on a worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "browser/LocalFolderReads.h"
#include "browser/LocalListing.h"

namespace testsupport {

// A slow folder without a slow file system: reads of the folders named wait
// until the test lets them go. The state outlives the test, since a worker
// may still hold it.
class HeldFolderReads {
public:
    browser::LocalFolderReads::Reader Reader() const {
        return [state = fState](const std::string& folder, const browser::SLocalListingOptions& options) {
            std::unique_lock<std::mutex> lock(state->mutex);
            ++state->waiting;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->releaseAll || state->released.count(folder) != 0; });
            --state->waiting;
            lock.unlock();
            browser::SLocalFolderRead read = browser::ReadLocalFolder(folder, options);
            ++state->finished;
            return read;
        };
    }
    void Release(const std::string& folder) {
        std::lock_guard<std::mutex> lock(fState->mutex);
        fState->released.insert(folder);
        fState->changed.notify_all();
    }
    int Waiting() const {
        std::lock_guard<std::mutex> lock(fState->mutex);
        return fState->waiting;
    }
    int Finished() const { return fState->finished; }
    ~HeldFolderReads() {
        // Nothing is left waiting on a pool thread after the test.
        std::lock_guard<std::mutex> lock(fState->mutex);
        fState->releaseAll = true;
        fState->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::set<std::string> released;
        int waiting = 0;
        std::atomic<int> finished = 0;
        bool releaseAll = false;
    };
    std::shared_ptr<State> fState = std::make_shared<State>();
};

}  // namespace testsupport
