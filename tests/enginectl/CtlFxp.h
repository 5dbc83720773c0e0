// The site-to-site command of enginectl: each remote item of the source
// server is looked up in the listing of its folder and copied into a folder
// of the destination server by the engine's commands 37 and 38, both servers
// spoken to by a client of their own, the bytes passing through this program.
#pragma once

#include <string>
#include <vector>

#include "enginectl/CtlOptions.h"

namespace enginectl {

// The destination list's header name for DESTDIR: the folder, then "/".
std::string SiteDestinationName(const std::string& folder);

// `given`: [--move] SRCURL DSTURL REMOTE... DESTDIR; the exit status.
int CopySiteToSite(const SOptions& options, const std::vector<std::string>& given);

}  // namespace enginectl
