#include "enginectl/CtlOptions.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <strings.h>

#include "core/MacFS.h"
#include "core/URL.h"
#include "core/XString.h"
#include "engine/FtpErrors.h"
#include "engine/TlsLayer.h"
#include "platform/Encoding.h"

namespace enginectl {
namespace {

constexpr const char* kFtpScheme = "ftp://";
constexpr const char* kFtpsScheme = "ftps://";
constexpr const char* kSftpScheme = "sftp://";
constexpr const char* kDavScheme = "dav://";
constexpr const char* kDavsScheme = "davs://";
constexpr const char* kS3Scheme = "s3://";
constexpr const char* kS3HttpScheme = "s3+http://";
constexpr const char* kVideoScheme = "youtube://";
constexpr unsigned kLargestPort = 65535;
constexpr unsigned kLargestProxyMethod = 255;
// The certificate question's code also answers to this name.
constexpr const char* kTlsQuestionAlias = "FtpTlsQuestion";

// A whole unsigned number in `base` (0: decimal, or hexadecimal after "0x").
template <typename T>
std::optional<T> ParseNumber(const std::string& text, int base = 10) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (base == 0) {
        base = 10;
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            first += 2;
        }
    }
    T value{};
    if (first == last) return std::nullopt;
    const auto [end, error] = std::from_chars(first, last, value, base);
    if (error != std::errc() || end != last) return std::nullopt;
    return value;
}

std::optional<unsigned short> ParsePort(const std::string& text) {
    const auto port = ParseNumber<unsigned>(text);
    if (!port || *port == 0 || *port > kLargestPort) return std::nullopt;
    return static_cast<unsigned short>(*port);
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const std::size_t length = std::strlen(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

// "M:HOST:PORT:USER:PASS"; the password keeps any further colons.
std::optional<SProxyOption> ParseProxy(const std::string& text, std::string* error) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t colon = text.find(':', start);
        if (colon == std::string::npos) break;
        parts.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    parts.push_back(text.substr(start));
    if (parts.size() != 5) {
        *error = "--proxy wants M:HOST:PORT:USER:PASS";
        return std::nullopt;
    }
    SProxyOption proxy;
    const auto method = ParseNumber<unsigned>(parts[0]);
    if (!method || *method == 0 || *method > kLargestProxyMethod) {
        *error = "--proxy: the method must be a number from 1 to 255";
        return std::nullopt;
    }
    proxy.method = *method;
    proxy.host = parts[1];
    if (proxy.host.empty()) {
        *error = "--proxy: no proxy host";
        return std::nullopt;
    }
    if (!parts[2].empty()) {
        const auto port = ParsePort(parts[2]);
        if (!port) {
            *error = "--proxy: the port must be a number from 1 to 65535";
            return std::nullopt;
        }
        proxy.port = *port;
    }
    proxy.user = parts[3];
    proxy.password = parts[4];
    return proxy;
}

// "N" for every question, or "KEY=N" for one.
bool ParseAnswer(const std::string& text, SOptions* options, std::string* error) {
    const std::size_t equals = text.find('=');
    const auto answer = ParseNumber<unsigned>(equals == std::string::npos ? text : text.substr(equals + 1));
    if (!answer) {
        *error = "--answer wants N or KEY=N with N a number";
        return false;
    }
    if (equals == std::string::npos) {
        options->defaultAnswer = *answer;
        return true;
    }
    const auto key = CanonicalQuestionKey(text.substr(0, equals));
    if (!key) {
        *error = "--answer: no question has the key \"" + text.substr(0, equals) + "\"";
        return false;
    }
    options->keyAnswers[*key] = *answer;
    return true;
}

// One option at args[*index] (moved past its value); false with *error.
bool ParseOption(const std::vector<std::string>& args, std::size_t* index, SOptions* options,
                 std::string* error) {
    const std::string& name = args[*index];
    if (name == "--active") {
        options->active = true;
        return true;
    }
    if (name == "--video-private") {
        options->videoPrivate = true;
        return true;
    }
    const bool videoText = name == "--video-title" || name == "--video-description" || name == "--video-keywords" ||
                           name == "--video-category";
    if (name != "--transcript" && name != "--answer" && name != "--proxy" && name != "--encoding" &&
        name != "--sftp-requests" && !videoText) {
        *error = "unknown option " + name;
        return false;
    }
    if (*index + 1 >= args.size()) {
        *error = name + " needs a value";
        return false;
    }
    const std::string& value = args[++*index];
    if (name == "--transcript") {
        if (value.empty()) {
            *error = "--transcript needs a file name";
            return false;
        }
        options->transcriptPath = value;
        return true;
    }
    if (name == "--answer") return ParseAnswer(value, options, error);
    if (name == "--video-title") options->videoTitle = value;
    if (name == "--video-description") options->videoDescription = value;
    if (name == "--video-keywords") options->videoKeywords = value;
    if (name == "--video-category") options->videoCategory = value;
    if (videoText) return true;
    if (name == "--proxy") {
        options->proxy = ParseProxy(value, error);
        return options->proxy.has_value();
    }
    if (name == "--sftp-requests") {
        constexpr std::uint32_t kMostRequests = 256;
        options->sftpRequests = ParseNumber<std::uint32_t>(value);
        if (!options->sftpRequests || *options->sftpRequests < 1 || *options->sftpRequests > kMostRequests) {
            *error = "--sftp-requests wants a number from 1 to 256";
            return false;
        }
        return true;
    }
    options->encoding = ParseNumber<std::uint32_t>(value, 0);
    if (!options->encoding || !plat::IsKnownEncoding(*options->encoding)) {
        *error = "--encoding wants the number of a known text encoding";
        return false;
    }
    return true;
}

}  // namespace

