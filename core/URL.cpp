/*
 * Takes a server address apart in up to two attempts. DecomposeURL makes sure the text starts with
 * one of the two schemes, then ParseURL reads it strictly; text that breaks the URL rules goes on
 * to the lenient split, while a valid URL with no host or too high a port ends in failure. Both
 * readings cut the text with SplitAfterScheme and SplitHostPort into an SURLParts and write
 * through Store, which skips null outputs. URLStartFolder stands apart: it turns an already
 * decoded path into the folder to open.
 */
#include "core/URL.h"

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "core/MacFS.h"

namespace {

constexpr std::string_view kFtpScheme = "ftp://";
constexpr std::string_view kSftpScheme = "sftp://";
constexpr unsigned long kMaxPort = 65535;
constexpr std::size_t kMaxPortDigits = 5;  // more digits cannot be a port
constexpr char kUserInfoEnd = '@';
constexpr char kPortMark = ':';
constexpr char kPathStart = '/';
constexpr char kIPv6Open = '[';
constexpr char kIPv6Close = ']';

// The pieces of "user:password@host:port/path".
struct SURLParts {
    // Unset when its mark is missing, which differs from empty: "me@h" has no password, "me:@h"
    // has an empty one.
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::string host;
    std::optional<std::string> port;
    std::string path;  // without the leading "/"
};

// `prefix` must be in lower case, since only the bytes of `text` are folded.
bool HasPrefixNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

bool IsHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Bytes a URL may hold as they stand (RFC 3986 unreserved and reserved).
bool IsURLByte(char c) {
    static constexpr std::string_view kMarks = "-._~:/?#[]@!$&'()*+,;=";
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || kMarks.find(c) != std::string_view::npos;
}

// Every byte allowed, and every "%" followed by two hexadecimal digits.
bool IsURLText(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Both digits must lie inside the text: "%2F" passes, a text ending in "%2" does not.
            if (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2])) return false;
            i += 2;
        } else if (!IsURLByte(text[i])) {
            return false;
        }
    }
    return true;
}

// True for an empty text, so "host:" with nothing after the colon still counts as a valid URL.
bool IsDigits(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Splits "host", "host:port", "[v6]" or "[v6]:port". False when a bracket is
// not where an IPv6 literal puts it.
bool SplitHostPort(std::string_view hostPort, SURLParts& parts) {
    std::size_t portMark;
    if (!hostPort.empty() && hostPort.front() == kIPv6Open) {
        // The port mark is looked for only behind the bracket, because the literal holds colons
        // itself: "[::1]:22" closes at 4 and gives host "::1" and port "22".
        std::size_t close = hostPort.find(kIPv6Close);
        if (close == std::string_view::npos) return false;
        parts.host = std::string(hostPort.substr(1, close - 1));
        if (close + 1 < hostPort.size() && hostPort[close + 1] != kPortMark) return false;
        portMark = close + 1 < hostPort.size() ? close + 1 : std::string_view::npos;
    } else {
        portMark = hostPort.find(kPortMark);
        parts.host = std::string(hostPort.substr(0, portMark));
        if (parts.host.find_first_of("[]") != std::string::npos) return false;
    }
    if (portMark != std::string_view::npos) parts.port = std::string(hostPort.substr(portMark + 1));
    return true;
}

// Splits what follows the scheme. The user part ends at the LAST "@" before
// the path, so a password may hold "@"; the user ends at its first ":".
bool SplitAfterScheme(std::string_view rest, std::string_view authorityEnds, SURLParts& parts) {
    std::size_t authorityEnd = rest.find_first_of(authorityEnds);
    std::string_view authority = rest.substr(0, authorityEnd);
    if (authorityEnd != std::string_view::npos && rest[authorityEnd] == kPathStart) {
        parts.path = std::string(rest.substr(authorityEnd + 1));
    }
    // "me:p@ss@host" gives user "me", password "p@ss" and host "host".
    std::size_t at = authority.rfind(kUserInfoEnd);
    if (at != std::string_view::npos) {
        std::string_view userInfo = authority.substr(0, at);
        std::size_t colon = userInfo.find(kPortMark);
        parts.user = std::string(userInfo.substr(0, colon));
        if (colon != std::string_view::npos) parts.password = std::string(userInfo.substr(colon + 1));
        authority = authority.substr(at + 1);
    }
    // Comes last, so the path, user and password are already in `parts` when the host turns out to
    // be malformed; the lenient reading relies on that.
    return SplitHostPort(authority, parts);
}

std::string Decoded(const std::string& text) {
    XString decoded;
    CMacFS::ConvertPercent(text.c_str(), decoded);
    return decoded.str();
}

void Store(XString* out, const std::string& value) {
    if (out != nullptr) *out = value.c_str();
}

// kNoParts makes DecomposeURL return false; kNotURL sends the text to the lenient split instead.
enum class EParse { kSplit, kNoParts, kNotURL };

// The strict reading: a valid URL whose path stops at a query or fragment.
EParse ParseURL(std::string_view url, std::size_t schemeLength, SURLParts& parts) {
    if (!IsURLText(url)) return EParse::kNotURL;
    if (!SplitAfterScheme(url.substr(schemeLength), "/?#", parts)) return EParse::kNotURL;
    if (parts.port && !IsDigits(*parts.port)) return EParse::kNotURL;
    if (parts.host.empty()) return EParse::kNoParts;
    if (parts.port && !parts.port->empty()) {
        std::string_view digits = *parts.port;
        // Leading zeros go first so that they don't count against the digit limit: "000021"
        // becomes "21", and "000" becomes "0". The limit is tested before the conversion, which
        // keeps std::stoul from throwing on a number too long for its type.
        std::size_t zeros = digits.find_first_not_of('0');
        digits = zeros == std::string_view::npos ? "0" : digits.substr(zeros);
        if (digits.size() > kMaxPortDigits || std::stoul(std::string(digits)) > kMaxPort) {
            return EParse::kNoParts;
        }
        parts.port = std::to_string(std::stoul(std::string(digits)));
    }
    // The path's query or fragment, when any, is no part of the file's name.
    std::size_t query = parts.path.find_first_of("?#");
    if (query != std::string::npos) parts.path.resize(query);
    return EParse::kSplit;
}

// A part the URL lacks is not written, so its output keeps the "" that DecomposeURL put there.
void StoreURLParts(const SURLParts& parts, XString* host, XString* user, XString* password,
                   XString* path, XString* port) {
    Store(host, Decoded(parts.host));
    if (parts.user) Store(user, Decoded(*parts.user));
    if (parts.password) Store(password, Decoded(*parts.password));
    Store(path, parts.path);
    if (parts.port && !parts.port->empty()) Store(port, *parts.port);
}

// The lenient reading of a text that is no valid URL (blanks, brackets or
// other bytes a URL would escape).
void DecomposeURLManualy(std::string_view url, std::size_t schemeLength, XString* host, XString* user,
                         XString* password, XString* path, XString* port) {
    // Starts with fresh parts, as the strict attempt may have filled some before it gave up.
    SURLParts parts;
    // Only "/" ends the authority here, so a "?" or "#" before it stays in the user, password,
    // host or port.
    if (!SplitAfterScheme(url.substr(schemeLength), "/", parts)) {
        // Stray brackets: the host runs to the first ":" as for any other name.
        std::string_view rest = url.substr(schemeLength);
        std::string_view hostPort = rest.substr(0, rest.find(kPathStart));
        std::size_t at = hostPort.rfind(kUserInfoEnd);
        if (at != std::string_view::npos) hostPort = hostPort.substr(at + 1);
        std::size_t colon = hostPort.find(kPortMark);
        parts.host = std::string(hostPort.substr(0, colon));
        parts.port = colon == std::string_view::npos ? std::nullopt
                                                     : std::optional(std::string(hostPort.substr(colon + 1)));
    }
    Store(host, Decoded(parts.host));
    if (parts.user) Store(user, Decoded(*parts.user));
    if (parts.password) Store(password, *parts.password);
    Store(path, Decoded(parts.path));
    if (parts.port) Store(port, *parts.port);
}

}  // namespace

