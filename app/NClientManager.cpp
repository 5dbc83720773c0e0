#include "app/NClientManager.h"

#include <algorithm>

#include "core/ServerInfo.h"

NClientManager::NClientManager(seams::Scheduler& scheduler, seams::ClientFactory& factory)
    : fScheduler(scheduler), fFactory(factory) {
    fSweep = fScheduler.every(kSweepInterval, [this] { CheckForUnusedClients(); });
}

NClientManager::~NClientManager() { fScheduler.cancel(fSweep); }

NClient* NClientManager::RetainClient(const CServerInfo& record, const void* owner) {
    for (auto& entry : fClients) {
        if (!entry->iOwner() && entry->UsesServer(record)) {
            entry->setIOwner(owner);
            return entry.get();
        }
    }
    fClients.push_back(std::make_unique<NClient>(record, fFactory));
    fClients.back()->setIOwner(owner);
    return fClients.back().get();
}

void NClientManager::ReleaseClient(const seams::PooledClient* client, const void* owner) {
    if (!client) return;
    for (auto& entry : fClients) {
        if (entry->ContainsSameFTP(client) && entry->iOwner() == owner) {
            entry->setIOwner(nullptr);
            entry->setIReleaseTime(fScheduler.now());
            return;
        }
    }
}

void NClientManager::DeallocClient(const seams::PooledClient* client) {
    if (!client) return;
    const auto found = std::find_if(fClients.begin(), fClients.end(),
                                    [client](const auto& entry) { return entry->ContainsSameFTP(client); });
    if (found != fClients.end()) fClients.erase(found);
}

void NClientManager::CheckForUnusedClients() {
    const auto now = fScheduler.now();
    std::erase_if(fClients, [now](const auto& entry) {
        const auto released = entry->iReleaseTime();
        return !entry->iOwner() && released && now - *released > kIdleLimit;
    });
}
