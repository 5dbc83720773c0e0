#include "app/ProtocolEngines.h"

#include <gtest/gtest.h>

#include <string>

#include "app/EngineClientFactory.h"
#include "core/ProtocolFacts.h"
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

// The windows and the queue ask these of the engine, never the protocol code: every protocol's
// engine claims its own.
TEST(ProtocolEngines, EveryProtocolsEngineClaimsTheFeaturesAskedOfIt) {
    struct Case {
        std::int16_t code;
        bool tls;
        bool namesDecoded;
        bool homeFromRecord;
        bool serverSideCopy;
        const char* savedAs;  // the local name a download of "clip" is saved under
        // fetches alongside, lists ahead, tells file times, link targets in names
        const char* helpers;
    } cases[] = {
        {kProtocolFTP, false, false, false, false, "clip", "xxxx"},
        {kProtocolFTPS, true, false, false, false, "clip", "xxxx"},
        {kProtocolSFTP, false, false, false, false, "clip", "...."},
        {kProtocolWebDAV, false, true, false, false, "clip", "...."},
        {kProtocolWebDAVStorage, false, true, false, false, "clip", "...."},
        {kProtocolS3, false, false, true, true, "clip", "...."},
        {kProtocolYouTube, false, true, false, false, "clip.mp4", "...."},
    };
    ASSERT_EQ(std::size(cases), EveryProtocol().size());
    EngineClientFactory factory;
    RegisterProtocolEngines(factory);
    for (const Case& c : cases) {
        const auto client = factory.makeClient(c.code);
        ASSERT_NE(client, nullptr) << c.code;
        EXPECT_EQ(client->TlsOn(), c.tls) << c.code;
        EXPECT_EQ(client->Features().namesDecoded, c.namesDecoded) << c.code;
        EXPECT_EQ(client->Features().homeFromRecord, c.homeFromRecord) << c.code;
        // The copy on the server the sessions claim is the one the windows offer before connecting.
        EXPECT_EQ(client->Features().serverSideCopy, c.serverSideCopy) << c.code;
        EXPECT_EQ(client->Features().serverSideCopy, ProtocolFacts(c.code).duplicatesOnServer) << c.code;
        EXPECT_EQ(client->SavedFileName("clip"), c.savedAs) << c.code;
        EXPECT_EQ(client->SavedFileName(c.savedAs), c.savedAs) << c.code << ": a name saved once stays";
        const TransferProtocol::SFeatures features = client->Features();
        std::string helpers;
        for (const bool on : {features.fetchesAlongside, features.listsAhead, features.tellsFileTimes,
                              features.linkTargetsInNames})
            helpers += on ? 'x' : '.';
        EXPECT_EQ(helpers, c.helpers) << c.code;
    }
}
