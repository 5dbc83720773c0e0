/*
 * Builds a document window around one NDocument and ties together its controller, the panes and
 * tabs of both sides, the address book, menus, tools and preview. Toolbar and menu actions mostly
 * go to the current pane kept by PaneCommands, and the panes answer through signals that refresh
 * the status strip, title, tabs and drive buttons. Construction order matters, because later parts
 * look up or refer to earlier ones. Delayed work either holds a guarded pointer to the window or
 * is cancelled in the destructor. Requests beyond one window, such as quitting, leave as signals.
 */
#include "app/DocumentWindow.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QDesktopServices>
#include <QUrl>
#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QMenuBar>
#include <QPointer>
#include <QSplitter>
#include <QStatusBar>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/DocumentMenus.h"
#include "app/DocumentPanes.h"
#include "app/DocumentPreview.h"
#include "app/DocumentTools.h"
#include "app/NDocument.h"
#include "app/PaneCommands.h"
#include "app/PaneTabSlot.h"
#include "app/TabAddressBookSlots.h"
#include "app/PaneTabs.h"
#include "app/PathSelector.h"
#include "app/SideTabs.h"
#include "app/ShellText.h"
#include "app/PreviewViews.h"
#include "app/WndController.h"
#include "browser/ui/BackFwdButtons.h"
#include "services/ui/SheetRunner.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserOutline.h"
#include "core/ServerInfo.h"
#include "seams/ui/QtPasteboard.h"
#include "tools/ui/DiscRecorder.h"
#include "tools/ui/NBurn.h"
#include "window/OpenWith.h"
#include "window/ArchiveCommands.h"
#include "window/PaneFileActions.h"
#include "window/PaneLinks.h"
#include "window/ui/NExpire.h"
#include "seams/Scheduler.h"
#include "seams/Strings.h"
#include "seams/UserDefaultsSettings.h"
#include "services/NPrefs.h"
#include "window/MainWndFtp.h"
#include "window/PaneNavigation.h"
#include "tools/ui/NQLPreview.h"
#include "browser/NFileBrowserRow.h"
#include "window/PaneLocation.h"

namespace {

// A first start looks right on a 1280 x 800 screen.
constexpr int kFirstWidth = 1100;
constexpr int kFirstHeight = 680;
// The connect type of an address-book server's toolbar item.
constexpr int kConnectFromAddressBook = DocumentWindow::kAddressBookConnect;
constexpr const char* kServerImage = "ftpserver_icon";
// The connect type and delay of a quick connection.
constexpr int kConnectFromQuickConnect = 1;
// QuickConnectTo restarts this wait on each request, so of several requests that come closer
// together than this the last one connects.
constexpr seams::Scheduler::Duration kQuickConnectDelay{500};

}  // namespace

// The settings are built from the document's own environment, so fDocument has to be initialised
// before fSettings, and the document passed in must not be null. After the move the parameter is
// empty, which is why everything below reads fDocument instead.
DocumentWindow::DocumentWindow(std::unique_ptr<NDocument> document, wndsettings::EOpening opening, QWidget* parent)
    : QMainWindow(parent),
      fDocument(std::move(document)),
      fSettings(std::make_unique<seams::UserDefaultsSettings>(&fDocument->Env().defaults)) {
    // An accepted close deletes the window, so nothing may own it by value or on the stack.
    // Callbacks that can outlive it hold a QPointer and test it first.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("documentWindow%1").arg(fDocument->Session()));
    resize(kFirstWidth, kFirstHeight);
    statusBar()->setObjectName(QStringLiteral("statusStrip"));
    const NDocument::Environment& env = fDocument->Env();
    const seams::Strings& strings = seams::DefaultStrings();

    // The window controller lays the window out around the two pane places.
    const NPrefs& prefs = gPrefs ? *gPrefs : NPrefs::Factory();
    // The fields are filled by position, so their order here must match the struct's. The server
    // lookup turns an address-book identifier into the name, address and image of a toolbar item,
    // and gives nothing for an identifier without a record. The last callback lets the controller
    // ask whether the document is already closing.
    WndController::Environment environment{*fSettings,
                                           env.scheduler,
                                           strings,
                                           prefs.SplitLeftView(),
                                           prefs.V3Started(),
                                           QString::fromStdString(prefs.ABDefItem().ToUTF8()),
                                           [serverRecord = env.serverRecord](const QString& identifier)
                                               -> std::optional<WndController::ServerItem> {
                                               const auto record = serverRecord(identifier.toStdString());
                                               if (!record) return std::nullopt;
                                               return WndController::ServerItem{
                                                   QString::fromStdString(record->name.ToUTF8()),
                                                   QString::fromStdString(record->addr.str()),
                                                   QString::fromLatin1(kServerImage)};
                                           },
                                           [this] { return fDocument->WindowIsClosing(); }};
    WndController::Opening how{fDocument->WindowNumber(), opening, fDocument->Session(), fDocument->IsDroplet()};
    fController = new WndController(*this, std::move(environment), how, this);

    // The panes open where the sides' stored tabs say; until then on the home folder.
    fPanes = std::make_unique<DocumentPanes>(
        DocumentPanes::Services{*this, env.scheduler, env.factory, *fSettings, strings, env.queue, *fController,
                                env.transcripts, env.setTransfer, env.storeRecentConnection, env.rememberLogin,
                                env.rememberProxyMethod, env.showQueue,
                                [this] { return fDocument->TransferType(); }},
        std::string(), std::string());
    // The layout of the panes' columns under "B<n>Browser2" (ApplyColumnLayout); the tabs made later take it too.
    ApplyColumnLayout(fPanes->Left());
    ApplyColumnLayout(fPanes->Right());
    // The slots come before the sides, because making a side's first place wraps its pane through
    // fABSlots. The slots' hooks look up fLeftSide and fRightSide when they are called, so it does
    // no harm that both are still unset here.
    fABSlots = MakeAddressBookSlots();
    fLeftSide = MakeSideTabs(true, MakeLocalPanePlace(ShellText("ShellLeftPane"), QStringLiteral("leftPane")));
    fRightSide = MakeSideTabs(false, MakeRemotePanePlace(ShellText("ShellRightPane"), QStringLiteral("rightPane")));
    // Each PaneTabs works on a finished side and gets the means to reconnect tabs stored on a
    // server. Install below needs both sides and both tab sets, so it follows them.
    fLeftTabs = std::make_unique<PaneTabs>(*fLeftSide, *fSettings, strings, RestoredTabRemote());
    fRightTabs = std::make_unique<PaneTabs>(*fRightSide, *fSettings, strings, RestoredTabRemote());
    fController->Install(fLeftSide, fRightSide, *fLeftTabs, *fRightTabs);
    connect(fDocument.get(), &NDocument::windowSettingsSaving, fController, &WndController::SaveWindowSettings);
    connect(fController, &WndController::toolAction, this,
            [this](EToolAction action, int, const QString& identifier) { ToolAction(int(action), identifier); });
    connect(fController, &WndController::minimizedChanged, this,
            [this](bool minimized) { fPanes->Layer().Sink().SetUpdateMiniTitle(minimized); });
    // MakeMenus goes first, as it makes the File and Window menus the next steps find by object
    // name. Edit is put in front of Window and then Go in front of Window, which gives File, Edit,
    // Go, Window. If the Window menu were made last, Edit and Go would be appended in call order
    // and the drawer items would be left out.
    MakeMenus();
    MakeEditMenu();
    MakeGoItems();
    AddDrawerItems();
    fMenus = new DocumentMenus(*this, *fDocument, *fPanes, *fController);
    // The preview must exist before FollowPanes, whose handler for a change of the current pane
    // calls fPreview without testing it.
    MakePreview();
    connect(fMenus, &DocumentMenus::checkForUpdatesRequested, this, &DocumentWindow::checkForUpdatesRequested);
    connect(fMenus, &DocumentMenus::aboutRequested, this, &DocumentWindow::aboutRequested);
    connect(fMenus, &DocumentMenus::helpRequested, this, &DocumentWindow::helpRequested);
    connect(fMenus, &DocumentMenus::itemsDecided, this, &DocumentWindow::UpdateTabKeys);

    fDocument->SetLeftBrowser(&fPanes->Left());
    FollowPanes();
    FollowDrives();
    AddTabItems(menuBar()->findChild<QMenu*>(QStringLiteral("fileMenu")));
    connect(fDocument.get(), &NDocument::connectionRequested, this,
            [this](DocumentPane* pane, const CServerInfo& record, int type, const std::function<void()>& ifNotAFolder) {
                // The side is opened before the connection starts, so a connection does not run in
                // a collapsed pane where neither its listing nor its progress can be seen.
                ShowRightSide();
                fPanes->Connect(pane, record, type, ifNotAFolder);
            });
    connect(fDocument.get(), &NDocument::makeCurrentRequested, this, [this] {
        raise();
        activateWindow();
    });
    connect(&fPanes->Commands(), &PaneCommands::paneSwitchRequested, this, &DocumentWindow::SwitchBrowser);
}

