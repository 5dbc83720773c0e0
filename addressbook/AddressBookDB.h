// The address book's data side: the store and its fixed groups, the look-ups
// the rest of the program asks of it, the "Recent" group, the computed
// children of "Bonjour" and "Local Favorites", and the two Bonjour searches
// that feed "Bonjour" and "Local Network". The address-book window builds on
// it. Main thread only.
#pragma once

#include <netinet/in.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/ABObjectID.h"
#include "addressbook/BookmarksStore.h"
#include "addressbook/NBonjour.h"
#include "addressbook/NServerNode1.h"
#include "addressbook/ServerConversion.h"
#include "platform/FileRef.h"

// One item of the local favourites menu.
struct SFavoriteMenuItem {
    std::string title;
    int tag = 0;  // above kSideBarTagBase: a side-bar place
    // The item's file; none for items that stand for nothing.
    std::optional<plat::FSSpec> spec;
};
inline constexpr int kSideBarTagBase = 1000;

// What the address book asks of the rest of the program.
struct SAddressBookServices {
    std::function<plat::Date()> now = DateNow;
    // The local favourites menu.
    std::function<std::vector<SFavoriteMenuItem>()> favoritesMenu{};
    // The place of a side-bar index; none when it cannot be resolved.
    std::function<std::optional<plat::FSSpec>(int index)> sideBarPlace{};
    std::function<void()> refreshSideBar{};
    // This computer's IPv4 address.
    std::function<std::optional<in_addr>()> myIPAddress{};
    // A service-discovery system for one Bonjour search.
    std::function<std::unique_ptr<IServiceDiscovery>()> makeDiscovery{};
};

// Told when something shown must be drawn again or reported.
class IAddressBookObserver {
public:
    virtual ~IAddressBookObserver() = default;
    virtual void GroupChildrenChanged(std::int64_t sortIndex) {}
    virtual void PublishedBooksChanged() {}
    // A store that cannot be opened, was set aside or cannot be saved, in words.
    virtual void StoreProblem(const std::string& text) {}
};

// What StoreProblem says, from the string table: a store that cannot be
// opened (its file), a damaged one set aside (its file, where it was kept),
// a save that failed.
inline constexpr const char* kMsgStoreUnopened = "MsgABStoreUnopened";
inline constexpr const char* kMsgStoreSetAside = "MsgABStoreSetAside";
inline constexpr const char* kMsgSaveFailed = "MsgABSaveFailed";

// The search user data of the two Bonjour searches.
inline constexpr const char* kBonjourHostsUserData = "RDV";
inline constexpr const char* kPublishedBooksUserData = "PAB";
inline constexpr const char* kFtpServiceType = "_ftp._tcp.";

class CAddressBookDB : private IBonjourDelegate {
public:
    explicit CAddressBookDB(SAddressBookServices services, IAddressBookObserver* observer = nullptr);
    // Observers are not owned; each is told everything, in the order added.
    void AddObserver(IAddressBookObserver* observer);
    void RemoveObserver(IAddressBookObserver* observer);
    ~CAddressBookDB() override;
    CAddressBookDB(const CAddressBookDB&) = delete;
    CAddressBookDB& operator=(const CAddressBookDB&) = delete;

    // --- The store ---
    // Opens the store and installs the address book's server look-up for
    // droplets. A store that cannot be opened is reported once and the
    // address book goes on empty; a damaged one set aside is reported once,
    // naming both files, and the address book goes on with a new one.
    bool OpenStore(const std::string& path = CBookmarksStore::DefaultPath());
    void ReleaseDB();
    CBookmarksStore& Store() { return store_; }
    plat::Date Now() const { return services_.now(); }
    // Commits pending edits; false when that fails (the edits stay).
    bool QuickSave();
    // The save at quit and after the groups are made; a failure is reported.
    bool Save();

    // Makes the fixed groups that are missing; saves when it made any.
    // Answers how many it made.
    int PrepareDB();

    // --- New objects and copies ---
    std::optional<ABObjectID> InsertNewServer(const ABObjectID& group);
    std::optional<ABObjectID> InsertNewPath(const ABObjectID& server);
    std::optional<ABObjectID> NewGroupWithName(const std::string& name);
    // A copy under `parent`; a server's copy takes its paths along and its
    // address as name when it has none.
    std::optional<ABObjectID> InsertCopyWithParent(const ABObjectID& source, const ABObjectID& parent);
    std::optional<ABObjectID> InsertCopyWithParent(const NServerNode1& source, const ABObjectID& parent);

    // --- Look-ups ---
    std::optional<ABObjectID> GetEntryFromTable(std::int64_t sortIndex) const;
    // The object when it still exists.
    std::optional<ABObjectID> GetEntryForObjectID(const ABObjectID& id) const;
    std::optional<ABObjectID> GetEntryForObjectURL(const std::string& uri) const;
    std::optional<ABObjectID> GetServer(const ABObjectID& entry, const ABObjectID& group) const;
    std::vector<ABObjectID> GetPathsOf(const ABObjectID& server) const;
    // The stored server an entry stands for (Recent and Quick Connect hold
    // copies, found again by address and user).
    std::optional<ABObjectID> GetOryginalOf(const ABObjectID& entry) const;
    // The connection record of the entry's original, else of the entry;
    // without an entry a record of zeros and empty texts.
    SServerConversion CServerInfoOfOryginal(const std::optional<ABObjectID>& entry) const;
    // The record of a stored server itself.
    SServerConversion CServerInfoOf(const ABObjectID& server) const;
    // The first server of that name; false (record untouched) when none.
    bool LoadServer(CServerInfo* record, const std::string& name) const;
    std::vector<std::string> AllServerNames() const;
    std::vector<ABObjectID> AllServerIds() const;

