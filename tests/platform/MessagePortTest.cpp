/*
 * Sends messages between threads through named ports: Send puts a message into the port's bounded
 * queue, and the run loop of the thread that created the port hands it to the callback. In most
 * tests the test thread is that owner, so messages stay queued until the test pumps its loop, and
 * the state in between can be checked. Send's third argument limits the wait for room in the
 * queue; a fourth one delays delivery so that messages gather into a batch.
 */
#include "platform/MessagePort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "platform/RunLoop.h"

namespace {

// Upper bound for waits that are expected to succeed; a passing test normally leaves them much
// earlier.
constexpr double kGenerousSeconds = 5.0;
// How long a Send may wait for room. The full-queue test waits it out, so it is kept small.
constexpr double kShortTimeout = 0.05;

// Keeps a callback's arguments beyond the call, with the thread it ran on. A null payload stays
// nullopt and so differs from an empty one.
struct Received {
    std::int32_t msgId;
    std::optional<plat::Data> payload;
    void* info;
    std::thread::id thread;
};

// A port on the test thread that records what it gets.
class MessagePortTest : public ::testing::Test {
protected:
    std::shared_ptr<plat::LocalPort> MakePort(const std::string& name, std::size_t capacity =
                                                  plat::LocalPort::kDefaultQueueCapacity) {
        // The callback changes the fixture without a lock. That holds because it runs on the
        // thread that created the port, the same one that reads received.
        return plat::LocalPort::Create(
            name,
            [this](plat::LocalPort&, std::int32_t id, const plat::Data* payload, void* info) {
                Received r{id, std::nullopt, info, std::this_thread::get_id()};
                if (payload) r.payload = *payload;
                received.push_back(r);
            },
            &infoTarget, nullptr, capacity);
    }
    // The ports were locals of the test body and are gone by now. Tests on this thread share its
    // run loop, so a last round keeps leftover tasks from counting in the next test.
    void TearDown() override { plat::RunLoop::Current().ProcessPending(); }

    int infoTarget = 0;
    std::vector<Received> received;
};

TEST_F(MessagePortTest, CallbackRunsOnTheCreatingThreadWithIdPayloadAndInfo) {
    auto port = MakePort("mp.owner-thread");
    ASSERT_TRUE(port);
    std::thread sender([] {
        auto remote = plat::RemotePort::Connect("mp.owner-thread");
        ASSERT_TRUE(remote);
        const plat::Data bytes{1, 2, 3};
        EXPECT_EQ(remote->Send(7, &bytes, kShortTimeout), plat::SendResult::Success);
        EXPECT_EQ(remote->Send(8, nullptr, kShortTimeout), plat::SendResult::Success);
    });
    // Joining before the loop is pumped means both messages wait in the queue and have to outlive
    // the thread that sent them.
    sender.join();
    ASSERT_TRUE(plat::RunLoop::Current().RunUntil([&] { return received.size() == 2; },
                                                  kGenerousSeconds));
    EXPECT_EQ(received[0].msgId, 7);
    EXPECT_EQ(received[0].payload, (plat::Data{1, 2, 3}));
    EXPECT_EQ(received[0].info, &infoTarget);
    EXPECT_EQ(received[0].thread, std::this_thread::get_id());
    EXPECT_EQ(received[1].msgId, 8);
    EXPECT_FALSE(received[1].payload.has_value());
}

TEST(MessagePort, PortCreatedOnAWorkerIsServedByTheWorkersRunLoop) {
    std::promise<std::thread::id> callbackThread;
    std::promise<void> portReady;
    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        auto port = plat::LocalPort::Create(
            "mp.worker-port",
            [&](plat::LocalPort&, std::int32_t, const plat::Data*, void*) {
                callbackThread.set_value(std::this_thread::get_id());
                // Ends RunFor early; without it the join below would take the full five seconds.
                plat::RunLoop::Current().Stop();
            },
            nullptr);
        // Signalled only after Create, because connecting to a name that has no port yet gives
        // null.
        portReady.set_value();
        plat::RunLoop::Current().RunFor(kGenerousSeconds);
    });
    portReady.get_future().wait();
    auto remote = plat::RemotePort::Connect("mp.worker-port");
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->Send(1, nullptr, kShortTimeout), plat::SendResult::Success);
    auto ranOn = callbackThread.get_future().get();
    worker.join();
    // workerId is a plain variable, so it is read only after the join, which makes the worker's
    // write visible here.
    EXPECT_EQ(ranOn, workerId);
}

