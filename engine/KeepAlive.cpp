// The keep-alive and the probes of what the server supports (PRET, REST).
#include "engine/FtpSession.h"
#include "engine/LoginSupport.h"

using login::EExchange;

// Nothing to keep alive without a connection of one's own.
bool ZIziClient::Noop() { return true; }

bool CFtpSession::Noop() {
    login::CQuietTrace quiet(*this);
    if (SendCmd("NOOP", nullptr) < 1) return false;
    return FinishControlCommand();
}

bool ZIziClient::CheckForPret() {
    // No PRET outside FTP: nothing to ask.
    return true;
}

bool ZIziClient::CheckForResume() {
    fServer.restartProbe = kProbeSupported;
    return true;
}

bool CFtpSession::CheckForPret() {
    if (fPretProbe != kProbeUnknown) return true;
    fPretProbe = kProbeUnsupported;
    if (login::Exchange(*this, "FEAT", nullptr) != EExchange::kReplied) return false;
    if (fReply.Class() == 2 && login::FeatureListHasPret(fReply.Message())) fPretProbe = kProbeSupported;
    return true;
}

bool CFtpSession::CheckForResume() {
    if (login::Exchange(*this, "REST", "1") != EExchange::kReplied) return false;
    if (fReply.Class() != 3) {
        fServer.restartProbe = kProbeUnsupported;
        return true;
    }
    if (login::Exchange(*this, "REST", "0") != EExchange::kReplied) return false;
    fServer.restartProbe = kProbeSupported;
    return true;
}
