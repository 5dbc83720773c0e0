// The pool of engines that transfer tasks lease from. The queue sees only
// this; the program's pool (app/NClientManager) matches entries by server and
// frees idle ones, and tests may give their own.
#pragma once

#include <functional>
#include <memory>

class CServerInfo;
class NFTPProgressbarManager;
class ZIziClient;

namespace seams {

// One engine lent by a pool, as its borrower sees it.
class PooledClient {
public:
    virtual ~PooledClient() = default;
    virtual ZIziClient* iFtp() const = 0;
    // Shared, so a thread closing the connection may outlive the entry.
    virtual const std::shared_ptr<ZIziClient>& Engine() const = 0;
    // Whether its last command is still being aborted on another thread.
    virtual bool iAborting() const = 0;
    // The segment bars of the engine's segmented downloads.
    virtual NFTPProgressbarManager* iPM() const = 0;
};

class ClientPool {
public:
    // Runs once, on the main thread, with the entry now leased to the waiting owner.
    using Ready = std::function<void(PooledClient*)>;

    virtual ~ClientPool() = default;
    // An engine for the record, now leased to `owner`: a free entry's whose
    // engine is idle, or a new one. An engine whose command still runs (or
    // whose worker is still returning) is never lent. When every free entry
    // for the record is still ending and no earlier lease waits for it, the
    // lease waits instead of making another engine: the call answers null and
    // `ready` runs once that engine is idle. Without `ready` it never waits.
    virtual PooledClient* RetainClient(const CServerInfo& record, const void* owner, Ready ready = {}) = 0;
    // Forgets the waiting lease of `owner`, if any.
    virtual void CancelWait(const void* owner) = 0;
    // Gives the entry back when `owner` leases it; anyone else changes nothing.
    virtual void ReleaseClient(const PooledClient* client, const void* owner) = 0;
    // Drops the entry at once, whoever leases it.
    virtual void DeallocClient(const PooledClient* client) = 0;
    // Whether the entry's engine is one for `record` (the same server, port, protocol and user),
    // so a command for it may follow the entry's running command. A pool that cannot tell says no.
    virtual bool Serves(const PooledClient*, const CServerInfo&) const { return false; }
    // Moves the lease of the entry from `from` to `to` (the owner of the command that followed on
    // its engine); false when `from` does not lease it.
    virtual bool PassClient(const PooledClient*, const void* /*from*/, const void* /*to*/) { return false; }
};

}  // namespace seams
