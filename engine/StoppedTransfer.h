// How a download or upload command the user stopped ends: with the error
// its protocol reports a stop with (TransferProtocol::SFeatures::stopReport).
// The walks end a stop as FTP does; a protocol that reports the user's stop
// itself gets that error in place of the walk's, and never a success.
#pragma once

#include "engine/FtpClient.h"

namespace transferstop {

inline bool ReportStop(ZIziClient& c, bool done) {
    if (!c.UserStopRequest() || c.Features().stopReport != TransferProtocol::EStopReport::kUserStop) return done;
    // A stop that came after the last item changes nothing: everything arrived.
    if (done && c.fError == FtpNoErr) return true;
    if (c.fError == FtpNoErr || c.fError == FtpAbortErr || c.fError == FtpAbortErr2 || c.fError == FtpUserErr) {
        c.fError = FtpUserErr;
        return false;
    }
    return done;
}

}  // namespace transferstop