TEST_F(MessagePortTest, ATakenNameGivesTheExistingPort) {
    auto first = MakePort("mp.taken");
    // Starts with the opposite of the expected value, so the check proves that Create wrote it.
    bool taken = false;
    auto second = plat::LocalPort::Create(
        "mp.taken", [](plat::LocalPort&, std::int32_t, const plat::Data*, void*) {}, nullptr,
        &taken);
    EXPECT_TRUE(taken);
    EXPECT_EQ(first, second);
}

TEST(MessagePort, ConnectingToAnUnknownNameGivesNull) {
    EXPECT_EQ(plat::RemotePort::Connect("mp.nobody"), nullptr);
}

TEST_F(MessagePortTest, AFullQueueGivesSendTimeoutUntilTheOwnerTakesAMessage) {
    auto port = MakePort("mp.bounded", 2);
    auto remote = plat::RemotePort::Connect("mp.bounded");
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->Send(1, nullptr, kShortTimeout), plat::SendResult::Success);
    EXPECT_EQ(remote->Send(2, nullptr, kShortTimeout), plat::SendResult::Success);
    // Both places are taken and the owner, this same thread, cannot drain while it waits here, so
    // the call uses up its timeout. Message 3 is given up: the ids received in the end are 1, 2
    // and 4.
    EXPECT_EQ(remote->Send(3, nullptr, kShortTimeout), plat::SendResult::SendTimeout);
    // The owner delivers one message: there is room again.
    ASSERT_GE(plat::RunLoop::Current().ProcessPending(), 1);
    EXPECT_EQ(remote->Send(4, nullptr, kShortTimeout), plat::SendResult::Success);
    // Two rounds, so the test does not depend on one round emptying the queue.
    plat::RunLoop::Current().ProcessPending();
    plat::RunLoop::Current().ProcessPending();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].msgId, 1);
    EXPECT_EQ(received[1].msgId, 2);
    EXPECT_EQ(received[2].msgId, 4);
}

TEST_F(MessagePortTest, ASenderWaitingForRoomGoesOnWhenTheOwnerDrains) {
    auto port = MakePort("mp.waiting-sender", 1);
    auto remote = plat::RemotePort::Connect("mp.waiting-sender");
    ASSERT_EQ(remote->Send(1, nullptr, kShortTimeout), plat::SendResult::Success);
    // The second Send needs its own thread: waiting on the test thread would block the very loop
    // that makes room. The future's destructor waits for the task and runs before remote, which
    // the lambda uses by reference, is destroyed.
    auto result = std::async(std::launch::async,
                             [&] { return remote->Send(2, nullptr, kGenerousSeconds); });
    ASSERT_TRUE(plat::RunLoop::Current().RunUntil([&] { return received.size() == 2; },
                                                  kGenerousSeconds));
    EXPECT_EQ(result.get(), plat::SendResult::Success);
}

TEST_F(MessagePortTest, AnInvalidatedPortRefusesSendsAndDropsWhatWasQueued) {
    auto port = MakePort("mp.invalidated");
    auto remote = plat::RemotePort::Connect("mp.invalidated");
    ASSERT_EQ(remote->Send(1, nullptr, kShortTimeout), plat::SendResult::Success);
    port->Invalidate();
    EXPECT_FALSE(port->IsValid());
    EXPECT_FALSE(remote->IsValid());
    EXPECT_EQ(remote->Send(2, nullptr, kShortTimeout), plat::SendResult::Invalid);
    EXPECT_EQ(plat::RemotePort::Connect("mp.invalidated"), nullptr);
    // Without this round the check below would hold merely because the loop had not run since the
    // message was queued.
    plat::RunLoop::Current().ProcessPending();
    EXPECT_TRUE(received.empty());
}

