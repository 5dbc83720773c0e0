// A file pane for document tests: its answers are plain fields.
#pragma once

#include <string>
#include <vector>

#include "app/DocumentPane.h"
#include "core/ServerInfo.h"

class FakePane final : public DocumentPane {
public:
    int type = kLocal;
    int asyncCommand = 0;
    bool localCopy = false;
    bool localZip = false;
    bool locked = false;
    bool hasRecord = false;
    CServerInfo record;
    bool connected = false;
    std::string remotePath;
    std::string localFolder;
    PaneFacts facts;

    DocumentPane* opposite = reinterpret_cast<DocumentPane*>(1);  // "never set"
    int previewFills = 0;
    std::vector<std::string> savedLayouts;
    std::string changeDirAfterLogin;
    std::string selectAfterLogin;
    std::string shownFolder;
    std::string shownSelection;

    static FakePane Remote(const char* addr, const char* user, bool isConnected = true) {
        FakePane pane;
        pane.type = kRemote;
        pane.hasRecord = true;
        pane.record.addr = addr;
        pane.record.user = user;
        pane.connected = isConnected;
        return pane;
    }

    int Type() const override { return type; }
    int AsyncCommand() const override { return asyncCommand; }
    bool LocalCopyInProgress() const override { return localCopy; }
    bool LocalZipInProgress() const override { return localZip; }
    bool Locked() const override { return locked; }
    const CServerInfo* ConnectInfo() const override { return hasRecord ? &record : nullptr; }
    bool ClientConnected() const override { return connected; }
    std::string RemotePath() const override { return remotePath; }
    std::string RemoteToDisplay(const char* path) const override { return path ? path : ""; }
    std::string CurrentLocalFolder() const override { return localFolder; }
    PaneFacts Facts() const override { return facts; }
    void SetOpposite(DocumentPane* pane) override { opposite = pane; }
    void FillPreviewInfo() override { ++previewFills; }
    void SaveLayoutWithPrefix(const std::string& prefix) override { savedLayouts.push_back(prefix); }
    void SetChangeDirAfterLogin(const std::string& folder) override { changeDirAfterLogin = folder; }
    void SetSelectRemoteOn(const std::string& name) override { selectAfterLogin = name; }
    void ShowLocalFolder(const std::string& folder, const std::string& select) override {
        shownFolder = folder;
        shownSelection = select;
    }
};