// Moves the focus one pane to the left or right, where fromLeft tells which pane it leaves. From
// the left pane going right it lands on this window's right pane, and from the right pane going
// left on its left pane. Any other move leaves the window: a neighbour found by fWindowBeside
// takes the focus on its left pane, whichever the direction.
void DocumentWindow::SwitchBrowser(bool fromLeft, bool right) {
    const bool rightShown = fController->RightSideShown();
    // Within the window first: its panes stand left to right.
    if (right && fromLeft && rightShown) return fPanes->Commands().FocusSide(false);
    if (!right && !fromLeft) return fPanes->Commands().FocusSide(true);
    // fWindowBeside may be unset, and it may find no window on that side; both count as no
    // neighbour. A move to the right from the left pane also gets here when the right side is
    // collapsed.
    if (DocumentWindow* beside = fWindowBeside ? fWindowBeside(*this, right) : nullptr) {
        beside->FocusLeftPane();
        return;
    }
    // Alone on the screen: round to the window's other pane.
    if (rightShown) fPanes->Commands().FocusSide(!fromLeft);
}

void DocumentWindow::FocusLeftPane() {
    // Raising and activating do not bring back a minimized window, so it is restored before
    // either.
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    fPanes->Commands().FocusSide(true);
}

void DocumentWindow::TakeStartFocus() {
    // The pane the menus act on; the left one when the right side is collapsed.
    browser::NFileBrowser* pane = &fPanes->Commands().Current();
    // Focus in a collapsed side would send the user's keys to a pane that cannot be seen.
    // MakeCurrent follows even when the pane does not change, so that menus and keyboard focus
    // agree on one pane.
    if (pane == &fPanes->Right() && !fController->RightSideShown()) pane = &fPanes->Left();
    fPanes->Commands().MakeCurrent(*pane);
    if (browser::BrowserPaneView* view = fPanes->ViewOf(*pane)) view->Outline()->setFocus(Qt::OtherFocusReason);
    activateWindow();
}

IABTabSlot* DocumentWindow::AddressBookSlot() const {
    // The front tab of the side the user works in.
    return fABSlots->SlotOf(fPanes->Commands().Current());
}

IABTabSlot* DocumentWindow::AddressBookSlotOf(const browser::NFileBrowser& pane) const { return fABSlots->SlotOf(pane); }

bool DocumentWindow::AddressBookShowsOver(const browser::NFileBrowser& pane) const {
    // A pane without a slot has no place where the book could cover it, so it counts as not
    // showing the address book.
    const PaneTabSlot* slot = fABSlots->SlotOf(pane);
    return slot && slot->ShowsAddressBook();
}

// Gives the slots two hooks into the window: one finds the side widget for left or right, the
// other is told which side now shows the address book, or nothing when none does. With nothing,
// the constraint is lifted and no side is opened or widened.
TabAddressBookSlots* DocumentWindow::MakeAddressBookSlots() {
    TabAddressBookSlots::Hooks hooks{
        [this](bool left) { return left ? fLeftSide : fRightSide; },
        [this](std::optional<bool> left) {
            // The side that shows the address book keeps its wider minimum and never collapses.
            fController->SetABConstraintForTab(
                left ? std::optional(*left ? WndController::kLeftSide : WndController::kRightSide) : std::nullopt);
            // A collapsed right side opens to show it.
            if (left && !*left) ShowRightSide();
            // Widening comes after ShowRightSide, since a right side still at width 0 would first
            // have to be opened to half the window.
            if (left) WidenSideForAddressBook(*left);
        }};
    return new TabAddressBookSlots(*fPanes, std::move(hooks), this);
}

// Makes room for the book in two passes. The first widens the side at once to the book's minimum
// width; the second runs after a short delay, when the layout is settled, and adds what margins
// and frames still take from the book.
void DocumentWindow::WidenSideForAddressBook(bool left) {
    const auto side = left ? WndController::kLeftSide : WndController::kRightSide;
    // The side grows to the book's own width, so its buttons are not cut.
    if (const QWidget* book = findChild<QWidget*>(QStringLiteral("AddressBook")))
        fController->WidenSide(side, book->minimumSizeHint().width());
    // In a tab not yet in front the side's margins are not known yet: once the
    // book is laid out there, the side grows by what the book still lacks.
    fDocument->Env().scheduler.cancel(fBookWidthTimer);
    fBookWidthTimer = fDocument->Env().scheduler.after(kBookLaidOutDelay, [this, side] {
        fBookWidthTimer = 0;
        const QWidget* book = findChild<QWidget*>(QStringLiteral("AddressBook"));
        const QList<int> sizes = fController->Split()->sizes();
        // The book is looked up again because it may have gone or moved to another place during
        // the delay. A hidden book has no settled width to measure, and without exactly two sizes
        // the index below would not match the sides.
        if (!book || !book->isVisible() || sizes.size() != 2) return;
        const int lacking = book->minimumSizeHint().width() - book->width();
        // WidenSide takes the width the side should have, not the amount to add. With a minimum of
        // 420, a book 380 wide and a side of 500, 40 is lacking and the side is asked for 540. A
        // book that already fits changes nothing.
        if (lacking > 0) fController->WidenSide(side, sizes[side == WndController::kLeftSide ? 0 : 1] + lacking);
    });
}

// Gives the tabs what they need to restore a server tab: the lookup of a record by identifier and
// a function that connects later. The delay lets the constructor finish first, as the tabs are
// made before the panes are followed and the document's connection signal is handled.
PaneTabs::Remote DocumentWindow::RestoredTabRemote() {
    // A tab stored on an address-book server connects once the window stands.
    auto connect = [this](browser::NFileBrowser& pane, const CServerInfo& record, const QString& folder) {
        QPointer<DocumentWindow> guard(this);
        QPointer<browser::NFileBrowser> target(&pane);
        fDocument->Env().scheduler.after(kRestoredConnectDelay, [guard, target, record, folder] {
            // Window and pane can each go during the delay, so both are tested before use; the
            // window comes first because the next test goes through it. The record and folder are
            // captured as copies, since the caller's references may be gone by then.
            if (!guard || !target || guard->fDocument->WindowIsClosing()) return;
            // The folder is set before connecting, so that it is already there when the login
            // ends. The same order holds wherever this class starts a connection.
            target->SetChangeDirAfterLogin(folder);
            guard->fDocument->ConnectFtpClient(target, record, kConnectFromAddressBook);
        });
    };
    return PaneTabs::Remote{fDocument->Env().serverRecord, std::move(connect)};
}

