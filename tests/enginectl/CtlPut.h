// The upload command of enginectl: local files and folders, folders
// recursively, sent into one remote folder as the window's upload list
// would send them.
#pragma once

#include <string>
#include <vector>

namespace enginectl {

class CEngineSession;

// Uploads `localPaths` into `remoteFolder` (a local folder x arrives as
// remoteFolder/x); the exit status.
int PutItems(CEngineSession& session, const std::vector<std::string>& localPaths,
             const std::string& remoteFolder);

}  // namespace enginectl
