#include "app/ProtocolEngines.h"

#include <memory>

#include "app/EngineClientFactory.h"
#include "core/ServerInfo.h"
#include "protocols/sftp/SCFtpClient.h"

void RegisterProtocolEngines(EngineClientFactory& factory) {
    factory.registerEngine(kProtocolSFTP, [] { return std::make_shared<SCFtpClient>(); });
}
