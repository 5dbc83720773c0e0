#include "transfer/SameAccount.h"

#include "core/CmdParam.h"
#include "engine/EngineAccess.h"
#include "engine/FtpClient.h"
#include "engine/FtpSession.h"
#include "platform/TextConverter.h"

namespace sameaccount {

namespace {

// The log-in sends an empty password as given instead of asking the window for one.
constexpr const char* kEmptyPassword = "\n";
constexpr const char* kTlsParameter = "SSL";

std::shared_ptr<plat::TextConverter> Copy(const std::shared_ptr<plat::TextConverter>& converter) {
    if (!converter) return nullptr;
    return plat::TextConverter::Make(converter->From(), converter->To());
}

}  // namespace

SLogin LoginOf(ZIziClient& c) {
    SLogin login;
    const CServerInfo* record = c.GetServerInfo();
    login.host = record && !record->addr.IsEmpty() ? record->addr.str() : c.Address().str();
    login.tls = c.TlsOn() ? kTlsParameter : "";
    login.user = c.UserName().str();
    login.password = c.Password().IsEmpty() ? kEmptyPassword : c.Password().str();
    login.account = c.AccountUsed().str();
    return login;
}

// The connections made alongside are sessions of the same kind; only a session that says it opens them gets any.
bool MakesLike(ZIziClient& c) { return c.Features().fetchesAlongside; }

std::unique_ptr<ZIziClient> MakeLike(ZIziClient& c) {
    auto helper = std::make_unique<CFtpSession>();
    helper->SetServerInfo(c.GetServerInfo());
    helper->SetPassive(c.Passive());
    // Converters keep state between calls: each connection has its own.
    helper->SetRemoteConverter(Copy(c.SharedRemoteConverter()));
    helper->SetLocalConverter(Copy(c.SharedLocalConverter()));
    helper->SetConvert(c.Convert());
    helper->SetTimings(c.FtpTimings());
    helper->SetHistoryRecording(false);
    EngineAccess::SharePreferences(*helper, c);
    return helper;
}

bool LogIn(ZIziClient& helper, const SLogin& login) {
    CCmdParam connect(login.host.c_str(), login.tls.c_str());
    CCmdParam account(login.user.c_str(), login.password.c_str(), login.account.c_str());
    return helper.PrepareCommand(cmdConnect, &connect) && helper.Connect(-1) &&
           helper.PrepareCommand(cmdLogin, &account) && helper.Login();
}

}  // namespace sameaccount
