// Connection and log-in: binding a pane to the engine its server's protocol
// asks for and starting the connect, the triage of a failed command into a
// refused log-in, a refused connection or a lost one, the ends of connect,
// log-in, the keep-alive and the repeat, and the reconnect and log-in sheets.
#pragma once

#include "window/CommandFamily.h"

namespace window {

class ConnectionCommands final : CommandFamily {
public:
    explicit ConnectionCommands(MainWndFtp& layer) : CommandFamily(layer) {}

    void ConnectFtpClient(browser::NFileBrowser* pane, const CServerInfo* record, int type);
    void ConnectFtpClient(SConnectRequest request);
    void ConnectFtpClientForBrowser(browser::NFileBrowser* pane);
    void DelayedConnectFtpClientForBrowser(browser::NFileBrowser* pane);
    void SelectAfterNextConnect(browser::NFileBrowser* pane, const QString& name);
    void InitFtp(browser::NFileBrowser* pane);

    // True when the failure was taken care of here (a sheet, a reconnection):
    // the end of the command stops there.
    bool TriageFailure(browser::NFileBrowser* pane, int error, int command);
    void CompleteConnect(browser::NFileBrowser*& pane, int error, bool& followUp);
    void CompleteLogin(browser::NFileBrowser*& pane, int error, bool& followUp);
    void CompleteRepeat(browser::NFileBrowser* pane, bool& followUp);
    void CompleteKeepAlive(browser::NFileBrowser* pane, bool& followUp);

    void ReconnectAnswer(browser::NFileBrowser* pane, int code, bool keepCommand);
    void UserPassRetype(browser::NFileBrowser* pane, const seams::SheetAnswer& answer, bool afterFailedLogin,
                        seams::AnswerTokenPtr token);

private:
    bool BeginLogin(browser::NFileBrowser* pane, const std::string& user, const std::string& password);
    void KeepRetypedLogin(browser::NFileBrowser* pane, const seams::SheetAnswer& answer);
    void OpenRecordsLocalFolder(browser::NFileBrowser* pane, const CServerInfo& info);
};

}  // namespace window
