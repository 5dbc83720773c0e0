#include "app/URLEvent.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <utility>

#include "app/EventRecord.h"
#include "app/LocationFile.h"
#include "core/CString.h"
#include "core/MacFS.h"
#include "core/PathUtil.h"
#include "core/URL.h"

namespace {

constexpr const char* kAnonymousUser = "anonymous";
constexpr const char* kTlsScheme = "ftps://";
constexpr const char* kDavScheme = "dav://";
constexpr const char* kDavsScheme = "davs://";

// The toolkit's options that take the next word as their value.
bool TakesAValue(const std::string& option) {
    static const char* const kOptions[] = {"-style", "-stylesheet", "-platform", "-platformpluginpath",
                                           "-platformtheme", "-plugin", "-qwindowgeometry", "-qwindowicon",
                                           "-qwindowtitle", "-display", "-geometry", "-title", "-session",
                                           "-name"};
    const std::string bare = option.size() > 2 && option[1] == '-' ? option.substr(1) : option;
    for (const char* known : kOptions)
        if (bare == known) return true;
    return false;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The path as the URL writes it: everything after the host's "/".
std::string WrittenPath(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    const std::size_t slash = url.find('/', scheme + 3);
    return slash == std::string::npos ? std::string() : url.substr(slash + 1);
}

// DecomposeURL keeps the escapes of a well-formed URL's path, which then is
// the written path up to its query or fragment; a text it read leniently
// comes back decoded already.
bool EscapesKept(const std::string& written, const std::string& path) {
    if (written.compare(0, path.size(), path) != 0) return false;
    return written.size() == path.size() || written[path.size()] == '?' || written[path.size()] == '#';
}

}  // namespace

bool IsServerURL(const std::string& url) {
    for (const char* scheme : {"ftp://", kTlsScheme, "sftp://", kDavScheme, kDavsScheme})
        if (StartsWithNoCase(url, scheme)) return true;
    return false;
}

std::string NotAServerURLText(const std::string& url) {
    // Only the scheme is repeated: the rest may hold a password.
    const std::size_t end = url.find("://");
    const std::string scheme = end == std::string::npos ? std::string() : url.substr(0, end + 3);
    return "not opened: an address beginning \"" + scheme +
           "\" (the program opens ftp://, ftps://, sftp://, dav:// and davs:// addresses)";
}

std::optional<std::string> LocalPathOfFileURL(const std::string& url) {
    constexpr const char* kFileScheme = "file://";
    if (!StartsWithNoCase(url, kFileScheme)) return std::nullopt;
    const std::string rest = url.substr(std::strlen(kFileScheme));
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string host = rest.substr(0, slash);
    if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0) return std::nullopt;
    std::string path;
    for (std::size_t i = slash; i < rest.size(); ++i) {
        const auto hex = [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        };
        if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) && hex(rest[i + 2])) {
            path += static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            break;
        } else {
            path += rest[i];
        }
    }
    // A NUL would cut the path short somewhere else.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return path;
}

CommandLine ReadCommandLine(const std::vector<std::string>& arguments) {
    // Longer than an event of the socket carries.
    constexpr std::size_t kMaxURLBytes = 4096;
    CommandLine line;
    bool optionValue = false;  // the word after a toolkit option that takes one
    for (const std::string& given : arguments) {
        const bool afterOption = std::exchange(optionValue, false);
        std::string argument = given;
        if (argument == "--help" || argument == "-h") {
            line.help = true;
            continue;
        }
        if (!argument.empty() && argument.front() == '-') {
            optionValue = TakesAValue(argument);
            continue;
        }
        // The desktop passes the files it opens with the program as "file://" URLs.
        const bool fileURL = StartsWithNoCase(argument, "file://");
        if (fileURL) {
            const std::optional<std::string> path = LocalPathOfFileURL(argument);
            if (!path) {
                line.refused.push_back("not opened: " + argument + " names no file of this computer");
                continue;
            }
            argument = *path;
        }
        if (fileURL || argument.find("://") == std::string::npos) {
            std::error_code error;
            const bool isFile = std::filesystem::is_regular_file(argument, error);
            if (locationfile::NamesLocationFile(argument) && isFile) {
                // A location file names its address inside.
                std::string why;
                const std::optional<std::string> url = locationfile::ReadURL(argument, &why);
                if (!url) line.refused.push_back(why);
                else if (url->size() > kMaxURLBytes)
                    line.refused.push_back("not opened: an address longer than " + std::to_string(kMaxURLBytes) + " bytes");
                else if (IsServerURL(*url)) line.urls.push_back(*url);
                else line.refused.push_back(NotAServerURLText(*url));
            } else if (isFile && (fileURL || !afterOption)) {
                const std::filesystem::path absolute = std::filesystem::absolute(argument, error);
                if (error || absolute.string().size() > kMaxURLBytes)
                    line.refused.push_back("not opened: " + argument + " cannot be named to the program");
                else
                    line.documents.push_back(absolute.lexically_normal().string());
            } else if (fileURL) {
                line.refused.push_back("not opened: " + argument + " is no file");
            }
            // Anything else is the toolkit's.
        } else if (argument.size() > kMaxURLBytes) {
            line.refused.push_back("not opened: an address longer than " + std::to_string(kMaxURLBytes) + " bytes");
        } else if (IsServerURL(argument)) {
            line.urls.push_back(argument);
        } else {
            // Another scheme's address is refused, never read as a server named "http".
            line.refused.push_back(NotAServerURLText(argument));
        }
    }
    return line;
}

