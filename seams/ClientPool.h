// The pool of engines that transfer tasks lease from. The queue sees only
// this; the program's pool (app/NClientManager) matches entries by server and
// frees idle ones, and tests may give their own.
#pragma once

#include <memory>

class CServerInfo;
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
};

class ClientPool {
public:
    virtual ~ClientPool() = default;
    // A free entry for the record, now leased to `owner`, or a new one; null
    // when no engine can be made for it.
    virtual PooledClient* RetainClient(const CServerInfo& record, const void* owner) = 0;
    // Gives the entry back when `owner` leases it; anyone else changes nothing.
    virtual void ReleaseClient(const PooledClient* client, const void* owner) = 0;
    // Drops the entry at once, whoever leases it.
    virtual void DeallocClient(const PooledClient* client) = 0;
};

}  // namespace seams
