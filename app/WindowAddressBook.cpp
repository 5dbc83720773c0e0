/*
 * Ties one document window to the address book: it gives the tabs' panes their connect buttons,
 * fills the drawer and the Go menu, and opens the quick-connect sheet. fTabButtons, keyed by pane,
 * is the state the rest leans on: the constructor fills it for tabs already there, tabAdded adds
 * to it, and a pane's destruction takes its entry out. A server chosen in the drawer goes to the
 * buttons of a front pane, while the sheet's result goes to the window. The window must have its
 * drawers and a tab on each side before this object is made.
 */
#include "app/WindowAddressBook.h"

#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "addressbook/AvahiServiceDiscovery.h"
#include "addressbook/ui/MiniAddressBookView.h"
#include "addressbook/window/NFavorites.h"
#include "addressbook/ui/QuickConnectSheet.h"
#include "addressbook/window/NNewAddrBook.h"
#include "app/DocumentPanes.h"
#include "app/DocumentWindow.h"
#include "app/NDocument.h"
#include "app/PaneCommands.h"
#include "app/PaneServerButtons.h"
#include "app/WndController.h"
#include "browser/NFileBrowser.h"
#include "browser/PathFacts.h"
#include "seams/Strings.h"
#include "window/MainWndFtp.h"

WindowAddressBook::WindowAddressBook(DocumentWindow& window, Services services)
    : QObject(&window), fWindow(window), fServices(std::move(services)) {
    connect(&fWindow.Controller(), &WndController::toolAction, this, [this](EToolAction action, int, const QString&) {
        if (action == EToolAction::kQuickConnect) QuickConnect();
    });
    const PaneServerButtons::Services buttons{fServices.book, fServices.settings, fServices.strings,
                                              fServices.showAddressBook,
                                              [this](const QString& address) { QuickConnect(address); },
                                              fServices.places, fServices.facts};
    // Every tab has its own server and favourites buttons; they go with its pane.
    for (const bool left : {true, false})
        for (browser::NFileBrowser* pane : fWindow.Panes().PanesOf(left)) AddTabButtons(*pane, buttons);
    // Each side's first tab, whichever tab a restore brought in front.
    fLeftButtons = fTabButtons.at(fWindow.Panes().PanesOf(true).front());
    fRightButtons = fTabButtons.at(fWindow.Panes().PanesOf(false).front());
    // The slot keeps its own copy of buttons, since the constructor's local is gone when a later
    // tab opens.
    connect(&fWindow, &DocumentWindow::tabAdded, this,
            [this, buttons](browser::NFileBrowser* pane) { AddTabButtons(*pane, buttons); });
    InstallMiniAB();
    InstallGoFavorites();
    InstallDefaultFolder();
}

browser::NFileBrowser* WindowAddressBook::RemotePane() const {
    browser::NFileBrowser* pane = &fWindow.Panes().Commands().Current();
    if (pane->Type() != browser::kPaneRemote) pane = fWindow.Panes().Layer().Opposite(pane);
    return pane && pane->Type() == browser::kPaneRemote ? pane : nullptr;
}

bool WindowAddressBook::UseFolderAsDefault() {
    browser::NFileBrowser* pane = RemotePane();
    if (!pane || pane->RemotePath().isEmpty()) return false;
    CAddressBookDB& db = fServices.book.DB();
    const std::optional<ABObjectID> server = favorites::ServerOfRecord(db, pane->ConnectInfo());
    if (!server) return false;
    const std::string folder = pane->RemotePath().toStdString();
    // The address book is written first; if it refuses, the pane's record stays as it was, so the
    // two do not drift apart.
    if (!db.SetDefaultFolder(server, folder)) return false;
    // The pane's own record follows, for a reconnection of this pane.
    if (const auto text = plat::UString::FromUTF8(folder)) pane->ConnectInfo().remote = CString(*text);
    return true;
}

void WindowAddressBook::InstallDefaultFolder() {
    auto* go = fWindow.menuBar()->findChild<QMenu*>(QStringLiteral("goMenu"));
    if (!go) return;
    QAction* action = go->addAction(fServices.strings.Localized("MenuDefaultFolder"), this, [this] {
        if (!UseFolderAsDefault()) QApplication::beep();
    });
    action->setObjectName(QStringLiteral("defaultFolderAction"));
    // Whether a stored server stands behind the pane can change between openings, so it is asked
    // each time the menu opens. The slot hangs on the action and ends with it.
    connect(go, &QMenu::aboutToShow, action, [this, action] {
        browser::NFileBrowser* pane = RemotePane();
        action->setEnabled(pane && favorites::ServerOfRecord(fServices.book.DB(), pane->ConnectInfo()).has_value());
    });
}

// The answer is null when neither pane is local, and also once the tab whose buttons fLeftButtons
// or fRightButtons named has gone; callers must test it.
PaneServerButtons* WindowAddressBook::LocalButtons() const {
    browser::NFileBrowser* pane = &fWindow.Panes().Commands().Current();
    if (pane->Type() != browser::kPaneLocal) pane = fWindow.Panes().Layer().Opposite(pane);
    if (!pane || pane->Type() != browser::kPaneLocal) return nullptr;
    return pane == &fWindow.Panes().Left() ? fLeftButtons : fRightButtons;
}