std::string UsageText() {
    return "usage: ostrel [URL | LOCATION-FILE | FILE...]\n"
           "Opens a window with two panes; each URL opens its server in a pane of the window.\n"
           "A URL begins with ftp://, ftps://, sftp://, dav:// or davs://, for example\n"
           "  ostrel sftp://me@example.org/home/me/\n"
           "A URL names a folder to show or a file to download.\n"
           "A location file is a link's desktop entry (.desktop, Type=Link) or an internet\n"
           "shortcut (.url); the program opens the URL it holds.\n"
           "Any other FILE is an unfinished segmented download (the file, or the hidden\n"
           ".FILE.ostrel-segments beside it): its download goes on where it stopped.\n"
           "While the program runs, the URLs go to it and this start ends at once.\n"
           "\n"
           "  -h, --help  this text\n"
           "\n"
           "exit status: 0 when the window opened or the running program took the URLs;\n"
           "             1 when a running program did not answer; 2 for an address or a file it\n"
           "             cannot open\n";
}

PendingURL RecordForURL(const std::optional<std::string>& url) {
    PendingURL pending;
    CServerInfo& record = pending.record;
    XString host, user, password, path, port;
    bool secure = false;
    // "ftps://" is FTP with explicit TLS, "dav://" and "davs://" WebDAV over http
    // and https: each split as FTP, then marked.
    const bool tls = url && StartsWithNoCase(*url, kTlsScheme);
    const bool davs = url && StartsWithNoCase(*url, kDavsScheme);
    const bool dav = url && (davs || StartsWithNoCase(*url, kDavScheme));
    std::string splittable = url.value_or("");
    if (tls || dav) splittable = "ftp://" + splittable.substr(splittable.find("://") + 3);
    if (url) DecomposeURL(splittable.c_str(), &host, secure, &user, &password, &path, &port);
    // A WebDAV server without a user is asked without credentials.
    if (user.IsEmpty() && !dav) {
        user = kAnonymousUser;
        if (password.IsEmpty()) password = (std::string(user.c_str()) + "@" + user.c_str() + ".com").c_str();
    }
    // Decoded exactly once: "%2541" names "%41", and "%252F" is no separator.
    CString localPath;
    if (EscapesKept(WrittenPath(splittable), path.str()))
        CMacFS::RemoteURLFileNameToMac(path.c_str(), localPath);
    else
        CMacFS::RemoteFileNameToMac(path.c_str(), localPath, gFullUniNameConverter, false);
    // The folder by the one rule for a URL's path (from the server's top; none after the host: the log-in folder).
    const std::string text =
        URLStartFolder(url.value_or(""), localPath.Get() ? localPath.Get()->ToUTF8() : std::string());

    // The port stays with the address: the engine reads it from there.
    std::string address = port.IsEmpty() ? host.str() : host.str() + ":" + port.str();
    // A WebDAV address names the collection too (with its escapes); the scheme says http or https.
    if (dav) {
        const std::string bare = host.str();
        const std::string named = bare.find(':') != std::string::npos ? "[" + bare + "]" : bare;  // IPv6
        address = (davs ? "https://" : "http://") + named + (port.IsEmpty() ? "" : ":" + port.str()) + "/" + path.str();
    }
    record.name = CString(plat::UString::FromUTF8(host.str()).value_or(plat::UString()));
    record.addr = address.c_str();
    record.user = user;
    record.pass = password;
    record.protocol = dav ? kProtocolWebDAV : secure ? kProtocolSFTP : tls ? kProtocolFTPS : kProtocolFTP;
    record.passive = true;
    ApplyEventRecordDefaults(record);
    const plat::UString full = plat::UString::FromUTF8(text).value_or(plat::UString());
    record.proxy = pathutil::SuperRemotePathComponent(full, kSrvTypeUnix).ToUTF8().c_str();
    record.acc = pathutil::LastRemotePathComponent(full, kSrvTypeUnix).ToUTF8().c_str();

    // A WebDAV URL names the folder to open, with or without its last "/".
    const bool namesFile = url && !dav && !path.IsEmpty() && text.back() != '/';
    pending.isFolder = !namesFile && url;
    if (pending.isFolder) pending.path = text;
    else if (namesFile) pending.itemPath = text;
    return pending;
}
