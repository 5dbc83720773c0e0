// Logging in to an FTP server through a proxy: methods 1 to 8 and the automatic search 255.
#include <string>

#include "core/ProtocolFacts.h"
#include "engine/EngineAccess.h"
#include "engine/FtpSession.h"
#include "engine/LoginSupport.h"

using login::EExchange;

namespace {

constexpr unsigned kFirstMethod = 1;
constexpr unsigned kLastMethod = 8;

// Results of one method.
constexpr int kLoggedIn = 1;
constexpr int kNotLoggedIn = 0;
constexpr int kBrokenDown = -1;

// The texts one method works with.
struct SProxyTexts {
    XString host;           // the server's address
    XString user;           // the record's user and password
    XString password;
    XString proxyHost;
    XString proxyUser;
    XString proxyPassword;
};

bool ReadProxyTexts(const CServerInfo& record, SProxyTexts* texts) {
    if (!record.GetProxyInfo(texts->proxyHost, texts->proxyUser, texts->proxyPassword)) return false;
    texts->host = record.addr;
    texts->user = record.user;
    texts->password = record.pass;
    return true;
}

bool AnyLineBreak(const SProxyTexts& t) {
    return login::HasLineBreak(t.host) || login::HasLineBreak(t.user) || login::HasLineBreak(t.password) ||
           login::HasLineBreak(t.proxyUser) || login::HasLineBreak(t.proxyPassword);
}

// One command of a method. A reply that cannot be read brings a new
// connection and the command once more. kLoggedIn when a reply arrived,
// kNotLoggedIn after a stop request, kBrokenDown otherwise.
int ProxyStep(CFtpSession& client, const char* command, const XString& argument, const XString& reconnectTo) {
    for (int attempt = 0;; ++attempt) {
        const EExchange sent = login::Exchange(client, command, argument.c_str());
        if (client.UserStopRequest()) {
            client.ZIziConnection::Disconnect();
            client.fError = FtpClosedErr;
            EngineAccess::Conn(client).abandonOnStop = false;
            return kNotLoggedIn;
        }
        if (sent == EExchange::kReplied) return kLoggedIn;
        if (sent == EExchange::kSendFailed || attempt > 0) return kBrokenDown;
        EngineAccess::Cmd(client).param1 = reconnectTo;
        // The second parameter holds the password while logging in: whether the
        // new connection starts TLS is the connection's and its record's to say.
        const XString password = EngineAccess::Cmd(client).param2;
        const CServerInfo* record = client.GetServerInfo();
        const bool tls = EngineAccess::Conn(client).tlsOn || (record && ProtocolFacts(record->protocol).ExplicitTls());
        EngineAccess::Cmd(client).param2 = tls ? login::kTlsParameter : "";
        const bool connected = client.Connect(-1);
        EngineAccess::Cmd(client).param2 = password;
        if (!connected) return kBrokenDown;
    }
}

// The proxy's own log-in of methods 2, 5 and 7, when a proxy user is set.
// kLoggedIn when it went through (or was not needed).
int ProxyUserLogin(CFtpSession& client, const SProxyTexts& t, const XString& reconnectTo) {
    if (t.proxyUser.IsEmpty()) return kLoggedIn;
    int step = ProxyStep(client, "USER", t.proxyUser, reconnectTo);
    if (step != kLoggedIn) return step;
    if (client.fReply.Class() != 3) return kNotLoggedIn;
    step = ProxyStep(client, "PASS", t.proxyPassword, reconnectTo);
    if (step != kLoggedIn) return step;
    return client.fReply.Class() == 2 ? kLoggedIn : kNotLoggedIn;
}

}  // namespace

int CFtpSession::ProxyType1238(int method) {
    SProxyTexts t;
    if (!GetServerInfo() || !ReadProxyTexts(*GetServerInfo(), &t)) return kBrokenDown;
    const XString reconnectTo = GetServerInfo()->proxy;
    if (method == 2) {
        const int step = ProxyUserLogin(*this, t, reconnectTo);
        if (step != kLoggedIn) return step;
    }
    XString user = t.user + "@" + t.host;
    XString password = t.password;
    if (method == 3) {
        user = t.user + "@" + t.proxyUser + "@" + t.host;
        password = t.password + "@" + t.proxyPassword;
    } else if (method == 8) {
        user = t.user + "@" + t.host + " " + t.proxyUser;
        if (!t.proxyPassword.IsEmpty()) password = t.password + "@" + t.proxyPassword;
    }
    fLink.userName = user;
    fLink.password = password;
    int step = ProxyStep(*this, "USER", user, reconnectTo);
    if (step != kLoggedIn) return step;
    // A proxy that logs in on USER alone did not log in to the server.
    if (fReply.Class() != 3) return kNotLoggedIn;
    step = ProxyStep(*this, "PASS", password, reconnectTo);
    if (step != kLoggedIn) return step;
    return fReply.Class() == 2 ? kLoggedIn : kNotLoggedIn;
}