// Both timers are cancelled before anything is taken apart, because their callbacks use the window
// directly and without a guard.
DocumentWindow::~DocumentWindow() {
    fDocument->Env().scheduler.cancel(fQuickConnectTimer);
    fDocument->Env().scheduler.cancel(fBookWidthTimer);
    // The links go first; the document points at the panes: it goes next, then the panes with their engines.
    fLinks.reset();
    // As a child object the menus would otherwise be deleted by the QObject base, after the
    // document and panes they refer to were gone. Deleting them here by hand keeps those
    // references valid until their end.
    delete fMenus;
    fMenus = nullptr;
    fDocument.reset();
    fLeftTabs.reset();
    fRightTabs.reset();
    fPanes.reset();
}

// ---- What the window shows of its panes

void DocumentWindow::FollowPanes() {
    for (const bool left : {true, false}) {
        PathSelector* selector = fController->PathSelectorOf(left ? WndController::kLeftSide : WndController::kRightSide);
        // Left() and Right() are asked when a folder is chosen, not when the connection is made,
        // so the choice goes to whichever tab is in front at that moment. Capturing the pane here
        // would tie the selector to the first tab.
        connect(selector, &PathSelector::folderChosen, this, [this, left](int index) {
            fPanes->Commands().Navigation().ChangeComboDir(left ? &fPanes->Left() : &fPanes->Right(), index);
        });
        for (browser::NFileBrowser* pane : fPanes->PanesOf(left)) FollowPane(*pane);
    }
    fFollowing = true;
    // A window with a connected pane is marked as edited; the desktop shows
    // the mark where the title holds a "[*]" place for it.
    connect(&fPanes->Layer(), &window::MainWndFtp::documentEditedChanged, this, &QWidget::setWindowModified);
    // A command's end clears its pane's busy state after its last status: the strip follows.
    connect(&fPanes->Layer(), &window::MainWndFtp::stopButtonChanged, this, [this] {
        ShowStatus();
        // A command began or ended somewhere: the tabs show which are at work.
        for (const bool left : {true, false})
            for (browser::NFileBrowser* pane : fPanes->PanesOf(left)) Side(left).ShowActivity(pane);
    });
    // A tab at work shows it on its button until its command ends.
    connect(&fPanes->Layer(), &window::MainWndFtp::commandFinished, this, [this](browser::NFileBrowser* pane, int, int) {
        // The signal can come without a pane, and then there is no tab to update. The side is
        // taken from the pane itself, so tabs behind the front one are updated too.
        if (pane) Side(pane->IsLeftSide()).ShowActivity(pane);
    });
    connect(&fPanes->Layer(), &window::MainWndFtp::tabTitleChanged, this,
            [this](browser::NFileBrowser* pane, const QString& title) {
                if (!pane) return;
                Side(pane->IsLeftSide()).Retitle(pane, title);
                DistinguishServerTabs();
                fABSlots->Retitled(*pane);
            });
    connect(&fPanes->Commands(), &PaneCommands::columnsChanged, this, &DocumentWindow::preferencesChanged);
    // Keeps every follower of the current pane in step: the document, the preview, the status
    // strip and the tab keys. fStatusPane is set before ShowStatus because the strip reads it, so
    // a change of pane takes the strip back from another pane that reported last.
    connect(&fPanes->Commands(), &PaneCommands::currentPaneChanged, this, [this](browser::NFileBrowser* pane) {
        // The current pane on the left is the document's; the right one is the window's other side.
        if (pane == &fPanes->Left()) fDocument->SetLeftBrowser(pane);
        fDocument->SetSelectedBrowser(pane);
        fPreview->FillPreviewInfo(pane);
        fStatusPane = pane;
        ShowStatus();
        UpdateTabKeys();
    });
    // The signals above tell of later changes only, so the first state of sides, strip and title
    // is shown by hand.
    SidesChanged();
    ShowStatus();
    ShowTitle();
}

// Hands the controller's preview widgets to a DocumentPreview and wires the drawer's buttons. The
// widgets are dereferenced here, so the controller must have built them; the constructor calls
// this after Install.
void DocumentWindow::MakePreview() {
    WndController& c = *fController;
    fPreview = new DocumentPreview(DocumentPreview::Services{fDocument->Env().scheduler, fDocument->Env().factory,
                                                             seams::DefaultStrings(), *c.Preview(), *c.PreviewDrawer(),
                                                             *c.PreviewProgress(), *c.PreviewBusy(), *c.PreviewStop()},
                                   this);
    connect(&fPanes->Commands(), &PaneCommands::previewWanted, fPreview, &DocumentPreview::FillPreviewInfo);
    // The drawer's buttons: the preview panel and the reveal need a file of this computer, Get Info an item.
    for (QToolButton* button : {c.PreviewQuickLook(), c.PreviewReveal(), c.PreviewGetInfo()}) button->setEnabled(false);
    connect(fPreview, &DocumentPreview::shownPathChanged, this, [this](const QString& path) {
        fController->PreviewQuickLook()->setEnabled(!path.isEmpty());
        fController->PreviewReveal()->setEnabled(!path.isEmpty());
    });
    connect(&fPanes->Commands(), &PaneCommands::previewWanted, this, [this](browser::NFileBrowser* pane) {
        const auto rows = pane ? pane->SelectedRows() : std::vector<browser::NFileBrowserRow*>();
        // Get Info needs exactly one selected row that stands for a real item. No selection, two
        // rows, the row that leads to the parent folder, or a row without an item id turn the
        // button off. The size is tested first, which makes front() valid in the rest of the
        // condition.
        fController->PreviewGetInfo()->setEnabled(rows.size() == 1 && !rows.front()->IsUpRow() && rows.front()->ItemID());
    });
    connect(c.PreviewQuickLook(), &QToolButton::clicked, this, [this] {
        if (!fPreview->PreviewPath().isEmpty()) NQLPreview::Shared()->OpenPreviewForPaths({fPreview->PreviewPath()});
    });
    connect(c.PreviewGetInfo(), &QToolButton::clicked, this, [this] {
        // The tools are tested because this is wired apart from the menus that make them. A
        // missing fTools and a GetInfo that finds nothing selected give the same beep.
        if (!fTools || !fTools->GetInfo()) QApplication::beep();
    });
    connect(c.PreviewReveal(), &QToolButton::clicked, this, [this] {
        if (fPreview->PreviewPath().isEmpty() || !RevealLocal(QFile::encodeName(fPreview->PreviewPath()).toStdString()))
            QApplication::beep();
    });
    // An opened drawer shows what the current pane selects; a closed one fetches nothing more.
    connect(c.PreviewDrawer(), &QDockWidget::visibilityChanged, fPreview, [this](bool shown) {
        browser::NFileBrowser* pane = &fPanes->Commands().Current();
        // Opening the drawer fills it at once, as no selection change may follow to do it. On
        // closing, a fetch can be running only for a pane on a server, so a local pane needs no
        // stop.
        if (shown) fPreview->FillPreviewInfo(pane);
        else if (window::LocationOf(*pane).onServer) fPreview->StopPVInProgress(pane);
    });
}

