// The engine pool: which lease gets which engine, who may give one back, when
// idle engines go, and that dropping an aborting engine never blocks.
#include "app/NClientManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/EngineClientFactory.h"
#include "seams/ManualScheduler.h"
#include "support/ScriptedClientFactory.h"
#include "core/ServerInfo.h"
#include "engine/FtpClient.h"
#include "engine/FtpSession.h"
#include "platform/RunLoop.h"
#include "support/WaitFor.h"

namespace {

using namespace std::chrono_literals;

// Checks how the pool leases, takes back, sweeps and drops engines, with a hand-driven clock and
// test factories in place of the real ones. RetainClient leases an engine for a server record to
// an owner, and ReleaseClient with the same owner frees it for the next lease. The Pool tests
// cover matching, ownership and idle time. The Lending tests use engines whose command blocks
// until LetGo, so an engine can be given back while its worker still runs; a lease that waits for
// it is told by callback, and Deliver runs the loop meanwhile. The last test asks the real factory
// directly.
CServerInfo Record(const char* addr, const char* user, std::int16_t protocol = kProtocolFTP) {
    CServerInfo record;
    record.addr = addr;
    record.user = user;
    record.protocol = protocol;
    return record;
}

// The pool works on the clock and the factory, so both are declared before it: they are built
// first and outlive it. The values of the two tasks are never read; their addresses serve as
// distinct owners.
struct Pool : ::testing::Test {
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory factory;
    NClientManager pool{clock, factory};
    int taskA = 0;
    int taskB = 0;
};

TEST_F(Pool, AGivenBackEngineServesTheNextTaskForTheSameServer) {
    NClient* first = pool.RetainClient(Record("h", "u"), &taskA);
    pool.ReleaseClient(first, &taskA);
    NClient* second = pool.RetainClient(Record("h", "u"), &taskB);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->iOwner(), &taskB);
    EXPECT_EQ(pool.Count(), 1u);
}

TEST_F(Pool, TasksAtTheSameTimeGetEnginesOfTheirOwn) {
    NClient* first = pool.RetainClient(Record("h", "u"), &taskA);
    NClient* second = pool.RetainClient(Record("h", "u"), &taskB);
    EXPECT_NE(first, second);
    EXPECT_FALSE(first->ContainsSameFTP(second));
}

// `leased` is given back before `asked` is leased, and `shared` says whether the second lease must
// get the first one's engine.
struct MatchCase {
    const char* name;
    CServerInfo leased;
    CServerInfo asked;
    bool shared;
};

TEST_F(Pool, AFreeEngineIsReusedOnlyForTheSameHostPortProtocolAndUser) {
    CServerInfo otherPassword = Record("h", "u");
    otherPassword.pass = "different";
    const MatchCase cases[] = {
        {"same server", Record("h", "u"), Record("h", "u"), true},
        {"password is not compared", Record("h", "u"), otherPassword, true},
        {"other user", Record("h", "u"), Record("h", "v"), false},
        {"user differs in case", Record("h", "u"), Record("h", "U"), false},
        {"other host", Record("h", "u"), Record("g", "u"), false},
        {"SFTP task never gets the FTP engine", Record("h", "u"), Record("h", "u", kProtocolSFTP), false},
        {"TLS task never gets the plain engine", Record("h", "u"), Record("h", "u", kProtocolFTPS), false},
        {"other port", Record("h", "u"), Record("h:2121", "u"), false},
        {"the usual port written out", Record("h", "u"), Record("h:21", "u"), true},
        {"SFTP's usual port is not FTP's", Record("h:21", "u", kProtocolSFTP),
         Record("h", "u", kProtocolSFTP), false},
    };
    // Each case has a pool of its own, so a free engine left by one row cannot satisfy the next.
    for (const auto& c : cases) {
        seams::ManualScheduler scheduler;
        seams::ScriptedClientFactory engines;
        NClientManager own(scheduler, engines);
        NClient* first = own.RetainClient(c.leased, &taskA);
        own.ReleaseClient(first, &taskA);
        NClient* second = own.RetainClient(c.asked, &taskB);
        EXPECT_EQ(second == first, c.shared) << c.name;
        // The last protocol asked of the factory shows whether a second engine was made. When the
        // engine is shared it is still the leased record's; in the SFTP-after-FTP row it must be
        // SFTP's, from a new request.
        EXPECT_EQ(engines.askedFor().back(), c.shared ? c.leased.protocol : c.asked.protocol) << c.name;
    }
}

