#include "app/NClient.h"

#include <cstdlib>

#include "seams/ClientFactory.h"
#include "core/ProtocolFacts.h"
#include "core/ServerInfo.h"
#include "core/URL.h"
#include "core/XThread.h"
#include "engine/EngineCloser.h"
#include "engine/FtpClient.h"
#include "queue/NFTPProgressbarManager.h"
#include "services/UploadPermissions.h"

namespace {

// The port a record's address leads to: the one written after the host, else
// the protocol's usual one.
struct Endpoint {
    XString host;
    long port = 0;
};

Endpoint EndpointOf(const CServerInfo& record) {
    Endpoint endpoint;
    XString port;
    const SProtocolFacts& facts = ProtocolFacts(record.protocol);
    bool secure = facts.security == EProtocolSecurity::kSsh;
    if (!DecomposeURL(record.addr.c_str(), &endpoint.host, secure, nullptr, nullptr, nullptr, &port))
        endpoint.host = record.addr;
    endpoint.port = port.IsEmpty() ? facts.port : std::strtol(port.c_str(), nullptr, 10);
    return endpoint;
}

}  // namespace

NClient::NClient(const CServerInfo& record, seams::ClientFactory& factory, std::function<void()> bodyEnded)
    : fFtp(factory.makeClient(record.protocol)), fPM(std::make_unique<NFTPProgressbarManager>()) {
    if (bodyEnded) fFtp->SetBodyEndHook(std::move(bodyEnded));
    // One thread runs the engine's commands one after another (a queue's rows): none is made
    // per command.
    fFtp->SetKeepThread(true);
    fFtp->SetServerInfo(&record);
    fFtp->SetPassive(record.passive);
    plat::TextConverterPair converters = plat::TextConverterPair::ForServer(record.unicode);
    fFtp->SetLocalConverter(std::move(converters.localToRemote));
    fFtp->SetRemoteConverter(std::move(converters.remoteToLocal));
}

NClient::~NClient() {
    // Saying QUIT waits for the server, and a command may still run or abort
    // on the engine with its bars (its converters go with it): the closer
    // frees them on its own thread, the engine first.
    engineclose::CloseAndFree(std::move(fFtp), std::shared_ptr<NFTPProgressbarManager>(std::move(fPM)), fAborting);
}

bool NClient::UsesServer(const CServerInfo& record) const {
    const CServerInfo* mine = fFtp->GetServerInfo();
    return mine && SameServer(*mine, record);
}

bool NClient::SameServer(const CServerInfo& mine, const CServerInfo& record) {
    // The port and the protocol count too: an SFTP task must never get an
    // FTP engine for the same host and user, nor a task for port 2121 the
    // engine of port 21.
    if (mine.protocol != record.protocol || !(mine.user == record.user)) return false;
    // A server keeps the umask a session sent it: other upload permissions need a session of their own.
    if (UploadUmaskOf(mine) != UploadUmaskOf(record)) return false;
    const Endpoint a = EndpointOf(mine);
    const Endpoint b = EndpointOf(record);
    return a.host == b.host && a.port == b.port;
}

bool NClient::IsIdle() const {
    return !fAborting->load() && fFtp->CommandFinished() && !fFtp->BodyBusy();
}

bool NClient::ContainsSameFTP(const seams::PooledClient* other) const {
    return other && fFtp && other->Engine() && fFtp == other->Engine();
}
