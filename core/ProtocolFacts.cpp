#include "core/ProtocolFacts.h"

#include <array>

#include "core/ServerInfo.h"

namespace {

constexpr long kFtpPort = 21;
constexpr long kSshPort = 22;
constexpr long kHttpPort = 80;
constexpr long kHttpsPort = 443;

using C = EProtocolClient;
using S = EProtocolSecurity;
using A = EAddressCorrection;
using E = EPaneEditable;

// The names are written into stored records, links and settings: they stay as they are.
// Each row: code; short name, menu title key, long name, icon; link scheme, address scheme;
// port, security, client; address correction, rows editable, set permissions cleared, log-in retry,
// keep-alive.
constexpr std::array<SProtocolFacts, 7> kProtocols{{
    {kProtocolFTP, "FTP", "ABProtoFTP", "File Transfer Protocol", "ftp",  //
     "ftp://", "ftp", kFtpPort, S::kPlain, C::kFtp,                       //
     A::kNone, E::kYes, false, false, true},
    {kProtocolFTPS, "FTPS", "ABProtoFTPS", "FTP with TLS/SSL", "ssl",  //
     "ftp://", "ftps", kFtpPort, S::kExplicitTls, C::kFtp,             //
     A::kNone, E::kYes, false, false, true},
    {kProtocolSFTP, "SFTP", "ABProtoSFTP", "Secure File Transfer", "sftp",  //
     "sftp://", "sftp", kSshPort, S::kSsh, C::kSftp,                        //
     A::kNone, E::kLeave, true, false, true},
    {kProtocolWebDAV, "WebDAV", "ABProtoWebDAV", "Web Distributed Authoring and Versioning", "StdWebDavIcn",  //
     "webdav://", "dav", kHttpPort, S::kPlain, C::kWebDav,                                                    //
     A::kRemoteFolder, E::kLeave, true, true, false},
    {kProtocolWebDAVStorage, "WebDAV", "ABProtoStorage", "Apple iCloud Server", "StdiDiskIcn",  //
     "ftp://", "dav", kHttpsPort, S::kHttps, C::kWebDav,                                        //
     A::kUserName, E::kLeave, true, false, false},
    {kProtocolS3, "S3", "ABProtoS3", "Amazon Simple Storage Service", "StdAmazonS3Icn",  //
     "ftp://", "s3", kHttpsPort, S::kHttps, C::kS3,                                      //
     A::kNone, E::kNo, true, false, false},
    {kProtocolYouTube, "YouTube", "ABProtoYouTube", "YouTube", "StdYouTubeIcn",  //
     "ftp://", "ftp", kHttpsPort, S::kHttps, C::kVideoAccount,                   //
     A::kNone, E::kYes, false, false, false},
}};

}  // namespace

std::span<const SProtocolFacts> EveryProtocol() { return kProtocols; }

const SProtocolFacts* FindProtocol(std::int64_t code) {
    for (const SProtocolFacts& facts : kProtocols)
        if (facts.code == code) return &facts;
    return nullptr;
}

const SProtocolFacts& ProtocolFacts(std::int16_t code) {
    const SProtocolFacts* facts = FindProtocol(code);
    return facts ? *facts : kProtocols.front();
}
