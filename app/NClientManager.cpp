/*
 * Lends engines to owners and takes them back, over two lists: the entries and the leases still
 * waiting. A lease takes a free idle entry, waits for a matching one that is about to finish, or
 * gets a new one. Waits are served by a give-back that finds its engine idle or by the notice an
 * engine's worker posts to the main loop. Dropping entries makes the waits be counted again.
 * Neither list has a lock, so calls belong on the main thread.
 */
#include "app/NClientManager.h"

#include <algorithm>

#include "core/ServerInfo.h"
#include "engine/FtpClient.h"
#include "platform/RunLoop.h"

NClientManager::NClientManager(seams::Scheduler& scheduler, seams::ClientFactory& factory)
    : fScheduler(scheduler),
      fFactory(factory),
      fMainLoop(plat::RunLoop::CurrentShared()),
      fSelf(std::make_shared<NClientManager*>(this)) {
    fSweep = fScheduler.every(kSweepInterval, [this] { CheckForUnusedClients(); });
}

NClientManager::~NClientManager() {
    fScheduler.cancel(fSweep);
    // Notices still in the loop hold only a weak pointer to this, so from here on they find no
    // pool and do nothing.
    fSelf.reset();
    fWaiters.clear();
}

NClient& NClientManager::MakeEntry(const CServerInfo& record) {
    // The engine's worker tells the main thread when it has returned; the
    // pool may be gone by then.
    std::weak_ptr<NClientManager*> pool = fSelf;
    std::shared_ptr<plat::RunLoop> loop = fMainLoop;
    // The hook must exist before its engine does, so it shares a box that is filled once the entry
    // is made.
    auto engine = std::make_shared<const ZIziClient*>(nullptr);
    fClients.push_back(std::make_unique<NClient>(record, fFactory, [pool, loop, engine] {
        loop->Post([pool, engine] {
            if (const auto self = pool.lock()) (*self)->EngineIdle(*engine);
        });
    }));
    *engine = fClients.back()->iFtp();
    return *fClients.back();
}

bool NClientManager::EndingEntryUnclaimed(const CServerInfo& record) const {
    // With two matching entries ending and one lease waiting, 2 - 1 leaves one to wait for; with
    // two waiting, 0 is left.
    long ending = 0;
    for (const auto& entry : fClients)
        if (!entry->iOwner() && entry->UsesServer(record) && !entry->IsIdle()) ++ending;
    for (const SWaiter& waiter : fWaiters)
        if (NClient::SameServer(*waiter.record, record)) --ending;
    return ending > 0;
}

NClient* NClientManager::RetainClient(const CServerInfo& record, const void* owner, Ready ready) {
    for (auto& entry : fClients) {
        if (!entry->iOwner() && entry->UsesServer(record) && entry->IsIdle()) {
            entry->setIOwner(owner);
            return entry.get();
        }
    }
    // Without a callback nobody could be told later, so such a caller gets a new entry instead of
    // null.
    if (ready && EndingEntryUnclaimed(record)) {
        fWaiters.push_back(SWaiter{std::make_unique<CServerInfo>(record), owner, std::move(ready)});
        return nullptr;
    }
    NClient& made = MakeEntry(record);
    made.setIOwner(owner);
    return &made;
}

void NClientManager::CancelWait(const void* owner) {
    std::erase_if(fWaiters, [owner](const SWaiter& waiter) { return waiter.owner == owner; });
}

void NClientManager::ReleaseClient(const seams::PooledClient* client, const void* owner) {
    if (!client) return;
    for (auto& entry : fClients) {
        // The owner must match too, or a late give-back would free an engine that PassClient has
        // handed on.
        if (entry->ContainsSameFTP(client) && entry->iOwner() == owner) {
            entry->setIOwner(nullptr);
            entry->setIReleaseTime(fScheduler.now());
            if (entry->IsIdle()) ServeWaiter(*entry);
            return;
        }
    }
}

bool NClientManager::Serves(const seams::PooledClient* client, const CServerInfo& record) const {
    for (const auto& entry : fClients)
        if (entry->ContainsSameFTP(client)) return entry->UsesServer(record);
    return false;
}

bool NClientManager::PassClient(const seams::PooledClient* client, const void* from, const void* to) {
    for (auto& entry : fClients) {
        if (!entry->ContainsSameFTP(client)) continue;
        // A null owner marks an entry as free, so passing to null would skip the release time and
        // the waiting leases.
        if (entry->iOwner() != from || !to) return false;
        entry->setIOwner(to);
        return true;
    }
    return false;
}

void NClientManager::DeallocClient(const seams::PooledClient* client) {
    if (!client) return;
    const auto found = std::find_if(fClients.begin(), fClients.end(),
                                    [client](const auto& entry) { return entry->ContainsSameFTP(client); });
    if (found == fClients.end()) return;
    // The client may be this very entry, so it must not be touched after the erase.
    fClients.erase(found);
    ServeStrandedWaiters();
}

void NClientManager::CheckForUnusedClients() {
    const auto now = fScheduler.now();
    const auto before = fClients.size();
    std::erase_if(fClients, [now](const auto& entry) {
        const auto released = entry->iReleaseTime();
        // An entry released at 0 s survives a sweep at 360 s and goes at the next one. Leasing
        // leaves the old release time in place, so the owner test is what protects a leased entry.
        return !entry->iOwner() && released && now - *released > kIdleLimit;
    });
    if (fClients.size() != before) ServeStrandedWaiters();
}

void NClientManager::EngineIdle(const ZIziClient* engine) {
    for (auto& entry : fClients) {
        if (entry->iFtp() != engine) continue;
        // The notice arrives late: the entry may be leased again by now, or busy with another
        // command.
        if (!entry->iOwner() && entry->IsIdle()) ServeWaiter(*entry);
        return;
    }
}

void NClientManager::ServeWaiter(NClient& entry) {
    const auto waiter = std::find_if(fWaiters.begin(), fWaiters.end(),
                                     [&entry](const SWaiter& each) { return entry.UsesServer(*each.record); });
    if (waiter == fWaiters.end()) return;
    // The callback may lease or cancel and so change the list; everything is taken from the
    // waiter, and the entry marked as leased, before it runs.
    Ready ready = std::move(waiter->ready);
    entry.setIOwner(waiter->owner);
    fWaiters.erase(waiter);
    ready(&entry);
}

void NClientManager::ServeStrandedWaiters() {
    // The earlier leases keep the engines that still end; the others are
    // taken out first and served afterwards, since serving one may lease again.
    std::vector<SWaiter> stranded;
    std::vector<const CServerInfo*> kept;
    for (auto waiter = fWaiters.begin(); waiter != fWaiters.end();) {
        // With one ending entry and two waits for its server, the first counts 1 and stays; the
        // second counts 1 - 1 = 0 and is stranded.
        long ending = 0;
        for (const auto& entry : fClients)
            if (!entry->iOwner() && entry->UsesServer(*waiter->record) && !entry->IsIdle()) ++ending;
        for (const CServerInfo* earlier : kept)
            if (NClient::SameServer(*earlier, *waiter->record)) --ending;
        if (ending > 0) {
            kept.push_back(waiter->record.get());
            ++waiter;
        } else {
            stranded.push_back(std::move(*waiter));
            waiter = fWaiters.erase(waiter);
        }
    }
    for (SWaiter& waiter : stranded) {
        NClient& made = MakeEntry(*waiter.record);
        made.setIOwner(waiter.owner);
        waiter.ready(&made);
    }
}
