// One pooled engine: the engine made for a server record, its segment bars,
// its file-name converters, and the lease bookkeeping (owner and give-back
// time).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "seams/ClientPool.h"
#include "seams/Scheduler.h"
#include "platform/TextConverter.h"

class CServerInfo;
class NFTPProgressbarManager;
class ZIziClient;
namespace seams { class ClientFactory; }

class NClient : public seams::PooledClient {
public:
    using Clock = seams::Scheduler::Duration;

    // Makes the engine for the record's protocol and gives it the record,
    // the passive flag and the two converters (left out when they cannot be
    // made). `bodyEnded` runs on the engine's worker thread after each of its
    // commands, once the engine could take the next one.
    NClient(const CServerInfo& record, seams::ClientFactory& factory, std::function<void()> bodyEnded = {});
    // The engine goes to the closer (engine/EngineCloser.h), which says QUIT,
    // waits out a command or abort still running and frees it on its own
    // thread, so the caller (the pool's sweep, a discarded task) never waits.
    ~NClient() override;
    NClient(const NClient&) = delete;
    NClient& operator=(const NClient&) = delete;

    // Whether this entry's engine serves the record: same host, port,
    // protocol code and user (byte-wise), and the same permissions set on
    // uploads. The password is not compared.
    bool UsesServer(const CServerInfo& record) const;
    // Whether two records lead to the same engines by UsesServer's rule.
    static bool SameServer(const CServerInfo& a, const CServerInfo& b);
    // Whether both entries hold the very same engine.
    bool ContainsSameFTP(const seams::PooledClient* other) const;
    // No command runs, none is aborting and no worker thread is busy with the
    // engine any more (its end message and hook included): a command issued
    // now starts at once.
    bool IsIdle() const;

    ZIziClient* iFtp() const override { return fFtp.get(); }
    const std::shared_ptr<ZIziClient>& Engine() const override { return fFtp; }
    NFTPProgressbarManager* iPM() const override { return fPM.get(); }
    const void* iOwner() const { return fOwner; }
    void setIOwner(const void* owner) { fOwner = owner; }
    bool iAborting() const override { return fAborting->load(); }
    void setIAborting(bool aborting) { fAborting->store(aborting); }
    // The flag itself, for an abort thread that may outlive this entry: it
    // clears the flag through this when its abort is done.
    std::shared_ptr<std::atomic<bool>> AbortFlag() const { return fAborting; }
    std::optional<Clock> iReleaseTime() const { return fReleaseTime; }
    void setIReleaseTime(std::optional<Clock> when) { fReleaseTime = when; }

private:
    std::shared_ptr<ZIziClient> fFtp;
    std::unique_ptr<NFTPProgressbarManager> fPM;
    const void* fOwner = nullptr;
    // Shared with the helper thread that may outlive this entry.
    std::shared_ptr<std::atomic<bool>> fAborting = std::make_shared<std::atomic<bool>>(false);
    std::optional<Clock> fReleaseTime;
};
