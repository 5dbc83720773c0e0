// Logging in: USER, PASS and ACCT, the data-channel protection of explicit
// TLS, and what follows a log-in (start folder, system type, PWD).
#include <unistd.h>

#include <cstring>
#include <string>

#include "engine/ErrorKeeper.h"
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
    return client.fCtoC ? std::string(login::kCtoCMarker) + text.str() : text.str();
}

// Step 3: PBSZ and PROT P before the log-in. False when an exchange broke
// down; `accepted` tells whether PROT P was taken.
bool ProtectBeforeLogin(ZIziClient& client, bool* accepted) {
    *accepted = false;
    if (!client.fTlsOn) return true;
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
    client.fClearDataChannel = true;
    return true;
}

// A user name, password or account with a line break would smuggle a
// further command to the server: it is refused before anything is sent.
bool RefuseLineBreak(ZIziClient& client) {
    client.SendToTranscript("Log-in not sent: the user name, password or account contains a line break.\r",
                            kRTFWarning);
    client.fError = FtpLogErr;
    client.fAbandonOnStop = false;
    return false;
}

bool FieldsHaveLineBreak(const ZIziClient& client) {
    // A password of a line feed alone stands for the empty password.
    const bool passwordIsEmptyMark = client.fParam2 == "\n";
    return login::HasLineBreak(client.fUserName) || (!passwordIsEmptyMark && login::HasLineBreak(client.fParam2)) ||
           login::HasLineBreak(client.fParam3);
}

// Steps 4 and 12: a stop request, or a connection that broke down.
bool StopLogin(ZIziClient& client) {
    bool retry = false;
    client.ZIziConnection::Disconnect();
    client.fError = FtpClosedErr;
    client.ConnectionShouldRetry(&retry);
    client.fAbandonOnStop = false;
    return false;
}

bool FailLogin(ZIziClient& client) {
    bool retry = false;
    login::Notice(client, "FtpServerDisc");
    client.ConnectionShouldRetry(&retry);
    client.fAbandonOnStop = false;
    return false;
}

// The outcome of a USER, PASS or ACCT step that did not get a reply.
bool EndLoginStep(ZIziClient& client, EStep step) {
    if (step == EStep::kStopped) {
        client.ZIziConnection::Disconnect();
        client.fError = FtpClosedErr;
        client.fAbandonOnStop = false;
        return false;
    }
    if (step == EStep::kClosing) {
        client.fError = FtpReplyErr;
        client.fAbandonOnStop = false;
        return false;
    }
    return FailLogin(client);
}

}  // namespace

bool ZIziClient::GetLoggingParam(XString& field, ZOvaError code) {
    if (field.IsEmpty()) {
        const XString& shown = code == FtpUserNameErr ? fParam2 : code == FtpUserPassSshErr ? fParam3 : XString();
        XString answer;
        const plat::UString request = question::TextRequest(shown.str());
        if (question::Ask(*this, code, question::kMaskOkCancel, &request, &answer, question::EMemory::kForget) !=
            kAnswerYes)
            return false;
        const int lineFeed = answer.Find('\n');
        if (code == FtpUserNameErr && lineFeed >= 0) {
            field = answer.Left(lineFeed);
            fParam2 = answer.Mid(lineFeed + 1);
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
    client.fPassword = client.fParam2;
    EStep step = LoginExchange(client, "USER", WithMarker(client, client.fUserName));
    if (step != EStep::kReplied) return EndLoginStep(client, step);
    if (client.fReply.Class() != 3) return true;

    XString password = client.fParam2;
    if (password == "\n") password = "";
    step = LoginExchange(client, "PASS", WithMarker(client, password));
    if (step != EStep::kReplied) return EndLoginStep(client, step);
    if (client.fReply.Class() != 3 && !client.fCtoC) return true;

    XString account;
    if (client.fCtoC) {
        account = client.GetComputerName();
    } else {
        if (!client.GetLoggingParam(client.fParam3, FtpUserAcctErr)) {
            client.fAbandonOnStop = false;
            return false;
        }
        account = client.fParam3;
    }
    if (login::HasLineBreak(account)) return RefuseLineBreak(client);
    client.fAccountUsed = account;
    step = LoginExchange(client, "ACCT", account.str());
    if (step != EStep::kReplied) return EndLoginStep(client, step);
    return true;
}

// The servers whose listings need a format switch after the log-in.
bool SwitchListingFormat(ZIziClient& client) {
    const XString& system = client.fSystemText;
    if (system.Find("OS/400") >= 0)
        return login::Exchange(client, "SITE", "namefmt 1") == EExchange::kReplied &&
               login::Exchange(client, "SITE", "listfmt 1") == EExchange::kReplied;
    if (system.Find("z/VM") >= 0) return login::Exchange(client, "SITE", "LISTFormat UNIX") == EExchange::kReplied;
    return true;
}

// Step 10: the start folder, the system type and the current folder.
bool AfterLogin(ZIziClient& client) {
    if (!client.fURLPath.IsEmpty()) {
        if (login::Exchange(client, "CWD", client.fURLPath.c_str()) != EExchange::kReplied) return FailLogin(client);
        if (client.fReply.Class() != 2) {
            // A notice: the log-in goes on in the folder the server chose.
            CErrorKeeper keepError(client);
            const plat::UString notice = question::TextRequest(client.fReply.Message());
            (void)question::Ask(client, FtpReplyErr, question::kMaskOk, &notice, nullptr, question::EMemory::kForget);
        }
    }
    // A server without SYST keeps the "*" answer; nothing depends on it here.
    (void)client.Syst(client.fSystemText);
    if (!client.UserStopRequest() && !client.fUnixServer && !SwitchListingFormat(client)) return FailLogin(client);
    // A new session starts in the server's default type, whatever was sent before.
    client.fDataTypeSent = ZIziClient::kDataTypeNone;
    client.fFolderOptimization = false;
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

bool ZIziClient::Login() {
    fAbandonOnStop = true;
    fRestartProbe = fPretProbe = kProbeUnknown;
    // Each log-in may try "-la" once more before falling back to "LIST".
    fLaFallback = true;
    // A umask remembered on an earlier connection does not hold on this one.
    fUmask = -1;
    if (fCtoC) {
        fUserName = fParam1;
    } else {
        if (!fParam1.IsEmpty()) fUserName = fParam1;
        if (!GetLoggingParam(fUserName, FtpUserNameErr)) {
            fAbandonOnStop = false;
            return false;
        }
    }
    if (FieldsHaveLineBreak(*this)) return RefuseLineBreak(*this);
    bool protAccepted = false;
    if (!ProtectBeforeLogin(*this, &protAccepted)) return FailLogin(*this);
    if (UserStopRequest()) return StopLogin(*this);

    if (GetServerInfo() && GetServerInfo()->GetPxMethod(nullptr) != 0) {
        if (!ProxyLogin()) {
            fAbandonOnStop = false;
            return false;
        }
    } else if (!SendCredentials(*this)) {
        return false;
    }

    if (!protAccepted && fTlsOn && fReply.Class() == 2 && !ProtectAfterLogin(*this)) {
        fAbandonOnStop = false;
        return false;
    }
    fAbandonOnStop = false;
    if (fReply.Class() == 2) return AfterLogin(*this);
    fError = fReply.Class() == 5 ? FtpLogin5Err : FtpReplyErr;
    return false;
}
