// A pool of engines for transfer tasks: a task leases the engine of a free
// entry for the same server, or a new one, and gives it back when done, so
// consecutive tasks reuse one logged-in connection. Every document window and
// the transfer queue own one. A sweep every 60 s frees the entries nobody has
// used for 360 s.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "app/NClient.h"
#include "seams/ClientPool.h"
#include "seams/Scheduler.h"

class CServerInfo;
namespace seams { class ClientFactory; }

class NClientManager : public seams::ClientPool {
public:
    static constexpr std::chrono::seconds kSweepInterval{60};
    static constexpr std::chrono::seconds kIdleLimit{360};

    NClientManager(seams::Scheduler& scheduler, seams::ClientFactory& factory);
    // Cancels the sweep and frees every entry.
    ~NClientManager() override;
    NClientManager(const NClientManager&) = delete;
    NClientManager& operator=(const NClientManager&) = delete;

    // The first free entry for the record, now leased to `owner`, else a new
    // entry leased to `owner`.
    NClient* RetainClient(const CServerInfo& record, const void* owner) override;
    // Gives the entry holding the client's engine back when `owner` leases it;
    // a give-back by anyone else changes nothing. Null is ignored.
    void ReleaseClient(const seams::PooledClient* client, const void* owner) override;
    // Drops the entry holding the client's engine at once, whoever leases it.
    void DeallocClient(const seams::PooledClient* client) override;
    // Frees the entries given back more than kIdleLimit ago.
    void CheckForUnusedClients();

    std::size_t Count() const { return fClients.size(); }

private:
    seams::Scheduler& fScheduler;
    seams::ClientFactory& fFactory;
    seams::Scheduler::TimerId fSweep = seams::Scheduler::kNoTimer;
    std::vector<std::unique_ptr<NClient>> fClients;  // in the order they were made
};
