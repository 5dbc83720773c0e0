// Every protocol's row: the names and numbers stored records, links and titles rely on, and what
// a pane on one of its servers offers.
#include <gtest/gtest.h>

#include <string>

#include "core/ProtocolFacts.h"
#include "core/ServerInfo.h"

namespace {

struct SRow {
    std::int16_t code;
    const char* shortName;
    const char* iconName;
    const char* linkScheme;
    const char* urlScheme;
    long port;
    bool secure;
    EProtocolClient client;
    // raw commands, console read only, read by name, synchronised, fetched by path, folders made,
    // rows on the pasteboard, search hits on it, drops within its own folder, buckets at the top,
    // signed links, server-side duplicates, keys kept, sizes as durations, links as pages,
    // password from the session, an owner shown that nothing changes
    const char* offers;
    const char* originScheme;
};

// Each pane fact as a letter, in the order the table's column gives them.
std::string Offers(const SProtocolFacts& f) {
    const bool facts[] = {f.takesRawCommands, f.consoleReadOnly,  f.readsItems,         f.synchronizes,
                          f.downloadsByName,  f.makesFolders,     f.rowsOnPasteboard,   f.hitsOnPasteboard,
                          f.takesOwnDrops,    f.bucketsAtTop,     f.signsLinks,         f.duplicatesOnServer,
                          f.keepsKeys,        f.sizesAreDurations, f.linksArePages,     f.passwordFromSession,
                          f.showsFixedOwner};
    std::string shown;
    for (bool on : facts) shown += on ? 'x' : '.';
    return shown;
}

constexpr SRow kRows[] = {
    {kProtocolFTP, "FTP", "ftp", "ftp://", "ftp", 21, false, EProtocolClient::kFtp,  //
     "x.xxxxxxx........", "ftp://"},
    {kProtocolFTPS, "FTPS", "ssl", "ftp://", "ftps", 21, true, EProtocolClient::kFtp,  //
     "x.xxxxxxx........", "ftp://"},
    {kProtocolSFTP, "SFTP", "sftp", "sftp://", "sftp", 22, true, EProtocolClient::kSftp,  //
     ".xxxxxxxx......x.", "sftp://"},
    {kProtocolWebDAV, "WebDAV", "StdWebDavIcn", "webdav://", "dav", 80, false, EProtocolClient::kWebDav,  //
     "..xx.xx..........", "ftp://"},
    {kProtocolWebDAVStorage, "WebDAV", "StdiDiskIcn", "ftp://", "dav", 443, true, EProtocolClient::kWebDav,  //
     "..xxxxx..........", "ftp://"},
    {kProtocolS3, "S3", "StdAmazonS3Icn", "ftp://", "s3", 443, true, EProtocolClient::kS3,  //
     "..xxxxxxxxxxx...x", "ftp://"},
    {kProtocolYouTube, "YouTube", "StdYouTubeIcn", "ftp://", "ftp", 443, true, EProtocolClient::kVideoAccount,  //
     ".......xx....xx..", "ftp://"},
};

TEST(ProtocolFacts, EveryProtocolHasItsRow) {
    for (const SRow& row : kRows) {
        const SProtocolFacts* facts = FindProtocol(row.code);
        ASSERT_NE(facts, nullptr) << row.code;
        EXPECT_EQ(facts->code, row.code);
        EXPECT_STREQ(facts->shortName, row.shortName) << row.code;
        EXPECT_STREQ(facts->iconName, row.iconName) << row.code;
        EXPECT_STREQ(facts->linkScheme, row.linkScheme) << row.code;
        EXPECT_STREQ(facts->urlScheme, row.urlScheme) << row.code;
        EXPECT_EQ(facts->port, row.port) << row.code;
        EXPECT_EQ(facts->Secure(), row.secure) << row.code;
        EXPECT_EQ(facts->client, row.client) << row.code;
        EXPECT_EQ(Offers(*facts), row.offers) << row.code;
        EXPECT_STREQ(facts->originScheme, row.originScheme) << row.code;
        EXPECT_EQ(&ProtocolFacts(row.code), facts) << row.code;
    }
    // No row more, none twice, in the order the address book offers them.
    ASSERT_EQ(EveryProtocol().size(), std::size(kRows));
    for (std::size_t i = 0; i < std::size(kRows); ++i) EXPECT_EQ(EveryProtocol()[i].code, kRows[i].code) << i;
}

TEST(ProtocolFacts, OnlyExplicitTlsAsksForItAndOnlySshReadsAddressesAsSftp) {
    for (const SProtocolFacts& facts : EveryProtocol()) {
        EXPECT_EQ(facts.ExplicitTls(), facts.code == kProtocolFTPS) << facts.code;
        EXPECT_EQ(facts.security == EProtocolSecurity::kSsh, facts.code == kProtocolSFTP) << facts.code;
        EXPECT_EQ(facts.retriesLogInWithUser, facts.code == kProtocolWebDAV) << facts.code;
        // The session protocols hold a connection to keep alive; the web services hold none.
        EXPECT_EQ(facts.keepsAlive, facts.security != EProtocolSecurity::kHttps && facts.client != EProtocolClient::kWebDav)
            << facts.code;
    }
}

TEST(ProtocolFacts, CodesWithoutARowAreFtp) {
    const std::int16_t codes[] = {3, 5, 9, 13, kProtocolPublished, -1};
    for (std::int16_t code : codes) {
        EXPECT_EQ(FindProtocol(code), nullptr) << code;
        EXPECT_EQ(ProtocolFacts(code).code, kProtocolFTP) << code;
    }
}

}  // namespace
