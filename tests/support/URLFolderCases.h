// The folders URLs open, by the one rule every part that opens a URL keeps (URLStartFolder):
// the window's URL event and enginectl each check that they open these.
#pragma once

namespace testsupport {

struct SURLFolderCase {
    const char* url;
    const char* folder;  // "" for the log-in folder
};

inline constexpr SURLFolderCase kURLFolderCases[] = {
    {"sftp://me@host/", "/"},
    {"sftp://me@host", ""},
    {"sftp://me@host:2222/tmp/", "/tmp/"},
    {"sftp://me@host//home/me/", "/home/me/"},
    {"sftp://me@host/a%20b/c/", "/a b/c/"},
    {"ftp://me:pw@host/", "/"},
    {"ftp://me:pw@host:2121", ""},
    {"ftp://me:pw@host/pub/", "/pub/"},
    {"ftps://me:pw@host:990/x/", "/x/"},
    {"dav://me:pw@host/dav/", "/dav/"},
    {"davs://me:pw@host:8443", ""},
};

}  // namespace testsupport
