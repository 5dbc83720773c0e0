#include "engine/EngineCloser.h"

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "core/XThread.h"
#include "engine/FtpClient.h"

namespace engineclose {

namespace {

std::mutex gMutex;
std::condition_variable gChanged;
int gPending = 0;

// The closings of one engine: how many, and the turn they take one after another.
struct SClosings {
    int count = 0;
    std::shared_ptr<std::mutex> turn = std::make_shared<std::mutex>();
};
std::map<const ZIziClient*, SClosings> gClosing;

// Closings still running when the process ends would race with what the
// process frees on its way out (the TLS library, the string tables): they get
// a bounded moment first.
constexpr std::chrono::seconds kAtExitLimit{5};
void WaitAtExit() { (void)WaitForAll(kAtExitLimit); }

// Counted from its start on the caller's thread to its end on its own; the
// work runs in its engine's turn.
void Start(const ZIziClient* engine, std::function<void()> work) {
    static const bool waitsAtExit = std::atexit(WaitAtExit) == 0;
    (void)waitsAtExit;
    std::shared_ptr<std::mutex> turn;
    {
        std::lock_guard lock(gMutex);
        ++gPending;
        SClosings& closings = gClosing[engine];
        ++closings.count;
        turn = closings.turn;
    }
    std::thread([engine, turn = std::move(turn), work = std::move(work)]() mutable {
        {
            std::lock_guard mine(*turn);
            work();
            work = nullptr;
        }
        std::lock_guard lock(gMutex);
        --gPending;
        if (--gClosing[engine].count == 0) gClosing.erase(engine);
        gChanged.notify_all();
    }).detach();
}

}  // namespace

void CloseAndFree(std::shared_ptr<ZIziClient> engine, std::shared_ptr<const void> keep,
                  std::shared_ptr<std::atomic<bool>> aborting) {
    if (!engine) return;
    const ZIziClient* key = engine.get();
    Start(key, [engine = std::move(engine), keep = std::move(keep), aborting = std::move(aborting)]() mutable {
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
    const ZIziClient* key = engine.get();
    Start(key, [engine = std::move(engine), keep = std::move(keep)]() mutable {
        engine->Disconnect();
        engine.reset();
        keep.reset();
    });
}

bool IsClosing(const ZIziClient* engine) {
    std::lock_guard lock(gMutex);
    return gClosing.count(engine) != 0;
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
