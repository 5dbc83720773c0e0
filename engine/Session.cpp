// Taking a connection down, and bringing one up for the queue's one-item
// commands.
#include <sys/socket.h>

#include <thread>

#include "engine/LoginSupport.h"

namespace {

constexpr const char* kSslParameter = "SSL";

// Steps 1 and 2 of SetupConnection: connect and log in with the record.
bool ConnectAndLogin(ZIziClient& client, const CServerInfo& record) {
    client.fParam1 = record.addr;
    // A record of explicit TLS asks for it even before the first connection.
    client.fParam2 = client.fTlsOn || record.protocol == kProtocolFTPS ? kSslParameter : "";
    if (!client.Connect(-1)) return false;
    client.fParam1 = record.user;
    client.fParam2 = record.pass;
    client.fParam3 = record.protocol == kProtocolS3 ? static_cast<XString>(record.remote) : record.acc;
    return client.Login();
}

// Cuts the sockets under a command that is still running: its reads and
// writes fail at once, and nothing it holds is freed under it.
void CutSockets(ZIziClient& client) {
    // Shutting down a socket that is already closed or not connected fails harmlessly.
    if (client.fCtrlSocket >= 0) (void)shutdown(client.fCtrlSocket, SHUT_RDWR);
    if (client.fDataSocket >= 0) (void)shutdown(client.fDataSocket, SHUT_RDWR);
}

}  // namespace

bool ZIziClient::SetupConnection(const char* folder) {
    fConnectionAttempts = 0;
    const CServerInfo* record = GetServerInfo();
    if (!record) {
        fError = FtpInitErr;
        return false;
    }
    const CServerInfo copy(*record);
    const bool wasConnected = fConnected.Get();
    if (!wasConnected && !ConnectAndLogin(*this, copy)) return false;
    if (Cwd(folder)) return true;
    if (!wasConnected || UserStopRequest()) return false;
    // The connection that was up may have gone stale: once more from the connect.
    if (!ConnectAndLogin(*this, copy)) return false;
    return Cwd(folder);
}

bool ZIziClient::Disconnect() {
    fRestartProbe = fPretProbe = kProbeUnknown;
    fDataTypeSent = kDataTypeNone;
    fDisconnectRequest.Set(true);
    fCurrentFolder = "";
    fFolderOptimization = false;
    // Called by the running command itself (command 2, or a reconnection
    // inside a transfer), there is nothing to wait for.
    const bool byTheCommand = fWorkerThread.load() == std::this_thread::get_id();
    const auto waitsFor = [&](ECommands running) {
        return running != cmdNone && running != cmdReconnect && !byTheCommand;
    };
    ECommands running = fCommand.Get();
    for (int poll = 0; waitsFor(running) && poll < fDisconnectPolls; ++poll) {
        ShortWait(kBusyPollMicros);
        running = fCommand.Get();
    }
    if (waitsFor(running)) {
        // The worker still runs: it must not find its pipe, socket or TLS
        // state freed. It fails out of its waits; the next connect or the
        // destructor closes what is left.
        CutSockets(*this);
        return true;
    }
    ClosePipe();
    const bool wasConnected = fConnected.Get();
    ZIziConnection::Disconnect();
    if (wasConnected) fError = FtpNoErr;
    return true;
}

bool ZIziClient::DisconnectNoDelay() {
    fRestartProbe = fPretProbe = kProbeUnknown;
    fDataTypeSent = kDataTypeNone;
    fDisconnectRequest.Set(true);
    fCurrentFolder = "";
    ClosePipe();
    const bool wasConnected = fConnected.Get();
    ZIziConnection::Disconnect();
    if (wasConnected) fError = FtpNoErr;
    return true;
}
