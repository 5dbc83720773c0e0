// The rules of binding a pane to an engine for a server record: which engine
// the protocol code asks for, the address to connect to (through a proxy),
// the secure-connection text, the address corrections of the WebDAV kinds,
// the user name sent through a proxy, and when a WebDAV log-in is worth one
// retry with the user's folder in the address.
#pragma once

#include <cstdint>
#include <string>

#include "core/ProtocolFacts.h"

class CServerInfo;

namespace window {

using EClientKind = EProtocolClient;

// The marker an account text carries for a computer-to-computer log-in.
inline constexpr const char* kCtoCMarker = "m_[R}";
// The secure-connection text of explicit TLS.
inline constexpr const char* kSecureText = "SSL";

struct SClientChoice {
    EClientKind kind = EClientKind::kFtp;
    bool clearSetPerm = false;
    // Whether the pane's rows become editable (true or false), or stay as they were.
    using EEditable = EPaneEditable;
    EEditable editable = EEditable::kYes;
    // The address correction to make before the connect.
    using ECorrection = EAddressCorrection;
    ECorrection correction = ECorrection::kNone;
};

// The protocol's row read for a connect; codes without an engine of their own get the FTP engine.
SClientChoice ClientForProtocol(std::int16_t protocol);

// "SSL" for explicit TLS, else "".
const char* SecureTextFor(std::int16_t protocol);

// With a proxy method and a proxy text: the proxy text followed by the
// record's address from its first ":" on (when that is not its first
// character); otherwise the record's address.
std::string ConnectAddress(const CServerInfo& record);

// Adds "/" and the suffix to an address that has no path after its host.
std::string CorrectedAddress(const std::string& address, const std::string& suffix);
// The record's address made whole for its protocol (WebDAV: its remote
// folder; the storage service: its user name).
void CorrectAddress(CServerInfo& record, SClientChoice::ECorrection correction);

// Whether the address names a folder below its host: the first "." comes
// before the last "/", which is not the last character.
bool AddressHasPath(const std::string& address);

// The user name of the log-in: through a proxy it carries "@" and the host
// (the address up to its first ":").
std::string LoginUserName(const CServerInfo& record);

// Whether the record's account asks for the computer-to-computer log-in.
bool IsComputerToComputer(const CServerInfo& record);

// The address of a WebDAV log-in's one retry: "/" and the user appended.
std::string WebDavRetryAddress(const std::string& address, const std::string& user);

// Whether a refused log-in to `address` earns that one retry: the protocol retries with the
// user's folder and the address names no folder, or ends with "/".
bool LogInRetriesWithUser(std::int16_t protocol, const std::string& address);

}  // namespace window
