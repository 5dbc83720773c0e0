// The upload command of enginectl: local files and folders, folders
// recursively, sent into one remote folder as the window's upload list
// would send them.
#pragma once

#include <string>
#include <vector>

namespace enginectl {

class CEngineSession;

// Uploads `localPaths` into `remoteFolder` (a local folder x arrives as
// remoteFolder/x); the exit status. `move`: each local item is removed once
// everything of it arrived, as a drag with the move key does.
int PutItems(CEngineSession& session, const std::vector<std::string>& localPaths,
             const std::string& remoteFolder, bool move = false);

}  // namespace enginectl
