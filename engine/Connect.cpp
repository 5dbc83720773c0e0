// Connecting: the greeting, explicit TLS, the server probe and the
// connection-failure notices.
#include <cstring>

#include "engine/EngineAccess.h"
#include "engine/ErrorKeeper.h"
#include "engine/FtpSession.h"
#include "engine/LoginSupport.h"
#include "engine/Questions.h"
#include "engine/TlsLayer.h"

using login::EExchange;

namespace {

constexpr const char* kSslParameter = "SSL";

bool HasProxyMethod(const CServerInfo* record) {
    return record && record->GetPxMethod(nullptr) != 0;
}

// Step 2: an empty address is asked for.
bool AskForAddress(ZIziClient& client) {
    XString answer;
    const plat::UString none;
    if (question::Ask(client, FtpHostNameErr, question::kMaskOkCancel, &none, &answer, question::EMemory::kForget) !=
        kAnswerYes)
        return false;
    EngineAccess::Cmd(client).param1 = answer;
    EngineAccess::Cmd(client).param1.TrimWhite();
    return true;
}

// Steps 12 and 13: AUTH TLS, or AUTH SSL when TLS is refused, then the handshake.
bool StartExplicitTls(ZIziClient& client) {
    bool retry = false;
    EExchange sent = login::Exchange(client, "AUTH", "TLS");
    if (sent == EExchange::kReplied && client.fReply.Class() > 2) sent = login::Exchange(client, "AUTH", "SSL");
    if (sent != EExchange::kReplied) {
        EngineAccess::Conn(client).abandonOnStop = false;
        client.ConnectionShouldRetry(&retry);
        if (client.fError == FtpNoErr) client.fError = FtpReplyErr;
        return false;
    }
    if (client.fReply.Class() > 2) {
        client.fError = FtpReplyErr;
        return false;
    }
    if (!client.StartControlTls()) {
        client.ConnectionShouldRetry(&retry);
        if (client.fError != FtpDiscErr && client.fError != FtpUserErr && client.fError != FtpTlsNotTrusted)
            client.fError = FtpReplyErr;
        return false;
    }
    EngineAccess::Server(client).restartProbe = ZIziClient::kProbeUnsupported;  // Login probes again
    return true;
}

// Steps 6 to 9: true when the greeting was positive; `next` is set when the
// next address of the host may be tried.
bool ReadGreeting(CFtpSession& client, bool proxied, int addressIndex, bool* next) {
    *next = false;
    bool retry = false;
    const bool positive = client.FinishControlCommand();
    if (client.UserStopRequest()) {
        client.ZIziConnection::Disconnect();
        client.fError = FtpClosedErr;
        EngineAccess::Conn(client).abandonOnStop = false;
        return false;
    }
    if (positive) {
        client.SetGreeting223(client.fReply.Code() == login::kGreetingCode223);
        EngineAccess::Conn(client).abandonOnStop = false;
        return true;
    }
    if (client.fReply.Code() == login::kRetryLaterCode) {
        retry = true;
        client.ConnectionShouldRetry(&retry);
        // Nothing follows on this connection: it is closed, and the attempt failed.
        client.ZIziConnection::Disconnect();
        EngineAccess::Conn(client).abandonOnStop = false;
        client.fError = FtpReplyErr;
        return false;
    }
    const int code = client.fReply.Code();  // closing reads QUIT's reply
    if (code == login::kClosingCode) {
        // An FTP server that turns the client away ("421 There are too many connected
        // users"): its reply, already in the transcript, is the error's text.
        const CReply refusal = client.fReply;
        client.ZIziConnection::Disconnect();
        client.fReply = refusal;
        EngineAccess::Conn(client).abandonOnStop = false;
        client.ConnectionShouldRetry(&retry);
        client.fError = FtpReplyErr;
        return false;
    }
    login::Notice(client, "NoFtpServer");
    client.ZIziConnection::Disconnect();
    EngineAccess::Conn(client).abandonOnStop = false;
    if (addressIndex > 0 && !proxied) {
        *next = true;
        return false;
    }
    client.ConnectionShouldRetry(&retry);
    if (client.fError == FtpNoErr) client.fError = FtpReplyErr;
    return false;
}

// Step 4: the control connection to the proxy or to the server.
bool OpenControl(ZIziClient& client, int socket, int* addressIndex) {
    const CServerInfo* record = client.GetServerInfo();
    if (HasProxyMethod(record)) {
        XString host, user, password;
        if (!record->GetProxyInfo(host, user, password)) {
            client.fError = FtpPxSrvErr;
            return false;
        }
        if (client.ZIziConnection::Connect(host.c_str(), nullptr, 0, socket, nullptr)) return true;
        if (client.fError == FtpSrvErr) client.fError = FtpPxSrvErr;
        return false;
    }
    return client.ZIziConnection::Connect(EngineAccess::Cmd(client).param1.c_str(), nullptr, 0, socket, addressIndex);
}

}  // namespace

