// The main window of one document: the two panes side by side (each with
// its path selector, back and forward buttons and view), the toolbar, the
// drawers, the status strip and the menu bar. It shows its
// document and its panes and forwards the user's gestures; the document and
// the command layer decide.
#pragma once

#include <QMainWindow>

#include <functional>
#include <memory>

#include "app/PaneTabs.h"
class QMenu;

#include "app/wnd/WindowSettings.h"
#include "seams/Scheduler.h"
#include "browser/NFileBrowser.h"
#include "services/ui/NMenu.h"

class CServerInfo;
class DocumentMenus;
class DocumentPanes;
class DocumentPreview;
class DocumentTools;
class IABTabSlot;
class NDocument;
class PaneTabs;
class QLabel;
class SideTabs;
class TabAddressBookSlots;
class WndController;
namespace seams {
class QtPasteboard;
class SettingsStore;
}
namespace window {
class PaneLinks;
}
namespace browser { class BackFwdButtons; }

class DocumentWindow final : public QMainWindow, public NTransferTypeUpdater {
    Q_OBJECT
public:
    // `opening`: how the window came to open, which decides where its tabs come from.
    DocumentWindow(std::unique_ptr<NDocument> document,
                   wndsettings::EOpening opening = wndsettings::EOpening::kRestored, QWidget* parent = nullptr);
    ~DocumentWindow() override;

