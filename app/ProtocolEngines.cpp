/*
 * Walks the table of protocols and registers an engine maker under the code of each one whose
 * client type has a maker. The maker is a function, so no engine is created at registration.
 */
#include "app/ProtocolEngines.h"

#include <memory>

#include "app/EngineClientFactory.h"
#include "core/ProtocolFacts.h"
#include "protocols/s3/CAmazonS3.h"
#include "protocols/sftp/SCFtpClient.h"
#include "protocols/webdav/WebDav.h"
#include "protocols/youtube/CYouTube.h"

namespace {

// FTP's engine is the factory's own: it needs no maker.
EngineClientFactory::Maker MakerFor(EProtocolClient client) {
    switch (client) {
        case EProtocolClient::kSftp: return [] { return std::make_shared<SCFtpClient>(); };
        case EProtocolClient::kWebDav: return [] { return std::make_shared<WebDav>(); };
        case EProtocolClient::kS3: return [] { return std::make_shared<CAmazonS3>(); };
        case EProtocolClient::kVideoAccount: return [] { return std::make_shared<CYouTube>(); };
        case EProtocolClient::kFtp: break;
    }
    // An empty maker makes the loop below register nothing, which leaves that code to the
    // factory's own engine.
    return nullptr;
}

}  // namespace

void RegisterProtocolEngines(EngineClientFactory& factory) {
    for (const SProtocolFacts& facts : EveryProtocol())
        if (EngineClientFactory::Maker maker = MakerFor(facts.client)) factory.registerEngine(facts.code, std::move(maker));
}
