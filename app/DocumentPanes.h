// The two panes of a document window, as the program builds them: the
// pane controllers (left on the local disk, right local until a connection),
// the command layer that drives both and routes their engine messages, their
// views, and the gestures on them. What the window shows of them it reads
// here; what it asks of them goes through the command layer.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/NFileBrowser.h"
#include "browser/ui/BrowserPaneView.h"

class CServerInfo;
class DocumentPane;
class PaneCommands;
class SinkWindow;
class QWidget;
namespace seams {
class ClientFactory;
class DirectSave;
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

    // The pane each side shows in front (its selected tab).
    browser::NFileBrowser& Left() { return *fLeft; }
    browser::NFileBrowser& Right() { return *fRight; }
    // The window's pane behind a DocumentPane the shell or the document names; null for another.
    browser::NFileBrowser* Known(DocumentPane* pane) const;
    browser::BrowserPaneView& LeftView() const { return *ViewOf(*fLeft); }
    browser::BrowserPaneView& RightView() const { return *ViewOf(*fRight); }

    // ---- The tabs of the sides: each tab one pane with its own view
    // A new local pane for a tab of a side, on `folder` (none or gone: the home folder).
    browser::NFileBrowser& AddPane(bool left, const std::string& folder);
    // The pane of a closed tab goes with its engine; false for the last pane of a side.
    bool RemovePane(browser::NFileBrowser& pane);
    // The side shows `pane` in front now.
    void SetFront(browser::NFileBrowser& pane);
    browser::BrowserPaneView* ViewOf(const browser::NFileBrowser& pane) const;
    // A side's panes, in the order they were made.
    std::vector<browser::NFileBrowser*> PanesOf(bool left) const;
    window::MainWndFtp& Layer() { return *fLayer; }
    PaneCommands& Commands() { return *fCommands; }
    seams::WindowFace& Face() { return *fFace; }

    // A connection the document asked for; `ifNotAFolder` as NDocument::ConnectFtpClient says.
    void Connect(DocumentPane* pane, const CServerInfo& record, int type, std::function<void()> ifNotAFolder = {});
    // Each pane of this window on the server that shows `folder` (or a
    // folder above it) lists it again.
    void RefreshRemoteBrowsersForServer(const CServerInfo& server, const std::string& folder);
    // The window closes: nothing more starts, and the engines go on threads of their own.
    void WindowWillClose();

private:
    struct STab {
        std::unique_ptr<browser::NFileBrowser> pane;
        // The window's tab place holds the view; whichever goes first takes it along.
        QPointer<browser::BrowserPaneView> view;
    };
    std::unique_ptr<browser::NFileBrowser> MakePane(bool left, const std::string& folder);
    static void ShowStartFolder(browser::NFileBrowser& pane, const std::string& folder);
    STab& MakeTab(bool left, const std::string& folder);
    std::vector<STab>& SideOf(bool left) { return left ? fLeftTabs : fRightTabs; }

    Services fServices;
    std::unique_ptr<seams::WindowFace> fFace;
    std::unique_ptr<seams::Notifications> fNotifications;
    std::unique_ptr<seams::Sound> fSound;
    std::unique_ptr<seams::Workspace> fWorkspace;
    std::unique_ptr<seams::DirectSave> fDirectSave;
    std::unique_ptr<window::MainWndFtp> fLayer;
    std::vector<STab> fLeftTabs;
    std::vector<STab> fRightTabs;
    browser::NFileBrowser* fLeft = nullptr;
    browser::NFileBrowser* fRight = nullptr;
    std::unique_ptr<PaneCommands> fCommands;
    int fFolderWatch = 0;  // the queue's observer of changed remote folders
    bool fClosed = false;
};
