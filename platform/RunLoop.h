// A run loop per thread. Message ports schedule their callbacks on the run
// loop of the thread that created them; a callback always runs on that thread.
//
// The main thread's run loop can be served by a foreign event loop (the Qt
// bridge): it exposes a file descriptor that becomes readable whenever work
// is pending, and ProcessPending() runs what is queued without blocking.
#pragma once

#include <functional>
#include <memory>

namespace plat {

class RunLoop {
public:
    using Task = std::function<void()>;

    // The run loop of the calling thread, created on first use.
    static RunLoop& Current();
    // The same run loop as shared ownership, for objects (message ports) that
    // must post to it without outliving it.
    static std::shared_ptr<RunLoop> CurrentShared();
    // The run loop of the thread that first called Current() through
    // MarkAsMain(), or of the first thread that used a run loop at all.
    static RunLoop& Main();
    // Declares the calling thread's run loop to be the main one.
    static void MarkAsMain();

    // Queues a task from any thread; it runs on this run loop's thread.
    void Post(Task task);

    // Runs queued tasks until Stop() is called. Only on the owning thread.
    void Run();
    // Runs queued tasks for up to `seconds`, or until Stop(); returns the
    // number of tasks run.
    int RunFor(double seconds);
    // Runs queued tasks until `done()` is true or `seconds` pass; returns done().
    bool RunUntil(const std::function<bool()>& done, double seconds);
    // Runs what is queued now without waiting; returns the number of tasks run.
    int ProcessPending();
    // Makes the innermost Run()/RunFor()/RunUntil() return after the current
    // task. A Stop() while none runs makes the next one return at once.
    void Stop();
    // True when called on the thread that owns this run loop.
    bool IsCurrent() const;
    // False once the owning thread has ended: nothing will run posted tasks.
    bool HasOwner() const;

    // Readable while tasks are pending (an eventfd). For foreign event loops.
    int WakeFd() const;

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;
    ~RunLoop();

private:
    RunLoop();
    friend struct RunLoopHolder;
    struct Impl;
    Impl* impl_;
};

}  // namespace plat
