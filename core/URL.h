// Splitting an "ftp://" or "sftp://" address that the program is asked to
// open into host, user, password, path and port.
#pragma once

#include <string>
#include <string_view>

#include "core/XString.h"

// Splits `url`. A text without one of the two schemes is read with "sftp://"
// in front when `secure` is true on entry, else with "ftp://"; `secure` ends
// true for "sftp://". Outputs may be null; `host` starts as the whole text
// and the others as "". A well-formed URL gives its parts, user, password
// and host decoded from "%xx" escapes, the path (without its leading "/")
// with its escapes kept, the port as decimal text; false when it names no
// host or a port above 65535. Any other text is split leniently (host, user
// and path decoded, password and port as they stand) and gives true.
// False for a null url. Parts of any length are kept whole.
bool DecomposeURL(const char* url, XString* host, bool& secure, XString* user, XString* password,
                  XString* path, XString* port);

// The folder a server URL opens, one rule for every protocol and for every
// program part that opens URLs: the path after the host is the folder's path
// from the server's top, so "sftp://host/" opens "/" and "sftp://host/tmp/"
// opens "/tmp/" (several "/" in front read as one); a URL with nothing after
// its host opens the log-in folder, given as "". `url` is the URL as written,
// `decodedPath` its path as split off (without its leading "/") and decoded.
std::string URLStartFolder(std::string_view url, std::string_view decodedPath);
