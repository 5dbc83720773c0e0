/*
 * Answers the quick-connect sheet's questions about a protocol code, taking names and order from
 * the shared protocol table and deciding switches and labels here.
 */
#include "addressbook/window/QuickConnectRules.h"

#include "core/ProtocolFacts.h"
#include "core/ServerInfo.h"

const std::vector<std::int64_t>& QuickConnectProtocols() {
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const std::vector<std::int64_t> protocols = [] {
        std::vector<std::int64_t> codes;
        for (const SProtocolFacts& facts : EveryProtocol()) codes.push_back(facts.code);
        return codes;
    }();
    return protocols;
}

const char* QuickProtocolTitleKey(std::int64_t protocol) {
    const SProtocolFacts* facts = FindProtocol(protocol);
    // An unknown code gives an empty key, not null.
    return facts ? facts->titleKey : "";
}

std::string QuickProtocolLongName(std::int64_t protocol) {
    const SProtocolFacts* facts = FindProtocol(protocol);
    return facts ? facts->longName : "";
}

SQuickControls QuickControlsFor(std::int64_t p) {
    SQuickControls controls;
    // FTP gets both switches, S3 neither; WebDAV also gets neither but keeps the ordinary labels.
    controls.passiveEnabled = p == kProtocolFTP || p == kProtocolFTPS;
    controls.proxyEnabled = p != kProtocolWebDAV && p != kProtocolWebDAVStorage && p != kProtocolYouTube && p != kProtocolS3;
    const bool s3 = p == kProtocolS3;
    controls.passwordLabel = s3 ? "PasswordS3Label" : "PasswordLabel";
    controls.remoteLabel = s3 ? "BucketS3Label" : "RemoteS3Label";
    return controls;
}
