// Wildcard matching of remote names: the C library's glob with its folder
// reading done through the protocol (OPENDIR/READDIR, LSTAT, STAT).
#pragma once

#include <glob.h>

#include <string>
#include <vector>

#include "protocols/sftp/SftpProtocol.h"

namespace sftp {

// GLOB_NOMATCH and the like come back as their negative values.
inline constexpr int kGlobNoMatch = -GLOB_NOMATCH;

// The matches of `pattern` (sorted), with `flags` of glob (GLOB_NOCHECK gives
// the pattern itself, its backslashes removed, when nothing matches). 0 or a
// negative glob result. The connection is held for this call only (per
// thread), so clients on other threads never see each other's.
int RemoteGlob(SftpConn& conn, const std::string& pattern, int flags, std::vector<std::string>* matches);

}  // namespace sftp
