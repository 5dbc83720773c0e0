// The address book's controller: one for the program (gAddressBook). It
// shows the groups, the servers of the selected group and the paths of the
// selected server as item models, turns the user's acts into changes of the
// store (new, duplicated and removed groups, servers and paths; drops),
// connects double-clicked entries, exports the store, and keeps the server
// editor's state (protocol rules, presets, reachability light, proxy and
// anonymous log-in, the password shown only to an authorised user).
//
// Where it is shown (its own window or a pane's tab) is its open state; the
// views follow it. It reaches the rest of the program only through Services.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/AddressBookDB.h"
#include "addressbook/window/ABEntryRules.h"
#include "addressbook/window/ABExport.h"
#include "addressbook/window/ABSortRules.h"
#include "addressbook/window/ABTableModels.h"
#include "addressbook/window/Reachability.h"
#include "addressbook/window/ServerDetailsRules.h"

class DocumentPane;
namespace seams {
class Scheduler;
class SettingsStore;
class Strings;
}  // namespace seams

// The confirmation of a removal, in ready words.
struct SRemoveAlert {
    QString message;
    QString informative;
    QString removeButton;
    QString cancelButton;
};

// Where the address book is.
enum EABOpenState : int { kABClosed = 0, kABInTab = 1, kABInWindow = 2 };

inline constexpr const char* kABinWindowKey = "ABinWindow";
inline constexpr const char* kABGroupSelectionKey = "ABGroupSelection";
inline constexpr const char* kLocalFavorsKey = "LocalFavors";
inline constexpr const char* kNewPathName = "Folder";
inline constexpr const char* kAnonymousUser = "anonymous";
// A Bonjour host's quick connect opens this long after the double click.
inline constexpr std::chrono::milliseconds kQuickConnectDelay{200};

class NNewAddrBook : public QObject {
    Q_OBJECT
public:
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
    };

    explicit NNewAddrBook(Services services, QObject* parent = nullptr);
    ~NNewAddrBook() override;

    ABGroupsModel& Groups() { return fGroups; }
    ABServersModel& Servers() { return fServers; }
    ABPathsModel& Paths() { return fPaths; }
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

    // ---- Connecting
    void DoubleClick();
    // A window begins to connect to the record: its stored server joins
    // "Recent" (a copy dated now); a record from no entry changes nothing.
    void ServerConnected(const CServerInfo& record);

    // ---- Drags and drops
    bool HandleGroupDrop(const QMimeData* data, Qt::DropAction action, int row, bool betweenRows, bool perform);

    // ---- Export
    SExportResult Export(const std::string& targetPath);

    // ---- The server editor
    std::optional<SServerAttributes> DetailsAttributes() const;
    bool SetDetailsAttributes(const SServerAttributes& attributes);
    // With a protocol: the user chose it (presets apply); without: the
    // editor opens for the server (nothing is rewritten).
    void SetProtocol(std::optional<std::int64_t> chosen);
    const std::string& iLastAddress() const { return fLastAddress; }
    void setILastAddress(const std::string& address);
    void TestReachability(const std::optional<QString>& address);
    ReachabilityChecker& Reachability() { return fReachability; }
    bool ApplyProxy(const QString& host, const QString& user, const QString& password, int method);
    void ApplyAnonymous(const QString& password);
    // The anonymous password preference the sheet starts with.
    QString AnonymousPassword() const {
        return fServices.anonymousPassword ? fServices.anonymousPassword() : QString();
    }
    // The password in words, for an authorised user only.
    std::optional<SRemoveAlert> ShowPassword() const;
    // Saves pending edits (a failure is shown); false when the save failed.
    bool AcceptChanges();
    void CancelChanges();

signals:
    void openStateChanged(int state);
    void detailsChanged();
    void detailsRequested();
    void lightChanged(const QString& image, const QString& tipKey);
    // A row to show and select after an action.
    void scrollToGroup(int row);
    void scrollToServer(int row);
    void scrollToPath(int row);

private:
    void ReloadGroups();
    void ReloadServers();
    void ReloadPaths();
    std::int64_t FirstGroupSortIndex() const;
    void ConfirmRemoveFrom(bool groups);
    void RemoveConfirmed(bool groups, const std::vector<int>& rows);
    void RemoveLocalFavorites(const std::vector<SServerRow>& rows);
    void SaveOrReport();
    void SelectStoredServer(const ABObjectID& server);

    Services fServices;
    ABSortState fSort;
    ABGroupsModel fGroups;
    ABServersModel fServers;
    ABPathsModel fPaths;
    ReachabilityChecker fReachability;
    std::vector<int> fGroupRows;
    std::vector<int> fServerRows;
    int fOpenState = kABClosed;
    bool fSelectionIndexIsSet = false;
    std::string fLastAddress;
    DocumentPane* fTabPane = nullptr;
};

extern NNewAddrBook* gAddressBook;
