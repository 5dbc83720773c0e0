#include "window/ErrorTriage.h"

#include "core/ServerInfo.h"
#include "engine/FtpClient.h"
#include "engine/FtpErrors.h"
#include "window/ConnectRules.h"

namespace window {

namespace {
constexpr int kLastAlertedError = 24;
constexpr int kReplyClassOk = 2;
constexpr int kReplyClassRefused = 5;
}  // namespace

STriage TriageError(int error, int command) {
    if (error == FtpLogin5Err) return {ETriage::kLoginFailed, false};
    if (((error == FtpConnErr || error == FtpConn0Err) && command == cmdConnect) || error == FtpLogin4Err)
        return {ETriage::kAskReconnect, false};
    if (error == FtpSendErr || error == FtpRecvErr || error == FtpAbortErr || error == FtpAbortErr2 ||
        (error == FtpClosedErr && (command == cmdReconnect || command > cmdLogin)))
        return {ETriage::kAutoReconnect, error != FtpAbortErr};
    return {};
}

STriage BoundedTriage(STriage triage, bool spent) {
    if (triage.way == ETriage::kAutoReconnect && spent) return {ETriage::kAskReconnect, triage.keepCommand};
    return triage;
}

bool ShouldAlert(const SAlertFacts& f) {
    switch (f.command) {
        case cmdNone: case cmdList2: case cmdRemoveFiles: case cmdChangePerm: case cmdChangeOwner:
        case cmdDefPerm: case cmdNoop: case cmdRawCommand2: case cmdChangeMultiPerm:
            return false;
        case cmdDefPerm2: case cmdCwd2:
            if (f.replyClass == kReplyClassRefused) return false;
            break;
        default: break;
    }
    if (f.error == FtpNoErr || f.error == FtpFileFound) return false;
    // A copy-in fails as often on its source's side (a damaged archive) as on the server's, after
    // replies that went well: every failure but the user's stop is told.
    if (f.command == cmdCopyIn) return f.error != FtpUserErr;
    if ((f.command == cmdFolderSize || f.command == cmdMultiFolderSize) && f.error == FtpUserErr) return false;
    // That log-in is tried once more with the user's folder: only the retry's failure is told.
    if (f.command == cmdLogin && LogInRetriesWithUser(static_cast<std::int16_t>(f.protocol), f.address)) return false;
    return f.replyClass != kReplyClassOk && f.error <= kLastAlertedError;
}

bool AlertIsForListing(int command) { return command == cmdList || command == cmdListAgain; }

const char* AlertTitleFor(int command) { return AlertIsForListing(command) ? "MsgNoList" : "Error"; }

}  // namespace window
