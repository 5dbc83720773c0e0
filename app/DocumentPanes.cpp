#include "app/DocumentPanes.h"

#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>

#include "app/PaneCommands.h"
#include "browser/ui/BrowserPaneView.h"
#include "seams/TransferQueue.h"
#include "seams/ui/DBusNotifications.h"
#include "seams/ui/QtSound.h"
#include "seams/ui/QtWorkspace.h"
#include "services/ui/WindowSheetFace.h"
#include "window/MainWndFtp.h"

namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home ? home : "/";
}

}  // namespace

DocumentPanes::DocumentPanes(Services services, const std::string& leftFolder, const std::string& rightFolder,
                             QObject* parent)
    : QObject(parent),
      fServices(std::move(services)),
      fFace(std::make_unique<WindowSheetFace>(&fServices.window, nullptr, &fServices.strings)),
      fNotifications(std::make_unique<seams::DBusNotifications>(QStringLiteral("Ostrel"))),
      fSound(std::make_unique<seams::QtSound>()),
      fWorkspace(std::make_unique<seams::QtWorkspace>()) {
    window::MainWndFtp::Environment environment{*fFace,
                                                fServices.scheduler,
                                                fServices.factory,
                                                fServices.strings,
                                                fServices.settings,
                                                *fNotifications,
                                                *fSound,
                                                fServices.sinkWindow,
                                                fServices.setTransfer,
                                                fServices.storeRecentConnection,
                                                fServices.rememberLogin,
                                                fServices.rememberProxyMethod,
                                                [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }};
    fLayer = std::make_unique<window::MainWndFtp>(std::move(environment));
    fLeft = MakePane(true, leftFolder);
    fRight = MakePane(false, rightFolder);
    fLayer->SetPanes(fLeft.get(), fRight.get());
    fLeftView = new browser::BrowserPaneView(fLeft.get(), &fServices.window);
    fLeftView->setObjectName(QStringLiteral("leftPaneView"));
    fRightView = new browser::BrowserPaneView(fRight.get(), &fServices.window);
    fRightView->setObjectName(QStringLiteral("rightPaneView"));
    fCommands = std::make_unique<PaneCommands>(
        PaneCommands::Services{fServices.scheduler, fServices.settings, fServices.strings, *fSound, fServices.queue,
                               fServices.showQueue, fServices.transferType, *fWorkspace},
        *fLayer, *fLeft, *fRight, *fLeftView, *fRightView);
    // An upload the queue ran into a folder this window shows: the pane lists it again.
    fUploadWatch = fServices.queue.observeUploadEnds([this](const seams::UploadEnd& end) {
        if (end.server) RefreshRemoteBrowsersForServer(*end.server, end.remoteFolder.toStdString());
    });
}

DocumentPanes::~DocumentPanes() {
    fServices.queue.stopObserving(fUploadWatch);
    WindowWillClose();
    // The gestures and buttons point at the panes and the layer: they go first.
    fCommands.reset();
    fLayer->ForgetPane(fLeft.get());
    fLayer->ForgetPane(fRight.get());
}

std::unique_ptr<browser::NFileBrowser> DocumentPanes::MakePane(bool left, const std::string& folder) {
    auto pane = std::make_unique<browser::NFileBrowser>(browser::NFileBrowser::Services{
        *fLayer, fServices.scheduler, fServices.strings, fServices.settings, fServices.transcripts});
    pane->SetType(browser::kPaneLocal);
    pane->SetupBrowser(true);
    pane->SetLeftSide(left);
    // A folder that went away since leaves the pane on the home folder.
    if (folder.empty() || !pane->ShowLocalFolder(plat::FSSpec{1, folder}))
        pane->ShowLocalFolder(plat::FSSpec{1, HomeFolder()});
    return pane;
}

browser::NFileBrowser* DocumentPanes::Known(DocumentPane* pane) const {
    if (pane && pane == static_cast<DocumentPane*>(fLeft.get())) return fLeft.get();
    if (pane && pane == static_cast<DocumentPane*>(fRight.get())) return fRight.get();
    return nullptr;
}

void DocumentPanes::Connect(DocumentPane* pane, const CServerInfo& record, int type) {
    if (fClosed) return;
    if (browser::NFileBrowser* known = Known(pane)) fLayer->ConnectFtpClient(known, &record, type);
}

void DocumentPanes::RefreshRemoteBrowsersForServer(const CServerInfo& server, const std::string& folder) {
    if (!fClosed) fLayer->RefreshRemoteBrowsersForServer(server, folder);
}

void DocumentPanes::WindowWillClose() {
    if (fClosed) return;
    fClosed = true;
    fLayer->SetWindowIsClosing(true);
    // Each engine says QUIT and goes on a thread of its own.
    for (browser::NFileBrowser* pane : {fLeft.get(), fRight.get()}) {
        pane->ReleaseTimersAndThreads();
        pane->ReleaseEngine();
    }
}
