// What a document window shows of the address book: the quick-connect sheet
// (Ctrl+K), the mini address book in its drawer, and each pane's server and
// favourites buttons. One per window, made by the program when the window
// opens and gone with it.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/PaneServerButtons.h"

class CAddressBookDB;
class DocumentWindow;
namespace browser {
class NFileBrowser;
class PathFacts;
}  // namespace browser
class IServiceDiscovery;
class NNewAddrBook;
class MiniAddressBookView;
class QuickConnectSheet;
struct SSideBarEntry;
namespace seams {
class Scheduler;
class SettingsStore;
class Strings;
}  // namespace seams

class WindowAddressBook final : public QObject {
    Q_OBJECT
public:
    // All required.
    struct Services {
        NNewAddrBook& book;
        seams::SettingsStore& settings;
        seams::Scheduler& scheduler;
        const seams::Strings& strings;
        std::function<std::unique_ptr<IServiceDiscovery>()> makeDiscovery;
        // The address book shows in that pane's tab.
        std::function<void(browser::NFileBrowser& pane)> showAddressBook;
        // The user's places for the local favourites menus.
        std::function<std::vector<SSideBarEntry>()> places;
        browser::PathFacts& facts;
    };

    WindowAddressBook(DocumentWindow& window, Services services);
    ~WindowAddressBook() override;

    // The quick-connect sheet over the window, with an address to start with.
    void QuickConnect(const QString& address = QString());
    QuickConnectSheet* OpenSheet() const { return fSheet; }
    // The buttons of each side's first tab (while it stands).
    PaneServerButtons& LeftButtons() const { return *fLeftButtons; }
    PaneServerButtons& RightButtons() const { return *fRightButtons; }
    // The buttons of any tab's pane; none for a pane without a tab.
    PaneServerButtons* ButtonsOf(const browser::NFileBrowser& pane) const;
    MiniAddressBookView& MiniAB() const { return *fMiniAB; }
    // The folder the window's server pane shows becomes its address-book
    // server's folder to open after the log-in; false when the pane's record
    // stems from no stored server.
    bool UseFolderAsDefault();

private:
    void InstallMiniAB();
    // Go > Favourites: the local pane's favourites (from a server's pane, the
    // local pane beside it), as its favourites button lists them.
    void InstallGoFavorites();
    PaneServerButtons* LocalButtons() const;
    void InstallDefaultFolder();
    // The selected pane when it shows a server, else the one beside it; none when neither does.
    browser::NFileBrowser* RemotePane() const;
    void AddTabButtons(browser::NFileBrowser& pane, const PaneServerButtons::Services& buttons);
    // The buttons of the pane a side shows in front.
    PaneServerButtons& ButtonsOfFront(bool left) const;

    DocumentWindow& fWindow;
    Services fServices;
    QuickConnectSheet* fSheet = nullptr;
    PaneServerButtons* fLeftButtons = nullptr;
    PaneServerButtons* fRightButtons = nullptr;
    std::map<browser::NFileBrowser*, PaneServerButtons*> fTabButtons;
    MiniAddressBookView* fMiniAB = nullptr;
};