int CFtpSession::ProxyType4567(int method) {
    SProxyTexts t;
    if (!GetServerInfo() || !ReadProxyTexts(*GetServerInfo(), &t)) return kBrokenDown;
    const XString reconnectTo = t.proxyHost;
    if (method == 5 || method == 7) {
        const int step = ProxyUserLogin(*this, t, reconnectTo);
        if (step != kLoggedIn) return step;
    }
    const char* open = method == 4 || method == 5 ? "SITE" : "OPEN";
    int step = ProxyStep(*this, open, t.host, reconnectTo);
    if (step != kLoggedIn) return step;
    if (fReply.Class() != 2) return kNotLoggedIn;
    step = ProxyStep(*this, "USER", t.user, reconnectTo);
    if (step != kLoggedIn) return step;
    if (fReply.Class() == 2) return kLoggedIn;
    if (fReply.Class() != 3) return kNotLoggedIn;
    step = ProxyStep(*this, "PASS", t.password, reconnectTo);
    if (step != kLoggedIn) return step;
    return fReply.Class() == 2 ? kLoggedIn : kNotLoggedIn;
}

// One method by number.
static int RunProxyMethod(CFtpSession& client, unsigned method) {
    if (method == 1 || method == 2 || method == 3 || method == 8)
        return client.ProxyType1238(static_cast<int>(method));
    return client.ProxyType4567(static_cast<int>(method));
}

// Method 255: the remembered method first, then the others in order. The
// method that logged in goes to `found`.
static int SearchProxyMethod(CFtpSession& client, unsigned remembered, unsigned* found) {
    const bool hasRemembered = remembered >= kFirstMethod && remembered <= kLastMethod;
    if (hasRemembered) {
        const int result = RunProxyMethod(client, remembered);
        *found = remembered;
        if (result != kNotLoggedIn || client.UserStopRequest()) return result;
    }
    for (unsigned method = kFirstMethod; method <= kLastMethod; ++method) {
        if (hasRemembered && method == remembered) continue;
        const int result = RunProxyMethod(client, method);
        *found = method;
        if (result != kNotLoggedIn || client.UserStopRequest()) return result;
    }
    return kNotLoggedIn;
}

bool CFtpSession::ProxyLogin() {
    const CServerInfo* record = GetServerInfo();
    SProxyTexts texts;
    if (!record || !ReadProxyTexts(*record, &texts)) {
        fError = FtpPxSrvErr;
        return false;
    }
    if (AnyLineBreak(texts)) {
        SendToTranscript("Log-in not sent: a proxy text contains a line break.\r", kRTFWarning);
        fError = FtpLogErr;
        return false;
    }
    unsigned remembered = 0;
    const unsigned method = record->GetPxMethod(&remembered);
    if (method >= kFirstMethod && method <= kLastMethod) {
        if (RunProxyMethod(*this, method) == kLoggedIn) return true;
        if (fError != FtpClosedErr) fError = FtpReplyErr;
        return false;
    }
    if (method != kProxyTryAll) {
        // An unknown method would otherwise pass for a log-in that never happened.
        const std::string line = "Unknown proxy method " + std::to_string(method) + ".\r";
        SendToTranscript(line.c_str(), kRTFWarning);
        fError = FtpLogErr;
        return false;
    }
    unsigned found = 0;
    if (SearchProxyMethod(*this, remembered, &found) != kLoggedIn) {
        if (fError != FtpClosedErr) fError = FtpReplyErr;
        return false;
    }
    // The window stores the method found in the server's record; so does this client's copy.
    std::uint16_t value = CServerInfo::ConvertPxMethod(kProxyTryAll, found);
    CServerInfo updated(*record);
    updated.SetPxMethod(value);
    SetServerInfo(&updated);
    fError = FtpSavePxM;
    (void)ForwardMsgAndWait(&value, nullptr, nullptr);  // a notice: any answer goes on
    fError = FtpNoErr;
    return true;
}
