#include "app/ProtocolEngines.h"

#include <memory>

#include "app/EngineClientFactory.h"
#include "core/ServerInfo.h"
#include "protocols/s3/CAmazonS3.h"
#include "protocols/sftp/SCFtpClient.h"
#include "protocols/webdav/WebDav.h"
#include "protocols/youtube/CYouTube.h"

void RegisterProtocolEngines(EngineClientFactory& factory) {
    factory.registerEngine(kProtocolSFTP, [] { return std::make_shared<SCFtpClient>(); });
    factory.registerEngine(kProtocolWebDAV, [] { return std::make_shared<WebDav>(); });
    factory.registerEngine(kProtocolWebDAVStorage, [] { return std::make_shared<WebDav>(); });
    factory.registerEngine(kProtocolS3, [] { return std::make_shared<CAmazonS3>(); });
    factory.registerEngine(kProtocolYouTube, [] { return std::make_shared<CYouTube>(); });
}
