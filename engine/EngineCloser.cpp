#include "engine/EngineCloser.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "core/XThread.h"
#include "engine/FtpClient.h"

namespace engineclose {

namespace {

std::mutex gMutex;
std::condition_variable gChanged;
int gPending = 0;

// Counts a closing from its start on the caller's thread to its end on its own.
class Counted {
public:
    Counted() {
        std::lock_guard lock(gMutex);
        ++gPending;
    }
    ~Counted() {
        std::lock_guard lock(gMutex);
        --gPending;
        gChanged.notify_all();
    }
};

void Start(std::function<void()> work) {
    auto counted = std::make_shared<Counted>();
    std::thread([work = std::move(work), counted = std::move(counted)]() mutable {
        work();
        work = nullptr;
        counted.reset();
    }).detach();
}

}  // namespace

void CloseAndFree(std::shared_ptr<ZIziClient> engine, std::shared_ptr<const void> keep,
                  std::shared_ptr<std::atomic<bool>> aborting) {
    if (!engine) return;
    Start([engine = std::move(engine), keep = std::move(keep), aborting = std::move(aborting)]() mutable {
        // The request wakes a running command, which then ends on its own.
        engine->Disconnect();
        while ((aborting && aborting->load()) || !engine->CommandFinished() || engine->IsThreadRunning())
            ShortWait(kIdlePollMicros);
        engine.reset();
        keep.reset();
    });
}

void Disconnect(std::shared_ptr<ZIziClient> engine, std::shared_ptr<const void> keep) {
    if (!engine) return;
    Start([engine = std::move(engine), keep = std::move(keep)]() mutable {
        engine->Disconnect();
        engine.reset();
        keep.reset();
    });
}

int Pending() {
    std::lock_guard lock(gMutex);
    return gPending;
}

bool WaitForAll(std::chrono::milliseconds limit) {
    std::unique_lock lock(gMutex);
    return gChanged.wait_for(lock, limit, [] { return gPending == 0; });
}

}  // namespace engineclose