bool ZIziClient::ConnectionShouldRetry(bool* retry) {
    const std::string line = login::LocalizedText(retry && *retry ? "ConnAgain" : "ConnFailed") + ".\r";
    SendToTranscript(line.c_str(), kRTFAttempt);
    return false;
}

bool CFtpSession::Connect(int socket) {
    if (OpenPipe() != 0) std::fputs("*** Port init error.\n", stdout);
    fServer.showPermissions = Prefs().showPer;
    fServer.ctrlSocketOwned = true;
    fCmd.param1.TrimWhite();
    if (fCmd.param1.IsEmpty() && !AskForAddress(*this)) return false;

    fError = FtpNoErr;
    fServer.restartProbe = fPretProbe = kProbeUnknown;
    fLink.abandonOnStop = true;
    fLink.disconnectRequest.Set(false);
    ConnectionAttempt();
    // A control connection left open by an earlier command would leak its socket.
    if (fCtrlSocket >= 0) ZIziConnection::Disconnect();

    const bool proxied = HasProxyMethod(GetServerInfo());
    int addressIndex = 0;
    for (;;) {
        if (!OpenControl(*this, socket, &addressIndex)) {
            login::Notice(*this, "ConnFailed1");
            fLink.abandonOnStop = false;
            return false;
        }
        socket = -1;  // a further address gets a new socket
        // The trust store takes tens of milliseconds to load: it loads while the greeting travels.
        if (fCmd.param2 == kSslParameter) ftp_ssl_ctx_init();
        bool next = false;
        if (ReadGreeting(*this, proxied, addressIndex, &next)) break;
        if (!next) return false;
    }
    if (fReply.Class() != 2) {
        fError = FtpReplyErr;
        return false;
    }
    fLink.connected.Set(true);
    // TLS and the clear data channel belong to this connection only.
    fLink.clearDataChannel = false;
    fLink.tlsOn = false;
    if (fCmd.param2 != kSslParameter) return true;
    fLink.tlsOn = true;
    if (StartExplicitTls(*this)) return true;
    // A connection that was to be protected must carry nothing in clear.
    CErrorKeeper keepError(*this);
    ZIziConnection::Disconnect();
    return false;
}

bool CFtpSession::CheckSrv() {
    fServer.restartProbe = fPretProbe = kProbeUnknown;
    fLink.abandonOnStop = true;
    fLink.disconnectRequest.Set(false);
    if (fCtrlSocket >= 0) ZIziConnection::Disconnect();
    if (!ZIziConnection::Connect(fCmd.param1.c_str(), nullptr, 0, -1, nullptr)) {
        fLink.abandonOnStop = false;
        fError = FtpConnErr;
        return false;
    }
    const int read = GetCommandReply(0);
    fLink.abandonOnStop = false;
    if (read < 1) {
        fError = FtpReplyErr;
        return false;
    }
    if (fReply.Class() != 2) return true;
    fLink.connected.Set(true);
    const EExchange sent = login::Exchange(*this, "AUTH", "TLS");
    if (sent == EExchange::kSendFailed) {
        fError = FtpReplyErr;
        return false;
    }
    if (sent == EExchange::kNoReply) {
        fError = FtpReplyErr;
        return false;
    }
    fLink.tlsOn = fReply.Class() == 2;
    if (fLink.tlsOn) return true;
    if (fCmd.param2 == kSslParameter) {
        fError = FtpReplyErr;
        return false;
    }
    fError = FtpNoErr;
    return true;
}
