#include "platform/MessagePort.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/RunLoop.h"

namespace plat {

namespace {

// Name registry shared by every port of the process. Never destroyed, as the
// batch timer is not: the timer's thread may drop the last hold on a port while
// the process exits, and that port then takes its name out of the registry.
struct SRegistry {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<LocalPort>> ports;
};

SRegistry& Registry() {
    static SRegistry* const registry = new SRegistry;
    return *registry;
}

struct Message {
    std::int32_t msgId;
    std::optional<Data> payload;
};

using SteadyClock = std::chrono::steady_clock;

SteadyClock::time_point AfterSeconds(double seconds) {
    return SteadyClock::now() +
           std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}

// Where a port's delivery stands.
enum class DeliveryState {
    kNone,     // nothing queued, or a delivery has just taken it
    kWaiting,  // queued messages wait for their batch delay to run out
    kPosted,   // a delivery task is on the run loop
};

}  // namespace

// The one thread of the process that wakes when a batch's delay runs out and
// posts its delivery. It sleeps while no batch waits, so a port whose
// messages all go at once never reaches it.
class BatchTimer {
public:
    static BatchTimer& Shared() {
        // Never destroyed: a port may still schedule while the process exits.
        static BatchTimer* timer = new BatchTimer;
        return *timer;
    }

    void Schedule(const std::weak_ptr<LocalPort>& port, SteadyClock::time_point due) {
        bool earliest = false;
        {
            std::lock_guard lock(fMutex);
            if (!fThread.joinable()) fThread = std::thread([this] { Run(); });
            earliest = fDue.empty() || due < fDue.begin()->first;
            fDue.emplace(due, port);
        }
        // Only a batch that is due before the one the thread sleeps for wakes it.
        if (earliest) fWake.notify_one();
    }

private:
    BatchTimer() = default;

    [[noreturn]] void Run() {
        std::unique_lock lock(fMutex);
        for (;;) {
            if (fDue.empty()) {
                fWake.wait(lock);
                continue;
            }
            const auto due = fDue.begin()->first;
            if (SteadyClock::now() < due) {
                fWake.wait_until(lock, due);
                continue;
            }
            std::weak_ptr<LocalPort> weak = fDue.begin()->second;
            fDue.erase(fDue.begin());
            lock.unlock();
            if (std::shared_ptr<LocalPort> port = weak.lock()) port->DelayRanOut();
            lock.lock();
        }
    }

    std::mutex fMutex;
    std::condition_variable fWake;
    std::multimap<SteadyClock::time_point, std::weak_ptr<LocalPort>> fDue;
    std::thread fThread;
};

struct LocalPort::Impl {
    std::string name;
    Callback callback;
    void* info = nullptr;
    std::size_t capacity = kDefaultQueueCapacity;
    std::weak_ptr<RunLoop> loop;

    std::mutex mutex;
    std::condition_variable room;  // signalled when a message leaves the queue
    std::deque<Message> queue;
    bool valid = true;
    DeliveryState delivery = DeliveryState::kNone;
    SteadyClock::time_point batchDue;  // while kWaiting: when the batch goes
};

LocalPort::LocalPort(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LocalPort::~LocalPort() { Invalidate(); }

std::shared_ptr<LocalPort> LocalPort::Create(const std::string& name, Callback callback,
                                             void* info, bool* nameTaken,
                                             std::size_t queueCapacity) {
    if (nameTaken) *nameTaken = false;
    if (name.empty() || !callback || queueCapacity == 0) return nullptr;

    SRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    auto found = registry.ports.find(name);
    if (found != registry.ports.end()) {
        std::shared_ptr<LocalPort> existing = found->second.lock();
        if (existing && existing->IsValid()) {
            if (nameTaken) *nameTaken = true;
            return existing;
        }
    }
    auto impl = std::make_unique<Impl>();
    impl->name = name;
    impl->callback = std::move(callback);
    impl->info = info;
    impl->capacity = queueCapacity;
    impl->loop = RunLoop::CurrentShared();
    auto port = std::make_shared<LocalPort>(std::move(impl));
    registry.ports[name] = port;
    return port;
}

const std::string& LocalPort::Name() const { return impl_->name; }

void* LocalPort::Info() const { return impl_->info; }

bool LocalPort::IsValid() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->valid;
}

void LocalPort::Invalidate() {
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->valid) return;
        impl_->valid = false;
        impl_->queue.clear();
        impl_->delivery = DeliveryState::kNone;
        impl_->room.notify_all();
    }
    SRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    auto found = registry.ports.find(impl_->name);
    if (found == registry.ports.end()) return;
    // Only our own entry (or a dead one) goes: the name may already belong to
    // a newer port.
    std::shared_ptr<LocalPort> holder = found->second.lock();
    if (!holder || holder.get() == this) registry.ports.erase(found);
}