void DocumentWindow::FollowDrives() {
    for (const bool left : {true, false}) {
        QToolButton* drive = fController->DriveButtonOf(left ? WndController::kLeftSide : WndController::kRightSide);
        drive->setToolTip(ShellText("ShellDriveTip"));
        // The button acts on the pane the side shows in front.
        connect(drive, &QToolButton::clicked, this,
                [this, left] { fPanes->Commands().AskDosDrive(left ? fPanes->Left() : fPanes->Right()); });
    }
    // A tab behind the front one may change its drive too, but the side has a single button that
    // speaks for its front pane, so such a change is passed over.
    connect(&fPanes->Layer(), &window::MainWndFtp::dosDriveChanged, this,
            [this](browser::NFileBrowser* pane, const QString&) {
                if (pane == &fPanes->Left()) ShowDrive(true);
                else if (pane == &fPanes->Right()) ShowDrive(false);
            });
}

// Takes the letter from the state the layer keeps for the front pane. An empty letter means there
// is no drive to choose, and the button is then both disabled and hidden, so a server or a system
// without drive letters shows none.
void DocumentWindow::ShowDrive(bool left) {
    browser::NFileBrowser& front = left ? fPanes->Left() : fPanes->Right();
    const QString letter = fPanes->Layer().StateOf(&front).driveLetter;
    QToolButton* drive = fController->DriveButtonOf(left ? WndController::kLeftSide : WndController::kRightSide);
    drive->setText(letter);
    drive->setEnabled(!letter.isEmpty());
    drive->setVisible(!letter.isEmpty());
}

// Wires one pane's signals to the window; every pane, including one in a tab behind, needs this
// once. A second call for the same pane would double each connection. The pane is the sender, so
// the connections end with it and the captured pointer stays valid inside the handlers.
void DocumentWindow::FollowPane(browser::NFileBrowser& pane) {
    browser::NFileBrowser* followed = &pane;
    // The side's path selector shows the front pane's folders.
    connect(followed, &browser::NFileBrowser::pathSelectorChanged, this, [this, followed] {
        // The side has one path selector for all its tabs, so a pane behind the front one must not
        // refill it.
        if (followed != &fPanes->Left() && followed != &fPanes->Right()) return;
        fController->PathSelectorOf(followed->IsLeftSide() ? WndController::kLeftSide : WndController::kRightSide)
            ->Refill();
    });
    // The strip shows the pane whose status changed last: where something happens.
    connect(followed, &browser::NFileBrowser::statusChanged, this, [this, followed] {
        fStatusPane = followed;
        ShowStatus();
        ShowTitle();
        Side(followed->IsLeftSide()).ShowActivity(followed);
    });
    connect(followed, &browser::NFileBrowser::controlsChanged, this, [this] { ShowTitle(); });
    // ShowStatus would otherwise read a pane that is gone; with null it falls back to the current
    // pane. At this point the pane is already being destroyed, so its address is compared and
    // nothing is called on it.
    connect(followed, &QObject::destroyed, this, [this, followed] {
        if (fStatusPane == followed) fStatusPane = nullptr;
    });
}

// Chooses between the queue's status and a pane's for the one strip. The pane is the one that
// reported last, or the current one when none is remembered.
void DocumentWindow::ShowStatus() {
    const browser::NFileBrowser& pane = fStatusPane ? *fStatusPane : fPanes->Commands().Current();
    // The queue's transfers show while the pane itself runs nothing.
    const bool queueShows = !fQueueStatus.text.isEmpty() && pane.AsyncCommand() == 0 && !pane.Status().highlighted;
    if (queueShows) {
        fController->ShowStatus(fQueueStatus);
        return;
    }
    // A pane's -1 is "no figure": the bar runs while the pane works, and hides when it is idle.
    browser::SPaneStatus shown = pane.Status();
    // For example, progress -1 with a command running is passed on and the bar runs without a
    // figure, while progress -1 with no command is dropped and the bar hides. The change is made
    // on a copy, so the pane's own status stays as it was.
    if (shown.progress && *shown.progress < 0 && pane.AsyncCommand() == 0) shown.progress.reset();
    fController->ShowStatus(shown);
}

void DocumentWindow::ShowQueueStatus(const browser::SPaneStatus& status) {
    // An equal status is dropped, so repeated reports from the queue do not redraw the strip.
    if (status == fQueueStatus) return;
    fQueueStatus = status;
    ShowStatus();
}

void DocumentWindow::ApplyPreferences() {
    const browser::SBrowserPrefs prefs = browser::SBrowserPrefs::Current();
    // Every tab's pane, so a tab brought to the front later shows them too.
    for (bool left : {true, false})
        for (browser::NFileBrowser* pane : fPanes->PanesOf(left)) pane->ApplyPreferences(prefs);
    if (fTools) fTools->ApplyPreferences(prefs);
}

// Brings changed preferences to the panes and lists again just those whose rows depend on what
// changed. The flags say what the change touches: 0 ends the call at once, and kRefreshFullPath
// also renews the title.
void DocumentWindow::RefreshBrowsers(std::int32_t flags) {
    if (flags == 0) return;
    const browser::SBrowserPrefs now = browser::SBrowserPrefs::Current();
    std::vector<browser::NFileBrowser*> relist;
    // Both sides are gathered into one list, tabs behind the front ones included, since those
    // would otherwise show old rows when brought forward.
    std::vector<browser::NFileBrowser*> panes = fPanes->PanesOf(true);
    for (browser::NFileBrowser* pane : fPanes->PanesOf(false)) panes.push_back(pane);
    for (browser::NFileBrowser* pane : panes) {
        // A pane still holds the old preferences here, so this comparison has to run before
        // ApplyPreferences below. After it, old and new would be equal and no pane would be listed
        // again.
        const browser::SBrowserPrefs& before = pane->Prefs();
        const bool local = window::LocationOf(*pane).showsLocalFolders;
        // A local listing reads permission texts only while their column shows.
        if (local ? before.showHidden != now.showHidden || (now.col5 && !before.col5)
                  : before.showPer != now.showPer || before.resolveLinks != now.resolveLinks)
            relist.push_back(pane);
    }
    // The new preferences reach the panes before the refresh, so that the fresh listing is read by
    // the new rules.
    ApplyPreferences();
    for (browser::NFileBrowser* pane : relist) fPanes->Commands().RefreshPane(pane);
    if (flags & kRefreshFullPath) ShowTitle();
}

void DocumentWindow::ShowTitle() { fController->SetWindowTitleFromPanes(&fPanes->Left(), &fPanes->Right()); }

// ---- Toolbar

void DocumentWindow::ToolAction(int action, const QString& identifier) {
    // Carries out a toolbar action given as a number, mostly on the current pane. Where the called
    // method reports that it could do nothing, a beep tells the user. The identifier matters for
    // the connect action alone, where it names the address-book server.
    switch (EToolAction(action)) {
        case EToolAction::kUpDownCopy:
            // Alt held: a move. A copy that cannot be made (onto its own folder) is heard.
            if (!fPanes->Commands().CopyFromCurrentPane(QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier))
                QApplication::beep();
            return;
        case EToolAction::kRefresh: fPanes->Commands().RefreshWindow(); return;
        case EToolAction::kStopFtp:
            // Stop and Disconnect share one call and differ in the flag: false here, true for
            // Disconnect. A pane with nothing to stop returns false and beeps.
            if (!fPanes->Commands().StopCurrentPane(false)) QApplication::beep();
            return;
        case EToolAction::kDisconnectFtp:
            if (!fPanes->Commands().StopCurrentPane(true)) QApplication::beep();
            return;
        case EToolAction::kEdit:
            if (!fPanes->Commands().EditFromCurrentPane()) QApplication::beep();
            return;
        case EToolAction::kConnectServer: ConnectServerItem(identifier); return;
        case EToolAction::kGetInfo:
            if (!fTools->GetInfo()) QApplication::beep();
            return;
        case EToolAction::kFindFile: fTools->FindFile(); return;
        case EToolAction::kDeleteItem: case EToolAction::kNewFolder: case EToolAction::kCalcDirSize:
            PaneFileAction(action);
            return;
        case EToolAction::kViewFile: fPanes->Commands().ViewFromCurrentPane(); return;
        case EToolAction::kSendMailWithLink: SendMailWithLink(); return;
        default: return;  // the address book is the program's (DocumentWindows); the rest come with their commands
    }
}

