/*
 * Decides from the protocol number which controls of the server editor are usable and how its
 * fields are labelled, and carries address and proxy settings between the editor and a server. The
 * protocol functions keep no state of their own: ProtocolChosen takes the fields by value and
 * returns the new set, whose lastAddress the caller has to pass in again at the next choice. The
 * proxy functions go through a scratch CServerInfo, which joins and splits the proxy text.
 */
#include "addressbook/window/ServerDetailsRules.h"

namespace {

bool IsWebOrService(std::int64_t p) {
    return p == kProtocolWebDAV || p == kProtocolWebDAVStorage || p == kProtocolS3 || p == kProtocolYouTube;
}
bool IsFTP(std::int64_t p) { return p == kProtocolFTP || p == kProtocolFTPS; }
bool IsWebDAV(std::int64_t p) { return p == kProtocolWebDAV || p == kProtocolWebDAVStorage; }

}  // namespace

bool DetailControlEnabled(int tag, std::int64_t p) {
    switch (tag) {
        case kTagPassive:
        case kTagPermissions:
        case kTagPermissionsValue: return IsFTP(p);
        case kTagServerType:
        case kTagKeepAlive:
        case kTagKeepAliveInterval:
        case kTagEncoding:
        case kTagAnonymous: return !IsWebOrService(p);
        case kTagProtectData: return p == kProtocolFTPS;
        case kTagProxy: return !IsWebDAV(p);
        case kTagKeyFile:
        case kTagKeyFileLabel: return p == kProtocolSFTP;
        default: return true;
    }
}

bool DetailControlSwitchedOff(int tag, std::int64_t p) { return tag == kTagProxy && IsWebDAV(p); }

SDetailLabels DetailLabels(std::int64_t p) {
    if (p == kProtocolS3) return {"UserS3Label", "PasswordS3Label", "BucketS3Label"};
    return {"UserLabel", "PasswordLabel", "RemoteS3Label"};
}

bool IsPresetAddress(const std::string& a) {
    return a == kStorageWebDAVHost || a == kS3ServiceHost || a == kYouTubeServiceBase;
}

std::optional<std::string> PresetAddress(std::int64_t p) {
    switch (p) {
        case kProtocolWebDAVStorage: return kStorageWebDAVHost;
        case kProtocolS3: return kS3ServiceHost;
        case kProtocolYouTube: return kYouTubeServiceBase;
        default: return std::nullopt;
    }
}

std::string RememberedAddress(const std::string& current, const std::string& candidate) {
    return IsPresetAddress(candidate) ? current : candidate;
}

// From "myhost", choosing S3 remembers "myhost" and shows the S3 host; choosing YouTube next
// leaves the memory alone, since the address is now a preset; choosing FTP then brings "myhost"
// back.
SProtocolFields ProtocolChosen(std::int64_t p, SProtocolFields f) {
    if (p == kProtocolYouTube) f.http = kYouTubeHomePage;
    if (p == kProtocolS3) f.http = std::string("http://") + kS3ServiceHost;
    if (const std::optional<std::string> preset = PresetAddress(p)) {
        // Has to come before the preset is written, which overwrites the address to be remembered.
        f.lastAddress = RememberedAddress(f.lastAddress, f.address);
        f.address = *preset;
    } else if (IsPresetAddress(f.address)) {
        // Only a preset is replaced, so a typed address survives a change between protocols that
        // have none.
        f.address = f.lastAddress;
    }
    return f;
}

bool ApplyProxyTo(SServerAttributes& server, const std::string& host, const std::string& user,
                  const std::string& password, int method) {
    CServerInfo scratch;
    if (!scratch.SetProxyInfo(host.c_str(), user.c_str(), password.c_str())) return false;
    // Only the low 16 bits of the method count: 65537 would become 1.
    scratch.SetPxMethod(static_cast<std::uint16_t>(method & 0xFFFF));
    // The changes go into a copy, so a refusal by SetPlainProxyVal leaves no half-changed server
    // behind.
    SServerAttributes changed = server;
    if (!changed.SetPlainProxyVal(scratch.proxy.str())) return false;
    changed.proxy = scratch.fire;
    changed.proxySet = true;
    server = changed;
    return true;
}

SProxyParts ProxyPartsOf(const SServerAttributes& server) {
    CServerInfo scratch;
    scratch.proxy = server.PlainProxyVal().value_or("").c_str();
    scratch.fire = static_cast<std::uint16_t>(server.proxy);
    XString host, user, password;
    SProxyParts parts;
    // When the text cannot be split the three parts stay unset, which is not the same as empty;
    // the method is read either way.
    if (scratch.GetProxyInfo(host, user, password)) {
        parts.host = host.str();
        parts.user = user.str();
        parts.password = password.str();
    }
    parts.method = static_cast<int>(scratch.GetPxMethod(nullptr));
    return parts;
}
