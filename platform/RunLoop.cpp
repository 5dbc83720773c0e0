#include "platform/RunLoop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <limits>
#include <atomic>
#include <mutex>
#include <thread>

namespace plat {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::mutex gMainMutex;
std::shared_ptr<RunLoop> gMainLoop;

SteadyClock::time_point DeadlineAfter(double seconds) {
    const double kMaxWaitSeconds = 365.0 * 24 * 3600;  // "forever" without overflow
    if (!(seconds < kMaxWaitSeconds)) seconds = kMaxWaitSeconds;
    if (seconds < 0) seconds = 0;
    return SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                    std::chrono::duration<double>(seconds));
}

}  // namespace

// Each thread owns its run loop; ports and the main-loop registry share it so a
// poster never reaches a destroyed loop. When the thread ends the loop is
// marked as having no owner, since it may outlive the thread.
struct RunLoopHolder {
    std::shared_ptr<RunLoop> loop;
    ~RunLoopHolder();
};

namespace {
thread_local RunLoopHolder tCurrentLoop;
}  // namespace

struct RunLoop::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks;
    bool stopRequested = false;
    int eventFd = -1;
    std::thread::id owner = std::this_thread::get_id();
    std::atomic<bool> ownerGone{false};

    // The eventfd is readable exactly while tasks are queued; both changes
    // happen under the mutex so the two never disagree. It is made only when a
    // foreign event loop asks for it: a loop that waits on its own condition
    // would pay a write and a read on it for every message of a transfer.
    void SignalPendingLocked() {
        const std::uint64_t one = 1;
        // A failed write only means the counter is already huge: still readable.
        (void)!write(eventFd, &one, sizeof one);
    }
    void ClearPendingLocked() {
        std::uint64_t count = 0;
        // EAGAIN here means the counter was already zero, which is the goal.
        (void)!read(eventFd, &count, sizeof count);
    }

    bool PopTask(Task& task) {
        std::lock_guard lock(mutex);
        if (tasks.empty()) return false;
        task = std::move(tasks.front());
        tasks.pop_front();
        if (tasks.empty() && eventFd >= 0) ClearPendingLocked();
        return true;
    }

    bool ConsumeStop() {
        std::lock_guard lock(mutex);
        if (!stopRequested) return false;
        stopRequested = false;
        return true;
    }

    // Waits until a task is queued, a stop is asked for or the deadline passes.
    void WaitForWork(SteadyClock::time_point deadline) {
        std::unique_lock lock(mutex);
        wake.wait_until(lock, deadline, [this] { return !tasks.empty() || stopRequested; });
    }

    // Runs tasks until `done()` holds, a stop is asked for or the deadline
    // passes. Returns the number of tasks run.
    int Loop(SteadyClock::time_point deadline, const std::function<bool()>& done) {
        int ran = 0;
        for (;;) {
            if (done && done()) break;
            if (ConsumeStop()) break;
            Task task;
            if (PopTask(task)) {
                task();
                ++ran;
                continue;
            }
            if (SteadyClock::now() >= deadline) break;
            WaitForWork(deadline);
        }
        return ran;
    }
};

RunLoop::RunLoop() : impl_(new Impl) {}

RunLoop::~RunLoop() {
    if (impl_->eventFd >= 0) close(impl_->eventFd);
    delete impl_;
}

RunLoopHolder::~RunLoopHolder() {
    if (loop) loop->impl_->ownerGone.store(true);
}

std::shared_ptr<RunLoop> RunLoop::CurrentShared() {
    if (!tCurrentLoop.loop) {
        tCurrentLoop.loop = std::shared_ptr<RunLoop>(new RunLoop);
        std::lock_guard lock(gMainMutex);
        if (!gMainLoop) gMainLoop = tCurrentLoop.loop;
    }
    return tCurrentLoop.loop;
}

RunLoop& RunLoop::Current() { return *CurrentShared(); }

RunLoop& RunLoop::Main() {
    {
        std::lock_guard lock(gMainMutex);
        if (gMainLoop) return *gMainLoop;
    }
    // Nobody used a run loop yet: the caller's becomes the main one.
    return Current();
}

void RunLoop::MarkAsMain() {
    std::shared_ptr<RunLoop> loop = CurrentShared();
    std::lock_guard lock(gMainMutex);
    gMainLoop = std::move(loop);
}

void RunLoop::Post(Task task) {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->tasks.empty() && impl_->eventFd >= 0) impl_->SignalPendingLocked();
        impl_->tasks.push_back(std::move(task));
    }
    // Woken after the lock is let go: a waiter woken while it is held only
    // blocks on it again, two more switches for every message of a transfer.
    impl_->wake.notify_all();
}

void RunLoop::Run() { impl_->Loop(DeadlineAfter(std::numeric_limits<double>::infinity()), {}); }

int RunLoop::RunFor(double seconds) { return impl_->Loop(DeadlineAfter(seconds), {}); }

bool RunLoop::RunUntil(const std::function<bool()>& done, double seconds) {
    impl_->Loop(DeadlineAfter(seconds), done);
    return done();
}

int RunLoop::ProcessPending() {
    size_t queued;
    {
        std::lock_guard lock(impl_->mutex);
        queued = impl_->tasks.size();
    }
    // Only what was queued on entry: a task that posts another must not keep
    // a foreign event loop from getting control back.
    int ran = 0;
    Task task;
    while (queued-- > 0 && impl_->PopTask(task)) {
        task();
        task = nullptr;
        ++ran;
    }
    return ran;
}

void RunLoop::Stop() {
    std::lock_guard lock(impl_->mutex);
    impl_->stopRequested = true;
    impl_->wake.notify_all();
}

bool RunLoop::IsCurrent() const { return impl_->owner == std::this_thread::get_id(); }

bool RunLoop::HasOwner() const { return !impl_->ownerGone.load(); }

int RunLoop::WakeFd() const {
    std::lock_guard lock(impl_->mutex);
    if (impl_->eventFd >= 0) return impl_->eventFd;
    impl_->eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (impl_->eventFd < 0) {
        // Without the fd only foreign event loops lose their wake-up; Run() still works.
        std::printf("*** Run loop: eventfd failed (errno %d).\n", errno);
        std::fflush(stdout);
        return -1;
    }
    // Tasks queued before the fd existed must show too.
    if (!impl_->tasks.empty()) impl_->SignalPendingLocked();
    return impl_->eventFd;
}

}  // namespace plat