// Runs the three actions that go straight to the pane's file actions. Any other number falls
// through to the default and does nothing, so a new action has to be added both here and in
// ToolAction.
void DocumentWindow::PaneFileAction(int action) {
    browser::NFileBrowser* pane = &fPanes->Commands().Current();
    window::PaneFileActions& files = fPanes->Commands().Files();
    switch (EToolAction(action)) {
        case EToolAction::kDeleteItem: files.DeleteItems(pane); return;
        case EToolAction::kNewFolder: files.NewFolder(pane); return;
        case EToolAction::kCalcDirSize: files.CalcDirSize(pane); return;
        default: return;
    }
}

void DocumentWindow::AddPaneFileItems(QMenu* menu) {
    // The toolbar's own actions: one key each, whether or not the toolbar shows them.
    for (const EToolAction action : {EToolAction::kNewFolder, EToolAction::kDeleteItem, EToolAction::kCalcDirSize,
                                     EToolAction::kViewFile, EToolAction::kUpDownCopy, EToolAction::kSendMailWithLink}) {
        // The outer list sets the menu's order, not the order of the toolbar's items, and a tag
        // for which the controller has no action is left out. Since the same QAction stands in
        // both places, disabling or renaming it in one changes the other too.
        for (const ToolbarItemSpec& item : toolbar::Items())
            if (item.action == action)
                if (QAction* shared = fController->ActionForTag(item.tag)) menu->addAction(shared);
    }
    QAction* open = menu->addAction(seams::DefaultStrings().Localized("MenuOpen"), this,
                                    [this] { fPanes->Commands().OpenFromCurrentPane(); });
    open->setObjectName(QStringLiteral("openAction"));
    open->setShortcut(QKeySequence::Open);
    AddOpenWithMenu(menu);
    QAction* duplicate = menu->addAction(seams::DefaultStrings().Localized("MenuDuplicate"), this, [this] {
        if (!fPanes->Layer().DuplicateItems(fPanes->Commands().Current())) QApplication::beep();
    });
    duplicate->setObjectName(QStringLiteral("duplicateItemsAction"));
    duplicate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    QAction* alias = menu->addAction(seams::DefaultStrings().Localized("MenuMakeAlias"), this, [this] {
        // A result of 0 means that no alias was made, and it is heard as a beep like the other
        // refusals.
        if (fPanes->Commands().Files().MakeAlias(&fPanes->Commands().Current()) == 0) QApplication::beep();
    });
    alias->setObjectName(QStringLiteral("makeAliasAction"));
    alias->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K));
    QAction* listing = menu->addAction(seams::DefaultStrings().Localized("MenuListingAsText"), this,
                                       [this] { fPanes->Commands().ShowFileListing(); });
    listing->setObjectName(QStringLiteral("listingAsTextAction"));
    listing->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L));
    menu->addSeparator();
    AddArchiveItems(menu);
    // A local pane's selection goes to the burning window; the erase sheet comes on this window.
    QAction* burn = menu->addAction(seams::DefaultStrings().Localized("MenuBurn"), this,
                                    [this] { fPanes->Commands().BurnFromCurrentPane(); });
    burn->setObjectName(QStringLiteral("burnAction"));
    burn->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B));
    QAction* erase = menu->addAction(seams::DefaultStrings().Localized("MenuErase"), this,
                                     [this] { DiscRecorder::Erase(this); });
    erase->setObjectName(QStringLiteral("eraseAction"));
    erase->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E));
    // Its action and rule are the menus' (DocumentMenus).
    QAction* droplet = menu->addAction(seams::DefaultStrings().Localized("MenuMakeDroplet"));
    droplet->setObjectName(QStringLiteral("makeDropletAction"));
}

void DocumentWindow::AddArchiveItems(QMenu* menu) {
    // Each asks through its panel; a pane that offers nothing for it beeps.
    QAction* pack = menu->addAction(seams::DefaultStrings().Localized("MenuPack"), this, [this] {
        if (!fPanes->Commands().ArchiveSheets().AskPack(fPanes->Commands().Current())) QApplication::beep();
    });
    pack->setObjectName(QStringLiteral("packAction"));
    QAction* unpack = menu->addAction(seams::DefaultStrings().Localized("MenuUnpack"), this, [this] {
        if (!fPanes->Commands().ArchiveSheets().AskUnpack(fPanes->Commands().Current())) QApplication::beep();
    });
    unpack->setObjectName(QStringLiteral("unpackAction"));
}