    NDocument& Document() { return *fDocument; }
    WndController& Controller() { return *fController; }
    DocumentPreview& Preview() { return *fPreview; }
    DocumentPanes& Panes() { return *fPanes; }
    // Where the address book shows when the menu asks: the front tab of the side the user works in.
    IABTabSlot* AddressBookSlot() const;
    // The place of that pane's tab, where its address-book button shows the book.
    IABTabSlot* AddressBookSlotOf(const browser::NFileBrowser& pane) const;
    // The address book shows in that pane's tab, over the pane.
    bool AddressBookShowsOver(const browser::NFileBrowser& pane) const;
    // What the transfer queue shows while it runs (empty text: it is idle);
    // the status strip shows it while the current pane is idle.
    void ShowQueueStatus(const browser::SPaneStatus& status);
    // The preferences changed: both panes take them (columns, date texts).
    void ApplyPreferences();
    // The preferences window was closed with these refresh flags: the panes
    // take the new fonts, colours and columns, and a pane whose hidden-files
    // or link setting changed lists its folder again.
    void RefreshBrowsers(std::int32_t flags);
    // The quick-connect sheet's record: the pane for address-book connections
    // (else the left one) connects it a moment later, once the sheet is gone.
    // With `newTab` (OK with Ctrl held) the server opens in a new tab of that pane's side.
    void QuickConnectTo(const CServerInfo& record, bool newTab = false);
    // The transfer type's menu checks the type in force.
    void UpdateTT(QMenu& menu) override;
    // Tab (`right`) or Shift+Tab from a pane of the side `fromLeft`: Tab goes
    // from the left pane to the right one and from there to the document
    // window to the right, Shift+Tab from the right pane to the left one and
    // from there to the window to the left; a window alone goes round its own panes.
    void SwitchBrowser(bool fromLeft, bool right);
    // The window host answers the window beside this one that way, or null.
    void SetWindowBeside(std::function<DocumentWindow*(DocumentWindow&, bool right)> beside) {
        fWindowBeside = std::move(beside);
    }
    // The window comes to the front with the focus in its left pane.
    void FocusLeftPane();

signals:
    void newWindowRequested();
    // A tab of its own came for `pane` (Ctrl+T, a restored tab, a connection in a new tab).
    void tabAdded(browser::NFileBrowser* pane);
    // Duplicate Window: a new window whose left pane shows what this window's current pane shows.
    void duplicateRequested(DocumentWindow* source);
    void quitRequested();
    // The Window menu's items.
    void transfersRequested();
    void historyRequested();
    void bonjourRequested();
    // The Edit menu's Preferences item.
    void preferencesRequested();
    // Help > Check for Updates.
    void checkForUpdatesRequested();
    // The Help menu's About item.
    void aboutRequested();
    // The manual, at the help anchor given (from the top when empty).
    void helpRequested(const QString& anchor);
    void activated(DocumentWindow* window);
    void closed(DocumentWindow* window);
    // A column switch of this window changed the preferences of every window.
    void preferencesChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A restored server side connects this long after the window was made.
    static constexpr seams::Scheduler::Duration kRestoredConnectDelay{100};
    PaneTabs::Remote RestoredTabRemote();
    QWidget* MakeLocalPanePlace(const QString& title, const QString& name);
    QWidget* MakeRemotePanePlace(const QString& title, const QString& name);
    TabAddressBookSlots* MakeAddressBookSlots();
    // The side that shows the address book in a tab widens to the book's width.
    static constexpr seams::Scheduler::Duration kBookLaidOutDelay{0};
    void WidenSideForAddressBook(bool left);
    // A tab's buttons and view in `place`, inside the slot the address book can show in.
    QWidget* PaneUnderAddressBook(browser::NFileBrowser& pane, QWidget* place, QLabel* heading,
                                  browser::BackFwdButtons* buttons);
    void ShowRightSide();
    // ---- Tabs: each side's strip over the places of its panes
    SideTabs* MakeSideTabs(bool left, QWidget* firstPlace);
    QWidget* MakeTabPlace(browser::NFileBrowser& pane);
    void FollowPane(browser::NFileBrowser& pane);
    // A tab came, went or came in front: the path selectors, the document and the keys follow.
    void SidesChanged();
    // Server tabs that share a title show their accounts instead.
    void DistinguishServerTabs();
    // File > New Tab (Ctrl+T) and Close Tab (Ctrl+W, the window's close while a side has one tab).
    void AddTabItems(QMenu* file);
    void UpdateTabKeys();
    static QList<QKeySequence> WindowCloseKeys();
    // A server tab at work asks before it closes ("MsgQuit"); any other closes at once.
    void ConfirmTabClose(browser::NFileBrowser& pane, std::function<void()> close);
    // The optional columns as the preferences say, the layout as "B<n>Browser2" stored it.
    void ApplyColumnLayout(browser::NFileBrowser& pane);
    void MakeMenus();
    // Edit > Copy Path and Copy Web Link: the links of the current pane's selection.
    void MakeEditMenu();
    void FollowPanes();
    // Each side's drive button follows its pane's drive and opens the drive sheet.
    void FollowDrives();
    void MakePreview();
    // The drive button of a side shows the drive of the pane in front.
    void ShowDrive(bool left);
    void ToolAction(int action, const QString& identifier);
    void ConnectServerItem(const QString& identifier);
    // Delete, New Folder and Folder Size on the current pane, and their File menu items.
    void PaneFileAction(int action);
    void AddPaneFileItems(QMenu* menu);
    // Open With: the applications of the selected local file's type, from the desktop entries.
    void AddOpenWithMenu(QMenu* menu);
    // Make Archive and Unpack Archive, through their panels.
    void AddArchiveItems(QMenu* menu);
    // Select all, none, by a pattern, invert: the Edit menu's items for the current pane.
    void AddSelectionItems(QMenu* edit);
    // The Go menu's places: the top, the home folder, the documents, the desktop, the applications.
    void MakeGoItems();
    // The Window menu's switches of the preview and transfer drawers.
    void AddDrawerItems();
    // Mail Link: a new mail in the desktop's mail program with the selection's links.
    void SendMailWithLink();
public:
    // The side of the pane that has the focus.
    SideTabs& CurrentSide() const;
    SideTabs& Side(bool left) const { return left ? *fLeftSide : *fRightSide; }
    // A new local tab at the home folder on the current side; its pane.
    browser::NFileBrowser* NewTab();
    // A new tab on a side connected to `record` (the connect actions with Ctrl held).
    void ConnectInNewTab(const CServerInfo& record, int type, bool left);
    // The connect type of a server chosen from the address book.
    static constexpr int kAddressBookConnect = 2;
    // A server chosen for a pane that shows another one: the user is asked whether it opens in
    // a new tab of that side (`then(true)`, the default) or replaces the connection
    // (`then(false)`); Cancel does neither. A pane on no server goes on at once.
    void ConnectOrAskFirst(DocumentPane& pane, const CServerInfo& record, std::function<void(bool newTab)> then);
    // Whether the pane is one of this window's.
    bool Shows(const DocumentPane& pane) const;
    // The new window of Duplicate Window takes the source window's current pane's place.
    void TakePlaceOf(DocumentWindow& source);
    // The keys go to the current pane's rows once the window is up.
    void TakeStartFocus();
    // A local file or folder shows selected in its folder in this window's local pane; false
    // when no pane of the window shows local folders.
    bool RevealLocal(const std::string& path);
private:
    void ShowStatus();
    void ShowTitle();

    std::unique_ptr<NDocument> fDocument;
    std::unique_ptr<seams::SettingsStore> fSettings;
    std::unique_ptr<seams::QtPasteboard> fPasteboard;
    std::unique_ptr<window::PaneLinks> fLinks;
    WndController* fController = nullptr;
    std::unique_ptr<DocumentPanes> fPanes;
    DocumentTools* fTools = nullptr;
    DocumentPreview* fPreview = nullptr;
    std::unique_ptr<PaneTabs> fLeftTabs;
    std::unique_ptr<PaneTabs> fRightTabs;
    TabAddressBookSlots* fABSlots = nullptr;
    SideTabs* fLeftSide = nullptr;
    SideTabs* fRightSide = nullptr;
    bool fFollowing = false;  // new panes are followed once the first two are
    DocumentMenus* fMenus = nullptr;  // View, Go, Server, Help and every item's availability
    std::function<DocumentWindow*(DocumentWindow&, bool right)> fWindowBeside;
    browser::SPaneStatus fQueueStatus;
    // The pane the status strip shows: the one whose status changed last, or that took the focus.
    browser::NFileBrowser* fStatusPane = nullptr;
    std::uint64_t fQuickConnectTimer = 0;
    std::uint64_t fBookWidthTimer = 0;
};
