// The synchronisation command of enginectl: a local folder and a remote one
// are compared (command 34) and the plan carried out (command 36), as the
// window's synchronisation does.
//
//   sync LOCALDIR REMOTEDIR [--direction up|down|both] [--delete] [--size-only]
//        [--listing-offset MINUTES]
//
// down (the default) copies what the server holds alone or newer, up what
// the local folder holds alone or newer, both does both; --delete also
// removes what the other side holds alone (up: on the server; down:
// locally; refused with both); --size-only compares sizes instead of modification times;
// --listing-offset says how many minutes the server's listed times run ahead
// of local time (negative: behind) instead of learning it from the server.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/EngineServices.h"

namespace enginectl {

class CEngineSession;

struct SSyncArguments {
    std::string localFolder;
    std::string remoteFolder;
    SSynchroOptions options;
};

// The command's arguments; nothing, with *error, when they do not fit.
std::optional<SSyncArguments> ParseSyncArguments(const std::vector<std::string>& args, std::string* error);

// Compares and synchronises; the exit status. Prints the bytes and files
// the comparison found to download.
int SyncFolders(CEngineSession& session, const std::vector<std::string>& args);

}  // namespace enginectl
