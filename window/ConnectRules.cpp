/*
 * Derives the client choice, address and login name of a connection from a server record and its
 * protocol's facts. ConnectAddress and LoginUserName belong together: when a proxy takes the
 * host's place in the address, the host moves into the user name.
 */
#include "window/ConnectRules.h"

#include "core/ServerInfo.h"

namespace window {

SClientChoice ClientForProtocol(std::int16_t protocol) {
    const SProtocolFacts& facts = ProtocolFacts(protocol);
    return {facts.client, facts.clearsSetPermissions, facts.editable, facts.correction};
}

const char* SecureTextFor(std::int16_t protocol) {
    return ProtocolFacts(protocol).ExplicitTls() ? kSecureText : "";
}

// The proxy replaces the host but the port is kept: "host:2121" through "gate" gives "gate:2121".
// A leading colon counts as no port.
std::string ConnectAddress(const CServerInfo& record) {
    const std::string address = record.addr.str();
    const std::string proxy = record.proxy.str();
    if (record.fire == 0 || proxy.empty()) return address;
    const auto colon = address.find(':');
    if (colon == std::string::npos || colon == 0) return proxy;
    return proxy + address.substr(colon);
}

// Something must follow the last slash, and a dot must come before it: "a.b/c" has a path, "a.b/"
// and "host/c" do not.
bool AddressHasPath(const std::string& address) {
    const auto dot = address.find('.');
    const auto slash = address.rfind('/');
    if (slash == std::string::npos || dot == std::string::npos) return false;
    return dot < slash && slash + 1 != address.size();
}

// "a.b" and "a.b/" with the suffix "docs" both give "a.b/docs", while "a.b/c" is returned
// unchanged.
std::string CorrectedAddress(const std::string& address, const std::string& suffix) {
    if (AddressHasPath(address)) return address;
    std::string corrected = address;
    if (corrected.empty() || corrected.back() != '/') corrected += '/';
    return corrected + suffix;
}

void CorrectAddress(CServerInfo& record, SClientChoice::ECorrection correction) {
    switch (correction) {
        case SClientChoice::ECorrection::kNone: return;
        case SClientChoice::ECorrection::kRemoteFolder:
            record.addr = CorrectedAddress(record.addr.str(), record.remote.ToUTF8()).c_str();
            return;
        case SClientChoice::ECorrection::kUserName:
            record.addr = CorrectedAddress(record.addr.str(), record.user.str()).c_str();
            return;
    }
}

// Through a proxy, "ann" on "host:2121" logs in as "ann@host"; the port is dropped because
// ConnectAddress already carries it.
std::string LoginUserName(const CServerInfo& record) {
    std::string user = record.user.str();
    if (record.fire != 0 && !record.proxy.IsEmpty()) {
        const std::string address = record.addr.str();
        const auto colon = address.find(':');
        user += '@';
        user += (colon == std::string::npos || colon == 0) ? address : address.substr(0, colon);
    }
    return user;
}

bool IsComputerToComputer(const CServerInfo& record) { return record.acc.str() == kCtoCMarker; }

// Unlike CorrectedAddress this appends even after a path: "a.b/c" and "ann" give "a.b/c/ann".
std::string WebDavRetryAddress(const std::string& address, const std::string& user) {
    std::string retry = address;
    if (retry.empty() || retry.back() != '/') retry += '/';
    return retry + user;
}

bool LogInRetriesWithUser(std::int16_t protocol, const std::string& address) {
    if (!ProtocolFacts(protocol).retriesLogInWithUser) return false;
    // An empty address has no path, so the first test succeeds and back() is not called on an
    // empty string.
    return !AddressHasPath(address) || address.back() == '/';
}

}  // namespace window
