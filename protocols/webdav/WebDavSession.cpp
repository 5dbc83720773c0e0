// Connecting and logging in (the OPTIONS exchanges, http first and https
// when an address without a scheme gets no answer), the folder model of the
// session, and the small commands.

#include <cstdio>

#include "protocols/webdav/DavMultistatus.h"
#include "protocols/webdav/DavPaths.h"
#include "protocols/webdav/DavStatus.h"
#include "protocols/webdav/WebDav.h"

namespace {

constexpr unsigned long kLogInMethods = CURLAUTH_BASIC | CURLAUTH_DIGEST;

bool EndedByRequest(ZOvaError error) {
    return error == FtpUserErr || error == FtpDiscErr || error == FtpTlsNotTrusted;
}

// The text up to a cookie's first ";": its name and value, without its attributes.
std::string CookieValue(const std::string& setCookie) {
    std::string value = setCookie.substr(0, setCookie.find(';'));
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
}

}  // namespace

bool WebDav::Hello() {
    dav::SResponse response;
    const bool answered = Exchange(dav::EOperation::kOptions, fFolder, &response);
    // Not logged in yet, a server that asks for a log-in has answered all the same.
    const bool challenge =
        response.status == dav::kStatusUnauthorized || response.status == dav::kStatusProxyAuthentication;
    if (challenge && fHttp->OfferedMethods() != 0 && fLink.userName.IsEmpty()) {
        fError = FtpNoErr;
        return true;
    }
    if (answered) {
        const std::string cookie = response.Header("Set-Cookie");
        if (!cookie.empty()) fCookie = CookieValue(cookie);
    }
    return answered;
}

bool WebDav::Connect(int) {
    fError = FtpNoErr;
    ClearConnectFailure();
    fReply.Reset();
    (void)OpenPipe();
    const std::string text = fCmd.param1.str();
    std::optional<dav::SAddress> address = dav::ParseAddress(text);
    if (!address) {
        const std::string line = "\"" + text + "\" is no server address.\r";
        SendToTranscript(line.c_str(), kRTFWarning);
        fError = FtpSrvErr;
        return false;
    }
    fLink.address = fCmd.param1;
    fLink.disconnectRequest.Set(false);
    fLink.userName = "";
    fLink.password = "";
    fHttp->SetServer(*address);
    fHttp->SetCredentials("", "", 0);
    fBaseFolder = fFolder = address->folder;
    fCookie.clear();
    fLink.connected.Set(true);
    SendToTranscript(("Connecting " + text + "\r").c_str(), kRTFConnecting);
    bool hello = Hello();
    if (!hello && !address->schemeGiven && !EndedByRequest(fError)) {
        address->secure = true;
        if (address->port == dav::kHttpPort) address->port = dav::kHttpsPort;
        fHttp->SetServer(*address);
        hello = Hello();
    }
    if (!hello) {
        // A server that could not be reached keeps its reason; one that answered wrongly is no server.
        if (!EndedByRequest(fError) && !ConnectFailureNoted()) fError = FtpSrvErr;
        fLink.connected.Set(false);
        return false;
    }
    fServer.pathType = kSrvTypeUnix;
    fServer.currentFolder = dav::ShownFolder(fFolder).c_str();
    return true;
}

bool WebDav::Login() {
    fError = FtpNoErr;
    ClearConnectFailure();
    fLink.userName = fCmd.param1;
    fLink.password = fCmd.param2;
    // The server's challenge is answered once; a second one comes back as the answer. Given a
    // choice of methods libcurl asks the server again first; when the greeting's challenge
    // offered Basic alone, it goes with the first request instead.
    const unsigned long methods = (fHttp->OfferedMethods() & kLogInMethods) == CURLAUTH_BASIC ? CURLAUTH_BASIC
                                                                                               : kLogInMethods;
    fHttp->SetCredentials(fCmd.param1.str(), fCmd.param2.str(), fCmd.param1.IsEmpty() ? 0 : methods);
    fLink.connected.Set(true);
    dav::SResponse response;
    const bool answered = Exchange(dav::EOperation::kOptions, fFolder, &response);
    if (!answered) {
        if (response.status == dav::kStatusUnauthorized || response.status == dav::kStatusProxyAuthentication)
            fError = FtpLogin5Err;
        else if (!EndedByRequest(fError) && fError != FtpLogin5Err && !ConnectFailureNoted())
            fError = FtpSrvErr;
        fLink.connected.Set(false);
        return false;
    }
    NarrowLogIn();
    const std::string cookie = response.Header("Set-Cookie");
    fCookie = cookie.empty() ? std::string() : CookieValue(cookie);
    // Ranges are asked for; a server that sends the whole file instead is read from its start.
    fServer.restartProbe = kProbeSupported;
    fServer.pathType = kSrvTypeUnix;
    return Pwd(nullptr);
}