TEST_F(MessagePortTest, ADestroyedPortGivesInvalidAndFreesItsName) {
    auto port = MakePort("mp.destroyed");
    auto remote = plat::RemotePort::Connect("mp.destroyed");
    // This was the only owner the test held. The remote still exists, but it must not keep the
    // port alive.
    port.reset();
    EXPECT_EQ(remote->Send(1, nullptr, kShortTimeout), plat::SendResult::Invalid);
    bool taken = true;
    auto again = plat::LocalPort::Create(
        "mp.destroyed", [](plat::LocalPort&, std::int32_t, const plat::Data*, void*) {}, nullptr,
        &taken);
    EXPECT_FALSE(taken);
    EXPECT_TRUE(again);
}

TEST_F(MessagePortTest, InvalidatingWakesASenderWaitingForRoom) {
    auto port = MakePort("mp.wake-on-invalidate", 1);
    auto remote = plat::RemotePort::Connect("mp.wake-on-invalidate");
    ASSERT_EQ(remote->Send(1, nullptr, kShortTimeout), plat::SendResult::Success);
    // With a limit of 20 seconds the wait will not time out by itself, so a prompt Invalid has to
    // come from the Invalidate call.
    auto result = std::async(std::launch::async,
                             [&] { return remote->Send(2, nullptr, kGenerousSeconds * 4); });
    // Whether the sender is already waiting or not, it must see Invalid.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    port->Invalidate();
    EXPECT_EQ(result.get(), plat::SendResult::Invalid);
}

TEST(MessagePort, APortWhoseThreadEndedGivesInvalid) {
    std::shared_ptr<plat::LocalPort> port;
    std::thread owner([&] {
        // Held outside the thread, the port and its name outlive the thread that was to serve it:
        // Connect still succeeds, and only Send reports that nobody will take the message.
        port = plat::LocalPort::Create(
            "mp.thread-gone", [](plat::LocalPort&, std::int32_t, const plat::Data*, void*) {},
            nullptr);
    });
    owner.join();
    auto remote = plat::RemotePort::Connect("mp.thread-gone");
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->Send(1, nullptr, kShortTimeout), plat::SendResult::Invalid);
}

TEST(MessagePort, ACallbackMayReleaseItsOwnPort) {
    std::shared_ptr<plat::LocalPort> port;
    int calls = 0;
    port = plat::LocalPort::Create(
        "mp.self-release",
        [&](plat::LocalPort& self, std::int32_t, const plat::Data*, void*) {
            ++calls;
            // Message 2 is already queued at this point; calls staying at 1 shows that it is
            // dropped. After the reset the delivering code itself has to keep the port and this
            // running callback alive until the call returns.
            self.Invalidate();
            port.reset();  // the last owner goes while the callback runs
        },
        nullptr);
    auto remote = plat::RemotePort::Connect("mp.self-release");
    ASSERT_EQ(remote->Send(1, nullptr, kShortTimeout), plat::SendResult::Success);
    ASSERT_EQ(remote->Send(2, nullptr, kShortTimeout), plat::SendResult::Success);
    plat::RunLoop::Current().ProcessPending();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(port, nullptr);
}

// ---- Batches

constexpr double kBatchDelay = 0.05;
// Longer than any test here waits: a batch that goes must have been taken along.
constexpr double kNeverDue = 60;

// Reduces the records to their ids, so that one comparison checks number, order and duplicates
// together.
std::vector<std::int32_t> IdsOf(const std::vector<Received>& received) {
    std::vector<std::int32_t> ids;
    for (const Received& r : received) ids.push_back(r.msgId);
    return ids;
}

TEST_F(MessagePortTest, MessagesOfABatchArriveInOrderInOneDeliveryOnceTheirDelayRanOut) {
    auto port = MakePort("mp.batch");
    std::thread sender([] {
        auto remote = plat::RemotePort::Connect("mp.batch");
        ASSERT_TRUE(remote);
        for (std::uint8_t i = 1; i <= 5; ++i) {
            const plat::Data bytes{i};
            EXPECT_EQ(remote->Send(i, &bytes, kShortTimeout, kBatchDelay), plat::SendResult::Success);
        }
    });
    sender.join();
    // Nothing is delivered before the delay has run out ...
    EXPECT_EQ(plat::RunLoop::Current().ProcessPending(), 0);
    EXPECT_TRUE(received.empty());
    // ... and then the whole batch with the first wake.
    ASSERT_TRUE(plat::RunLoop::Current().RunUntil([&] { return !received.empty(); }, kGenerousSeconds));
    // The loop was left as soon as something had arrived, so finding all five ids means that one
    // delivery carried them.
    EXPECT_EQ(IdsOf(received), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
    for (std::size_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i].payload, (plat::Data{std::uint8_t(i + 1)}));
}

