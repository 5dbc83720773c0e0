// What the quick-connect sheet shows for each protocol: its long name, which
// switches can be used, the labels of the password and remote fields. The
// preset addresses of the service protocols are the server editor's
// (ServerDetailsRules.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The protocols the sheet's pop-up offers, top to bottom.
const std::vector<std::int64_t>& QuickConnectProtocols();
// The pop-up's short title of a protocol (a string key, the server editor's).
const char* QuickProtocolTitleKey(std::int64_t protocol);
// "" for a code without a long name.
std::string QuickProtocolLongName(std::int64_t protocol);

struct SQuickControls {
    bool passiveEnabled = false;
    bool proxyEnabled = false;
    const char* passwordLabel = "";  // string keys
    const char* remoteLabel = "";
    bool operator==(const SQuickControls&) const = default;
};
SQuickControls QuickControlsFor(std::int64_t protocol);
