// Taking a connection down, and bringing one up for the queue's one-item
// commands.
#include <sys/socket.h>

#include <thread>

#include "core/ProtocolFacts.h"
#include "engine/EngineAccess.h"
#include "engine/FtpSession.h"
#include "engine/LoginSupport.h"
#include "services/UploadPermissions.h"

namespace {

constexpr const char* kSslParameter = "SSL";

// Steps 1 and 2 of SetupConnection: connect and log in with the record.
bool ConnectAndLogin(ZIziClient& client, const CServerInfo& record) {
    EngineAccess::Cmd(client).param1 = record.addr;
    // A record of explicit TLS asks for it even before the first connection.
    const bool tls = EngineAccess::Conn(client).tlsOn || ProtocolFacts(record.protocol).ExplicitTls();
    EngineAccess::Cmd(client).param2 = tls ? kSslParameter : "";
    if (!client.Connect(-1)) return false;
    EngineAccess::Cmd(client).param1 = record.user;
    EngineAccess::Cmd(client).param2 = record.pass;
    EngineAccess::Cmd(client).param3 = client.Features().homeFromRecord ? static_cast<XString>(record.remote) : record.acc;
    if (!client.Login()) return false;
    // The queue's uploads get the record's permissions, as a window's do.
    if (const std::optional<std::string> umask = UploadUmaskOf(record)) {
        EngineAccess::Cmd(client).param1 = umask->c_str();
        // The mask is remembered even when the server refuses SITE UMASK, so
        // every upload still gets its SITE CHMOD; the upload goes on.
        if (!client.DefPerm()) client.fError = FtpNoErr;
    }
    return true;
}

}  // namespace

// A protocol without a transport of its own has nothing to cut or end.
void ZIziClient::CutSession() {}

void ZIziClient::EndSession() {}

void CFtpSession::CutSession() {
    // Shutting down a socket that is already closed or not connected fails harmlessly.
    if (fCtrlSocket >= 0) (void)shutdown(fCtrlSocket, SHUT_RDWR);
    if (fDataSocket >= 0) (void)shutdown(fDataSocket, SHUT_RDWR);
}

void CFtpSession::EndSession() { ZIziConnection::Disconnect(); }

bool ZIziClient::SetupConnection(const char* folder) {
    fConnectionAttempts = 0;
    const CServerInfo* record = GetServerInfo();
    if (!record) {
        fError = FtpInitErr;
        return false;
    }
    const CServerInfo copy(*record);
    const bool wasConnected = fLink.connected.Get();
    if (!wasConnected && !ConnectAndLogin(*this, copy)) return false;
    if (Cwd(folder)) return true;
    if (!wasConnected || UserStopRequest()) return false;
    // The connection that was up may have gone stale: once more from the connect.
    if (!ConnectAndLogin(*this, copy)) return false;
    return Cwd(folder);
}

bool ZIziClient::Disconnect() {
    // The request goes first: it wakes a running command's wait at once.
    fLink.disconnectRequest.Set(true);
    // Called by the running command itself (command 2, or a reconnection
    // inside a transfer), there is nothing to wait for.
    const bool byTheCommand = fWorkerThread.load() == std::this_thread::get_id();
    const auto waitsFor = [&](ECommands running) {
        return running != cmdNone && running != cmdReconnect && !byTheCommand;
    };
    ECommands running = fCmd.current.Get();
    for (int poll = 0; waitsFor(running) && poll < fDisconnectPolls; ++poll) {
        ShortWait(kBusyPollMicros);
        running = fCmd.current.Get();
    }
    if (waitsFor(running)) {
        // The worker still runs: it must not find its pipe, socket or TLS
        // state freed. It fails out of its waits; the next connect or the
        // destructor closes what is left.
        CutSession();
        return true;
    }
    // Only now, with no other thread's command running, are the session's facts forgotten: the
    // worker reads them up to the end of its command (its result is taken from them).
    ForgetSessionFacts();
    ClosePipe();
    const bool wasConnected = fLink.connected.Get();
    EndSession();
    if (wasConnected) fError = FtpNoErr;
    return true;
}

void ZIziClient::ForgetSessionFacts() {
    fServer.restartProbe = kProbeUnknown;
    ForgetProtocolFacts();
    fServer.currentFolder = "";
    fServer.folderOptimization = false;
}

bool ZIziClient::DisconnectNoDelay() {
    fServer.restartProbe = kProbeUnknown;
    ForgetProtocolFacts();
    fLink.disconnectRequest.Set(true);
    fServer.currentFolder = "";
    ClosePipe();
    const bool wasConnected = fLink.connected.Get();
    EndSession();
    if (wasConnected) fError = FtpNoErr;
    return true;
}