SParseResult ParseArguments(const std::vector<std::string>& args) {
    SParseResult result;
    SOptions options;
    std::size_t index = 0;
    for (; index < args.size(); ++index) {
        const std::string& arg = args[index];
        if (arg == "--") {
            ++index;
            break;
        }
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) break;
        if (!ParseOption(args, &index, &options, &result.error)) return result;
    }
    if (index < args.size() && args[index] == kSiteToSiteCommand) {
        // The two servers' URLs are the command's first arguments.
        options.command = args[index];
        options.arguments.assign(args.begin() + static_cast<std::ptrdiff_t>(index + 1), args.end());
        result.options = std::move(options);
        return result;
    }
    if (index + 2 > args.size()) {
        result.error = "a URL and a command are needed";
        return result;
    }
    options.url = args[index];
    options.command = args[index + 1];
    options.arguments.assign(args.begin() + static_cast<std::ptrdiff_t>(index + 2), args.end());
    result.options = std::move(options);
    return result;
}

bool SplitServerURL(const std::string& url, SServerTarget* target, std::string* error) {
    std::string ftpURL;
    target->sftp = false;
    target->webdav = false;
    target->s3 = false;
    target->plainHttp = false;
    target->video = false;
    if (StartsWithNoCase(url, kVideoScheme)) {
        target->video = true;
        ftpURL = kFtpScheme + url.substr(std::strlen(kVideoScheme));
    } else if (StartsWithNoCase(url, kDavsScheme) || StartsWithNoCase(url, kDavScheme)) {
        target->webdav = true;
        target->tls = StartsWithNoCase(url, kDavsScheme);
        ftpURL = kFtpScheme + url.substr(url.find("://") + 3);
    } else if (StartsWithNoCase(url, kS3Scheme) || StartsWithNoCase(url, kS3HttpScheme)) {
        target->s3 = true;
        target->plainHttp = StartsWithNoCase(url, kS3HttpScheme);
        ftpURL = kFtpScheme + url.substr(std::strlen(target->plainHttp ? kS3HttpScheme : kS3Scheme));
    } else if (StartsWithNoCase(url, kFtpsScheme)) {
        target->tls = true;
        ftpURL = kFtpScheme + url.substr(std::strlen(kFtpsScheme));
    } else if (StartsWithNoCase(url, kFtpScheme)) {
        target->tls = false;
        ftpURL = kFtpScheme + url.substr(std::strlen(kFtpScheme));
    } else if (StartsWithNoCase(url, kSftpScheme)) {
        target->tls = false;
        target->sftp = true;
        ftpURL = kFtpScheme + url.substr(std::strlen(kSftpScheme));
    } else {
        *error = "the URL must begin with ftp://, ftps://, sftp://, dav://, davs://, s3://, s3+http:// or youtube://";
        return false;
    }
    XString host, user, password, path, port;
    bool secure = false;
    if (!DecomposeURL(ftpURL.c_str(), &host, secure, &user, &password, &path, &port) ||
        host.IsEmpty() || host.str() == ftpURL) {
        *error = "the URL cannot be read: no host, or a port above 65535";
        return false;
    }
    target->host = host.str();
    target->user = user.str();
    target->password = password.str();
    // The splitter keeps the folder's escapes; the folder itself is wanted.
    XString folder;
    CMacFS::ConvertPercent(path.c_str(), folder);
    target->path = folder.str();
    target->folder = URLStartFolder(url, target->path);
    target->port = 0;
    if (!port.IsEmpty()) {
        const auto number = ParsePort(port.str());
        if (!number) {
            *error = "the URL's port must be a number from 1 to 65535";
            return false;
        }
        target->port = *number;
    }
    return true;
}

