/*
 * Builds a pane on a local folder and joins it to the command layer that can connect it to a
 * server. The layer gets the face, the notifications and the sound from here, and the view is made
 * last, over the finished pane. Closing takes the panes away from the layer before the engine
 * disconnects, and the destructor goes through the same steps.
 */
#include "app/RemotePaneHost.h"

#include <QGuiApplication>
#include <QStatusBar>
#include <QWidget>

#include "seams/Strings.h"
#include "seams/ui/DBusNotifications.h"
#include "seams/ui/QtSound.h"
#include "browser/ui/BrowserPaneView.h"
#include "engine/FtpClient.h"
#include "window/MainWndFtp.h"

StatusStripFace::StatusStripFace(QWidget* window, QStatusBar* strip) : WindowSheetFace(window), fStrip(strip) {}

void StatusStripFace::setStatus(const QString& text, int) {
    // The strip may be null, and the text is then dropped.
    if (fStrip) fStrip->showMessage(text);
}

RemotePaneHost::RemotePaneHost(QWidget* window, QStatusBar* strip, seams::Scheduler& scheduler,
                               seams::ClientFactory& factory, seams::SettingsStore& settings,
                               const std::string& localFolder,
                               std::function<void(const CServerInfo&)> storeRecentConnection, QObject* parent)
    : QObject(parent),
      fFace(window, strip),
      fNotifications(std::make_unique<seams::DBusNotifications>(QStringLiteral("Ostrel"))),
      fSound(std::make_unique<seams::QtSound>()),
      fPane(std::make_unique<browser::NFileBrowser>(nullptr, &scheduler)) {
    fPane->SetStrings(&seams::DefaultStrings());
    fPane->SetType(browser::kPaneLocal);
    fPane->SetupBrowser(true);
    fPane->ShowLocalFolder(plat::FSSpec{1, localFolder});
    window::MainWndFtp::Environment environment{fFace, scheduler, factory, seams::DefaultStrings(), settings,
                                                fNotifications.get(), {}, std::move(storeRecentConnection)};
    // The layer gets a plain pointer here. The sound, like the face and the notifications, is
    // declared before fLayer and so is destroyed after it.
    environment.sound = fSound.get();
    environment.appInFront = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    fLayer = std::make_unique<window::MainWndFtp>(std::move(environment));
    fLayer->SetPanes(nullptr, fPane.get());
    fView = new browser::BrowserPaneView(fPane.get(), window);
    fView->setObjectName(QStringLiteral("rightPaneView"));
}

RemotePaneHost::~RemotePaneHost() { WindowWillClose(); }

QWidget* RemotePaneHost::View() const { return fView; }

void RemotePaneHost::Connect(const CServerInfo& record, int type, const std::string& folder,
                             const std::string& selectName) {
    // The folder and the name to select have to be in place before ConnectFtpClient is called. An
    // empty folder is not passed on, so it does not replace what the pane already holds.
    if (!folder.empty()) fPane->SetChangeDirAfterLogin(QString::fromStdString(folder));
    fLayer->SelectAfterNextConnect(fPane.get(), QString::fromStdString(selectName));
    fLayer->ConnectFtpClient(fPane.get(), &record, type);
}

void RemotePaneHost::SetLeftPane(browser::NFileBrowser* left) {
    fLeft = left;
    fLayer->SetPanes(left, fPane.get());
}

void RemotePaneHost::WindowWillClose() {
    if (!fLayer) return;
    fLayer->SetWindowIsClosing(true);
    if (fLeft) fLayer->ForgetPane(fLeft);
    // Cleared so that a second run, from the destructor after the window has closed, does not
    // touch a left pane that may be gone by then.
    fLeft = nullptr;
    fLayer->ForgetPane(fPane.get());
    if (fPane->Ftp()) fPane->Ftp()->Disconnect();
    fPane->ReleaseTimersAndThreads();
}
