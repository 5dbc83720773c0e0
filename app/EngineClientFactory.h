// The program's client factory: FTP and FTP over explicit TLS are built in;
// the other protocols register their engines when they are linked in. A code
// that nothing registered gets a plain FTP engine.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "seams/ClientFactory.h"

class EngineClientFactory final : public seams::ClientFactory {
public:
    using Maker = std::function<std::shared_ptr<ZIziClient>()>;

    std::shared_ptr<ZIziClient> makeClient(std::int16_t protocol) override;
    // Makes `protocol` give the engines `maker` builds from now on.
    void registerEngine(std::int16_t protocol, Maker maker);

    // The factory the windows and pools of this process use.
    static EngineClientFactory& Shared();

private:
    std::map<std::int16_t, Maker> fMakers;
};
