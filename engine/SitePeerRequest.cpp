#include "engine/SitePeerRequest.h"

#include "core/PortComm.h"
#include "engine/FtpClient.h"

namespace sitetosite {

namespace {

// The client types of the file protocols: FTP and FTPS, SFTP, WebDAV, S3.
constexpr int kPairingClientTypes[] = {0, 1, 2, 3};

}  // namespace

bool CanPair(ZIziClient& client) {
    const int type = client.ClientType();
    for (int pairing : kPairingClientTypes)
        if (type == pairing) return true;
    return false;
}

bool HandOverSource(CPortComm& asker, std::uint32_t question, const void* request, ZIziClient& source) {
    return HandOverSource([&asker, question](unsigned code, unsigned length,
                                             const void* payload) { asker.Signal(code, length, payload, question); },
                          request, source);
}

bool HandOverSource(const PeerAnswer& answer, const void* request, ZIziClient& source) {
    // The destination waits for this answer, so its list stays as it is while the source copies it.
    auto* list = static_cast<CFileInfoList*>(const_cast<void*>(request));
    // Open before the command starts: the destination may link itself before the source's thread runs.
    if (!list || !source.SiteEnd().OpenForPeer()) {
        answer(kAnswerCancel, 0, nullptr);
        return false;
    }
    if (!source.DoCommand(cmdSiteToSiteGet, list)) {
        source.SiteEnd().CloseForPeer();
        answer(kAnswerCancel, 0, nullptr);
        return false;
    }
    // The answer's payload is the source client's address; the destination links
    // itself to that client, which waits for it.
    ZIziClient* address = &source;
    answer(kAnswerYes, sizeof address, &address);
    return true;
}

}  // namespace sitetosite