// A release by anyone but the owner changes nothing: the owner stays and no release time is set,
// so the idle count does not start. The engine is still taken, so taskB's own lease has to get
// another one.
TEST_F(Pool, OnlyTheLeasingOwnerCanGiveAnEngineBack) {
    NClient* leased = pool.RetainClient(Record("h", "u"), &taskA);
    pool.ReleaseClient(leased, &taskB);
    EXPECT_EQ(leased->iOwner(), &taskA);
    EXPECT_FALSE(leased->iReleaseTime());
    EXPECT_NE(pool.RetainClient(Record("h", "u"), &taskB), leased);
    pool.ReleaseClient(nullptr, &taskA);  // ignored
}

TEST_F(Pool, TheSweepFreesEnginesIdleForMoreThan360Seconds) {
    NClient* early = pool.RetainClient(Record("early", "u"), &taskA);
    NClient* late = pool.RetainClient(Record("late", "u"), &taskB);
    int neverLeasedAgain = 0;
    pool.RetainClient(Record("never", "u"), &neverLeasedAgain);  // never given back
    clock.advance(59s);
    // The sweep at 360 s finds this engine idle for 301 s and keeps it. The one at 420 s is the
    // first to find it over the limit.
    pool.ReleaseClient(early, &taskA);  // 361 s before the sweep at 420 s
    clock.advance(2s);
    pool.ReleaseClient(late, &taskB);   // 359 s before it
    clock.advance(359s);                // sweeps ran at 60 s, ..., 420 s
    EXPECT_EQ(pool.Count(), 2u);
    EXPECT_EQ(pool.RetainClient(Record("late", "u"), &taskA), late) << "359 s idle is kept";
    // The clock now reaches 1020 s. `late` was last given back at 61 s, so a sweep that went by
    // that old time without regard to the new lease would free an engine in use.
    clock.advance(10min);
    EXPECT_EQ(pool.Count(), 2u) << "leased entries and those never given back stay";
}

TEST_F(Pool, DroppingAnAbortingEngineReturnsAtOnceAndFreesItAfterTheAbort) {
    NClient* entry = pool.RetainClient(Record("h", "u"), &taskA);
    // A weak pointer, so that the test does not keep the engine alive itself and expired() tells
    // when the last owner let go.
    std::weak_ptr<ZIziClient> engine = entry->Engine();
    auto abortFlag = entry->AbortFlag();  // what the abort thread holds
    entry->setIAborting(true);
    pool.DeallocClient(entry);
    EXPECT_EQ(pool.Count(), 0u);
    EXPECT_FALSE(engine.expired()) << "kept while the abort runs";
    // Clearing the flag stands for the end of the abort. The engine goes some time after that, so
    // the test waits for it instead of checking once.
    abortFlag->store(false);
    EXPECT_TRUE(testsupport::WaitFor([&] { return engine.expired(); }));
}

// The engine says goodbye to its server on the closer's thread, never the pool's.
TEST_F(Pool, DroppingAnIdleEngineFreesItOnTheClosersThread) {
    NClient* entry = pool.RetainClient(Record("h", "u"), &taskA);
    std::weak_ptr<ZIziClient> engine = entry->Engine();
    // The first engine is still leased, so this lease makes a second one, which must survive the
    // drop of the first.
    NClient* other = pool.RetainClient(Record("h", "u"), &taskB);
    pool.DeallocClient(entry);
    EXPECT_TRUE(testsupport::WaitFor([&] { return engine.expired(); }));
    EXPECT_EQ(pool.Count(), 1u);
    EXPECT_EQ(pool.RetainClient(Record("x", "u"), &taskA) == other, false);
}

