// A server URL handed to the program ('GURL'): the connection record it
// names and whether it names a folder to open or a file to download.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/ServerInfo.h"

struct PendingURL {
    CServerInfo record;
    std::string path;   // the decoded remote path of a folder URL; "" for a file
    std::string itemPath;  // the decoded remote path of a file URL; "" for a folder
    bool isFolder = false;
};

// The record of an "ftp://", "ftps://", "sftp://", "dav://" or "davs://" URL
// (WebDAV: the address keeps the collection's path, and a URL always names a
// folder; without a user no credentials are sent). Otherwise, without a user the user is
// "anonymous" and, without a password too, the password "user@user.com". The
// folder part of the path goes into the record's proxy text and its last
// component into the account, where the download of a file URL finds them.
// A missing URL gives a file URL with the record's defaults.
PendingURL RecordForURL(const std::optional<std::string>& url);

// Whether `url` starts with one of the schemes above (in any case). Any other
// scheme ("http://", "file://") would otherwise be read as a host named after it.
bool IsServerURL(const std::string& url);
// The line said for a URL IsServerURL refuses (its scheme only, never its password).
std::string NotAServerURLText(const std::string& url);

// What the command line asks for: the usage, or the server URLs to open. An
// address the program cannot open (another scheme, an overlong one) is
// refused with a line of `refused` each, and then nothing opens. A location
// file (LocationFile.h) stands for the URL it holds. Any other file that
// exists is a document to open (an unfinished download's file, see
// NMain::OpenDocument), named by its path or by a "file://" URL as the
// desktop passes it. Arguments starting with "-", and the value after one
// of the toolkit's options that takes one, are the toolkit's and left to it.
struct CommandLine {
    bool help = false;
    std::vector<std::string> urls;
    std::vector<std::string> documents;  // absolute paths
    std::vector<std::string> refused;
};
// The local path of a "file://" URL (escapes decoded); nothing for another
// host or another scheme.
std::optional<std::string> LocalPathOfFileURL(const std::string& url);
CommandLine ReadCommandLine(const std::vector<std::string>& arguments);
// The text "--help" prints.
std::string UsageText();
