// How a download or upload command the user stopped ends: with the error its
// protocol reports a stop with (TransferProtocol::SFeatures::stopReport),
// whether the stop came before the first byte or in the middle of a file, and
// never with a success.
#pragma once

#include "engine/FtpClient.h"

namespace transferstop {

inline ZOvaError StopError(ZIziClient& c) {
    return c.Features().stopReport == TransferProtocol::EStopReport::kUserStop ? FtpUserErr : FtpAbortErr;
}

// The errors a stop itself leaves behind, wherever it caught the command (a
// wait that gave up, the walk's abort, or none at all when the command had yet
// to send anything): each becomes the protocol's one stop error. Any other
// error is a failure of its own and stays.
inline bool LeftByAStop(int error) {
    return error == FtpNoErr || error == FtpUserErr || error == FtpAbortErr || error == FtpAbortErr2;
}

inline bool ReportStop(ZIziClient& c, bool done) {
    if (!c.UserStopRequest()) return done;
    // A stop that came after the last item changes nothing: everything arrived.
    if (done && c.fError == FtpNoErr) return true;
    if (!LeftByAStop(c.fError)) return done;
    c.fError = StopError(c);
    return false;
}

}  // namespace transferstop