// ---- Lending only idle engines

// An engine whose command runs until the test lets it end.
class HeldClient final : public CFtpSession {
public:
    // Holds the command on the engine's worker until LetGo. The lock is given up before the base
    // call, and the call names ZIziClient, so no override in CFtpSession takes part.
    int RunThreadFunc() override {
        {
            std::unique_lock lock(fMutex);
            fLetGo.wait(lock, [this] { return fGone; });
        }
        return ZIziClient::RunThreadFunc();
    }
    // fGone is never reset, so LetGo works even if it comes before the worker starts to wait, and
    // later commands of this engine run straight through.
    void LetGo() {
        std::lock_guard lock(fMutex);
        fGone = true;
        fLetGo.notify_all();
    }

private:
    std::mutex fMutex;
    std::condition_variable fLetGo;
    bool fGone = false;
};

class HeldFactory final : public seams::ClientFactory {
public:
    // The protocol code is ignored: each engine is a HeldClient, and the cast in Lending::LetGo
    // relies on that. The list is weak so that it does not keep a dropped engine alive.
    std::shared_ptr<ZIziClient> makeClient(std::int16_t) override {
        auto made = std::make_shared<HeldClient>();
        engines.push_back(made);
        return made;
    }
    // Lets go the engines still alive, so that a test that stops early leaves no worker waiting
    // for good. In Lending the pool is declared after the factory and is therefore destroyed
    // before this runs.
    ~HeldFactory() override {
        for (const auto& engine : engines)
            if (const auto held = engine.lock()) held->LetGo();
    }
    std::vector<std::weak_ptr<HeldClient>> engines;
};

// The end message of a command reaches its task a moment before the
// engine's worker has returned; a task gives the engine back then.
struct Lending : ::testing::Test {
    // Delivers what the engines' workers posted until `done` holds.
    static bool Deliver(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is asked before the deadline, so one that already holds returns true
        // without running the loop.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            plat::RunLoop::Current().RunFor(0.005);
        }
        return true;
    }
    // An engine leased to A, running a command, already given back.
    NClient* EndingEntry() {
        NClient* entry = pool.RetainClient(Record("h", "u"), &taskA);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return the entry.
        EXPECT_TRUE(entry->iFtp()->DoCommand(cmdPwd, nullptr));
        pool.ReleaseClient(entry, &taskA);
        return entry;
    }
    void LetGo(NClient* entry) { static_cast<HeldClient*>(entry->iFtp())->LetGo(); }

    seams::ManualScheduler clock;
    HeldFactory factory;
    NClientManager pool{clock, factory};
    int taskA = 0, taskB = 0, taskC = 0;
};

TEST_F(Lending, AnEngineWhoseCommandStillRunsIsLentOnlyOnceItsWorkerHasReturned) {
    NClient* ending = EndingEntry();
    EXPECT_FALSE(ending->IsIdle());
    seams::PooledClient* lent = nullptr;
    // Null means that the lease is queued. The callback brings the entry later, not during this
    // call, as the check of `lent` below shows.
    EXPECT_EQ(pool.RetainClient(Record("h", "u"), &taskB, [&](seams::PooledClient* client) { lent = client; }),
              nullptr);
    EXPECT_EQ(pool.Count(), 1u) << "a lease that can wait gets no engine of its own";
    EXPECT_EQ(pool.WaitingLeases(), 1u);
    EXPECT_EQ(lent, nullptr);
    LetGo(ending);
    // The engine's worker says when it is free: nobody looks again and again.
    ASSERT_TRUE(Deliver([&] { return lent != nullptr; }));
    EXPECT_EQ(lent, ending);
    EXPECT_EQ(ending->iOwner(), &taskB);
    EXPECT_TRUE(ending->IsIdle());
    EXPECT_EQ(pool.WaitingLeases(), 0u);
}

