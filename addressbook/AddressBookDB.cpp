/*
 * Answers what the window, drags and connections ask of the stored address book, and files changes
 * in it. Objects travel as ids: methods read the attributes from store_ when they need them, and a
 * change edits that copy and writes it back. Groups are recognised by sort index, which steers how
 * an entry's original is looked up and much of what the window allows. OpenStore comes first, then
 * PrepareDB, since filing a recent connection needs the Recent group to exist. Trouble with
 * opening or saving reaches the observers as finished text.
 */
#include "addressbook/AddressBookDB.h"

#include <QDateTime>
#include <QLocale>

#include "addressbook/ServerArchive.h"
#include "platform/StringTable.h"
#include "services/NAppHelp.h"

namespace {

struct SFixedGroup {
    std::int64_t sortIndex;
    const char* name;
    bool isSpecial;
    bool isEditable;
};

// Made once, in this order, when missing.
constexpr SFixedGroup kFixedGroups[] = {
    {kGroupLocalNetwork, "Local Network", true, false},
    {kGroupBonjour, "Bonjour", true, false},
    {kGroupRecent, "Recent", false, false},
    {kGroupQuickConnect, "Quick Connect", false, false},
    {kGroupLocalFavorites, "Local Favorites", true, false},
    {kGroupSeparator, "-zova-sep-", true, false},
    {kGroupMyServers, "My Servers", false, true},
};

// The last component of a remote folder ("/pub/files/" gives "files"); the
// whole text when that component is empty.
std::string LastFolderComponent(const std::string& folder) {
    std::string trimmed = folder;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    // Both "/" and "//" come out as "/", and a text without a slash is kept whole.
    std::string last = slash == std::string::npos || trimmed.size() == 1 ? trimmed : trimmed.substr(slash + 1);
    return last.empty() ? folder : last;
}

// A message of the string table with its "%@" marks filled in order.
std::string FilledMessage(const char* key, std::initializer_list<std::string> values) {
    std::string text = plat::LocalizedString(key).ToUTF8();
    // The search resumes behind each inserted value, so a "%@" inside a path is not taken for a
    // mark: "%@ to %@" with "a%@b" and "c" gives "a%@b to c". Values beyond the last mark are
    // dropped.
    std::size_t from = 0;
    for (const std::string& value : values) {
        const std::size_t at = text.find("%@", from);
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

std::string MediumDateTime(const plat::Date& date) {
    // Qt counts milliseconds from the epoch, hence the factor 1000; the result is local time in
    // the default locale's short format.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.seconds * 1000));
    return QLocale().toString(when.toLocalTime(), QLocale::ShortFormat).toStdString();
}

}  // namespace

CAddressBookDB::CAddressBookDB(SAddressBookServices services, IAddressBookObserver* observer)
    : services_(std::move(services)) {
    // A caller may hand over an empty function in place of the default; now is called unchecked
    // everywhere else.
    if (!services_.now) services_.now = DateNow;
    if (observer != nullptr) observers_.push_back(observer);
}

void CAddressBookDB::AddObserver(IAddressBookObserver* observer) {
    if (observer != nullptr && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

// Tell walks a copy of the list, so removing an observer during a notification is allowed, but it
// may still be called in that round and has to stay alive until the round ends.
void CAddressBookDB::RemoveObserver(IAddressBookObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

// The searches end first because they report to this object. StopPABRdv may still tell the
// observers, so those registered must outlive the address book or be removed before.
CAddressBookDB::~CAddressBookDB() {
    StopRdv();
    StopPABRdv();
    ReleaseDB();
}

// --- The store ---

bool CAddressBookDB::OpenStore(const std::string& path) {
    if (!store_.Open(path)) {
        const std::string text = FilledMessage(kMsgStoreUnopened, {path});
        Tell([&](IAddressBookObserver& o) { o.StoreProblem(text); });
        return false;
    }
    if (!store_.SetAsidePath().empty()) {
        const std::string text = FilledMessage(kMsgStoreSetAside, {path, store_.SetAsidePath()});
        Tell([&](IAddressBookObserver& o) { o.StoreProblem(text); });
    }
    // The look-up captures this and is installed outside the object, which is why ReleaseDB takes
    // it away again. The caller's record is written only on success.
    NAddressBook::SetServerLookup([this](const plat::UString& uri, CServerInfo& record) {
        std::optional<ABObjectID> server = GetEntryForObjectURL(uri.ToUTF8());
        if (!server || server->entity != EABEntity::Server) return false;
        SServerConversion converted = CServerInfoOf(*server);
        // A record that could not be connected is no record for a droplet.
        if (!converted.CanConnect()) return false;
        record = converted.record;
        return true;
    });
    return true;
}

void CAddressBookDB::ReleaseDB() {
    if (!store_.IsOpen()) return;
    NAddressBook::SetServerLookup({});
    store_.Close();
}

// Unlike Save, this tells the observers nothing; StoreRecentConnection and ChangeServer report a
// failure themselves.
bool CAddressBookDB::QuickSave() { return store_.QuickSave(); }

bool CAddressBookDB::Save() {
    // No open store or no changes counts as success, so quitting with an unopened book raises no
    // message.
    if (!store_.IsOpen() || !store_.HasChanges()) return true;
    if (store_.Save()) return true;
    const std::string text = FilledMessage(kMsgSaveFailed, {});
    Tell([&](IAddressBookObserver& o) { o.StoreProblem(text); });
    return false;
}

int CAddressBookDB::PrepareDB() {
    int made = 0;
    for (const SFixedGroup& fixed : kFixedGroups) {
        // Found by sort index, not name, so a renamed fixed group is not made twice. With two of
        // the seven missing the answer is 2, and a second call gives 0.
        if (GetEntryFromTable(fixed.sortIndex)) continue;
        SGroupAttributes group = SGroupAttributes::Inserted(services_.now());
        group.name = fixed.name;
        group.sortIndex = fixed.sortIndex;
        group.isSpecialGroup = fixed.isSpecial;
        group.isEditable = fixed.isEditable;
        if (store_.InsertGroup(group)) ++made;
    }
    if (made > 0) Save();
    return made;
}

// --- New objects and copies ---

std::optional<ABObjectID> CAddressBookDB::InsertNewServer(const ABObjectID& group) {
    return store_.InsertServer(group, SServerAttributes::Inserted(services_.now()));
}

std::optional<ABObjectID> CAddressBookDB::InsertNewPath(const ABObjectID& server) {
    return store_.InsertPath(server, SPathAttributes::Inserted(services_.now()));
}

std::optional<ABObjectID> CAddressBookDB::NewGroupWithName(const std::string& name) {
    SGroupAttributes group = SGroupAttributes::Inserted(services_.now());
    group.name = name;
    group.isSpecialGroup = false;
    // Groups made here share this one index, so only their ids tell them apart; GetEntryFromTable
    // cannot pick out a particular one.
    group.sortIndex = kGroupUser;
    return store_.InsertGroup(group);
}

std::optional<ABObjectID> CAddressBookDB::CopyServer(const SServerAttributes& source, const ABObjectID& parent) {
    SServerAttributes copy = source;
    // Giving the copy its address as name keeps it in step with the look-ups, which ask for
    // NameOrAddress: an unnamed server at "host1" is copied as "host1" and sought as "host1".
    if (!copy.name || copy.name->empty()) copy.name = copy.address;
    return store_.InsertServer(parent, copy);
}

std::optional<ABObjectID> CAddressBookDB::InsertCopyWithParent(const ABObjectID& source, const ABObjectID& parent) {
    if (source.entity == EABEntity::Path) {
        std::optional<SPathAttributes> path = store_.ReadPath(source);
        return path ? store_.InsertPath(parent, *path) : std::nullopt;
    }
    // A group as source ends up without attributes here and gives nothing.
    std::optional<SServerAttributes> server =
        source.entity == EABEntity::Server ? store_.ReadServer(source) : std::nullopt;
    if (!server) return std::nullopt;
    std::optional<ABObjectID> copy = CopyServer(*server, parent);
    if (!copy) return std::nullopt;
    // Recursion goes one level deep, as a path takes the first branch. A path that fails to copy
    // does not undo the server.
    for (const ABObjectID& path : store_.PathsOf(source)) InsertCopyWithParent(path, *copy);
    return copy;
}

// Takes over the attributes alone; children of the in-memory record are not filed.
std::optional<ABObjectID> CAddressBookDB::InsertCopyWithParent(const NServerNode1& source, const ABObjectID& parent) {
    return CopyServer(source.Attributes(), parent);
}

// --- Look-ups ---

std::optional<ABObjectID> CAddressBookDB::GetEntryFromTable(std::int64_t sortIndex) const {
    return store_.GroupWithSortIndex(sortIndex);
}

std::optional<ABObjectID> CAddressBookDB::GetEntryForObjectID(const ABObjectID& id) const {
    if (!store_.Exists(id)) return std::nullopt;
    return id;
}

std::optional<ABObjectID> CAddressBookDB::GetEntryForObjectURL(const std::string& uri) const {
    std::optional<ABObjectID> id = ABObjectID::FromURI(uri);
    return id ? GetEntryForObjectID(*id) : std::nullopt;
}

std::optional<ABObjectID> CAddressBookDB::GetServer(const ABObjectID& entry, const ABObjectID& group) const {
    std::optional<SServerAttributes> server = store_.ReadServer(entry);
    if (!server) return std::nullopt;
    SServerMatch match;
    // Entry and copy are compared by name, address and user because a copy keeps no reference to
    // the server it came from.
    match.name = server->NameOrAddress();
    match.address = server->address;
    match.user = server->user;
    match.parent = group;
    return store_.FindServer(match);
}

std::vector<ABObjectID> CAddressBookDB::GetPathsOf(const ABObjectID& server) const { return store_.PathsOf(server); }

std::optional<std::int64_t> CAddressBookDB::SortIndexOfParent(const ABObjectID& entry) const {
    std::optional<ABObjectID> parent = store_.ParentOf(entry);
    if (!parent) return std::nullopt;
    std::optional<SGroupAttributes> group = store_.ReadGroup(*parent);
    return group ? std::optional<std::int64_t>(group->sortIndex) : std::nullopt;
}

// The group holding the entry decides how strictly to match; an entry whose parent is not a
// readable group has no original.
std::optional<ABObjectID> CAddressBookDB::GetOryginalOf(const ABObjectID& entry) const {
    std::optional<SServerAttributes> server = store_.ReadServer(entry);
    std::optional<ABObjectID> parent = store_.ParentOf(entry);
    std::optional<std::int64_t> sortIndex = SortIndexOfParent(entry);
    if (!server || !parent || !sortIndex) return std::nullopt;
    SServerMatch match;
    match.name = server->NameOrAddress();
    match.address = server->address;
    match.user = server->user;
    match.parent = *parent;
    if (*sortIndex == kGroupQuickConnect) {
        match.matchName = false;
        return store_.FindServer(match);
    }
    if (*sortIndex == kGroupRecent) {
        // A copy of a server renamed since is still found by address and user.
        match.insideParent = false;
        // Trying the name first tells apart servers that share address and user: with "Work" and
        // "Test" both on host1 for the same user, a copy called "Test" leads to "Test". Only when
        // that fails is the name left out.
        if (std::optional<ABObjectID> named = store_.FindServer(match)) return named;
        match.matchName = false;
        return store_.FindServer(match);
    }
    return store_.FindServer(match);
}

SServerConversion CAddressBookDB::CServerInfoOf(const ABObjectID& server) const {
    std::optional<SServerAttributes> attributes = store_.ReadServer(server);
    // The two record methods call each other, but without an entry CServerInfoOfOryginal goes
    // straight to its blank record, so this cannot loop.
    if (!attributes) return CServerInfoOfOryginal(std::nullopt);
    return ServerInfoFromAttributes(*attributes, EServerNameRule::kStoredServer, server);
}

SServerConversion CAddressBookDB::CServerInfoOfOryginal(const std::optional<ABObjectID>& entry) const {
    if (entry && store_.Exists(*entry)) {
        std::optional<ABObjectID> original = GetOryginalOf(*entry);
        return CServerInfoOf(original ? *original : *entry);
    }
    // Reached without an entry and also for one deleted since. The fields are set one by one so
    // that the result does not hang on the defaults of CServerInfo.
    SServerConversion empty;
    CServerInfo& record = empty.record;
    record.passive = false;
    record.unicode = 0;
    record.keepsec = 0;
    record.permval = 0;
    record.OSType = 0;
    record.remote = plat::UString();
    record.getfile = plat::UString();
    record.icon = plat::UString();
    return empty;
}

bool CAddressBookDB::LoadServer(CServerInfo* record, const std::string& name) const {
    std::optional<ABObjectID> server = store_.FindServerNamed(name);
    if (!server) return false;
    // A null record turns the call into a plain test for the name. True says only that the name
    // was found, not that the record can connect.
    if (record != nullptr) *record = CServerInfoOfOryginal(server).record;
    return true;
}

std::vector<ABObjectID> CAddressBookDB::AllServerIds() const {
    std::vector<ABObjectID> servers;
    for (const ABObjectID& group : store_.Groups(kFirstUserGroupIndex))
        for (const ABObjectID& server : store_.ServersOf(group)) servers.push_back(server);
    return servers;
}

// Follows the order of AllServerIds, so while the book is unchanged equal positions in both lists
// mean the same server; names may repeat.
std::vector<std::string> CAddressBookDB::AllServerNames() const {
    std::vector<std::string> names;
    for (const ABObjectID& server : AllServerIds()) names.push_back(NameOf(server));
    return names;
}

// --- Archives ---

plat::Dictionary CAddressBookDB::ArchiveOfServer(const ABObjectID& server) {
    return plat::Dictionary{{kArchiveURIKey, plat::Value(server.URI().c_str())}};
}

CAddressBookDB::SArchivedEntry CAddressBookDB::EntryFromArchive(const plat::Dictionary& archive) const {
    SArchivedEntry entry;
    auto uri = archive.find(kArchiveURIKey);
    // The presence of the key decides, not its worth: a URI that is not text, or that names a
    // group, a path or a deleted server, leaves both fields empty and is not decoded as a record.
    if (uri == archive.end()) {
        entry.record = NServerNode1::Decode(archive);
        return entry;
    }
    if (const plat::UString* text = uri->second.AsString()) {
        std::optional<ABObjectID> object = GetEntryForObjectURL(text->ToUTF8());
        if (object && object->entity == EABEntity::Server) entry.stored = object;
    }
    return entry;
}

// --- Recent connections ---

std::optional<ABObjectID> CAddressBookDB::StoreRecentConnection(const std::optional<ABObjectID>& server) {
    if (!server) return std::nullopt;
    // Filed while the server editor is open, it saves nothing of the editor's.
    CBookmarksStore::OutsideEditSession outside(store_);
    std::optional<ABObjectID> recent = GetEntryFromTable(kGroupRecent);
    std::optional<ABObjectID> entry = GetEntryForObjectID(*server);
    if (!recent || !entry || entry->entity != EABEntity::Server) return std::nullopt;
    // An existing copy is used again, so connecting twice to the same server leaves one entry with
    // the later date.
    std::optional<ABObjectID> copy = GetServer(*entry, *recent);
    if (!copy) copy = InsertCopyWithParent(*entry, *recent);
    if (!copy) return std::nullopt;
    std::optional<SServerAttributes> attributes = store_.ReadServer(*copy);
    if (!attributes) return std::nullopt;
    // A reused copy gets only its date renewed; its other fields stay as first copied, and current
    // details come through GetOryginalOf.
    attributes->date = services_.now();
    store_.WriteServer(*copy, *attributes);
    // A failed save is reported, yet the copy is still returned because it exists in the open
    // store.
    if (!QuickSave()) {
        const std::string text = FilledMessage(kMsgSaveFailed, {});
        Tell([&](IAddressBookObserver& o) { o.StoreProblem(text); });
    }
    return copy;
}

bool CAddressBookDB::ChangeServer(const std::optional<ABObjectID>& server,
                                  const std::function<bool(SServerAttributes&)>& change) {
    if (!server) return false;
    CBookmarksStore::OutsideEditSession outside(store_);
    std::optional<ABObjectID> entry = GetEntryForObjectID(*server);
    if (!entry || entry->entity != EABEntity::Server) return false;
    std::optional<SServerAttributes> attributes = store_.ReadServer(*entry);
    // change works on a copy of the attributes, so when it refuses, the stored server is
    // untouched. After the write, a failed save also gives false, although the edit itself stays
    // pending in the store.
    if (!attributes || !change(*attributes) || !store_.WriteServer(*entry, *attributes)) return false;
    if (!QuickSave()) {
        const std::string text = FilledMessage(kMsgSaveFailed, {});
        Tell([&](IAddressBookObserver& o) { o.StoreProblem(text); });
        return false;
    }
    return true;
}

bool CAddressBookDB::RememberLogin(const std::optional<ABObjectID>& server, const std::string& user,
                                   const std::string& password) {
    return ChangeServer(server, [&](SServerAttributes& attributes) {
        attributes.user = user;
        // The answer of SetPlainPassword decides the whole change: when it is false, the new user
        // is not stored either.
        return attributes.SetPlainPassword(password);
    });
}

bool CAddressBookDB::SetDefaultFolder(const std::optional<ABObjectID>& server, const std::string& folder) {
    return ChangeServer(server, [&](SServerAttributes& attributes) {
        attributes.rfolder = folder;
        return true;
    });
}

bool CAddressBookDB::RememberProxyMethod(const std::optional<ABObjectID>& server, std::uint16_t method) {
    return ChangeServer(server, [method](SServerAttributes& attributes) {
        // Stored as the records carry it: ServerConversion reads it back so.
        attributes.proxy = method;
        // Method 0 means no proxy is set; 2, for example, stores proxy 2 with proxySet true.
        attributes.proxySet = method != 0;
        return true;
    });
}

// --- What the window shows ---

std::string CAddressBookDB::NameOf(const ABObjectID& id) const {
    // Only an unset or unreadable group or path name becomes kNoName; a name set to empty text
    // stays empty, and a server that is gone gives empty text too.
    switch (id.entity) {
        case EABEntity::Group: {
            std::optional<SGroupAttributes> group = store_.ReadGroup(id);
            return group && group->name ? *group->name : kNoName;
        }
        case EABEntity::Path: {
            std::optional<SPathAttributes> path = store_.ReadPath(id);
            return path && path->name ? *path->name : kNoName;
        }
        case EABEntity::Server: {
            std::optional<SServerAttributes> server = store_.ReadServer(id);
            return server ? server->NameOrAddress().value_or("") : std::string();
        }
    }
    return kNoName;
}

std::string CAddressBookDB::NameAddressOf(const ABObjectID& server) const {
    std::optional<SServerAttributes> attributes = store_.ReadServer(server);
    if (!attributes) return {};
    std::string text = attributes->NameOrAddress().value_or("") + "\n";
    std::optional<std::int64_t> sortIndex = SortIndexOfParent(server);
    const bool dated = sortIndex && (*sortIndex == kGroupRecent || *sortIndex == kGroupQuickConnect);
    // A Recent entry without a date falls back to its address. For "Work" with the folder
    // "/pub/files/" the second line is the time followed by " -> files".
    if (dated && attributes->date) text += MediumDateTime(*attributes->date);
    else text += attributes->address.value_or("");
    if (attributes->rfolder && !attributes->rfolder->empty())
        text += " -> " + LastFolderComponent(*attributes->rfolder);
    return text;
}

bool CAddressBookDB::ChildrenRemovable(const ABObjectID& group) const {
    std::optional<SGroupAttributes> attributes = store_.ReadGroup(group);
    if (!attributes) return false;
    // Local Favorites is made as a special group, so it needs its own exception here.
    return attributes->sortIndex == kGroupLocalFavorites || !attributes->isSpecialGroup;
}

bool CAddressBookDB::CanDelete(const ABObjectID& group) const {
    std::optional<SGroupAttributes> attributes = store_.ReadGroup(group);
    // The comparison is strict, so My Servers itself cannot be deleted.
    return attributes && attributes->sortIndex > kGroupMyServers;
}

// --- What the window's controls follow ---

namespace {

// The highest sort index to which servers cannot be added: 39 is refused, 40 is accepted.
constexpr std::int64_t kLastFixedGroupIndex = 39;

}  // namespace

bool CAddressBookDB::CanAddServer(const std::vector<ABObjectID>& selectedGroups) const {
    if (selectedGroups.size() != 1) return false;
    std::optional<SGroupAttributes> group = store_.ReadGroup(selectedGroups.front());
    return group && group->sortIndex > kLastFixedGroupIndex;
}

bool CAddressBookDB::CanEditServer(const std::vector<ABObjectID>& selectedGroups, std::size_t selectedServers) const {
    if (selectedGroups.size() != 1 || selectedServers != 1) return false;
    std::optional<SGroupAttributes> group = store_.ReadGroup(selectedGroups.front());
    // This goes by the special flag, not the index, so Recent and Quick Connect, which PrepareDB
    // makes without it, qualify.
    return group && !group->isSpecialGroup;
}

bool CAddressBookDB::IsBonjourGroup(const std::vector<ABObjectID>& selectedGroups) const {
    if (selectedGroups.empty()) return false;
    std::optional<SGroupAttributes> group = store_.ReadGroup(selectedGroups.front());
    return group && group->sortIndex == kGroupBonjour;
}

bool CAddressBookDB::GroupSelectionChanged(const std::vector<ABObjectID>& selectedGroups) {
    std::optional<SGroupAttributes> group =
        selectedGroups.size() == 1 ? store_.ReadGroup(selectedGroups.front()) : std::nullopt;
    if (group && group->sortIndex == kGroupLocalNetwork) {
        // Choosing the group again restarts the search and empties the list first. The answer is
        // true even when no discovery system could be had, since the view is shown either way.
        StartPABRdv();
        return true;
    }
    StopPABRdv();
    return false;
}
