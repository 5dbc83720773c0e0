#include "engine/SiteToSiteSupport.h"

#include "engine/EngineAccess.h"
#include "engine/SitePairing.h"
#include "engine/TransferLists.h"

namespace sitetosite {

namespace {

bool IsKnownMode(std::uint64_t mode) {
    using namespace transferlist::sitetosite;
    return mode == kModeAuto || mode == kModeAutoToo || mode == kModeBinary || mode == kModeText;
}

}  // namespace

FileInfoClass* CheckCommand(ZIziClient& c, const CSitePair& pair) {
    FileInfoClass* header = transferlist::DownloadHeader(EngineAccess::Cmd(c).paramList.get());
    // Modes 4 and above have no meaning for a transfer.
    if (!header || !IsKnownMode(header->size) || c.ClientType() != 0) {
        c.fError = FtpInitErr;
        return nullptr;
    }
    if (!pair.Usable()) {
        c.fError = FtpSockErr;
        return nullptr;
    }
    return header;
}

bool IsConnectionGone(ZOvaError error) {
    return error == FtpSendErr || error == FtpRecvErr || error == FtpClosedErr || error == FtpDiscErr;
}

}  // namespace sitetosite