TEST_F(Lending, ALeaseThatCannotWaitOrFindsTheEndingEngineClaimedGetsANewOne) {
    NClient* ending = EndingEntry();
    // Without a callback this lease could not be told later, so it gets a new engine at once.
    NClient* plain = pool.RetainClient(Record("h", "u"), &taskB);
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(plain, ending) << "never the busy engine";
    int readyB = 0, readyC = 0;
    pool.ReleaseClient(plain, &taskB);
    // The idle one goes first; then one waits for the ending one, and the
    // next has nothing left to wait for.
    EXPECT_EQ(pool.RetainClient(Record("h", "u"), &taskB, [&](seams::PooledClient*) { ++readyB; }), plain);
    // This lease claims the ending engine. As `plain` is leased to taskB, taskC finds neither an
    // idle engine nor an unclaimed ending one and gets a third.
    EXPECT_EQ(pool.RetainClient(Record("h", "u"), &taskA, [&](seams::PooledClient*) {}), nullptr);
    NClient* third = pool.RetainClient(Record("h", "u"), &taskC, [&](seams::PooledClient*) { ++readyC; });
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(pool.Count(), 3u);
    EXPECT_EQ(readyB + readyC, 0) << "a lease served at once is not told again";
    LetGo(ending);
}

TEST_F(Lending, AWaitingLeaseWhoseEngineIsDroppedGetsANewOneAndACancelledOneNothing) {
    NClient* ending = EndingEntry();
    seams::PooledClient* lentB = nullptr;
    ASSERT_EQ(pool.RetainClient(Record("h", "u"), &taskB, [&](seams::PooledClient* client) { lentB = client; }),
              nullptr);
    std::weak_ptr<ZIziClient> engine = ending->Engine();
    LetGo(ending);
    // The drop answers the waiting lease within the call: lentB is checked without the run loop
    // having run. One entry goes and one is made for taskB, so the count is 1.
    pool.DeallocClient(ending);
    ASSERT_NE(lentB, nullptr);
    EXPECT_FALSE(lentB->Engine() == engine.lock());
    EXPECT_EQ(pool.Count(), 1u);

    // lentB is leased to taskB, so this is a second engine, and taskC has to wait for it.
    NClient* again = EndingEntry();
    bool told = false;
    ASSERT_EQ(pool.RetainClient(Record("h", "u"), &taskC, [&](seams::PooledClient*) { told = true; }), nullptr);
    pool.CancelWait(&taskC);
    LetGo(again);
    ASSERT_TRUE(Deliver([&] { return again->IsIdle(); }));
    // The engine is idle by now; these 20 ms give a wait that was not really cancelled the time to
    // show itself.
    plat::RunLoop::Current().RunFor(0.02);
    EXPECT_FALSE(told);
    EXPECT_EQ(again->iOwner(), nullptr);
}

TEST(ClientFactory, CodesWithoutAnEngineOfTheirOwnGetAPlainFtpEngine) {
    EngineClientFactory factory;
    for (std::int16_t code : {0, 3, 5, 9, 13, 99}) {
        auto client = factory.makeClient(code);
        ASSERT_TRUE(client) << code;
        EXPECT_FALSE(client->TlsOn()) << code;
        EXPECT_EQ(client->ClientType(), 0) << code;
    }
    EXPECT_TRUE(factory.makeClient(kProtocolFTPS)->TlsOn());
    bool asked = false;
    // `asked` proves that the registered maker was called and that the engine did not come from a
    // fallback.
    factory.registerEngine(kProtocolSFTP, [&asked] {
        asked = true;
        return std::make_shared<CFtpSession>();
    });
    EXPECT_TRUE(factory.makeClient(kProtocolSFTP));
    EXPECT_TRUE(asked);
}

}  // namespace
