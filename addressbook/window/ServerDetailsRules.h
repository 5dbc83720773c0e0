// What the server editor allows for each protocol: which of its controls
// (found by tag) are usable, the labels of the user, password and remote
// fields, and the preset addresses of the service protocols, which replace
// the address when chosen and give the user's own address back when left.
//
// The controls by tag: 1 passive mode, 2 server type, 3 protected data
// (TLS), 4 the proxy switch, 5 the keep-alive switch and 6 its interval,
// 7 the upload-permissions switch and 8 its octal field, 9 the key file of
// SFTP with its label 12, 11 the text encoding, 14 the anonymous-login
// button.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "addressbook/NodeAttributes.h"
#include "core/ServerInfo.h"

enum EDetailTag : int {
    kTagPassive = 1,
    kTagServerType = 2,
    kTagProtectData = 3,
    kTagProxy = 4,
    kTagKeepAlive = 5,
    kTagKeepAliveInterval = 6,
    kTagPermissions = 7,
    kTagPermissionsValue = 8,
    kTagKeyFile = 9,
    kTagEncoding = 11,
    kTagKeyFileLabel = 12,
    kTagAnonymous = 14,
};


// Tags without a rule are always enabled.
bool DetailControlEnabled(int tag, std::int64_t protocol);
// The proxy switch is turned off for WebDAV.
bool DetailControlSwitchedOff(int tag, std::int64_t protocol);

struct SDetailLabels {
    const char* user;
    const char* password;
    const char* remote;
};
SDetailLabels DetailLabels(std::int64_t protocol);

// The service hosts the presets fill in.
inline constexpr const char* kStorageWebDAVHost = "dav.box.com";
inline constexpr const char* kS3ServiceHost = "s3.amazonaws.com";
inline constexpr const char* kYouTubeServiceBase = "http://gdata.youtube.com";
inline constexpr const char* kYouTubeHomePage = "http://www.youtube.com";
bool IsPresetAddress(const std::string& address);
// The preset of a protocol, if it has one.
std::optional<std::string> PresetAddress(std::int64_t protocol);

struct SProtocolFields {
    std::string address;
    std::string http;
    std::string lastAddress;  // the user's own address, kept while a preset shows
    bool operator==(const SProtocolFields&) const = default;
};
// The fields after the user picked `protocol`.
SProtocolFields ProtocolChosen(std::int64_t protocol, SProtocolFields fields);
// The proxy sheet's answer into a server: its joined text (scrambled) and
// method, switched on; false (the server untouched) when it cannot be kept.
bool ApplyProxyTo(SServerAttributes& server, const std::string& host, const std::string& user,
                  const std::string& password, int method);
// The proxy's host, user and password of a server (none when its text has no "@"), and its method.
struct SProxyParts {
    std::optional<std::string> host, user, password;
    int method = 0;
};
SProxyParts ProxyPartsOf(const SServerAttributes& server);
// A preset is never remembered as the user's address.
std::string RememberedAddress(const std::string& current, const std::string& candidate);