bool DecomposeURL(const char* url, XString* host, bool& secure, XString* user, XString* password,
                  XString* path, XString* port) {
    if (url == nullptr) return false;
    // The starting values are written before any parsing, so a failed parse leaves the whole text
    // as the host and the other outputs empty. A null url returns earlier and touches no output.
    Store(host, url);
    for (XString* out : {user, password, path, port}) Store(out, "");
    std::string text = url;
    if (HasPrefixNoCase(text, kFtpScheme)) {
        secure = false;
    } else if (HasPrefixNoCase(text, kSftpScheme)) {
        secure = true;
    } else {
        text.insert(0, secure ? kSftpScheme : kFtpScheme);
    }
    // `secure` agrees with the scheme in `text` by now, whether it was found there or put in
    // front.
    std::size_t schemeLength = secure ? kSftpScheme.size() : kFtpScheme.size();
    SURLParts parts;
    switch (ParseURL(text, schemeLength, parts)) {
        case EParse::kSplit:
            StoreURLParts(parts, host, user, password, path, port);
            return true;
        case EParse::kNoParts:
            return false;
        case EParse::kNotURL:
            break;
    }
    DecomposeURLManualy(text, schemeLength, host, user, password, path, port);
    return true;
}

std::string URLStartFolder(std::string_view url, std::string_view decodedPath) {
    const std::size_t scheme = url.find("://");
    // The search starts behind "://", or its own slashes would pass for the start of a path.
    const bool pathWritten = scheme != std::string_view::npos && url.find('/', scheme + 3) != std::string_view::npos;
    if (!pathWritten) return {};
    std::string folder = "/" + std::string(decodedPath);
    const std::size_t named = folder.find_first_not_of('/');
    // Leaves exactly one "/" in front: "///tmp/" has its first name at 3, loses two bytes and
    // becomes "/tmp/". A folder of slashes alone shrinks to "/". The "/" added above keeps `named`
    // at 1 or more, so the subtraction cannot wrap.
    folder.erase(0, named == std::string::npos ? folder.size() - 1 : named - 1);
    return folder;
}
