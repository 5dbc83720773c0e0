#include "app/URLEvent.h"

#include <strings.h>

#include <cstring>
#include <filesystem>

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

CommandLine ReadCommandLine(const std::vector<std::string>& arguments) {
    // Longer than an event of the socket carries.
    constexpr std::size_t kMaxURLBytes = 4096;
    CommandLine line;
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else if (argument.find("://") == std::string::npos) {
            // A location file names its address inside; any other argument is the toolkit's.
            std::error_code error;
            if (!locationfile::NamesLocationFile(argument) || !std::filesystem::is_regular_file(argument, error))
                continue;
            std::string why;
            const std::optional<std::string> url = locationfile::ReadURL(argument, &why);
            if (!url) line.refused.push_back(why);
            else if (url->size() > kMaxURLBytes)
                line.refused.push_back("not opened: an address longer than " + std::to_string(kMaxURLBytes) + " bytes");
            else if (IsServerURL(*url)) line.urls.push_back(*url);
            else line.refused.push_back(NotAServerURLText(*url));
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
    return "usage: ostrel [URL | LOCATION-FILE...]\n"
           "Opens a window with two panes; each URL opens its server in a pane of the window.\n"
           "A URL begins with ftp://, ftps://, sftp://, dav:// or davs://, for example\n"
           "  ostrel sftp://me@example.org/home/me/\n"
           "A URL names a folder to show or a file to download.\n"
           "A location file is a link's desktop entry (.desktop, Type=Link) or an internet\n"
           "shortcut (.url); the program opens the URL it holds.\n"
           "While the program runs, the URLs go to it and this start ends at once.\n"
           "\n"
           "  -h, --help  this text\n"
           "\n"
           "exit status: 0 when the window opened or the running program took the URLs;\n"
           "             1 when a running program did not answer; 2 for an address it cannot open\n";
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
