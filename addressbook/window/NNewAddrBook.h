// The address book's controller: one for the program (gAddressBook). It
// shows the groups, the servers of the selected group and the paths of the
// selected server as item models, turns the user's acts into changes of the
// store (new, duplicated and removed groups, servers and paths; drops),
// connects double-clicked entries and exports the store. The server editor
// is a controller of its own (NServerEditor), told which server is selected.
//
// Where it is shown (its own window or a pane's tab) is its open state, and
// whether the editor panel is down; the views follow both. It reaches the
// rest of the program only through Services.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/AddressBookDB.h"
#include "addressbook/window/ABEntryRules.h"
#include "addressbook/window/ABExport.h"
#include "addressbook/window/ABPublishedBooksModel.h"
#include "addressbook/window/ABSortRules.h"
#include "addressbook/window/ABTableModels.h"
#include "addressbook/window/NImportAB.h"
#include "addressbook/window/NServerEditor.h"
#include "addressbook/window/PublishedBookReader.h"
#include "addressbook/window/Reachability.h"
#include "addressbook/window/ServerDetailsRules.h"
#include "seams/OwnedTimers.h"

class DocumentPane;
namespace seams {
class Scheduler;
class SettingsStore;
class Strings;
}  // namespace seams

// Where the address book is.
enum EABOpenState : int { kABClosed = 0, kABInTab = 1, kABInWindow = 2 };

inline constexpr const char* kABinWindowKey = "ABinWindow";
inline constexpr const char* kABGroupSelectionKey = "ABGroupSelection";
inline constexpr const char* kLocalFavorsKey = "LocalFavors";
inline constexpr const char* kNewPathName = "Folder";
// A Bonjour host's quick connect opens this long after the double click.
inline constexpr std::chrono::milliseconds kQuickConnectDelay{200};

class NNewAddrBook : public QObject, private IAddressBookObserver {
    Q_OBJECT
public:
    // Every hook but the quick connect (set later) is required: a book made
    // without one fails at once.
    struct Services {
        CAddressBookDB& db;
        seams::SettingsStore& settings;
        seams::Scheduler& scheduler;
        const seams::Strings& strings;
        // Opens or reuses a window for the record, or shows the local path
        // when there is no record; `pane` is the pane to use, if any.
        std::function<void(const CServerInfo* record, const std::string& path, bool folder, DocumentPane* pane)>
            makeConnection{};
        std::function<void(const std::string& address)> openQuickConnect{};
        // Told to every document window.
        std::function<void(const std::vector<ABObjectID>& moved, const std::vector<std::string>& oldURIs)> serversMoved{};
        std::function<void(const ABObjectID& server)> serverRemoving{};
        // Window-modal; the answer comes later.
        std::function<void(const SRemoveAlert& alert, std::function<void(bool remove)> then)> confirmRemove{};
        std::function<void(const QString& text)> alert{};
        std::function<bool(const std::string& path)> pathExists{};
        std::function<bool(const std::string& path)> isApplicationBundle{};
        // The logged-in user proved to be the desktop's owner.
        std::function<bool()> isUserAuthorized{};
        std::function<QString()> anonymousPassword{};
        std::function<void(const QString&)> setAnonymousPassword{};
        ReachabilityChecker::Test reachability = HostReachable;
        // How long opening a published book waits to connect and for each receive.
        double publishedBookWaitSeconds = kPublishedBookWaitSeconds;
    };

    explicit NNewAddrBook(Services services, QObject* parent = nullptr);
    ~NNewAddrBook() override;
    // The program's quick connect, which stands once the windows do.
    void SetOpenQuickConnect(std::function<void(const std::string& address)> open) {
        fServices.openQuickConnect = std::move(open);
    }
    // Shows a written file where it lies (a local pane of a window), once the windows stand.
    void SetRevealFile(std::function<void(const std::string& path)> reveal) { fRevealFile = std::move(reveal); }

    ABGroupsModel& Groups() { return fGroups; }
    ABServersModel& Servers() { return fServers; }
    ABPathsModel& Paths() { return fPaths; }
    ABPublishedBooksModel& PublishedBooks() { return fPublished; }
    CAddressBookDB& DB() { return fServices.db; }

    // ---- Where it is shown
    int pNABOpenState() const { return fOpenState; }
    void setPNABOpenState(int state);
    // Answers whether it goes into the tab; false: its own window shows it.
    bool ShowForTab(bool paneWantsWindow);
    // From a tab or closed to the window; from the window to a tab of the
    // front main window when there is one (`mainWindowExists`).
    void SwitchWindow(bool mainWindowExists);
    void Close();
    void SetTabPane(DocumentPane* pane) { fTabPane = pane; }

    // ---- Selection
    void SelectGroups(const std::vector<int>& rows);
    void SelectServers(const std::vector<int>& rows);
    std::vector<ABObjectID> SelectedGroups() const;
    const std::vector<int>& SelectedGroupRows() const { return fGroupRows; }
    const std::vector<int>& SelectedServerRows() const { return fServerRows; }
    std::optional<ABObjectID> SelectedServer() const;
    bool CanAddServer() const { return fServices.db.CanAddServer(SelectedGroups()); }

