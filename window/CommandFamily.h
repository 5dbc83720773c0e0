// What every family of the command layer builds on: the layer's services,
// its command gate and the panes' controls, all reached through the layer.
// A family completes its commands from the CommandResult that the pane's
// engine left at message 4, never from the engine's live fields.
#pragma once

#include <array>

#include "window/MainWndFtp.h"

namespace window {

class CommandFamily {
protected:
    explicit CommandFamily(MainWndFtp& layer) : fLayer(layer), fEnv(layer.fEnv) {}
    ~CommandFamily() = default;

    SPaneState& State(browser::NFileBrowser* pane) { return pane->CommandState(); }
    const CommandResult& Result(browser::NFileBrowser* pane) { return fLayer.Result(pane); }
    QString Text(const char* key) const { return fLayer.Text(key); }
    bool Alive(const browser::NFileBrowser* pane) const { return fLayer.Alive(pane); }
    browser::NFileBrowser* Opposite(const browser::NFileBrowser* pane) const { return fLayer.Opposite(pane); }
    // True when something will run: begun now or once the keep-alive ends.
    bool BeginAsyncCommand(int command, const SCommandParam& param, browser::NFileBrowser* pane) {
        return browser::WillRun(fLayer.Issue(command, param, pane));
    }
    bool BeginAsyncCommand(int command, const std::string& param, browser::NFileBrowser* pane) {
        return browser::WillRun(fLayer.BeginAsyncCommand(command, param, pane));
    }
    void AdoptCommand(int command, browser::NFileBrowser* pane) { fLayer.AdoptCommand(command, pane); }
    void UpdateControlItems(browser::NFileBrowser* pane) { fLayer.UpdateControlItems(pane); }
    void SetDisconnectedState(browser::NFileBrowser*& pane) { fLayer.SetDisconnectedState(pane); }
    void SetStatus(browser::NFileBrowser* pane, const char* key) { fLayer.SetStatus(pane, key); }
    void SetTransferIcon(browser::NFileBrowser* pane, const char* icon) { fLayer.SetTransferIcon(pane, icon); }
    void SetProgress(browser::NFileBrowser* pane, std::optional<int> value) { fLayer.SetProgress(pane, value); }
    void SetProgressForCopy(bool sized, browser::NFileBrowser* pane) { fLayer.SetProgressForCopy(sized, pane); }
    void StopKeepAlive(browser::NFileBrowser* pane) { fLayer.StopKeepAlive(pane); }
    void BeginAfterKeepAlive(browser::NFileBrowser* pane) { fLayer.BeginAfterKeepAlive(pane); }
    void ShowSheetFromRes(const char* key, const QString& param, unsigned buttons, int icon) {
        fLayer.ShowSheetFromRes(key, param, buttons, icon);
    }
    // The error as the engine worded it when the command ended.
    QString ErrorText(browser::NFileBrowser* pane) { return QString::fromStdString(Result(pane).errorText); }
    // Every pane of the window, each tab of both sides.
    const std::vector<browser::NFileBrowser*>& Panes() const { return fLayer.fPanes; }
    ConnectionCommands& Connection() { return *fLayer.fConnection; }

    MainWndFtp& fLayer;
    MainWndFtp::Environment& fEnv;
};

}  // namespace window