// The submenu stays empty until it is about to show, because the programs on offer depend on the
// item selected at that moment. A list made earlier would belong to an older selection.
void DocumentWindow::AddOpenWithMenu(QMenu* menu) {
    QMenu* openWith = menu->addMenu(seams::DefaultStrings().Localized("MenuOpenWith"));
    openWith->setObjectName(QStringLiteral("openWithMenu"));
    // Filled each time from the one local item selected then.
    connect(openWith, &QMenu::aboutToShow, this, [this, openWith] {
        // Clearing removes the entries of the last showing, and Qt deletes the actions the menu
        // owns. Without it each opening would add the programs once more.
        openWith->clear();
        const QStringList paths = fPanes->Commands().Files().ViewFile(&fPanes->Commands().Current(), window::PaneFileActions::EViewUse::kOpen);
        // No selection and a selection of two or more items end alike, with a single disabled
        // line, so the menu is not shown blank.
        if (paths.size() != 1) {
            openWith->addAction(seams::DefaultStrings().Localized("MenuOpenWithNone"))->setEnabled(false);
            return;
        }
        const QString path = paths.front();
        QAction* standard = openWith->addAction(seams::DefaultStrings().Localized("MenuOpenWithDefault"), this,
                                                [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
        standard->setObjectName(QStringLiteral("openWithDefault"));
        openWith->addSeparator();
        for (const window::SOpener& opener : window::OpenersFor(path)) {
            // The opener and the path are copied into the action, because the list of openers
            // lives only as long as this loop while the action waits for a click.
            QAction* item = openWith->addAction(opener.name, this, [opener, path] {
                if (!window::OpenWith(opener, path)) QApplication::beep();
            });
            item->setData(opener.id);
        }
    });
}

bool DocumentWindow::RevealLocal(const std::string& path) { return fTools && fTools->RevealLocal(path); }

// Opens the place of another window's current pane in this window's left pane, as a duplicated
// window needs. If that pane has no place to give, this window stays as it is. A local folder is
// read in the background; a server place starts a connection of its own.
void DocumentWindow::TakePlaceOf(DocumentWindow& source) {
    const auto place = window::PaneFileActions::PlaceOf(&source.fPanes->Commands().Current());
    if (!place) return;
    browser::NFileBrowser& target = fPanes->Left();
    if (!place->remote) {
        // Read on a worker; the history and the selection follow once it shows.
        browser::NFileBrowser* shown = &target;
        target.ShowLocalFolderAsync(plat::FSSpec{short(place->localFolder.empty() ? 0 : 1), place->localFolder}, QString(),
                                    [shown, folder = place->localFolder, selected = place->selected](
                                        browser::NFileBrowser::ELocalShow result) {
                                        // With any other result the folder is not on show, so it
                                        // must not enter the history, and the names to select
                                        // would be looked for in the wrong listing.
                                        if (result != browser::NFileBrowser::ELocalShow::kShown) return;
                                        shown->History().AddPath(QString::fromStdString(folder));
                                        for (const QString& name : selected) shown->SelectItem(name);
                                    });
        return;
    }
    target.SetChangeDirAfterLogin(place->remoteFolder);
    // The server record is dereferenced without a test, so a place marked remote has to carry one.
    fDocument->ConnectFtpClient(&target, *place->server, window::kConnectDuplicate);
}

void DocumentWindow::SendMailWithLink() {
    // Alt held puts the user and password into the links.
    const bool userPass = QApplication::queryKeyboardModifiers() & Qt::AltModifier;
    const std::optional<QString> mail = fLinks->MailLink(&fPanes->Commands().Current(), userPass);
    // Strict mode takes the link as it is encoded and rejects a malformed one, where the tolerant
    // mode would try to mend it. No link, an invalid one and a desktop that cannot open it all end
    // in the same beep.
    if (!mail || !QDesktopServices::openUrl(QUrl(*mail, QUrl::StrictMode))) QApplication::beep();
}

void DocumentWindow::AddDrawerItems() {
    auto* windows = menuBar()->findChild<QMenu*>(QStringLiteral("windowMenu"));
    // The Window menu has to exist by now; without it the drawers get neither menu items nor their
    // shortcuts.
    if (!windows) return;
    windows->addSeparator();
    struct Drawer {
        QDockWidget* dock;
        const char* key;
        const char* name;
        QKeySequence keys;
    };
    const Drawer drawers[] = {
        {fController->PreviewDrawer(), "MenuPreviewDrawer", "previewDrawerAction", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Y)},
        {fController->QueueDrawer(), "MenuQueueDrawer", "queueDrawerAction", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T)},
    };
    for (const Drawer& drawer : drawers) {
        // A window without one of the drawers simply lacks its item.
        if (!drawer.dock) continue;
        // The drawer's own switch: checked while it shows.
        QAction* toggle = drawer.dock->toggleViewAction();
        toggle->setText(seams::DefaultStrings().Localized(drawer.key));
        toggle->setObjectName(QString::fromLatin1(drawer.name));
        toggle->setShortcut(drawer.keys);
        windows->addAction(toggle);
    }
}

void DocumentWindow::MakeGoItems() {
    // The Go menu stands before the Window menu.
    auto* go = menuBar()->findChild<QMenu*>(QStringLiteral("goMenu"));
    // A menu already named goMenu is filled further, so there are not two. The object name is the
    // key for this lookup, and the title, being localized, could not serve.
    if (!go) {
        go = new QMenu(ShellText("ShellGoMenu"), menuBar());
        go->setObjectName(QStringLiteral("goMenu"));
        const auto* windows = menuBar()->findChild<QMenu*>(QStringLiteral("windowMenu"));
        if (windows) menuBar()->insertMenu(windows->menuAction(), go);
        else menuBar()->addMenu(go);
    }
    struct Item {
        const char* key;
        const char* name;
        int code;
        QKeySequence keys;
    };
    using Files = window::PaneFileActions;
    const Item items[] = {
        {"MenuGoRoot", "goRootAction", Files::kGoRoot, QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Home)},
        {"MenuGoHome", "goHomeAction", Files::kGoHome, QKeySequence(Qt::ALT | Qt::Key_Home)},
        {"MenuGoDocuments", "goDocumentsAction", Files::kGoDocuments, QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_O)},
        {"MenuGoDesktop", "goDesktopAction", Files::kGoDesktop, QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_K)},
        {"MenuGoApplications", "goApplicationsAction", Files::kGoApplications,
         QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_A)},
    };
    for (const Item& item : items) {
        // The array ends with this method, so the number is copied for the lambda to keep; a
        // reference to the item would dangle by the time of a click.
        const int code = item.code;
        QAction* action = go->addAction(seams::DefaultStrings().Localized(item.key), this, [this, code] {
            // The beep is handed over as a callback instead of following from a returned value, so
            // the pane's commands decide when a failure is to be heard.
            fPanes->Commands().GoToFromCurrentPane(code, [] { QApplication::beep(); });
        });
        action->setObjectName(QString::fromLatin1(item.name));
        action->setShortcut(item.keys);
    }
}

void DocumentWindow::AddSelectionItems(QMenu* edit) {
    struct Item {
        const char* key;
        const char* name;
        int tag;
        QKeySequence keys;
    };
    const Item items[] = {
        {"MenuSelectAll", "selectAllAction", window::PaneFileActions::kSelectAll, QKeySequence::SelectAll},
        {"MenuSelectNone", "selectNoneAction", window::PaneFileActions::kSelectNone,
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)},
        {"MenuSelectPattern", "selectPatternAction", window::PaneFileActions::kSelectPattern,
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A)},
        {"MenuDeselectPattern", "deselectPatternAction", window::PaneFileActions::kDeselectPattern,
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_A)},
        {"MenuInvertSelection", "invertSelectionAction", window::PaneFileActions::kInvert,
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I)},
        {"MenuCollapseFolders", "collapseFoldersAction", window::PaneFileActions::kCollapse,
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Left)},
    };
    edit->addSeparator();
    for (const Item& item : items) {
        // One handler serves all six items, and the copied tag tells SelectItems which way to
        // change the selection.
        const int tag = item.tag;
        QAction* action = edit->addAction(seams::DefaultStrings().Localized(item.key), this, [this, tag] {
            fPanes->Commands().Files().SelectItems(&fPanes->Commands().Current(), tag);
        });
        action->setObjectName(QString::fromLatin1(item.name));
        action->setShortcut(item.keys);
    }
}

// Connects the document's chosen pane to a server from the address book. A missing pane, a pane
// copying local items or working on an archive, and an identifier without a record each end the
// call without a message. Unlike a quick connection, a busy pane does not lead to a new tab here.
void DocumentWindow::ConnectServerItem(const QString& identifier) {
    DocumentPane* pane = fDocument->GetBrowserForConnectFromAB();
    if (!pane || pane->LocalCopyInProgress() || pane->LocalZipInProgress()) return;
    const auto record = fDocument->Env().serverRecord(identifier.toStdString());
    if (!record) return;
    // Ctrl held: the server opens in a new tab of that pane's side; a pane on a server asks first.
    if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) {
        // This path leaves before the question below, as a new tab takes nothing away from the
        // pane that is there.
        ConnectInNewTab(*record, kConnectFromAddressBook, pane->IsLeftSide());
        return;
    }
    QPointer<DocumentWindow> guard(this);
    ConnectOrAskFirst(*pane, *record, [guard, pane, record = *record](bool newTab) {
        // The answer may come after the window or the pane's tab has closed, so it counts only
        // while the window still shows that pane. The window is tested first, because the second
        // test is a call on it.
        if (!guard || !guard->Shows(*pane)) return;
        if (newTab) return guard->ConnectInNewTab(record, kConnectFromAddressBook, pane->IsLeftSide());
        pane->SetChangeDirAfterLogin(QString::fromStdString(record.remote.ToUTF8()));
        guard->fDocument->ConnectFtpClient(pane, record, kConnectFromAddressBook);
    });
}

