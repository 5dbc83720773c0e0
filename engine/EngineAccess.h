// How the engine's own helpers (the free functions and helper classes of the
// operations, and the protocol clients' helpers) reach a client's grouped
// state. Windows, the queue and tests never include this: they read the
// command result and the client's accessors.
#pragma once

#include "engine/FtpClient.h"

class EngineAccess {
public:
    static ZIziClient::SCommandState& Cmd(ZIziClient& client) { return client.fCmd; }
    static const ZIziClient::SCommandState& Cmd(const ZIziClient& client) { return client.fCmd; }
    static ZIziConnection::SConnectionFacts& Conn(ZIziConnection& connection) { return connection.fLink; }
    static const ZIziConnection::SConnectionFacts& Conn(const ZIziConnection& connection) {
        return connection.fLink;
    }
    static ZIziClient::SServerFacts& Server(ZIziClient& client) { return client.fServer; }
    static const ZIziClient::SServerFacts& Server(const ZIziClient& client) { return client.fServer; }
    static ZIziClient::SJobCounters& Count(ZIziClient& client) { return client.fCount; }
    static ZIziClient::SOperationState& Op(ZIziClient& client) { return client.fOp; }
    static CPortComm::SJobStatistics& Stats(CPortComm& sender) { return sender.fStats; }
    // A client that works beside another on the same account lists as that one prefers.
    static void SharePreferences(ZIziClient& to, const ZIziClient& from) {
        to.fPrefs = from.fPrefs;
        to.fParser.SetPreferences(to.fPrefs.Listing());
    }
};

// Whether a lone file announces its size as the job's total: nothing was
// counted before it, or the one file counted had no size yet (a URL's file
// is queued before the server has given its size).
inline bool AnnouncesItsOwnSize(ZIziClient& client, unsigned long long size) {
    const int found = EngineAccess::Count(client).filesFound;
    return found == 0 || (found == 1 && EngineAccess::Stats(client).jobTotal <= 0 && size > 0);
}
