#include "platform/MessagePort.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/RunLoop.h"

namespace plat {

namespace {

// Name registry shared by every port of the process.
std::mutex gRegistryMutex;
std::map<std::string, std::weak_ptr<LocalPort>> gRegistry;

struct Message {
    std::int32_t msgId;
    std::optional<Data> payload;
};

}  // namespace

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
};

LocalPort::LocalPort(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LocalPort::~LocalPort() { Invalidate(); }

std::shared_ptr<LocalPort> LocalPort::Create(const std::string& name, Callback callback,
                                             void* info, bool* nameTaken,
                                             std::size_t queueCapacity) {
    if (nameTaken) *nameTaken = false;
    if (name.empty() || !callback || queueCapacity == 0) return nullptr;

    std::lock_guard lock(gRegistryMutex);
    auto found = gRegistry.find(name);
    if (found != gRegistry.end()) {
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
    gRegistry[name] = port;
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
        impl_->room.notify_all();
    }
    std::lock_guard lock(gRegistryMutex);
    auto found = gRegistry.find(impl_->name);
    if (found == gRegistry.end()) return;
    // Only our own entry (or a dead one) goes: the name may already belong to
    // a newer port.
    std::shared_ptr<LocalPort> holder = found->second.lock();
    if (!holder || holder.get() == this) gRegistry.erase(found);
}

// Runs on the port's run loop: hands the oldest queued message to the callback.
// One task is posted per message, so an invalidated port finds nothing here.
void LocalPort::DeliverOne(const std::weak_ptr<LocalPort>& weakPort) {
    std::shared_ptr<LocalPort> port = weakPort.lock();
    if (!port) return;
    Impl& impl = *port->impl_;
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

SendResult LocalPort::Enqueue(std::int32_t msgId, const Data* payload, double sendTimeout) {
    Impl& impl = *impl_;
    std::shared_ptr<RunLoop> loop = impl.loop.lock();
    if (!loop || !loop->HasOwner()) {
        // The receiving thread has gone: nobody can serve this port any more.
        Invalidate();
        return SendResult::Invalid;
    }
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
    }
    std::weak_ptr<LocalPort> weakSelf = weak_from_this();
    loop->Post([weakSelf] { DeliverOne(weakSelf); });
    return SendResult::Success;
}

std::shared_ptr<RemotePort> RemotePort::Connect(const std::string& name) {
    std::shared_ptr<LocalPort> port;
    {
        std::lock_guard lock(gRegistryMutex);
        auto found = gRegistry.find(name);
        if (found == gRegistry.end()) return nullptr;
        port = found->second.lock();
    }
    if (!port || !port->IsValid()) return nullptr;
    return std::make_shared<RemotePort>(port, name);
}

SendResult RemotePort::Send(std::int32_t msgId, const Data* payload, double sendTimeout) {
    std::shared_ptr<LocalPort> port = target_.lock();
    if (!port) return SendResult::Invalid;
    return port->Enqueue(msgId, payload, sendTimeout);
}

bool RemotePort::IsValid() const {
    std::shared_ptr<LocalPort> port = target_.lock();
    return port && port->IsValid();
}

}  // namespace plat