void WebDav::NarrowLogIn() {
    // Once the server named its method, every request answers it at once:
    // no request (an upload least of all) is sent twice for its challenge.
    const unsigned long offered = fHttp->OfferedMethods();
    if (fLink.userName.IsEmpty() || offered == 0) return;
    const unsigned long method = (offered & CURLAUTH_DIGEST) ? CURLAUTH_DIGEST : (offered & CURLAUTH_BASIC) ? CURLAUTH_BASIC : 0;
    if (method != 0) fHttp->SetCredentials(fLink.userName.str(), fLink.password.str(), method);
}

bool WebDav::Pwd(XString* folderOut) {
    const XString shown = dav::ShownFolder(fFolder).c_str();
    if (folderOut) *folderOut = shown;
    else fCmd.resultText = shown;
    fServer.currentFolder = shown;
    fError = FtpNoErr;
    return true;
}

bool WebDav::StatItem(const std::string& path, bool folder, dav::SEntry* entry) {
    dav::SHeaderValues values;
    values.depth = "0";
    const std::string asked = folder ? dav::NormalizedPath(path, true) : path;
    const std::string bare = dav::ShownFolder(asked);
    // Only the item's own entry is kept (or, when none is, the first): a long answer costs nothing.
    std::optional<dav::SEntry> first;
    std::optional<dav::SEntry> self;
    std::string status;
    CListingBudget budget = NewListingBudget();
    const bool read = ReadMultistatus(dav::EOperation::kPropfind, asked, values, [&](dav::SEntry&& e) {
        (void)budget.AddBytes(CListingBudget::EntryBytes(e.name.size()));
        if (!self && (e.path == bare || (bare == "/" && e.path.empty()))) self = e;
        else if (!first) first = std::move(e);
    }, budget, &status);
    if (!read) return false;
    if (!self && !first) {
        fReply = (status + " (the answer is no multistatus document)").c_str();
        fError = FtpReplyErr;
        return false;
    }
    *entry = self ? *self : *first;
    return true;
}

bool WebDav::Cwd(const char* folder) {
    const std::string text = folder ? folder : fCmd.param1.str();
    const std::string target = dav::ResolveFolder(fFolder, text);
    fError = FtpNoErr;
    // The folder above one that is there is there too; any other is asked about.
    if (target != fFolder && target != dav::ParentFolder(fFolder)) {
        dav::SEntry entry;
        if (!StatItem(target, true, &entry)) return false;
        if (!entry.folder) {
            fReply = ("500 " + dav::ShownFolder(target) + " is no folder.").c_str();
            fError = FtpReplyErr;
            return false;
        }
    }
    fFolder = target;
    fServer.currentFolder = dav::ShownFolder(fFolder).c_str();
    fLink.connected.Set(true);
    return true;
}

bool WebDav::CwdPwd() {
    if (!Cwd(nullptr)) return false;
    return Pwd(nullptr);
}

bool WebDav::Cdup() { return Cwd(".."); }

bool WebDav::CheckSrv() {
    fLink.disconnectRequest.Set(false);
    const std::optional<dav::SAddress> address = dav::ParseAddress(fCmd.param1.str());
    if (!address) {
        fError = FtpSrvErr;
        return false;
    }
    const std::string host = address->host.find(':') != std::string::npos ? "[" + address->host + "]" : address->host;
    const XString target = (host + ":" + std::to_string(address->port)).c_str();
    // Only the port is asked about; the session's own connection comes with the log-in.
    return ProbePort(target.c_str());
}

bool WebDav::Syst(XString& text) {
    text = "WebDAV";
    fServer.unixServer = false;
    return true;
}

bool WebDav::Noop() {
    dav::SResponse response;
    return Exchange(dav::EOperation::kOptions, fFolder, &response);
}

bool WebDav::GetFileSize() {
    fCmd.resultText = "0";
    unsigned long long size = 0;
    if (!GetSize(fCmd.param1.c_str(), size)) return false;
    fCmd.resultText = std::to_string(size).c_str();
    return true;
}

bool WebDav::ExecRawCmd() { return ExecFolderRawCmd("WebDAV"); }

