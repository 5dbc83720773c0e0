/*
 * Builds the client for a protocol code: a registered maker is asked first, and the built-in FTP
 * session is the fallback.
 */
#include "app/EngineClientFactory.h"

#include "core/ProtocolFacts.h"
#include "engine/FtpClient.h"
#include "engine/FtpSession.h"

std::shared_ptr<ZIziClient> EngineClientFactory::makeClient(std::int16_t protocol) {
    const auto found = fMakers.find(protocol);
    if (found != fMakers.end()) {
        // A maker that returns null falls through to the FTP session.
        if (auto client = found->second()) return client;
    }
    auto client = std::make_shared<CFtpSession>();
    // Explicit TLS is asked for before the first connection.
    if (ProtocolFacts(protocol).ExplicitTls()) client->SetTlsOn(true);
    return client;
}

// A second maker for the same code replaces the first.
void EngineClientFactory::registerEngine(std::int16_t protocol, Maker maker) {
    fMakers[protocol] = std::move(maker);
}

EngineClientFactory& EngineClientFactory::Shared() {
    static EngineClientFactory factory;
    return factory;
}