std::string QuestionKey(int code) {
    if (code == FtpTlsQuestion) return kTlsUntrustedKey;
    return ErrorKey(code);
}

std::optional<std::string> CanonicalQuestionKey(const std::string& text) {
    if (text == kTlsQuestionAlias) return std::string(kTlsUntrustedKey);
    if (const auto code = ParseNumber<int>(text)) {
        if (*code > FtpTlsQuestion) return std::nullopt;
        return QuestionKey(*code);
    }
    for (int code = 0; code <= FtpTlsQuestion; ++code)
        if (QuestionKey(code) == text) return text;
    return std::nullopt;
}

const char* UsageText() {
    return "usage: enginectl [options] URL COMMAND [ARG...]\n"
           "       enginectl [options] fxp [--move] SRCURL DSTURL REMOTE... DESTDIR\n"
           "                 copies the source's items into DESTDIR on the destination, site to\n"
           "                 site (the source's transcript goes to F.source); --move removes them\n"
           "                 from the source once every item arrived and none was skipped or failed\n"
           "  URL            ftp://user:password@host:port/folder   (ftps:// = explicit TLS,\n"
           "                 sftp:// = SFTP through ssh, port 22 by default;\n"
           "                 dav:// = WebDAV over http, davs:// = over https;\n"
           "                 s3://KEY:SECRET@host:port/bucket/ = S3 over HTTPS, s3+http:// over HTTP;\n"
           "                 youtube://USER:PASSWORD@host:port/ = the video account at that service,\n"
           "                 its videos in the one folder /Uploads)\n"
           "  --transcript F write every transcript line to F as \"SS text\" (SS = style byte)\n"
           "  --answer N     answer every question with code N (default 2, cancel)\n"
           "  --answer KEY=N answer the question with that key (or code number) with N;\n"
           "                 the size notice FtpSetSize is answered 1 (OK) unless named here\n"
           "  --proxy M:HOST:PORT:USER:PASS   proxy method M\n"
           "  --active       PORT instead of PASV\n"
           "  --encoding N   the server's text encoding (CFStringEncoding number)\n"
           "  --sftp-requests N  SFTP: READs or WRITEs in flight beyond the first (32)\n"
           "  --video-title T, --video-description D, --video-keywords K, --video-category C,\n"
           "  --video-private   a video account's upload: what the upload sheet's answer gives\n"
           "                 every file (C a category's label or term; by default the sheet's\n"
           "                 own values: the file's name, \"My movie\", \"movie\", the first category)\n"
           "                 the sheet is answered 1 (Upload) unless --answer FtpAborArr=N says otherwise\n"
           "COMMAND: login | pwd | cd FOLDER | list [FOLDER] | get REMOTE... LOCALDIR |\n"
           "         segget REMOTE LOCALDIR [--segments N] [--min-segment BYTES] |\n"
           "         put [--move] LOCAL... REMOTEDIR | mkdir NAME | rm NAME... | rename OLD NEW |\n"
           "         chmod MODE NAME... | size NAME | raw \"TEXT\" | parse-listing FILE |\n"
           "         sync LOCALDIR REMOTEDIR [--direction up|down|both] [--delete] [--size-only]\n"
           "              [--listing-offset MINUTES] |\n"
           "         link PATH SECONDS   (S3: a signed link valid for SECONDS from now)\n"
           "  sync: down (default) copies what the server holds alone or newer, up what the\n"
           "        local folder holds alone or newer, both both; --delete also removes what\n"
           "        the other side holds alone (not with both); --size-only compares sizes,\n"
           "        not times; --listing-offset: the minutes the server's listed times run\n"
           "        ahead of local time (else learnt from the server); what a run leaves\n"
           "        alike is remembered, and is not sent again while neither side changes\n"
           "  put --move:   each local item is removed once everything of it arrived; an item\n"
           "                with a file skipped or failed stays\n"
           "exit status: 0 on success, else the engine's error code (1 to 124);\n"
           "             125 for a usage error or a command not built yet\n";
}

}  // namespace enginectl