TEST_F(MessagePortTest, AMessageSentAtOnceTakesTheWaitingBatchAlongInOrder) {
    auto port = MakePort("mp.batch-taken-along");
    auto remote = plat::RemotePort::Connect("mp.batch-taken-along");
    ASSERT_EQ(remote->Send(1, nullptr, kShortTimeout, kNeverDue), plat::SendResult::Success);
    ASSERT_EQ(remote->Send(2, nullptr, kShortTimeout, kNeverDue), plat::SendResult::Success);
    EXPECT_EQ(plat::RunLoop::Current().ProcessPending(), 0);
    // Without a delay the delivery is due at once. Messages 1 and 2, which would have waited 60
    // seconds, go ahead of it, since overtaking them would break the sending order.
    ASSERT_EQ(remote->Send(3, nullptr, kShortTimeout), plat::SendResult::Success);
    // The result counts tasks of the loop, not messages: three messages arrive through one task.
    EXPECT_EQ(plat::RunLoop::Current().ProcessPending(), 1);
    EXPECT_EQ(IdsOf(received), (std::vector<std::int32_t>{1, 2, 3}));
    // A batch begun after the delivery waits for its own delay again.
    ASSERT_EQ(remote->Send(4, nullptr, kShortTimeout, kNeverDue), plat::SendResult::Success);
    EXPECT_EQ(plat::RunLoop::Current().ProcessPending(), 0);
    // Message 4 still has its long delay before it; invalidating drops it instead of leaving it to
    // wait.
    port->Invalidate();
}

TEST_F(MessagePortTest, AFullBatchGoesWithoutWaitingForItsDelay) {
    auto port = MakePort("mp.batch-full");
    auto remote = plat::RemotePort::Connect("mp.batch-full");
    // Nobody drains the queue during these sends, so the default capacity must be at least
    // kBatchLimit, or a Send would time out before the batch is full.
    for (std::size_t i = 0; i < plat::LocalPort::kBatchLimit; ++i)
        ASSERT_EQ(remote->Send(std::int32_t(i), nullptr, kShortTimeout, kNeverDue), plat::SendResult::Success);
    EXPECT_EQ(plat::RunLoop::Current().ProcessPending(), 1);
    EXPECT_EQ(received.size(), plat::LocalPort::kBatchLimit);
}

TEST(MessagePort, ACallbackRunningANestedLoopKeepsTheOrderOfItsBatch) {
    std::vector<std::int32_t> order;
    // Declared before the port because the callback refers to it, but filled only afterwards,
    // since Connect needs the port to exist.
    std::shared_ptr<plat::RemotePort> remote;
    auto port = plat::LocalPort::Create(
        "mp.batch-nested",
        [&](plat::LocalPort&, std::int32_t id, const plat::Data*, void*) {
            order.push_back(id);
            // Only message 1 runs the nested loop. At that moment 2, 3 and 0 belong to a delivery
            // that has begun but not ended.
            if (id != 1) return;
            // As a modal question does: a message comes meanwhile and the loop runs again.
            EXPECT_EQ(remote->Send(4, nullptr, kShortTimeout), plat::SendResult::Success);
            plat::RunLoop::Current().ProcessPending();
        },
        nullptr);
    remote = plat::RemotePort::Connect("mp.batch-nested");
    for (std::int32_t id = 1; id <= 3; ++id) ASSERT_EQ(remote->Send(id, nullptr, kShortTimeout, kNeverDue), plat::SendResult::Success);
    // Has no delay and so releases the waiting batch: 1, 2 and 3 go first, then 0.
    ASSERT_EQ(remote->Send(0, nullptr, kShortTimeout), plat::SendResult::Success);
    // A round runs only what was queued when it began, so a second one picks up what the callback
    // added.
    plat::RunLoop::Current().ProcessPending();
    plat::RunLoop::Current().ProcessPending();
    // Message 4 was sent while 1 was being handled, yet it comes last: the nested round must not
    // let it overtake the rest of the batch.
    EXPECT_EQ(order, (std::vector<std::int32_t>{1, 2, 3, 0, 4}));
}

}  // namespace
