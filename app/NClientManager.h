// A pool of engines for transfer tasks: a task leases the engine of a free
// entry for the same server, or a new one, and gives it back when done, so
// consecutive tasks reuse one logged-in connection. Every document window and
// the transfer queue own one. A sweep every 60 s frees the entries nobody has
// used for 360 s.
//
// An engine is lent only once it is idle. The task that gives one back hears
// of its end a moment before the engine's worker has returned; a lease that
// would have to wait for that waits here, and the engine's own worker says
// when it is free (posted to the main thread), so nobody looks again and
// again.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

#include "app/NClient.h"
#include "seams/ClientPool.h"
#include "seams/Scheduler.h"

class CServerInfo;
namespace plat { class RunLoop; }
namespace seams { class ClientFactory; }

class NClientManager : public seams::ClientPool {
public:
    static constexpr std::chrono::seconds kSweepInterval{60};
    static constexpr std::chrono::seconds kIdleLimit{360};

    // Made on the main thread: the engines' ends are posted to its run loop.
    NClientManager(seams::Scheduler& scheduler, seams::ClientFactory& factory);
    // Cancels the sweep and frees every entry; waiting leases are forgotten.
    ~NClientManager() override;
    NClientManager(const NClientManager&) = delete;
    NClientManager& operator=(const NClientManager&) = delete;

    NClient* RetainClient(const CServerInfo& record, const void* owner, Ready ready = {}) override;
    void CancelWait(const void* owner) override;
    // Gives the entry holding the client's engine back when `owner` leases it;
    // a give-back by anyone else changes nothing. Null is ignored. An idle
    // engine goes to the first lease waiting for its server at once.
    void ReleaseClient(const seams::PooledClient* client, const void* owner) override;
    // Drops the entry holding the client's engine at once, whoever leases it.
    void DeallocClient(const seams::PooledClient* client) override;
    bool Serves(const seams::PooledClient* client, const CServerInfo& record) const override;
    bool PassClient(const seams::PooledClient* client, const void* from, const void* to) override;
    // Frees the entries given back more than kIdleLimit ago.
    void CheckForUnusedClients();
    // An engine's worker has returned (on the main thread).
    void EngineIdle(const ZIziClient* engine);

    std::size_t Count() const { return fClients.size(); }
    std::size_t WaitingLeases() const { return fWaiters.size(); }

private:
    struct SWaiter {
        std::unique_ptr<CServerInfo> record;
        const void* owner = nullptr;
        Ready ready;
    };

    NClient& MakeEntry(const CServerInfo& record);
    // Free entries for the record whose engine is still ending, less the
    // leases already waiting for them.
    bool EndingEntryUnclaimed(const CServerInfo& record) const;
    // Lends a free, idle entry to the first lease waiting for its server.
    void ServeWaiter(NClient& entry);
    // Leases left with nothing to wait for (their engine went) get new entries.
    void ServeStrandedWaiters();

    seams::Scheduler& fScheduler;
    seams::ClientFactory& fFactory;
    seams::Scheduler::TimerId fSweep = seams::Scheduler::kNoTimer;
    std::vector<std::unique_ptr<NClient>> fClients;  // in the order they were made
    std::deque<SWaiter> fWaiters;                     // in the order they asked
    std::shared_ptr<plat::RunLoop> fMainLoop;
    // What the engines' workers post through: gone with the pool.
    std::shared_ptr<NClientManager*> fSelf;
};
