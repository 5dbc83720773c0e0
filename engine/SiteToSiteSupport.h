// What both halves of a site-to-site transfer share: the check every
// command makes before it does anything, and the test for a lost connection.
#pragma once

#include "engine/FtpErrors.h"

class FileInfoClass;
class ZIziClient;

namespace sitetosite {

class CSitePair;

// The list's header when the command can run: a header with a transfer mode
// both sides know (1, 2, 3 or 5), a client of a file protocol and a usable
// hand-off lock. Null, with the error set, otherwise; a list that fails here
// never starts the other side.
FileInfoClass* CheckCommand(ZIziClient& client, const CSitePair& pair);

// Whether text files may travel as text between the two: only when both
// servers take text and carry it the same way (FTP's CR LF stream on both
// sides). Otherwise every file goes as its bytes stand.
bool CarriesText(ZIziClient& one, ZIziClient& other);

// Ends a write the walk breaks off before the file's end, each protocol its own
// way (FTP closes the data connection and reads the one final reply, as a server
// waiting for data reads no ABOR before the data ends; the others drop their
// request); with the connection gone nothing more is asked of the server.
void EndWriteEarly(ZIziClient& c, bool connectionGone);

// The control connection is gone: that server can do nothing more.
bool IsConnectionGone(ZOvaError error);

}  // namespace sitetosite
