// What both halves of a site-to-site transfer share: the check every
// command makes before it does anything, and the test for a lost connection.
#pragma once

#include "engine/FtpErrors.h"

class FileInfoClass;
class ZIziClient;

namespace sitetosite {

class CSitePair;

// The list's header when the command can run: a header with a transfer mode
// both sides know (1, 2, 3 or 5), an FTP client (the blocks travel over FTP
// data connections on both sides) and a usable hand-off lock. Null, with the
// error set, otherwise; a list that fails here never starts the other side.
FileInfoClass* CheckCommand(ZIziClient& client, const CSitePair& pair);

// The control connection is gone: that server can do nothing more.
bool IsConnectionGone(ZOvaError error);

}  // namespace sitetosite