// Starts a connection to a typed server after a short wait. An empty address is ignored and leaves
// a waiting request alone; any other call cancels the waiting one and takes its place. The record
// is copied into the timer's callback, so the caller need not keep it.
void DocumentWindow::QuickConnectTo(const CServerInfo& record, bool newTab) {
    if (record.addr.IsEmpty()) return;
    fDocument->Env().scheduler.cancel(fQuickConnectTimer);
    fQuickConnectTimer = fDocument->Env().scheduler.after(kQuickConnectDelay, [this, record, newTab] {
        // The id is cleared as soon as the timer fires, so that neither the next request nor the
        // destructor cancels a timer that has already run.
        fQuickConnectTimer = 0;
        DocumentPane* pane = fDocument->GetBrowserForConnectFromAB();
        // The pane is chosen when the timer fires, not when the request came, so a switch of panes
        // during the wait counts. The left browser stands in when the document offers none.
        if (!pane) pane = fDocument->LeftBrowser();
        if (!pane) return;
        // A pane copying local items or working on an archive keeps that job:
        // the server opens in a new tab on its side.
        if (newTab || pane->LocalCopyInProgress() || pane->LocalZipInProgress()) {
            ConnectInNewTab(record, kConnectFromQuickConnect, pane->IsLeftSide());
            return;
        }
        QPointer<DocumentWindow> guard(this);
        ConnectOrAskFirst(*pane, record, [guard, pane, record](bool inNewTab) {
            if (!guard || !guard->Shows(*pane)) return;
            if (inNewTab) return guard->ConnectInNewTab(record, kConnectFromQuickConnect, pane->IsLeftSide());
            pane->SetChangeDirAfterLogin(QString::fromStdString(record.remote.ToUTF8()));
            guard->fDocument->ConnectFtpClient(pane, record, kConnectFromQuickConnect);
        });
    });
}

// ---- Layout

namespace {

// A pane's place: a framed column under a bold heading.
QVBoxLayout* HeadedPlace(QWidget* parent, const QString& title, const QString& name, QFrame** placeOut,
                         QLabel** headingOut = nullptr) {
    auto* place = new QFrame(parent);
    place->setObjectName(name);
    place->setFrameShape(QFrame::StyledPanel);
    // The layout is made on the frame and belongs to it, so the caller gets a pointer to fill and
    // not to delete. The heading is already its first entry, and whatever the caller adds comes
    // below.
    auto* layout = new QVBoxLayout(place);
    auto* heading = new QLabel(title, place);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    *placeOut = place;
    if (headingOut) *headingOut = heading;
    return layout;
}

// A pane's buttons on the left of its place's top row, its search field on the right.
QHBoxLayout* ButtonRow(QWidget* place, browser::BackFwdButtons* buttons, browser::BrowserPaneView& view) {
    auto* row = new QHBoxLayout;
    // A pane may come without buttons; the stretch below still pushes the search field to the
    // right edge then.
    if (buttons) {
        buttons->setParent(place);
        row->addWidget(buttons, 0, Qt::AlignLeft);
    }
    row->addStretch(1);
    view.FilterField()->setParent(place);
    // Changing a widget's parent hides it in Qt, so the field is shown again by hand. It stays a
    // child of the place and not of the pane's view, although the view keeps handing it out.
    view.FilterField()->show();
    row->addWidget(view.FilterField());
    return row;
}

}  // namespace

QWidget* DocumentWindow::MakeLocalPanePlace(const QString& title, const QString& name) {
    QFrame* place = nullptr;
    QLabel* heading = nullptr;
    QVBoxLayout* layout = HeadedPlace(this, title, name, &place, &heading);
    // The pane under its heading can give way to the address book, as in its tab.
    auto* content = new QWidget(place);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(ButtonRow(content, fPanes->Commands().LeftButtons(), fPanes->LeftView()));
    fPanes->LeftView().setParent(content);
    column->addWidget(&fPanes->LeftView(), 1);
    // Wrap returns the widget that holds both the pane's content and the room for the address
    // book. It gets the heading and the frame as well, so that they can follow what is shown. This
    // call is the reason the slots must exist before either side is made.
    layout->addWidget(fABSlots->Wrap(fPanes->Left(), content, heading, place), 1);
    return place;
}

void DocumentWindow::ShowRightSide() {
    // A connection shows its pane: a collapsed right side opens to half the width.
    QSplitter* split = fController->Split();
    // value(1) gives 0 when the splitter has no second entry, so a missing size reads as
    // collapsed. A right side with any width at all is left alone, which keeps the division the
    // user has set.
    if (!split || split->sizes().value(1) > 0) return;
    // The handle's width is taken off first: a splitter 1100 wide with a handle of 4 gives (1100 -
    // 4) / 2 = 548 for each side.
    const int half = (split->width() - split->handleWidth()) / 2;
    split->setSizes({half, half});
    // The sizes were set by code and not by dragging the handle, so the controller is told
    // directly that the side is open.
    fController->BrowserHasUncollapsed();
}

QWidget* DocumentWindow::MakeRemotePanePlace(const QString& title, const QString& name) {
    QFrame* place = nullptr;
    QLabel* heading = nullptr;
    QVBoxLayout* layout = HeadedPlace(this, title, name, &place, &heading);
    layout->addWidget(PaneUnderAddressBook(fPanes->Right(), place, heading, fPanes->Commands().RightButtons()), 1);
    return place;
}

QWidget* DocumentWindow::PaneUnderAddressBook(browser::NFileBrowser& pane, QWidget* place, QLabel* heading,
                                              browser::BackFwdButtons* buttons) {
    // The pane's buttons and view can give way to the address book, as in any tab.
    auto* content = new QWidget(place);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // The view is used below without a test, so the pane must already have one. Both the first
    // right pane and the panes of later tabs come through here, which gives them the same
    // structure.
    browser::BrowserPaneView* view = fPanes->ViewOf(pane);
    column->addLayout(ButtonRow(content, buttons, *view));
    view->setParent(content);
    column->addWidget(view, 1);
    return fABSlots->Wrap(pane, content, heading, place);
}

QWidget* DocumentWindow::MakeTabPlace(browser::NFileBrowser& pane) {
    const bool left = pane.IsLeftSide();
    QFrame* place = nullptr;
    QLabel* heading = nullptr;
    // All tabs of a side share one object name, so a lookup by this name finds one of several
    // places and cannot tell the tabs apart.
    QVBoxLayout* layout = HeadedPlace(this, ShellText(left ? "ShellLeftPane" : "ShellRightPane"),
                                      left ? QStringLiteral("leftTabPane") : QStringLiteral("rightTabPane"), &place,
                                      &heading);
    layout->addWidget(PaneUnderAddressBook(pane, place, heading, fPanes->Commands().ButtonsOf(pane)), 1);
    ApplyColumnLayout(pane);
    return place;
}

void DocumentWindow::ApplyColumnLayout(browser::NFileBrowser& pane) {
    // A window without a number (none is stored under "B0") starts sorted by name, as a restore does.
    if (fDocument->IsDroplet()) pane.SetNewColumnsView();
    else pane.RestoreLayoutWithPrefix("B" + std::to_string(fDocument->WindowNumber()));
}