void LocalPort::DeliverQueued(const std::weak_ptr<LocalPort>& weakPort) {
    std::shared_ptr<LocalPort> port = weakPort.lock();
    if (!port) return;
    Impl& impl = *port->impl_;
    std::size_t count = 0;
    {
        std::lock_guard lock(impl.mutex);
        // Messages that come from now on schedule a delivery of their own.
        impl.delivery = DeliveryState::kNone;
        count = impl.queue.size();
    }
    // One at a time from the queue's front, and no more than were queued on
    // entry: a callback that runs a nested event loop lets a later delivery
    // take the next message, in order, and a steady stream of messages cannot
    // keep the run loop from its other work.
    while (count-- > 0) {
        Message message;
        {
            std::lock_guard lock(impl.mutex);
            if (!impl.valid || impl.queue.empty()) return;
            message = std::move(impl.queue.front());
            impl.queue.pop_front();
            impl.room.notify_one();
        }
        const Data* payload = message.payload ? &*message.payload : nullptr;
        // `port` keeps the callback and its info alive even if the callback
        // invalidates or releases the port.
        impl.callback(*port, message.msgId, payload, impl.info);
    }
}

void LocalPort::PostDeliveryLocked() {
    if (impl_->delivery == DeliveryState::kPosted) return;
    std::shared_ptr<RunLoop> loop = impl_->loop.lock();
    if (!loop) return;
    impl_->delivery = DeliveryState::kPosted;
    std::weak_ptr<LocalPort> weakSelf = weak_from_this();
    loop->Post([weakSelf] { DeliverQueued(weakSelf); });
}

void LocalPort::DeliverWaitingNow() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->delivery == DeliveryState::kWaiting) PostDeliveryLocked();
}

void LocalPort::DelayRanOut() {
    std::lock_guard lock(impl_->mutex);
    // A batch that went already (a message without delay took it) or one due
    // later than this wake leaves nothing to do now.
    if (impl_->delivery != DeliveryState::kWaiting || SteadyClock::now() < impl_->batchDue) return;
    PostDeliveryLocked();
}

SendResult LocalPort::Enqueue(std::int32_t msgId, const Data* payload, double sendTimeout,
                              double batchDelay) {
    Impl& impl = *impl_;
    std::shared_ptr<RunLoop> loop = impl.loop.lock();
    if (!loop || !loop->HasOwner()) {
        // The receiving thread has gone: nobody can serve this port any more.
        Invalidate();
        return SendResult::Invalid;
    }
    std::optional<SteadyClock::time_point> scheduleAt;
    {
        std::unique_lock lock(impl.mutex);
        auto hasRoom = [&impl] { return !impl.valid || impl.queue.size() < impl.capacity; };
        if (sendTimeout < 0) sendTimeout = 0;
        const auto wait = std::chrono::duration<double>(sendTimeout);
        if (!impl.room.wait_for(lock, wait, hasRoom)) return SendResult::SendTimeout;
        if (!impl.valid) return SendResult::Invalid;
        Message message{msgId, std::nullopt};
        if (payload) message.payload = *payload;
        impl.queue.push_back(std::move(message));
        if (!(batchDelay > 0) || impl.queue.size() >= kBatchLimit) {
            PostDeliveryLocked();
        } else if (impl.delivery != DeliveryState::kPosted) {
            const SteadyClock::time_point due = AfterSeconds(batchDelay);
            // The batch goes when its most pressing message is due.
            if (impl.delivery == DeliveryState::kNone || due < impl.batchDue) {
                impl.delivery = DeliveryState::kWaiting;
                impl.batchDue = due;
                scheduleAt = due;
            }
        }
    }
    if (scheduleAt) BatchTimer::Shared().Schedule(weak_from_this(), *scheduleAt);
    return SendResult::Success;
}

std::shared_ptr<RemotePort> RemotePort::Connect(const std::string& name) {
    std::shared_ptr<LocalPort> port;
    {
        SRegistry& registry = Registry();
        std::lock_guard lock(registry.mutex);
        auto found = registry.ports.find(name);
        if (found == registry.ports.end()) return nullptr;
        port = found->second.lock();
    }
    if (!port || !port->IsValid()) return nullptr;
    return std::make_shared<RemotePort>(port, name);
}

SendResult RemotePort::Send(std::int32_t msgId, const Data* payload, double sendTimeout,
                            double batchDelay) {
    std::shared_ptr<LocalPort> port = target_.lock();
    if (!port) return SendResult::Invalid;
    return port->Enqueue(msgId, payload, sendTimeout, batchDelay);
}

bool RemotePort::IsValid() const {
    std::shared_ptr<LocalPort> port = target_.lock();
    return port && port->IsValid();
}

}  // namespace plat
