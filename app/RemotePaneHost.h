// The window's right pane on the engine: a file pane with its view, the
// command layer that connects and drives it (and the local left pane), and
// the face through which that layer shows status and sheets on the window.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

#include "browser/NFileBrowser.h"
#include "services/ui/WindowSheetFace.h"

class CServerInfo;
class QStatusBar;
class QWidget;
namespace browser { class BrowserPaneView; }
namespace seams {
class ClientFactory;
class Notifications;
class Sound;
class Scheduler;
class SettingsStore;
}
namespace window { class MainWndFtp; }

// The status half of the face: the window's status strip.
class StatusStripFace final : public WindowSheetFace {
public:
    StatusStripFace(QWidget* window, QStatusBar* strip);
    void setStatus(const QString& text, int icon) override;
    void setProgress(int percent) override {}
    void hideProgress() override {}
    void setStopEnabled(bool enabled) override {}
    void setDisconnectEnabled(bool enabled) override {}
    void setPathEntries(const QStringList& entries) override {}
    void setTitle(const QString& title) override {}
    void setTabBusy(int tab, bool busy) override {}

private:
    QStatusBar* fStrip;
};

class RemotePaneHost final : public QObject {
    Q_OBJECT
public:
    // `storeRecentConnection`: told of every record the pane logs in with.
    RemotePaneHost(QWidget* window, QStatusBar* strip, seams::Scheduler& scheduler, seams::ClientFactory& factory,
                   seams::SettingsStore& settings, const std::string& localFolder,
                   std::function<void(const CServerInfo&)> storeRecentConnection = {}, QObject* parent = nullptr);
    ~RemotePaneHost() override;

    // The view to put into the right pane's place.
    QWidget* View() const;
    browser::BrowserPaneView* PaneView() const { return fView; }
    browser::NFileBrowser& Pane() { return *fPane; }
    window::MainWndFtp& Layer() { return *fLayer; }
    // `folder`: entered after the log-in instead of the record's own (a URL's path);
    // `selectName`: the item selected once that folder is listed (a URL naming a file).
    void Connect(const CServerInfo& record, int type, const std::string& folder = {},
                 const std::string& selectName = {});
    // The layer drives the window's other pane too (the local one).
    void SetLeftPane(browser::NFileBrowser* left);
    // The window closes: the layer stops, and a connected engine says QUIT.
    void WindowWillClose();

private:
    StatusStripFace fFace;
    std::unique_ptr<seams::Notifications> fNotifications;
    std::unique_ptr<seams::Sound> fSound;
    std::unique_ptr<browser::NFileBrowser> fPane;
    std::unique_ptr<window::MainWndFtp> fLayer;
    browser::BrowserPaneView* fView = nullptr;
    browser::NFileBrowser* fLeft = nullptr;
};
