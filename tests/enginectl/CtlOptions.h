// The command line of enginectl, the engine's driver for tests and reviewers:
//
//   enginectl [options] URL COMMAND [ARG...]
//   enginectl [options] fxp [--move] SRCURL DSTURL REMOTE... DESTDIR
//
// fxp is the one command whose first word is not a URL: it opens both
// servers and copies the source's items into DESTDIR site to site.
//
// Parsing only: nothing here touches the network or the engine.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace enginectl {

// Exit status for a usage error or a command that is not built yet; the
// engine's error codes (1 to 124) are passed through as they stand.
inline constexpr int kExitUsage = 125;
inline constexpr int kExitSuccess = 0;
inline constexpr int kLargestEngineExit = 124;

// The one command whose first word is not a URL: fxp [--move] SRCURL DSTURL REMOTE... DESTDIR.
inline constexpr const char* kSiteToSiteCommand = "fxp";

// The default answer to every question: cancel.
inline constexpr unsigned kDefaultAnswer = 2;

struct SProxyOption {
    unsigned method = 0;
    std::string host;
    unsigned short port = 0;  // 0: the proxy's default port
    std::string user;
    std::string password;
};

// Where the URL points, its parts decoded.
struct SServerTarget {
    bool tls = false;  // ftps://: explicit TLS
    bool sftp = false; // sftp://: SFTP through an ssh child
    bool webdav = false;  // dav:// (davs://: over TLS, `tls` set too)
    bool s3 = false;   // s3://KEY:SECRET@host:port/bucket/: S3 over HTTPS
    bool plainHttp = false;  // s3+http://: S3 over plain HTTP (an emulator on this machine)
    bool video = false;  // youtube://USER:PASSWORD@HOST:PORT/: a video account at that service (plain HTTP)
    std::string host;
    unsigned short port = 0;  // 0: the protocol's default port
    std::string user;
    std::string password;
    std::string path;  // without its leading "/", "%xx" escapes decoded
    // The folder the URL opens (URLStartFolder): from the server's top; "" for the log-in folder.
    std::string folder;
};

struct SOptions {
    std::string transcriptPath;  // empty: no transcript file
    unsigned defaultAnswer = kDefaultAnswer;
    std::map<std::string, unsigned> keyAnswers;  // canonical question key -> answer
    std::optional<SProxyOption> proxy;
    bool active = false;
    std::optional<std::uint32_t> encoding;
    // SFTP: the READs or WRITEs kept in flight beyond the first (the benchmark compares depths).
    std::optional<std::uint32_t> sftpRequests;
    // A video account's upload: the metadata the upload sheet's answer gives every file
    // (the sheet's own starting values where not given).
    std::optional<std::string> videoTitle;
    std::optional<std::string> videoDescription;
    std::optional<std::string> videoKeywords;
    std::optional<std::string> videoCategory;  // a category's label or term
    bool videoPrivate = false;
    std::string url;
    std::string command;
    std::vector<std::string> arguments;
};

struct SParseResult {
    std::optional<SOptions> options;
    std::string error;  // set when options is empty
};

// Reads argv[1..]: options first, then the URL, the command and its arguments
// (for fxp: the command, then its arguments, the two URLs first; the URL stays
// empty). The URL is kept as text; SplitServerURL reads it.
SParseResult ParseArguments(const std::vector<std::string>& args);

// Reads "ftp://user:password@host:port/folder" ("ftps://" for explicit TLS,
// "sftp://", "s3://" and "s3+http://" for those protocols).
// False with *error for another scheme, no host or a port that is not a
// number from 1 to 65535.
bool SplitServerURL(const std::string& url, SServerTarget* target, std::string* error);

// The key of a question about `code`: the error code's key, and for the
// certificate question its own key. Codes outside both read as the unknown error.
std::string QuestionKey(int code);

// A question key as given after --answer: a key, the certificate question's
// other name, or a code number. Nothing when it names no question.
std::optional<std::string> CanonicalQuestionKey(const std::string& text);

// The usage text.
const char* UsageText();

}  // namespace enginectl
