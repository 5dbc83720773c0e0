// The client factory of the tests: real, unconnected engines whose connected
// state a test sets, and a record of every protocol code asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "seams/ClientFactory.h"
#include "core/ServerInfo.h"
#include "engine/FtpClient.h"
#include "engine/FtpSession.h"

namespace seams {

class ScriptedClientFactory final : public ClientFactory {
public:
    std::shared_ptr<ZIziClient> makeClient(std::int16_t protocol) override {
        auto client = std::make_shared<CFtpSession>();
        if (protocol == kProtocolFTPS) client->SetTlsOn(true);
        fAskedFor.push_back(protocol);
        fMade.push_back(client);
        return client;
    }

    const std::vector<std::int16_t>& askedFor() const { return fAskedFor; }
    // Weak: the factory must not keep an engine alive that its owner dropped.
    const std::vector<std::weak_ptr<ZIziClient>>& made() const { return fMade; }

    // Marks an engine connected or not, as its worker would.
    static void SetConnected(ZIziClient& client, bool connected) { client.Connected().Set(connected); }

private:
    std::vector<std::int16_t> fAskedFor;
    std::vector<std::weak_ptr<ZIziClient>> fMade;
};

}  // namespace seams
