// What the scripted synchronisation tests say to their FTP peer: the account,
// the greeting and the listing lines.
#pragma once

#include <string>

#include "support/ScriptedFtpPeer.h"
#include "support/TestServers.h"

namespace synchrotest {

inline testsupport::TestServer Peer(const ScriptedFtpPeer& peer) {
    testsupport::TestServer server;
    server.port = peer.Port();
    server.user = "u";
    server.password = "p";
    return server;
}

inline void Greet(ScriptedFtpPeer& peer) {
    peer.Send("220 ready").Expect("USER u").Send("331 pw").Expect("PASS p").Send("230 in");
    peer.Expect("SYST").Send("215 UNIX Type: L8").Expect("PWD").Send("257 \"/\" is current");
}

// One Unix listing line of a file ('-') or folder ('d').
inline std::string Line(char kind, const std::string& name) {
    return std::string(1, kind) + "rw-r--r--   1 u  g   5 Jan 01  2024 " + name + "\r\n";
}

}  // namespace synchrotest
