// The list a remote delete sends: the chosen rows, without any row that lies
// inside another chosen folder (removing the folder removes it, and a second
// removal of it would fail), named by their path below the pane's folder in
// the server's encoding.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "browser/CommandParam.h"

class CFileInfoList;

namespace browser {
class NFileBrowser;
class NFileBrowserRow;
}

// The rows in their order, less those below another of them.
std::vector<browser::NFileBrowserRow*> RowsWithoutNested(const std::vector<browser::NFileBrowserRow*>& rows);
// Null when no row has a listing entry or a name that converts.
std::shared_ptr<CFileInfoList> RemoveListFor(const browser::NFileBrowser& pane,
                                             const std::vector<browser::NFileBrowserRow*>& rows);

// A copy of the rows into `folder` (a folder of the disk) as the pane's command takes it: the
// folder, and the rows listed as for a delete; no list when no row is named.
browser::SCommandParam CopyParamFor(const browser::NFileBrowser& pane, const std::vector<browser::NFileBrowserRow*>& rows,
                                    const std::string& folder);

// What a finished delete or move shows: "MsgCantRmFD" for a failure, except
// the user's own refusal (26), which shows nothing; null for nothing.
const char* RemoveFailureKey(int error);