    // ---- Sorting
    void ServerHeaderClicked();
    void GroupHeaderClicked();
    ABSortState& Sort() { return fSort; }

    // ---- Entries
    std::optional<ABObjectID> NewGroup();
    std::optional<ABObjectID> NewServer();
    std::optional<ABObjectID> DuplicateServer();
    std::optional<std::string> NextUniqueNameFrom(const std::string& name) const;
    void RemoveGroup();
    void RemoveServer();
    // Whether Remove acts: on the selected servers when there are any (not
    // those of a computed group), else on the first selected group unless
    // it is one of the fixed ones.
    bool CanRemove() const;
    std::optional<ABObjectID> AddPath();
    // A favourite path under a stored server, saved; false when that failed.
    bool AddPath(const std::string& path, const std::string& name, const std::string& type, const ABObjectID& server);
    // Selects the server's group and the server for its favourite paths;
    // false when the server is not directly in a group.
    bool ShowRemoteFavoritesFor(const ABObjectID& server);
    // The favourites tab can be chosen except while "Recent" alone is selected.
    bool FavoritesTabSelectable() const;
    // Paths of the server at a row of the servers table; none for a row
    // outside it.
    std::optional<std::vector<ABObjectID>> GetPathsForRow(int row) const;

    // ---- Published books ("Local Network")
    // Whether the outline of published books stands in the servers table's place.
    bool PABViewShown() const { return fPABView; }
    // Reads the host's book on a worker; its servers come under the host when
    // the read ends, and what ended it early is shown. False when the host is
    // gone, was read already or is being read.
    bool OpenPublishedHost(const std::string& host);
    bool IsReadingPublishedHost(const std::string& host) const { return fReader.IsReading(host); }

    // ---- Connecting
    void DoubleClick();
    // A double click in the outline: a server of a published book connects
    // with its own record (which holds no password); a host does nothing.
    void DoubleClickPAB(const QModelIndex& item);
    // A window logged in with the record: its stored server joins "Recent"
    // (a copy dated now); a record from no entry changes nothing.
    void ServerConnected(const CServerInfo& record);

    // ---- Drags and drops
    bool HandleGroupDrop(const QMimeData* data, Qt::DropAction action, int row, bool betweenRows, bool perform);

    // ---- Export
    // A complete copy is shown where it was written.
    SExportResult Export(const std::string& targetPath);

    // ---- Import
    // Another store opened for the import sheet; nothing (and the reason
    // said) when the file is not an address book that can be read.
    std::unique_ptr<NImportAB> BeginImport(const std::string& path);
    // The sheet ended with `code`: imports, and the groups and servers shown
    // follow. Answers the servers copied.
    std::size_t ImportDone(NImportAB& importer, int code, const std::vector<ABObjectID>& groups,
                           const std::vector<ABObjectID>& servers);

    // ---- The server editor
    NServerEditor& Editor() { return fEditor; }
    // The editor panel comes down over the tables (`AnimateDown:`); up again,
    // pending reachability checks are dropped.
    void AnimateDown(bool down);
    bool DetailsShown() const { return fDetails; }
    // OK: keeps the editor's edits and saves (a failure is shown, the edits
    // stay); the panel goes up. False when the save failed.
    bool AcceptChanges();
    // Cancel: the editor's edits are undone; the panel goes up.
    void CancelChanges();

signals:
    void openStateChanged(int state);
    void detailsShownChanged(bool shown);
    // A row to show and select after an action.
    void scrollToGroup(int row);
    void scrollToServer(int row);
    void scrollToPath(int row);
    void pabViewChanged(bool shown);

private:
    void GroupChildrenChanged(std::int64_t sortIndex) override;
    void PublishedBooksChanged() override;
    void PublishedBookRead(PublishedBookReader::SRead read);
    void SetPABView(bool shown);
    void ReloadGroups();
    void ReloadServers();
    void ReloadPaths();
    std::int64_t FirstGroupSortIndex() const;
    void ConfirmRemoveFrom(bool groups);
    void RemoveConfirmed(bool groups, const std::vector<int>& rows);
    void RemoveLocalFavorites(const std::vector<SServerRow>& rows);
    void SaveOrReport();
    void SelectStoredServer(const ABObjectID& server);

    std::function<void(const std::string& path)> fRevealFile;
    Services fServices;
    ABSortState fSort;
    ABGroupsModel fGroups;
    ABServersModel fServers;
    ABPathsModel fPaths;
    ABPublishedBooksModel fPublished;
    PublishedBookReader fReader;
    NServerEditor fEditor;
    std::vector<int> fGroupRows;
    std::vector<int> fServerRows;
    int fOpenState = kABClosed;
    bool fSelectionIndexIsSet = false;
    bool fDetails = false;
    bool fPABView = false;
    DocumentPane* fTabPane = nullptr;
    // The book's delayed tasks, cancelled when it goes.
    seams::OwnedTimers fTimers;
};

extern NNewAddrBook* gAddressBook;
