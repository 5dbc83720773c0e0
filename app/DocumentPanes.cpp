/*
 * Builds and keeps the file panes of one document window: a list of tabs for each side, each tab
 * one pane controller with its view. The constructor makes the layer first, since every pane is
 * built on it, then one tab per side, then the gestures, which need all of these. Tabs added later
 * join their side's list and are passed to the layer and the gestures, while fLeft and fRight name
 * the pane each side has in front. Connections and new listings asked for from outside go through
 * the layer until fClosed is set.
 */
#include "app/DocumentPanes.h"

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

#include "app/PaneCommands.h"
#include "browser/ui/BrowserPaneView.h"
#include "seams/TransferQueue.h"
#include "seams/ui/DBusNotifications.h"
#include "seams/ui/QtSound.h"
#include "seams/ui/QtWorkspace.h"
#include "seams/ui/XcbDirectSave.h"
#include "services/ui/WindowSheetFace.h"
#include "window/MainWndFtp.h"

namespace {

// Root stands in when HOME is not set, since a string may not be built from a null pointer.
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
      fWorkspace(std::make_unique<seams::QtWorkspace>()),
      fDirectSave(std::make_unique<seams::XcbDirectSave>()) {
    // Filled by position, so the order here has to follow the fields of Environment. The last
    // entry works out at call time whether the program is the active one.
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
    // The two references stay valid together because each tab goes into a different vector; a
    // second tab on one side could move the first.
    STab& left = MakeTab(true, leftFolder);
    STab& right = MakeTab(false, rightFolder);
    fLeft = left.pane.get();
    fRight = right.pane.get();
    fLayer->SetPanes(fLeft, fRight);
    left.view->setObjectName(QStringLiteral("leftPaneView"));
    right.view->setObjectName(QStringLiteral("rightPaneView"));
    fCommands = std::make_unique<PaneCommands>(
        PaneCommands::Services{fServices.scheduler, fServices.settings, fServices.strings, *fSound, fServices.queue,
                               fServices.showQueue, fServices.transferType, *fWorkspace, fDirectSave.get()},
        *fLayer, *fLeft, *fRight, *left.view, *right.view);
    // An upload into, or a move out of, a folder this window shows: the pane lists it again.
    fFolderWatch = fServices.queue.observeFolderChanges([this](const seams::FolderChange& end) {
        if (end.server) RefreshRemoteBrowsersForServer(*end.server, end.remoteFolder.toStdString());
    });
}

DocumentPanes::~DocumentPanes() {
    // The observer holds a bare `this`, so it is taken off before anything it would reach is torn
    // down.
    fServices.queue.stopObserving(fFolderWatch);
    WindowWillClose();
    // The gestures and buttons point at the panes and the layer: they go first.
    fCommands.reset();
    for (const std::vector<STab>* side : {&fLeftTabs, &fRightTabs})
        for (const STab& tab : *side) fLayer->ForgetPane(tab.pane.get());
    // The views point at their panes: they go before them, not later with the window (whose
    // closing still sends them focus events).
    for (const std::vector<STab>* side : {&fLeftTabs, &fRightTabs})
        for (const STab& tab : *side) delete tab.view;
}

// The returned reference lasts only until the side's vector grows or loses a tab. The pane and the
// view themselves are held by pointer and stay where they are.
DocumentPanes::STab& DocumentPanes::MakeTab(bool left, const std::string& folder) {
    STab tab;
    tab.pane = MakePane(left, folder);
    tab.view = new browser::BrowserPaneView(tab.pane.get(), &fServices.window);
    std::vector<STab>& side = SideOf(left);
    side.push_back(std::move(tab));
    return side.back();
}

browser::NFileBrowser& DocumentPanes::AddPane(bool left, const std::string& folder) {
    STab& tab = MakeTab(left, folder);
    browser::NFileBrowser& pane = *tab.pane;
    fLayer->AddPane(&pane, left);
    fCommands->AttachPane(pane, *tab.view, left);
    return pane;
}

// With tabs A, B and C, closing B while it is in front brings C forward, and closing C brings B.
// The side keeps at least one tab, so that fLeft and fRight have a pane to name. After a true
// result `pane` is destroyed and the caller must not use it.
bool DocumentPanes::RemovePane(browser::NFileBrowser& pane) {
    std::vector<STab>& side = SideOf(pane.IsLeftSide());
    const auto found =
        std::find_if(side.begin(), side.end(), [&pane](const STab& tab) { return tab.pane.get() == &pane; });
    if (found == side.end() || side.size() < 2) return false;
    // The front moves to a neighbour before the pane goes.
    if (fLeft == &pane || fRight == &pane) SetFront(*(found + 1 == side.end() ? *(found - 1) : *(found + 1)).pane);
    fCommands->DetachPane(pane);
    // A connection says QUIT and goes on a thread of its own.
    pane.ReleaseTimersAndThreads();
    pane.ReleaseEngine();
    fLayer->ForgetPane(&pane);
    // The view points at the pane, so it goes first; erasing the tab then destroys the pane.
    delete found->view;
    side.erase(found);
    return true;
}

void DocumentPanes::SetFront(browser::NFileBrowser& pane) {
    const bool left = pane.IsLeftSide();
    (left ? fLeft : fRight) = &pane;
    fLayer->SetFrontPane(&pane, left);
    fCommands->SetFrontPane(pane, left);
}

// Null for a pane of another window, and for one whose view the window has already destroyed, as
// the QPointer clears itself.
browser::BrowserPaneView* DocumentPanes::ViewOf(const browser::NFileBrowser& pane) const {
    for (const std::vector<STab>* side : {&fLeftTabs, &fRightTabs})
        for (const STab& tab : *side)
            if (tab.pane.get() == &pane) return tab.view;
    return nullptr;
}

std::vector<browser::NFileBrowser*> DocumentPanes::PanesOf(bool left) const {
    std::vector<browser::NFileBrowser*> panes;
    for (const STab& tab : left ? fLeftTabs : fRightTabs) panes.push_back(tab.pane.get());
    return panes;
}


void DocumentPanes::ShowStartFolder(browser::NFileBrowser& pane, const std::string& folder) {
    using browser::NFileBrowser;
    // Read on a worker, so a slow folder does not hold up the window's start;
    // one that went away since leaves the pane on the home folder.
    if (folder.empty()) {
        pane.ShowLocalFolderAsync(plat::FSSpec{1, HomeFolder()});
        return;
    }
    NFileBrowser* shown = &pane;
    // Only kFailed falls back, and the home folder is then shown without a callback, so a home
    // that fails too is not tried again and again.
    pane.ShowLocalFolderAsync(plat::FSSpec{1, folder}, QString(), [shown](NFileBrowser::ELocalShow result) {
        if (result == NFileBrowser::ELocalShow::kFailed) shown->ShowLocalFolderAsync(plat::FSSpec{1, HomeFolder()});
    });
}

std::unique_ptr<browser::NFileBrowser> DocumentPanes::MakePane(bool left, const std::string& folder) {
    auto pane = std::make_unique<browser::NFileBrowser>(browser::NFileBrowser::Services{
        *fLayer, fServices.scheduler, fServices.strings, fServices.settings, fServices.transcripts});
    pane->SetType(browser::kPaneLocal);
    pane->SetupBrowser(true);
    // RemovePane and SetFront read the side back from the pane, so it has to agree with the vector
    // MakeTab puts the tab in.
    pane->SetLeftSide(left);
    ShowStartFolder(*pane, folder);
    return pane;
}

// Compares addresses only and does not call the given pane; null or a pane of another window gives
// null.
browser::NFileBrowser* DocumentPanes::Known(DocumentPane* pane) const {
    for (const std::vector<STab>* side : {&fLeftTabs, &fRightTabs})
        for (const STab& tab : *side)
            if (pane && pane == static_cast<DocumentPane*>(tab.pane.get())) return tab.pane.get();
    return nullptr;
}

void DocumentPanes::Connect(DocumentPane* pane, const CServerInfo& record, int type,
                            std::function<void()> ifNotAFolder) {
    if (fClosed) return;
    browser::NFileBrowser* known = Known(pane);
    if (!known) return;
    fLayer->ConnectFtpClient(known, &record, type);
    // Kept only by a connection that started; a busy pane took nothing.
    if (known->AsyncCommand() != 0) known->CommandState().ifNotAFolder = std::move(ifNotAFolder);
}

void DocumentPanes::RefreshRemoteBrowsersForServer(const CServerInfo& server, const std::string& folder) {
    if (!fClosed) fLayer->RefreshRemoteBrowsersForServer(server, folder);
}

void DocumentPanes::WindowWillClose() {
    // The destructor calls this again after the window may have done so; the flag lets the engines
    // go once. It is set before the releases, so a connection or refresh asked for meanwhile is
    // turned away.
    if (fClosed) return;
    fClosed = true;
    fLayer->SetWindowIsClosing(true);
    // Each engine says QUIT and goes on a thread of its own.
    for (const std::vector<STab>* side : {&fLeftTabs, &fRightTabs})
        for (const STab& tab : *side) {
            tab.pane->ReleaseTimersAndThreads();
            tab.pane->ReleaseEngine();
        }
}