// Makes the File and Window menus and the tools. The object names given to the menus are needed as
// well as their titles, because later steps of the constructor find the menus by name.
void DocumentWindow::MakeMenus() {
    QMenu* file = menuBar()->addMenu(ShellText("ShellFileMenu"));
    file->setObjectName(QStringLiteral("fileMenu"));
    QAction* newWindow = file->addAction(ShellText("ShellNewWindow"), this, [this] { emit newWindowRequested(); });
    newWindow->setObjectName(QStringLiteral("newWindowAction"));
    newWindow->setShortcut(QKeySequence::New);
    QAction* closeWindow = file->addAction(ShellText("ShellCloseWindow"), this, [this] { close(); });
    closeWindow->setObjectName(QStringLiteral("closeWindowAction"));
    closeWindow->setShortcuts(WindowCloseKeys());
    file->addSeparator();
    QAction* compare = file->addAction(ShellText("ShellCompare"), this, [this] {
        if (!fPanes->Commands().CompareFromCurrentPane()) QApplication::beep();
    });
    compare->setObjectName(QStringLiteral("compareAction"));
    compare->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal));
    // The tools are made in the middle of the File menu because AddItems appends: their items land
    // after Compare and before the file items. The transfer type is passed as a function, so a
    // download uses the type set at that time and not the one set now.
    fTools = new DocumentTools(*this, *fPanes, fDocument->Env().scheduler, *fSettings, seams::DefaultStrings(),
                               [this] { return fDocument->TransferType(); });
    fTools->AddItems(*file);
    // The preview drawer's reveal button shows its item in the window's local pane.
    connect(fController->Preview(), &PreviewViews::revealRequested, this, [this](const QString& path) {
        if (!RevealLocal(path.toStdString())) QApplication::beep();
    });
    // With fTools as the receiver the connection ends when the tools do, so a late tab cannot
    // reach a deleted object.
    connect(this, &DocumentWindow::tabAdded, fTools, [this](browser::NFileBrowser* pane) { fTools->FollowRawOutput(*pane); });
    file->addSeparator();
    AddPaneFileItems(file);
    file->addSeparator();
    QAction* duplicate = file->addAction(seams::DefaultStrings().Localized("MenuDuplicateWindow"), this,
                                         [this] { emit duplicateRequested(this); });
    duplicate->setObjectName(QStringLiteral("duplicateWindowAction"));
    duplicate->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    file->addSeparator();
    QAction* quit = file->addAction(ShellText("ShellQuit"), this, [this] { emit quitRequested(); });
    quit->setObjectName(QStringLiteral("quitAction"));
    // The desktop's own quit key, also where the platform's theme binds none.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* windows = menuBar()->addMenu(ShellText("ShellWindowMenu"));
    windows->setObjectName(QStringLiteral("windowMenu"));
    QAction* transfers = windows->addAction(ShellText("ShellTransfers"), this, [this] { emit transfersRequested(); });
    transfers->setObjectName(QStringLiteral("transfersAction"));
    transfers->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    QAction* history = windows->addAction(ShellText("ShellHistory"), this, [this] { emit historyRequested(); });
    history->setObjectName(QStringLiteral("historyAction"));
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    QAction* bonjour = windows->addAction(seams::DefaultStrings().Localized("MenuBonjourWindow"), this,
                                          [this] { emit bonjourRequested(); });
    bonjour->setObjectName(QStringLiteral("bonjourWindowAction"));
    // The application's own command: the burning window, made when there is none.
    QAction* burnWindow = windows->addAction(seams::DefaultStrings().Localized("MenuBurnWindow"), this, [] { NBurn::Display(); });
    burnWindow->setObjectName(QStringLiteral("burnWindowAction"));
    burnWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_B));
}

void DocumentWindow::MakeEditMenu() {
    // The pasteboard is made first because the links keep working with it. The callback opens the
    // question for a link's expiry time on this window, and PaneLinks calls it when a link needs
    // one.
    fPasteboard = std::make_unique<seams::QtPasteboard>();
    fLinks = std::make_unique<window::PaneLinks>(*fPasteboard, [this](bool withMessage) {
        return NExpire::GetExpirationTime(seams::DefaultStrings(), withMessage, this);
    });
    // After the File menu, before the Window menu.
    auto* edit = new QMenu(ShellText("ShellEditMenu"), menuBar());
    edit->setObjectName(QStringLiteral("editMenu"));
    const auto* windows = menuBar()->findChild<QMenu*>(QStringLiteral("windowMenu"));
    if (windows) menuBar()->insertMenu(windows->menuAction(), edit);
    else menuBar()->addMenu(edit);
    // Alt held asks for the user and password in the links.
    auto copy = [this](bool asHttp) {
        // The key is read at the moment of the click, so the same menu item or shortcut gives the
        // link with or without the login. A pane that has no path to copy beeps.
        const bool userPass = QApplication::queryKeyboardModifiers() & Qt::AltModifier;
        if (!fLinks->CopyPath(&fPanes->Commands().Current(), asHttp, userPass)) QApplication::beep();
    };
    QAction* path = edit->addAction(seams::DefaultStrings().Localized("MenuCopyPath"), this, [copy] { copy(false); });
    path->setObjectName(QStringLiteral("copyPathAction"));
    path->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    QAction* web = edit->addAction(seams::DefaultStrings().Localized("HttpUrl"), this, [copy] { copy(true); });
    web->setObjectName(QStringLiteral("copyWebLinkAction"));
    web->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    AddSelectionItems(edit);
    edit->addSeparator();
    QAction* preferences = edit->addAction(seams::DefaultStrings().Localized("MenuPreferences"), this,
                                           [this] { emit preferencesRequested(); });
    preferences->setObjectName(QStringLiteral("preferencesAction"));
    preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // On macOS this role moves the item to the application menu, where users look for it;
    // elsewhere it stays in Edit.
    preferences->setMenuRole(QAction::PreferencesRole);
    // An S3 pane's web links are signed links that expire.
    connect(edit, &QMenu::aboutToShow, this, [this, web] {
        browser::NFileBrowser* pane = &fPanes->Commands().Current();
        // The answer depends on the current pane, which can change between two openings, so the
        // text is chosen anew each time the menu is about to show. The action behind it is the
        // same in both cases.
        const bool s3 = pane && window::LocationOf(*pane).signsLinks;
        web->setText(seams::DefaultStrings().Localized(s3 ? "HttpAuthUrl" : "HttpUrl"));
    });
}

// Puts the check mark on the item whose data equals the document's transfer type and takes it off
// all others. With type 1 and items holding 0, 1 and 2, the second alone ends up checked.
void DocumentWindow::UpdateTT(QMenu& menu) {
    const int type = fDocument->TransferType();
    for (QAction* item : menu.actions()) {
        item->setChecked(false);
        // Validity is tested first because toInt gives 0 for an item without data, and such an
        // item would then be checked whenever the type is 0.
        if (item->data().isValid() && item->data().toInt() == type) item->setChecked(true);
    }
}

// The document may refuse the close, and then the event is ignored and nothing has been taken
// down. It is not asked again when it is already closing, so a close that was agreed to before
// does not raise the same question twice.
void DocumentWindow::closeEvent(QCloseEvent* event) {
    if (!fDocument->WindowIsClosing() && !fDocument->WindowShouldClose()) {
        event->ignore();
        return;
    }
    // A timed question waiting on this window would otherwise fire on a window that is gone.
    SheetRunner::Shared().stopTimedSheetsForWindow(this);
    // The controller and the panes are told while both sides still stand. The closed signal
    // follows, when the window object is still whole, so a receiver may use the pointer during the
    // call but should not keep it, as the window is deleted after the close.
    fController->WindowWillClose();
    fPanes->WindowWillClose();
    emit closed(this);
    event->accept();
}

void DocumentWindow::changeEvent(QEvent* event) {
    // Qt sends this event both when the window gains and when it loses activation, so the second
    // test leaves out the loss. The base class gets the event in either case.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) emit activated(this);
    QMainWindow::changeEvent(event);
}
