// The pane a document window holds until the file browser lands: a local
// pane showing one folder, idle, with nothing selected. It lets the window's
// model and the application delegate work with real places for both panes.
#pragma once

#include <string>

#include "app/DocumentPane.h"

class StandInPane final : public DocumentPane {
public:
    explicit StandInPane(std::string folder) : fFolder(std::move(folder)) {}

    int Type() const override { return kLocal; }
    int AsyncCommand() const override { return 0; }
    bool LocalCopyInProgress() const override { return false; }
    bool LocalZipInProgress() const override { return false; }
    bool Locked() const override { return false; }
    const CServerInfo* ConnectInfo() const override { return nullptr; }
    bool ClientConnected() const override { return false; }
    std::string RemotePath() const override { return {}; }
    std::string RemoteToDisplay(const char* path) const override { return path ? path : ""; }
    std::string CurrentLocalFolder() const override { return fFolder; }
    PaneFacts Facts() const override;
    void SetOpposite(DocumentPane*) override {}
    void FillPreviewInfo() override {}
    void SaveLayoutWithPrefix(const std::string&) override {}
    void SetChangeDirAfterLogin(const std::string& folder) override { fChangeDirAfterLogin = folder; }
    void SetSelectRemoteOn(const std::string& name) override { fSelectAfterLogin = name; }
    void ShowLocalFolder(const std::string& folder, const std::string&) override { fFolder = folder; }

    const std::string& ChangeDirAfterLogin() const { return fChangeDirAfterLogin; }
    const std::string& SelectAfterLogin() const { return fSelectAfterLogin; }

private:
    std::string fFolder;
    std::string fChangeDirAfterLogin;
    std::string fSelectAfterLogin;
};
