#include "app/ProtocolEngines.h"

#include <memory>

#include "app/EngineClientFactory.h"
#include "core/ServerInfo.h"
#include "protocols/s3/CAmazonS3.h"
#include "protocols/sftp/SCFtpClient.h"

void RegisterProtocolEngines(EngineClientFactory& factory) {
    factory.registerEngine(kProtocolSFTP, [] { return std::make_shared<SCFtpClient>(); });
    factory.registerEngine(kProtocolS3, [] { return std::make_shared<CAmazonS3>(); });
}
