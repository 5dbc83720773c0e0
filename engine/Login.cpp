// Logging in: USER, PASS and ACCT, the data-channel protection of explicit
// TLS, and what follows a log-in (start folder, system type, PWD).
#include <unistd.h>

#include <cstring>
#include <string>

#include "engine/EngineAccess.h"
#include "engine/ErrorKeeper.h"
#include "engine/FtpSession.h"
#include "engine/LoginSupport.h"
#include "engine/Questions.h"

using login::EExchange;

namespace {

// How a log-in step ended.
enum class EStep { kReplied, kFailed, kStopped, kClosing };

// One log-in exchange with the stop and failure rules of USER, PASS and ACCT.
EStep LoginExchange(ZIziClient& client, const char* command, const std::string& argument) {
    const EExchange sent = login::Exchange(client, command, argument.c_str());
    if (client.UserStopRequest()) return EStep::kStopped;
    if (sent == EExchange::kSendFailed) return EStep::kFailed;
    if (sent == EExchange::kNoReply)
        return client.fReply.Code() == login::kClosingCode ? EStep::kClosing : EStep::kFailed;
    return EStep::kReplied;
}

std::string WithMarker(const ZIziClient& client, const XString& text) {
    return EngineAccess::Conn(client).ctoC ? std::string(login::kCtoCMarker) + text.str() : text.str();
}

// Step 3: PBSZ and PROT P before the log-in. False when an exchange broke
// down; `accepted` tells whether PROT P was taken.
bool ProtectBeforeLogin(ZIziClient& client, bool* accepted) {
    *accepted = false;
    if (!EngineAccess::Conn(client).tlsOn) return true;
    if (login::Exchange(client, "PBSZ", "0") != EExchange::kReplied) return false;
    if (client.fReply.Class() != 2) return true;
    if (login::Exchange(client, "PROT", "P") != EExchange::kReplied) return false;
    *accepted = client.fReply.Class() == 2;
    return true;
}

// Step 9: PBSZ and PROT after the log-in, with the clear channel where the
// record allows it.
bool ProtectAfterLogin(ZIziClient& client) {
    if (login::Exchange(client, "PBSZ", "0") != EExchange::kReplied || client.fReply.Class() != 2) {
        client.fError = FtpReplyErr;
        return false;
    }
    if (login::Exchange(client, "PROT", "P") == EExchange::kReplied && client.fReply.Class() == 2) return true;
    const CServerInfo* record = client.GetServerInfo();
    if (!record || !record->protc) {
        client.fError = FtpReplyErr;
        return false;
    }
    if (login::Exchange(client, "PROT", "C") != EExchange::kReplied || client.fReply.Class() != 2) {
        client.fError = FtpReplyErr;
        return false;
    }
    EngineAccess::Conn(client).clearDataChannel = true;
    return true;
}

// A user name, password or account with a line break would smuggle a
// further command to the server: it is refused before anything is sent.
bool RefuseLineBreak(ZIziClient& client) {
    client.SendToTranscript("Log-in not sent: the user name, password or account contains a line break.\r",
                            kRTFWarning);
    client.fError = FtpLogErr;
    EngineAccess::Conn(client).abandonOnStop = false;
    return false;
}

bool FieldsHaveLineBreak(const ZIziClient& client) {
    // A password of a line feed alone stands for the empty password.
    const bool passwordIsEmptyMark = EngineAccess::Cmd(client).param2 == "\n";
    return login::HasLineBreak(EngineAccess::Conn(client).userName) || (!passwordIsEmptyMark && login::HasLineBreak(EngineAccess::Cmd(client).param2)) ||
           login::HasLineBreak(EngineAccess::Cmd(client).param3);
}

// Steps 4 and 12: a stop request, or a connection that broke down.
bool StopLogin(ZIziClient& client) {
    bool retry = false;
    client.ZIziConnection::Disconnect();
    client.fError = FtpClosedErr;
    client.ConnectionShouldRetry(&retry);
    EngineAccess::Conn(client).abandonOnStop = false;
    return false;
}

bool FailLogin(ZIziClient& client) {
    bool retry = false;
    login::Notice(client, "FtpServerDisc");
    client.ConnectionShouldRetry(&retry);
    EngineAccess::Conn(client).abandonOnStop = false;
    return false;
}

// The outcome of a USER, PASS or ACCT step that did not get a reply.
bool EndLoginStep(ZIziClient& client, EStep step) {
    if (step == EStep::kStopped) {
        client.ZIziConnection::Disconnect();
        client.fError = FtpClosedErr;
        EngineAccess::Conn(client).abandonOnStop = false;
        return false;
    }
    if (step == EStep::kClosing) {
        client.fError = FtpReplyErr;
        EngineAccess::Conn(client).abandonOnStop = false;
        return false;
    }
    return FailLogin(client);
}

}  // namespace

bool ZIziClient::GetLoggingParam(XString& field, ZOvaError code) {
    if (field.IsEmpty()) {
        const XString& shown = code == FtpUserNameErr ? fCmd.param2 : code == FtpUserPassSshErr ? fCmd.param3 : XString();
        XString answer;
        const plat::UString request = question::TextRequest(shown.str());
        if (question::Ask(*this, code, question::kMaskOkCancel, &request, &answer, question::EMemory::kForget) !=
            kAnswerYes)
            return false;
        const int lineFeed = answer.Find('\n');
        if (code == FtpUserNameErr && lineFeed >= 0) {
            field = answer.Left(lineFeed);
            fCmd.param2 = answer.Mid(lineFeed + 1);
        } else {
            field = answer;
        }
        fError = FtpNoErr;
    }
    if (field == "\n") field = "";
    return true;
}

