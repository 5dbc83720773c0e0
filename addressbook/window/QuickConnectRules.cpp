#include "addressbook/window/QuickConnectRules.h"

#include "core/ServerInfo.h"

const std::vector<std::int64_t>& QuickConnectProtocols() {
    static const std::vector<std::int64_t> protocols{kProtocolFTP,     kProtocolFTPS,          kProtocolSFTP,
                                                     kProtocolWebDAV,  kProtocolWebDAVStorage, kProtocolS3,
                                                     kProtocolYouTube};
    return protocols;
}

const char* QuickProtocolTitleKey(std::int64_t protocol) {
    switch (protocol) {
        case kProtocolFTP: return "ABProtoFTP";
        case kProtocolFTPS: return "ABProtoFTPS";
        case kProtocolSFTP: return "ABProtoSFTP";
        case kProtocolWebDAV: return "ABProtoWebDAV";
        case kProtocolWebDAVStorage: return "ABProtoStorage";
        case kProtocolS3: return "ABProtoS3";
        case kProtocolYouTube: return "ABProtoYouTube";
        default: return "";
    }
}

std::string QuickProtocolLongName(std::int64_t protocol) {
    switch (protocol) {
        case kProtocolFTP: return "File Transfer Protocol";
        case kProtocolSFTP: return "Secure File Transfer";
        case kProtocolFTPS: return "FTP with TLS/SSL";
        case kProtocolWebDAV: return "Web Distributed Authoring and Versioning";
        case kProtocolWebDAVStorage: return "Apple iCloud Server";
        case kProtocolS3: return "Amazon Simple Storage Service";
        case kProtocolYouTube: return "YouTube";
        default: return "";
    }
}

SQuickControls QuickControlsFor(std::int64_t p) {
    SQuickControls controls;
    controls.passiveEnabled = p == kProtocolFTP || p == kProtocolFTPS;
    controls.proxyEnabled = p != kProtocolWebDAV && p != kProtocolWebDAVStorage && p != kProtocolYouTube && p != kProtocolS3;
    const bool s3 = p == kProtocolS3;
    controls.passwordLabel = s3 ? "PasswordS3Label" : "PasswordLabel";
    controls.remoteLabel = s3 ? "BucketS3Label" : "RemoteS3Label";
    return controls;
}
