// The two panes of a document window, as the program builds them: the
// pane controllers (left on the local disk, right local until a connection),
// the command layer that drives both and routes their engine messages, their
// views, and the gestures on them. What the window shows of them it reads
// here; what it asks of them goes through the command layer.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>

#include "browser/NFileBrowser.h"

class CServerInfo;
class DocumentPane;
class PaneCommands;
class SinkWindow;
class QWidget;
namespace browser { class BrowserPaneView; }
namespace seams {
class ClientFactory;
class Notifications;
class Scheduler;
class SettingsStore;
class Sound;
class Strings;
class TransferQueue;
class WindowFace;
class Workspace;
}
namespace window { class MainWndFtp; }

class DocumentPanes final : public QObject {
    Q_OBJECT
public:
    // Everything the panes talk through; all required.
    struct Services {
        QWidget& window;  // sheets go on it
        seams::Scheduler& scheduler;
        seams::ClientFactory& factory;
        seams::SettingsStore& settings;
        const seams::Strings& strings;
        seams::TransferQueue& queue;
        SinkWindow& sinkWindow;
        const browser::STranscriptSetup& transcripts;
        std::function<void(bool)> setTransfer;
        std::function<void(const CServerInfo&)> storeRecentConnection;
        std::function<void(const CServerInfo&)> rememberLogin;
        std::function<void(const CServerInfo&)> rememberProxyMethod;
        std::function<void()> showQueue;
        std::function<int()> transferType;
    };

    // `leftFolder`, `rightFolder`: where the local panes open (a folder gone
    // since: the home folder).
    DocumentPanes(Services services, const std::string& leftFolder, const std::string& rightFolder,
                  QObject* parent = nullptr);
    ~DocumentPanes() override;

    browser::NFileBrowser& Left() { return *fLeft; }
    browser::NFileBrowser& Right() { return *fRight; }
    // The window's pane behind a DocumentPane the shell or the document names; null for another.
    browser::NFileBrowser* Known(DocumentPane* pane) const;
    browser::BrowserPaneView& LeftView() const { return *fLeftView; }
    browser::BrowserPaneView& RightView() const { return *fRightView; }
    window::MainWndFtp& Layer() { return *fLayer; }
    PaneCommands& Commands() { return *fCommands; }
    seams::WindowFace& Face() { return *fFace; }

    // A connection the document asked for.
    void Connect(DocumentPane* pane, const CServerInfo& record, int type);
    // Each pane of this window on the server that shows `folder` (or a
    // folder above it) lists it again.
    void RefreshRemoteBrowsersForServer(const CServerInfo& server, const std::string& folder);
    // The window closes: nothing more starts, and the engines go on threads of their own.
    void WindowWillClose();

private:
    std::unique_ptr<browser::NFileBrowser> MakePane(bool left, const std::string& folder);

    Services fServices;
    std::unique_ptr<seams::WindowFace> fFace;
    std::unique_ptr<seams::Notifications> fNotifications;
    std::unique_ptr<seams::Sound> fSound;
    std::unique_ptr<seams::Workspace> fWorkspace;
    std::unique_ptr<window::MainWndFtp> fLayer;
    std::unique_ptr<browser::NFileBrowser> fLeft;
    std::unique_ptr<browser::NFileBrowser> fRight;
    browser::BrowserPaneView* fLeftView = nullptr;
    browser::BrowserPaneView* fRightView = nullptr;
    std::unique_ptr<PaneCommands> fCommands;
    int fUploadWatch = 0;  // the queue's upload-end observer
    bool fClosed = false;
};
