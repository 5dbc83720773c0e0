// What the document window asks of one of its file panes. The pane
// controller implements it; tests give fakes.
#pragma once

#include <string>

#include "app/MenuValidation.h"

class CServerInfo;

class DocumentPane {
public:
    enum EType : int { kNone = 0, kRemote = 1, kLocal = 2 };

    virtual ~DocumentPane() = default;

    virtual int Type() const = 0;
    // The running engine command, 0 when none.
    virtual int AsyncCommand() const = 0;
    virtual bool LocalCopyInProgress() const = 0;
    virtual bool LocalZipInProgress() const = 0;
    virtual bool Locked() const = 0;
    // The server record of a remote pane, else null.
    virtual const CServerInfo* ConnectInfo() const = 0;
    // The engine's connected flag (read under the engine's lock).
    virtual bool ClientConnected() const = 0;
    // The shown remote folder, in display form.
    virtual std::string RemotePath() const = 0;
    // A server path in the display form of this pane's server; "" when it
    // does not convert.
    virtual std::string RemoteToDisplay(const char* path) const = 0;
    // The local folder shown, "" for none.
    virtual std::string CurrentLocalFolder() const = 0;

    // What menu validation needs to know of the pane and its selection.
    virtual PaneFacts Facts() const = 0;

    virtual void SetOpposite(DocumentPane* pane) = 0;
    virtual void FillPreviewInfo() = 0;
    virtual void SaveLayoutWithPrefix(const std::string& prefix) = 0;
    // After the next login: change to the folder, and select the name.
    virtual void SetChangeDirAfterLogin(const std::string& folder) = 0;
    virtual void SetSelectRemoteOn(const std::string& name) = 0;
    // Shows a local folder, selecting `select` in it ("" for nothing).
    virtual void ShowLocalFolder(const std::string& folder, const std::string& select) = 0;
};
