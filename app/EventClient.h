// The client side of the program's event socket: where it lives and how one
// event is handed to the running program. No Qt, so small helper programs
// (the droplets) can send events too.
#pragma once

#include <string>

#include "app/AppEvent.h"

struct sockaddr_un;

namespace eventsocket {

inline constexpr const char* kFolderName = "Ostrel";
inline constexpr const char* kSocketName = "events";

// $XDG_RUNTIME_DIR/Ostrel/events; /tmp/ostrel-<uid>/events without a runtime folder.
std::string SocketPath();
// Makes the socket's folder when missing and checks that it is a real folder
// of this user that nobody else may enter; false with the reason otherwise.
bool PrepareFolder(const std::string& socketPath, std::string* why);
// The socket address of `path`; false when it is too long for one.
bool MakeAddress(const std::string& path, sockaddr_un& address);
// Whether the peer of a connected local socket runs as this user.
bool PeerIsSameUser(int socket);

enum class HandOver {
    Delivered,   // the running program took the event and replied
    NoInstance,  // nobody listens: this process is the only one
    Failed       // somebody listens but the exchange failed
};

// Sends one event to the program listening at `path` and reads its reply.
// Waits at most kClientWaitMillis for each step.
HandOver SendEvent(const std::string& path, const appevent::Event& event, appevent::Event* reply);
inline constexpr int kClientWaitMillis = 5000;

}  // namespace eventsocket