void WindowAddressBook::InstallGoFavorites() {
    auto* go = fWindow.menuBar()->findChild<QMenu*>(QStringLiteral("goMenu"));
    if (!go) return;
    auto* menu = new QMenu(fServices.strings.Localized("MenuGoFavorites"), go);
    menu->setObjectName(QStringLiteral("goFavoritesMenu"));
    go->addMenu(menu);
    auto fill = [this, menu] {
        menu->clear();
        // The button's menu names itself; here it keeps the Go menu's title.
        if (PaneServerButtons* buttons = LocalButtons()) buttons->FillFavoritesMenu(*menu);
        menu->setTitle(fServices.strings.Localized("MenuGoFavorites"));
    };
    // fill runs at once with the facts at hand and again on the changed signal, so facts that come
    // in while the menu is open still reach it.
    connect(menu, &QMenu::aboutToShow, this, [this, fill] {
        fServices.facts.Refresh();
        fill();
    });
    connect(&fServices.facts, &browser::PathFacts::changed, menu, fill);
}

void WindowAddressBook::InstallMiniAB() {
    QDockWidget* drawer = fWindow.Controller().AddressBookDrawer();
    fMiniAB = new MiniAddressBookView(fServices.book.DB(), fServices.settings, fWindow.Document().WindowNumber(), drawer);
    // WndController::MakeDrawers left a label here. setWidget does not delete the former widget,
    // so that is done by hand.
    if (QWidget* placeholder = drawer->widget()) placeholder->deleteLater();
    drawer->setWidget(fMiniAB);
    connect(drawer, &QDockWidget::visibilityChanged, fMiniAB, [this](bool shown) {
        if (shown) fMiniAB->RefreshMiniAB();
    });
    // What the address book changes shows here too while the drawer is open.
    for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(&fServices.book.Groups()),
                                      static_cast<QAbstractItemModel*>(&fServices.book.Servers())})
        connect(model, &QAbstractItemModel::modelReset, fMiniAB, [this, drawer] {
            if (drawer->isVisible()) fMiniAB->RefreshMiniAB();
        });
    // Only the right dock area picks the right pane; a drawer in another area serves the left. For
    // a left drawer, right is false, so !right asks for the left front pane both in the cover test
    // and in ButtonsOfFront.
    connect(fMiniAB, &MiniAddressBookView::serverDoubleClicked, this,
            [this, drawer](const SServerRow& row, std::int64_t groupSortIndex) {
                // The pane on the drawer's side connects.
                const bool right = fWindow.dockWidgetArea(drawer) == Qt::RightDockWidgetArea;
                // The address book gives that pane's place back first.
                if (fServices.book.pNABOpenState() == kABInTab &&
                    fWindow.AddressBookShowsOver(!right ? fWindow.Panes().Left() : fWindow.Panes().Right()))
                    fServices.book.Close();
                ButtonsOfFront(!right).ChooseServer(row, groupSortIndex);
            });
}

WindowAddressBook::~WindowAddressBook() = default;

void WindowAddressBook::AddTabButtons(browser::NFileBrowser& pane, const PaneServerButtons::Services& buttons) {
    // A pane keeps the buttons it has: a second set would overwrite the pointer to the first, and
    // destroyed would be connected twice.
    if (fTabButtons.count(&pane)) return;
    fTabButtons[&pane] = new PaneServerButtons(fWindow, pane, pane.IsLeftSide(), buttons);
    // By the time destroyed fires the pane is only a QObject being torn down, so gone serves as a
    // map key and is not dereferenced. The side pointers are cleared before the delete, so that
    // they do not dangle.
    connect(&pane, &QObject::destroyed, this, [this, gone = &pane] {
        if (const auto found = fTabButtons.find(gone); found != fTabButtons.end()) {
            if (found->second == fLeftButtons) fLeftButtons = nullptr;
            if (found->second == fRightButtons) fRightButtons = nullptr;
            delete found->second;
            fTabButtons.erase(found);
        }
    });
}

PaneServerButtons* WindowAddressBook::ButtonsOf(const browser::NFileBrowser& pane) const {
    const auto found = fTabButtons.find(const_cast<browser::NFileBrowser*>(&pane));
    return found == fTabButtons.end() ? nullptr : found->second;
}

PaneServerButtons& WindowAddressBook::ButtonsOfFront(bool left) const {
    browser::NFileBrowser* front = left ? &fWindow.Panes().Left() : &fWindow.Panes().Right();
    // at throws for a front pane without an entry, so a pane has to pass through AddTabButtons
    // before a side shows it here.
    return *fTabButtons.at(front);
}

void WindowAddressBook::QuickConnect(const QString& address) {
    // One sheet at a time: while it is open, a second call only raises it and the address given is
    // dropped.
    if (fSheet) {
        fSheet->raise();
        return;
    }
    // The address book gives up the pane it shows in.
    if (fServices.book.pNABOpenState() == kABInTab) fServices.book.Close();
    fSheet = new QuickConnectSheet(NQuickConn::Services{fServices.book.DB(), fServices.settings, fServices.makeDiscovery},
                                   fServices.strings, &fWindow);
    fSheet->setAttribute(Qt::WA_DeleteOnClose);
    // fSheet is emptied before the result is used, so a call to QuickConnect from here on opens a
    // new sheet; the local pointer still reads the finished one, whose deletion Qt defers.
    connect(fSheet, &QDialog::finished, this, [this](int result) {
        QuickConnectSheet* sheet = std::exchange(fSheet, nullptr);
        if (result == QDialog::Accepted)
            fWindow.QuickConnectTo(sheet->Controller().ServerInfo(), sheet->Controller().NewTab());
    });
    if (!address.isEmpty()) fSheet->SetAddr(address);
    fSheet->open();
}
