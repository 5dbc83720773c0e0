/*
 * Keeps one constant row of facts per protocol code and finds rows by code. FindProtocol scans the
 * table, and ProtocolFacts builds on it, putting the first row in place of a miss. Nothing here
 * changes at run time, so the pointers, references and span handed out stay valid while the
 * program runs. The array's size is written out: an added row needs it raised, and a size beyond
 * the rows given would append default rows with code 0.
 */
#include "core/ProtocolFacts.h"

#include <array>

#include "core/ServerInfo.h"

namespace {

// FTPS uses this port as well as FTP: explicit TLS starts on the ordinary FTP connection and is
// then asked for.
constexpr long kFtpPort = 21;
constexpr long kSshPort = 22;
// Only the plain WebDAV row takes this one; the rows marked kHttps take 443.
constexpr long kHttpPort = 80;
constexpr long kHttpsPort = 443;

using C = EProtocolClient;
using S = EProtocolSecurity;
using A = EAddressCorrection;
using E = EPaneEditable;

// The names are written into stored records, links and settings: they stay as they are. Each row
// gives its names, port, security, client and record rules, and of the rest only what differs
// from the value the header gives.
constexpr std::array<SProtocolFacts, 7> kProtocols{{
    {.code = kProtocolFTP, .shortName = "FTP", .titleKey = "ABProtoFTP", .longName = "File Transfer Protocol",
     .iconName = "ftp", .linkScheme = "ftp://", .urlScheme = "ftp", .port = kFtpPort, .security = S::kPlain,
     .client = C::kFtp, .correction = A::kNone, .editable = E::kYes, .keepsAlive = true,
     .takesRawCommands = true},
    {.code = kProtocolFTPS, .shortName = "FTPS", .titleKey = "ABProtoFTPS", .longName = "FTP with TLS/SSL",
     .iconName = "ssl", .linkScheme = "ftp://", .urlScheme = "ftps", .port = kFtpPort, .security = S::kExplicitTls,
     .client = C::kFtp, .correction = A::kNone, .editable = E::kYes, .keepsAlive = true,
     .takesRawCommands = true},
    {.code = kProtocolSFTP, .shortName = "SFTP", .titleKey = "ABProtoSFTP", .longName = "Secure File Transfer",
     .iconName = "sftp", .linkScheme = "sftp://", .urlScheme = "sftp", .port = kSshPort, .security = S::kSsh,
     .client = C::kSftp, .correction = A::kNone, .editable = E::kLeave, .clearsSetPermissions = true,
     .keepsAlive = true, .consoleReadOnly = true, .passwordFromSession = true, .originScheme = "sftp://"},
    {.code = kProtocolWebDAV, .shortName = "WebDAV", .titleKey = "ABProtoWebDAV",
     .longName = "Web Distributed Authoring and Versioning", .iconName = "StdWebDavIcn", .linkScheme = "webdav://",
     .urlScheme = "dav", .port = kHttpPort, .security = S::kPlain, .client = C::kWebDav,
     .correction = A::kRemoteFolder, .editable = E::kLeave, .clearsSetPermissions = true,
     .retriesLogInWithUser = true, .downloadsByName = false, .hitsOnPasteboard = false, .takesOwnDrops = false},
    {.code = kProtocolWebDAVStorage, .shortName = "WebDAV", .titleKey = "ABProtoStorage",
     .longName = "Apple iCloud Server", .iconName = "StdiDiskIcn", .linkScheme = "ftp://", .urlScheme = "dav",
     .port = kHttpsPort, .security = S::kHttps, .client = C::kWebDav, .correction = A::kUserName,
     .editable = E::kLeave, .clearsSetPermissions = true, .hitsOnPasteboard = false, .takesOwnDrops = false},
    {.code = kProtocolS3, .shortName = "S3", .titleKey = "ABProtoS3", .longName = "Amazon Simple Storage Service",
     .iconName = "StdAmazonS3Icn", .linkScheme = "ftp://", .urlScheme = "s3", .port = kHttpsPort,
     .security = S::kHttps, .client = C::kS3, .correction = A::kNone, .editable = E::kNo,
     .clearsSetPermissions = true, .bucketsAtTop = true, .signsLinks = true, .duplicatesOnServer = true,
     .keepsKeys = true, .showsFixedOwner = true},
    {.code = kProtocolYouTube, .shortName = "YouTube", .titleKey = "ABProtoYouTube", .longName = "YouTube",
     .iconName = "StdYouTubeIcn", .linkScheme = "ftp://", .urlScheme = "ftp", .port = kHttpsPort,
     .security = S::kHttps, .client = C::kVideoAccount, .correction = A::kNone, .editable = E::kYes,
     .readsItems = false, .synchronizes = false, .downloadsByName = false, .makesFolders = false,
     .rowsOnPasteboard = false, .sizesAreDurations = true, .linksArePages = true},
}};

}  // namespace

// The span views the table itself, without a copy, so moving a row changes the order callers see.
std::span<const SProtocolFacts> EveryProtocol() { return kProtocols; }

// The wide parameter lets a larger code be compared whole: 65536 matches no row, whereas cut to 16
// bits it would become 0.
const SProtocolFacts* FindProtocol(std::int64_t code) {
    for (const SProtocolFacts& facts : kProtocols)
        if (facts.code == code) return &facts;
    // An unknown code is an ordinary result here, so callers check for null before reading the
    // row.
    return nullptr;
}

// Never fails, so callers need no check, but an unknown code can't be told from FTP. A wider value
// is narrowed to 16 bits before the lookup; such codes go to FindProtocol.
const SProtocolFacts& ProtocolFacts(std::int16_t code) {
    const SProtocolFacts* facts = FindProtocol(code);
    // The fallback goes by position, not by code: FTP has to stay the first row.
    return facts ? *facts : kProtocols.front();
}