    // --- Archives (drags) ---
    // A stored server archives as its object's URI alone.
    static plat::Dictionary ArchiveOfServer(const ABObjectID& server);
    struct SArchivedEntry {
        std::optional<ABObjectID> stored;    // the very object of this store
        std::optional<NServerNode1> record;  // an entry that is not stored
    };
    // A stored server's archive gives that object while it exists (nothing
    // when it is gone); any other archive an in-memory record.
    SArchivedEntry EntryFromArchive(const plat::Dictionary& archive) const;

    // --- Recent connections ---
    // One Recent copy per name, address and user, dated at each use.
    std::optional<ABObjectID> StoreRecentConnection(const std::optional<ABObjectID>& server);
    // A log-in retyped with "Remember": the stored server takes the user and
    // password and the book is saved. False when the server is gone.
    bool RememberLogin(const std::optional<ABObjectID>& server, const std::string& user, const std::string& password);
    // The stored server opens `folder` after its log-in from now on; the book is
    // saved. False when the server is gone or the save failed.
    bool SetDefaultFolder(const std::optional<ABObjectID>& server, const std::string& folder);
    // The proxy method a log-in found: the stored server takes it and the
    // book is saved. False when the server is gone.
    bool RememberProxyMethod(const std::optional<ABObjectID>& server, std::uint16_t method);

    // --- What the window shows ---
    // "no name" for an unset group or path name; a server's address when it
    // has no name.
    std::string NameOf(const ABObjectID& id) const;
    // A server's two display lines: its name, then its address, or for
    // Recent and Quick Connect the time of last use, plus " -> " and the last
    // component of its remote folder.
    std::string NameAddressOf(const ABObjectID& server) const;
    bool ChildrenRemovable(const ABObjectID& group) const;
    bool CanDelete(const ABObjectID& group) const;

    // --- Computed children ---
    std::vector<NServerNode1> ChildrenForGroup(const ABObjectID& group);
    std::vector<NServerNode1> FavoriteItemsSet();
    const std::vector<NServerNode1>& BonjourNodes() const { return bonjourNodes_; }
    const std::vector<NServerNode1>& PABNodes() const { return pabNodes_; }
    // The host of a published book listed under that name; none when it went.
    const NServerNode1* PABNode(const std::string& name) const;
    // A host's book as read: its servers become the host's children, with the
    // host as their parent. Dropped (false) when the host went, or announces
    // another address or port than the one read, since the read began.
    bool SetPublishedBook(const std::string& hostName, const std::string& address, std::int64_t port,
                          std::vector<NServerNode1> servers);
    // Someone else filed servers in the group: the observers show them.
    void TellChildrenChanged(std::int64_t sortIndex) {
        Tell([&](IAddressBookObserver& o) { o.GroupChildrenChanged(sortIndex); });
    }

    // --- What the window's controls follow ---
    // One group selected, a user group: servers can be added to it.
    bool CanAddServer(const std::vector<ABObjectID>& selectedGroups) const;
    // One group selected, not special, and one of its servers.
    bool CanEditServer(const std::vector<ABObjectID>& selectedGroups, std::size_t selectedServers) const;
    // The first selected group is "Bonjour".
    bool IsBonjourGroup(const std::vector<ABObjectID>& selectedGroups) const;
    // The group selection changed: "Local Network" alone shows the published
    // address books and searches for them; anything else stops that search.
    // Answers whether the published books are shown.
    bool GroupSelectionChanged(const std::vector<ABObjectID>& selectedGroups);

    // --- Bonjour ---
    void StartRdv();
    void StopRdv();
    void StartPABRdv();
    void StopPABRdv();
    bool SearchingPublishedBooks() const { return pabBonjour_ != nullptr; }
    void AddFoundHost(const SFoundHost& host, const std::string& userData) override;

private:
    // Reads the stored server, lets `change` edit it, writes it and saves; false when a step fails.
    bool ChangeServer(const std::optional<ABObjectID>& server, const std::function<bool(SServerAttributes&)>& change);
    std::optional<ABObjectID> CopyServer(const SServerAttributes& source, const ABObjectID& parent);
    std::optional<std::int64_t> SortIndexOfParent(const ABObjectID& entry) const;
    std::unique_ptr<NBonjour> NewSearch(const char* type, const char* userData);
    // The children's parent pointers follow their hosts after the list changed.
    void RelinkPABChildren();
    template <typename Call>
    void Tell(Call call) {
        for (IAddressBookObserver* observer : std::vector<IAddressBookObserver*>(observers_)) call(*observer);
    }

    SAddressBookServices services_;
    std::vector<IAddressBookObserver*> observers_;
    CBookmarksStore store_;
    std::unique_ptr<NBonjour> bonjour_;
    std::unique_ptr<NBonjour> pabBonjour_;
    std::vector<NServerNode1> bonjourNodes_;  // one per name
    std::vector<NServerNode1> pabNodes_;
};
