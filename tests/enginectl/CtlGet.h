// The download command of enginectl: each remote item is looked up in the
// listing of its folder (which says whether it is a file or a folder) and
// fetched into the local folder, folders recursively.
#pragma once

#include <string>
#include <vector>

#include "core/XFileInfo.h"

namespace enginectl {

class CEngineSession;

// The parts of a remote path: its folder ("" for the current one) and its
// last name; a path that ends in "/" names a folder.
struct SRemoteItem {
    std::string folder;
    std::string name;
    bool markedFolder = false;
};

// The download list of one entry (taken over) into `localFolder`, binary.
CFileInfoList DownloadList(const std::string& localFolder, FileInfoClass* entry);

// False for a path with no last name ("", "/") or one that ends in "." or "..".
bool SplitRemotePath(const std::string& path, SRemoteItem* item);

// Downloads `remotePaths` into `localFolder`; the exit status.
int GetItems(CEngineSession& session, const std::vector<std::string>& remotePaths,
             const std::string& localFolder);

}  // namespace enginectl
