/*
 * Checks a server-to-server copy command before it starts, then settles for the running copy
 * whether text may travel as text and how a write cut short is ended.
 */
#include "engine/SiteToSiteSupport.h"

#include "engine/EngineAccess.h"
#include "engine/FtpClient.h"
#include "engine/SitePairing.h"
#include "engine/SitePeerRequest.h"
#include "engine/TransferLists.h"

namespace sitetosite {

namespace {

bool IsKnownMode(std::uint64_t mode) {
    using namespace transferlist::sitetosite;
    return mode == kModeAuto || mode == kModeAutoToo || mode == kModeBinary || mode == kModeText;
}

}  // namespace

FileInfoClass* CheckCommand(ZIziClient& c, const CSitePair& pair) {
    // In this header entry the size field carries the transfer mode, not a byte count.
    FileInfoClass* header = transferlist::DownloadHeader(EngineAccess::Cmd(c).paramList.get());
    // Modes 4 and above have no meaning for a transfer.
    if (!header || !IsKnownMode(header->size) || !CanPair(c)) {
        c.fError = FtpInitErr;
        return nullptr;
    }
    // Tested last, so a bad header reports FtpInitErr even when the pair is unusable too.
    if (!pair.Usable()) {
        c.fError = FtpSockErr;
        return nullptr;
    }
    return header;
}

bool CarriesText(ZIziClient& one, ZIziClient& other) {
    const TransferProtocol::SFeatures a = one.Features();
    const TransferProtocol::SFeatures b = other.Features();
    // Two text-capable servers still get false when their textStream values differ, since one's
    // stream would not suit the other.
    return a.textTransfers && b.textTransfers && a.textStream == b.textStream;
}

void EndWriteEarly(ZIziClient& c, bool connectionGone) {
    (void)c.EndWrite(connectionGone ? TransferProtocol::EEnd::kFailed : TransferProtocol::EEnd::kAborted);
}

bool IsConnectionGone(ZOvaError error) {
    return error == FtpSendErr || error == FtpRecvErr || error == FtpClosedErr || error == FtpDiscErr;
}

}  // namespace sitetosite
