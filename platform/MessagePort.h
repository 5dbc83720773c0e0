// Named message ports between threads of one process.
//
// A LocalPort is created on the receiving thread under a unique name; its
// callback runs on that thread's run loop. A RemotePort connects to a local
// port by name from any thread and sends numbered messages with an optional
// payload and no reply. The receiver's queue is bounded: a send waits up to its
// send time-out for room and reports SendTimeout when none came.
//
// A message may be sent with a batch delay: it waits up to that long for others
// to join it, and the receiving thread is woken once for the whole batch instead
// of once per message. A message without one goes at once and takes everything
// queued before it along, so the order of a port's messages never changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Value.h"

namespace plat {

class RunLoop;

enum class SendResult { Success, SendTimeout, Invalid };

class LocalPort : public std::enable_shared_from_this<LocalPort> {
public:
    // Called on the owning run loop with the message id, the payload (null when
    // the message has none) and the info pointer given at creation.
    using Callback = std::function<void(LocalPort& port, std::int32_t msgId,
                                        const Data* payload, void* info)>;

    // Pending messages a port holds before senders wait.
    static constexpr std::size_t kDefaultQueueCapacity = 256;
    // Messages a batch gathers before it goes whatever its delay: the receiver
    // then works through them while senders still find room.
    static constexpr std::size_t kBatchLimit = 64;

    // Creates a port named `name` whose callback runs on the calling thread's
    // run loop. When the name is taken, returns the existing port and sets
    // *nameTaken (the new callback and info are not used). An empty name, an
    // empty callback or a capacity of 0 gives null.
    static std::shared_ptr<LocalPort> Create(const std::string& name, Callback callback,
                                             void* info, bool* nameTaken = nullptr,
                                             std::size_t queueCapacity = kDefaultQueueCapacity);

    const std::string& Name() const;
    void* Info() const;
    bool IsValid() const;
    // Removes the name, drops queued messages and refuses further sends.
    void Invalidate();
    // Posts the delivery of messages still waiting for their batch delay, so
    // that the owner's next run of its loop hands them over. For an owner that
    // reads what a worker sent once the worker is done, without an end message.
    void DeliverWaitingNow();

    ~LocalPort();

    struct Impl;
    explicit LocalPort(std::unique_ptr<Impl> impl);

private:
    friend class RemotePort;
    friend class BatchTimer;
    // Waits for room, queues the message and schedules its delivery.
    SendResult Enqueue(std::int32_t msgId, const Data* payload, double sendTimeout, double batchDelay);
    // Posts the delivery of what is queued unless one is already posted. Called
    // with the port's lock held.
    void PostDeliveryLocked();
    // The batch timer's call once a batch's delay has run out.
    void DelayRanOut();
    // Runs on the port's run loop: hands every queued message to the callback, oldest first.
    static void DeliverQueued(const std::weak_ptr<LocalPort>& weakPort);

    std::unique_ptr<Impl> impl_;
};

class RemotePort {
public:
    // Null when no valid local port has that name.
    static std::shared_ptr<RemotePort> Connect(const std::string& name);

    // Sends one message. `payload` may be null. Waits at most `sendTimeout`
    // seconds for room in the receiver's queue. Invalid when the local port
    // was invalidated or destroyed, or its thread's run loop has gone. With a
    // `batchDelay` above 0 the receiver sees the message at most that many
    // seconds later, together with the messages sent meanwhile.
    SendResult Send(std::int32_t msgId, const Data* payload, double sendTimeout, double batchDelay = 0);

    bool IsValid() const;
    const std::string& Name() const { return name_; }

    explicit RemotePort(std::weak_ptr<LocalPort> target, std::string name)
        : target_(std::move(target)), name_(std::move(name)) {}

private:
    std::weak_ptr<LocalPort> target_;
    std::string name_;
};

}  // namespace plat