XString ZIziClient::GetComputerName() {
    char name[HOST_NAME_MAX + 1] = {};
    // Without a name the account falls back to the fixed text.
    if (gethostname(name, sizeof name - 1) != 0) name[0] = '\0';
    return XString(login::ComputerNameToken(name).c_str());
}


namespace {

// Steps 6 to 8. False when the log-in ended here (the exits are taken care
// of); true when a final reply decides.
bool SendCredentials(ZIziClient& client) {
    EngineAccess::Conn(client).password = EngineAccess::Cmd(client).param2;
    EStep step = LoginExchange(client, "USER", WithMarker(client, EngineAccess::Conn(client).userName));
    if (step != EStep::kReplied) return EndLoginStep(client, step);
    if (client.fReply.Class() != 3) return true;

    XString password = EngineAccess::Cmd(client).param2;
    if (password == "\n") password = "";
    step = LoginExchange(client, "PASS", WithMarker(client, password));
    if (step != EStep::kReplied) return EndLoginStep(client, step);
    if (client.fReply.Class() != 3 && !EngineAccess::Conn(client).ctoC) return true;

    XString account;
    if (EngineAccess::Conn(client).ctoC) {
        account = client.GetComputerName();
    } else {
        if (!client.GetLoggingParam(EngineAccess::Cmd(client).param3, FtpUserAcctErr)) {
            EngineAccess::Conn(client).abandonOnStop = false;
            return false;
        }
        account = EngineAccess::Cmd(client).param3;
    }
    if (login::HasLineBreak(account)) return RefuseLineBreak(client);
    EngineAccess::Server(client).accountUsed = account;
    step = LoginExchange(client, "ACCT", account.str());
    if (step != EStep::kReplied) return EndLoginStep(client, step);
    return true;
}

// The servers whose listings need a format switch after the log-in.
bool SwitchListingFormat(ZIziClient& client) {
    const XString& system = EngineAccess::Server(client).systemText;
    if (system.Find("OS/400") >= 0)
        return login::Exchange(client, "SITE", "namefmt 1") == EExchange::kReplied &&
               login::Exchange(client, "SITE", "listfmt 1") == EExchange::kReplied;
    if (system.Find("z/VM") >= 0) return login::Exchange(client, "SITE", "LISTFormat UNIX") == EExchange::kReplied;
    return true;
}

// Step 10: the start folder, the system type and the current folder.
bool AfterLogin(ZIziClient& client) {
    if (!EngineAccess::Conn(client).urlPath.IsEmpty()) {
        if (login::Exchange(client, "CWD", EngineAccess::Conn(client).urlPath.c_str()) != EExchange::kReplied) return FailLogin(client);
        if (client.fReply.Class() != 2) {
            // A notice: the log-in goes on in the folder the server chose.
            CErrorKeeper keepError(client);
            const plat::UString notice = question::TextRequest(client.fReply.Message());
            (void)question::Ask(client, FtpReplyErr, question::kMaskOk, &notice, nullptr, question::EMemory::kForget);
        }
    }
    // A server without SYST keeps the "*" answer; nothing depends on it here.
    (void)client.Syst(EngineAccess::Server(client).systemText);
    if (!client.UserStopRequest() && !EngineAccess::Server(client).unixServer && !SwitchListingFormat(client)) return FailLogin(client);
    // A new session starts in the server's default type, whatever was sent before.
    client.ForgetTransferType();
    EngineAccess::Server(client).folderOptimization = false;
    // The log-in stands even when the server names no folder; the window asks again.
    (void)client.Pwd(nullptr);
    if (client.UserStopRequest()) {
        client.ZIziConnection::Disconnect();
        client.fError = FtpClosedErr;
        return false;
    }
    return true;
}

}  // namespace

bool CFtpSession::Login() {
    fLink.abandonOnStop = true;
    fServer.restartProbe = fPretProbe = kProbeUnknown;
    fAskAheadOff = false;
    // Each log-in may try "-la" once more before falling back to "LIST".
    fLaFallback = true;
    // A umask remembered on an earlier connection does not hold on this one.
    fServer.umask = -1;
    if (fLink.ctoC) {
        fLink.userName = fCmd.param1;
    } else {
        if (!fCmd.param1.IsEmpty()) fLink.userName = fCmd.param1;
        if (!GetLoggingParam(fLink.userName, FtpUserNameErr)) {
            fLink.abandonOnStop = false;
            return false;
        }
    }
    if (FieldsHaveLineBreak(*this)) return RefuseLineBreak(*this);
    bool protAccepted = false;
    if (!ProtectBeforeLogin(*this, &protAccepted)) return FailLogin(*this);
    if (UserStopRequest()) return StopLogin(*this);

    if (GetServerInfo() && GetServerInfo()->GetPxMethod(nullptr) != 0) {
        if (!ProxyLogin()) {
            fLink.abandonOnStop = false;
            return false;
        }
    } else if (!SendCredentials(*this)) {
        return false;
    }

    if (!protAccepted && fLink.tlsOn && fReply.Class() == 2 && !ProtectAfterLogin(*this)) {
        fLink.abandonOnStop = false;
        return false;
    }
    fLink.abandonOnStop = false;
    if (fReply.Class() == 2) return AfterLogin(*this);
    fError = fReply.Class() == 5 ? FtpLogin5Err : FtpReplyErr;
    return false;
}
