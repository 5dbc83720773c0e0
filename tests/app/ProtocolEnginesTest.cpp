#include "app/ProtocolEngines.h"

#include <gtest/gtest.h>

#include "app/EngineClientFactory.h"
#include "core/ServerInfo.h"
#include "engine/FtpClient.h"
#include "protocols/sftp/SCFtpClient.h"
#include "protocols/webdav/WebDav.h"
#include "protocols/youtube/CYouTube.h"

TEST(ProtocolEngines, SftpAndWebDavRecordsGetTheirEnginesAndOthersPlainFtp) {
    EngineClientFactory factory;
    RegisterProtocolEngines(factory);
    const auto sftp = factory.makeClient(kProtocolSFTP);
    EXPECT_NE(dynamic_cast<SCFtpClient*>(sftp.get()), nullptr);
    for (std::int16_t code : {kProtocolWebDAV, kProtocolWebDAVStorage})
        EXPECT_NE(dynamic_cast<WebDav*>(factory.makeClient(code).get()), nullptr) << code;
    for (std::int16_t code : {kProtocolFTP, kProtocolFTPS, kProtocolS3}) {
        const auto client = factory.makeClient(code);
        ASSERT_NE(client, nullptr) << code;
        EXPECT_EQ(dynamic_cast<SCFtpClient*>(client.get()), nullptr) << code;
    }
}

// Quick connect's video-account preset ("http://gdata.youtube.com") reaches the video account's
// engine, never FTP to a host named "http".
TEST(ProtocolEngines, AVideoAccountRecordGetsTheVideoAccountsEngine) {
    EngineClientFactory factory;
    RegisterProtocolEngines(factory);
    EXPECT_NE(dynamic_cast<CYouTube*>(factory.makeClient(kProtocolYouTube).get()), nullptr);
    EXPECT_EQ(dynamic_cast<CYouTube*>(factory.makeClient(kProtocolFTP).get()), nullptr);
}
