/*
 * Runs the address book: it holds the selected rows, fills the table models from the store, and
 * carries out adding, removing, dropping, importing, exporting and connecting. The selected group
 * decides which servers are shown and the selected server which paths, so refreshes run in that
 * order: groups, servers, paths. Selections are kept as row numbers, which a reload makes stale,
 * so ReloadGroups and ReloadServers remember ids and look the rows up again. Edits in the server
 * editor end in AcceptChanges or CancelChanges.
 */
#include "addressbook/window/NNewAddrBook.h"

#include <QMimeData>

#include <algorithm>

#include "addressbook/window/ABDragPayload.h"
#include "seams/Required.h"
#include "seams/Scheduler.h"
#include "seams/SettingsStore.h"
#include "seams/Strings.h"
#include "services/ui/logic/ValueTransformers.h"

// Not an owner. The constructor points it at the new object, and the destructor clears it only if
// it still points at the one going away, so a newer address book is not forgotten.
NNewAddrBook* gAddressBook = nullptr;

namespace {

// Fills only the first "%@" and returns a text without one unchanged. The inserted name is not
// searched again, so a name that itself contains "%@" stays as it is.
QString Filled(const QString& text, const QString& name) {
    QString out = text;
    const qsizetype at = out.indexOf(QStringLiteral("%@"));
    if (at >= 0) out.replace(at, 2, name);
    return out;
}

}  // namespace

// Members are initialised in the order of their declaration, so fServices must be declared ahead
// of the models, the editor and the timers. They read fServices because the parameter has been
// moved from by then.
NNewAddrBook::NNewAddrBook(Services services, QObject* parent)
    : QObject(parent),
      fServices(std::move(services)),
      fGroups(fServices.db),
      fServers(fServices.db),
      fPaths(fServices.db),
      fPublished(fServices.db),
      fReader([this](PublishedBookReader::SRead read) { PublishedBookRead(std::move(read)); },
              fServices.publishedBookWaitSeconds),
      fEditor({fServices.db, fServices.strings, fServices.isUserAuthorized, fServices.anonymousPassword,
               fServices.setAnonymousPassword, fServices.reachability}),
      fTimers(fServices.scheduler) {
    // The quick connect comes later (SetOpenQuickConnect); the others stand from the start.
    seams::Require(fServices.makeConnection, "the address book", "the connections it opens");
    seams::Require(fServices.serversMoved, "the address book", "the windows told of moved servers");
    seams::Require(fServices.serverRemoving, "the address book", "the windows told of removed servers");
    seams::Require(fServices.alert, "the address book", "its alerts");
    seams::Require(fServices.pathExists, "the address book", "the check that a favourite's path exists");
    seams::Require(fServices.isApplicationBundle, "the address book", "the check for application bundles");
    gAddressBook = this;
    // The handlers capture this. The models that hold them are members, so they go away together
    // with the object they call.
    fGroups.dropHandler = [this](const QMimeData* data, Qt::DropAction action, int row, bool between, bool perform) {
        return HandleGroupDrop(data, action, row, between, perform);
    };
    fPublished.openHost = [this](const std::string& host) { OpenPublishedHost(host); };
    fPublished.isReading = [this](const std::string& host) { return fReader.IsReading(host); };
    fServices.db.AddObserver(this);
    ReloadGroups();
}

NNewAddrBook::~NNewAddrBook() {
    // The counterpart of AddObserver in the constructor; without it the database could still
    // notify an object that no longer exists.
    fServices.db.RemoveObserver(this);
    if (gAddressBook == this) gAddressBook = nullptr;
}

void NNewAddrBook::GroupChildrenChanged(std::int64_t sortIndex) {
    // A computed group shown now follows its hosts as they come and go.
    if (FirstGroupSortIndex() == sortIndex) ReloadServers();
}

void NNewAddrBook::PublishedBooksChanged() { fPublished.Reload(); }

// ---- Published books

void NNewAddrBook::SetPABView(bool shown) {
    // The signal is sent only for a real change, so callers can pass the current state again at no
    // cost.
    if (fPABView == shown) return;
    fPABView = shown;
    emit pabViewChanged(shown);
}

bool NNewAddrBook::OpenPublishedHost(const std::string& host) {
    const NServerNode1* node = fServices.db.PABNode(host);
    // Each host is read once: one that already has children, or whose read is still running, is
    // turned away. The servers themselves arrive later, in PublishedBookRead.
    if (!node || node->children || fReader.IsReading(host)) return false;
    const std::string address = node->address().value_or("");
    // For a published host the port to read from travels in the proxy attribute.
    const std::int64_t port = node->Attributes().proxy;
    if (address.empty() || port <= 0 || port > 65535) {
        // Nothing to connect to: the host shows no servers.
        fServices.db.SetPublishedBook(host, address, port, {});
        return false;
    }
    // The cast keeps the value because ports outside 1 to 65535 have returned above; 70000 would
    // otherwise wrap to 4464.
    return fReader.Read(host, address, static_cast<std::uint16_t>(port));
}

void NNewAddrBook::PublishedBookRead(PublishedBookReader::SRead read) {
    // A host gone or announcing another book meanwhile keeps nothing of this read.
    if (!fServices.db.SetPublishedBook(read.host, read.address, read.port, std::move(read.read.servers))) return;
    // The servers have been handed over by now, so a read that ended with a problem still shows
    // what it brought before the alert comes up.
    if (!read.read.problemKey.empty())
        fServices.alert(Filled(fServices.strings.Localized(read.read.problemKey.c_str()), QString::fromStdString(read.host)));
}

// ---- Where it is shown

void NNewAddrBook::setPNABOpenState(int state) {
    fOpenState = state;
    emit openStateChanged(state);
    // The saved group is restored once, the first time the address book is shown; later openings
    // keep the selection in memory. A missing setting reads as -1 and fails the range test, as
    // does a row beyond a list that has become shorter.
    if (!fSelectionIndexIsSet && state != kABClosed) {
        const std::int64_t saved = fServices.settings.integerValue(kABGroupSelectionKey, -1);
        if (saved >= 0 && saved < fGroups.rowCount()) SelectGroups({static_cast<int>(saved)});
        fSelectionIndexIsSet = true;
    }
    if (state == kABClosed) {
        fServices.db.StopRdv();
        fServices.db.StopPABRdv();
    } else {
        fServices.db.StartRdv();
        // Shown again with "Local Network" still selected: its search starts
        // again (a move between the window and a tab keeps the one running).
        if (!fServices.db.SearchingPublishedBooks()) SetPABView(fServices.db.GroupSelectionChanged(SelectedGroups()));
    }
}

// Answers true only when the address book is now to be shown in the asking tab. One already in its
// window stays there and the answer is false.
bool NNewAddrBook::ShowForTab(bool paneWantsWindow) {
    if (fOpenState == kABInWindow) return false;
    // Open in another tab: closing it first accepts the pending edits and lets go of the old pane.
    if (fOpenState == kABInTab) Close();
    if (paneWantsWindow || fServices.settings.boolValue(kABinWindowKey, false)) {
        setPNABOpenState(kABInWindow);
        return false;
    }
    setPNABOpenState(kABInTab);
    return true;
}

void NNewAddrBook::SwitchWindow(bool mainWindowExists) {
    if (fOpenState != kABInWindow) {
        Close();
        setPNABOpenState(kABInWindow);
        fServices.settings.setValue(kABinWindowKey, plat::Value(true));
        return;
    }
    // Without a main window there is no tab to move into, so the address book stays where it is
    // and only the preference is written.
    if (!mainWindowExists) {
        fServices.settings.setValue(kABinWindowKey, plat::Value(true));
        return;
    }
    AcceptChanges();
    fServices.settings.setValue(kABinWindowKey, plat::Value(false));
    // The state goes straight from window to tab without passing through kABClosed, which would
    // stop the running searches. That is why the edits are accepted above by a direct call and not
    // through Close.
    setPNABOpenState(kABInTab);
}

void NNewAddrBook::Close() {
    if (fOpenState == kABClosed) return;
    // A failed save is reported by AcceptChanges and does not keep the address book open.
    AcceptChanges();
    // The pane is forgotten here, so a caller that still needs it has to copy it before calling
    // Close, as DoubleClick does.
    fTabPane = nullptr;
    setPNABOpenState(kABClosed);
}

// ---- Selection

std::vector<ABObjectID> NNewAddrBook::SelectedGroups() const {
    std::vector<ABObjectID> ids;
    for (int row : fGroupRows)
        if (row >= 0 && row < fGroups.rowCount()) ids.push_back(fGroups.Rows()[row]);
    return ids;
}

std::int64_t NNewAddrBook::FirstGroupSortIndex() const {
    // Zero stands for no selection. With several groups selected, the first one speaks for all.
    return fGroupRows.empty() ? 0 : fGroups.SortIndexAt(fGroupRows.front());
}

void NNewAddrBook::SelectGroups(const std::vector<int>& rows) {
    fGroupRows.clear();
    // The separator row is never selected.
    for (int row : rows)
        if (row >= 0 && row < fGroups.rowCount() && fGroups.SortIndexAt(row) != kGroupSeparator) fGroupRows.push_back(row);
    // An empty selection leaves the setting alone, so the last group chosen is the one restored
    // next time.
    if (!fGroupRows.empty()) fServices.settings.setValue(kABGroupSelectionKey, plat::Value(fGroupRows.front()));
    SetPABView(fServices.db.GroupSelectionChanged(SelectedGroups()));
    // The selected servers belong to the group just left. They are cleared before the reload so
    // that ReloadServers does not try to carry them over, and the paths come last because they
    // depend on the server selection.
    fServerRows.clear();
    ReloadServers();
    ReloadPaths();
}

void NNewAddrBook::SelectServers(const std::vector<int>& rows) {
    fServerRows.clear();
    for (int row : rows)
        if (row >= 0 && row < fServers.rowCount()) fServerRows.push_back(row);
    ReloadPaths();
    // With several servers selected, the editor gets the first one, while ReloadPaths shows no
    // paths at all.
    fEditor.SetServer(SelectedServer());
}

std::optional<ABObjectID> NNewAddrBook::SelectedServer() const {
    if (fServerRows.empty()) return std::nullopt;
    // Computed rows, such as those of "Bonjour" and "Local Favorites", have no stored id, so they
    // give none even though a row is selected.
    return fServers.Rows()[fServerRows.front()].stored;
}

void NNewAddrBook::ReloadGroups() {
    // The ids are taken before the reload, because afterwards the same row number can mean another
    // group: one that moves from row 2 to row 4 is found again by its id. Groups that are gone
    // drop out. The servers are not refreshed here; callers do that when they need it.
    const std::vector<ABObjectID> kept = SelectedGroups();
    fGroups.Reload(fSort.GroupSortDescriptors());
    fGroupRows.clear();
    for (const ABObjectID& id : kept)
        if (const std::optional<int> row = fGroups.RowOf(id)) fGroupRows.push_back(*row);
}

void NNewAddrBook::ReloadServers() {
    std::vector<ABObjectID> kept;
    // This reads the old rows, so it must run before fServers.Reload. A computed row has no id to
    // remember and loses its selection.
    for (int row : fServerRows)
        if (const auto& stored = fServers.Rows()[row].stored) kept.push_back(*stored);
    const std::vector<ABObjectID> groups = SelectedGroups();
    // Only the first selected group is listed, even when several are selected.
    fServers.Reload(groups.empty() ? std::nullopt : std::optional(groups.front()),
                    fSort.ServerSortDescriptors(FirstGroupSortIndex()));
    fServerRows.clear();
    for (const ABObjectID& id : kept)
        if (const std::optional<int> row = fServers.RowOf(id)) fServerRows.push_back(*row);
    fEditor.SetServer(SelectedServer());
}

void NNewAddrBook::ReloadPaths() {
    fPaths.Reload(fServerRows.size() == 1 ? SelectedServer() : std::nullopt);
}

void NNewAddrBook::SelectStoredServer(const ABObjectID& server) {
    ReloadServers();
    // A server that is not in the group shown has no row here, and the selection then stays as
    // ReloadServers left it.
    if (const std::optional<int> row = fServers.RowOf(server)) {
        SelectServers({*row});
        emit scrollToServer(*row);
    }
}

// ---- Sorting

void NNewAddrBook::ServerHeaderClicked() {
    fSort.SetServerSortDescriptors();
    ReloadServers();
}

void NNewAddrBook::GroupHeaderClicked() {
    fSort.SetGroupSortDescriptors(fSort.GroupSortDescriptors());
    ReloadGroups();
}

// ---- Entries

void NNewAddrBook::SaveOrReport() {
    // A failed save is only reported: the change stays in the store and nothing is rolled back
    // here.
    if (!fServices.db.QuickSave())
        fServices.alert(fServices.strings.Localized("MsgABSaveFailed"));
}

std::optional<ABObjectID> NNewAddrBook::NewGroup() {
    // The guard lives until the function returns, so the insert and the save both fall within it.
    CBookmarksStore::OutsideEditSession outside(fServices.db.Store());
    std::optional<ABObjectID> group =
        fServices.db.NewGroupWithName(fServices.strings.Localized("NewGroup").toStdString());
    if (!group) return std::nullopt;
    SaveOrReport();
    ReloadGroups();
    if (const std::optional<int> row = fGroups.RowOf(*group)) emit scrollToGroup(*row);
    return group;
}

std::optional<ABObjectID> NNewAddrBook::NewServer() {
    const std::vector<ABObjectID> groups = SelectedGroups();
    if (groups.empty()) return std::nullopt;
    // Cancel in the editor takes the new server away again.
    fEditor.BeginSession();
    std::optional<ABObjectID> server = fServices.db.InsertNewServer(groups.front());
    if (!server) {
        // Ends the session opened just above, since there is no new server to edit.
        fEditor.Cancel();
        return std::nullopt;
    }
    if (std::optional<SServerAttributes> attributes = fServices.db.Store().ReadServer(*server)) {
        attributes->name = fServices.strings.Localized("NewServer").toStdString();
        fServices.db.Store().WriteServer(*server, *attributes);
    }
    // The selection has to come before AnimateDown, which returns at once when no stored server is
    // selected. Nothing is saved yet: that waits until the edits are accepted.
    SelectStoredServer(*server);
    AnimateDown(true);
    return server;
}

std::optional<std::string> NNewAddrBook::NextUniqueNameFrom(const std::string& name) const {
    // The leading :: reaches the free function of the same name; without it the name would find
    // this member, which does not take three arguments.
    return ::NextUniqueNameFrom(name, fServers.Names(), fGroupRows.size());
}

std::optional<ABObjectID> NNewAddrBook::DuplicateServer() {
    const std::vector<ABObjectID> groups = SelectedGroups();
    const std::optional<ABObjectID> source = SelectedServer();
    if (fServerRows.size() != 1 || !source || groups.empty()) return std::nullopt;
    CBookmarksStore::OutsideEditSession outside(fServices.db.Store());
    const std::optional<SServerAttributes> attributes = fServices.db.Store().ReadServer(*source);
    // The name is settled before the copy is made, so when none can be found no half-finished
    // duplicate is left in the group.
    const std::optional<std::string> name =
        attributes ? NextUniqueNameFrom(attributes->name.value_or("")) : std::nullopt;
    if (!name) return std::nullopt;
    std::optional<ABObjectID> copy = fServices.db.InsertCopyWithParent(*source, groups.front());
    if (!copy) return std::nullopt;
    if (std::optional<SServerAttributes> copied = fServices.db.Store().ReadServer(*copy)) {
        copied->name = *name;
        fServices.db.Store().WriteServer(*copy, *copied);
    }
    SelectStoredServer(*copy);
    SaveOrReport();
    return copy;
}

std::optional<ABObjectID> NNewAddrBook::AddPath() {
    const std::optional<ABObjectID> server = SelectedServer();
    if (!server) return std::nullopt;
    std::optional<ABObjectID> path = fServices.db.InsertNewPath(*server);
    if (!path) return std::nullopt;
    if (std::optional<SPathAttributes> attributes = fServices.db.Store().ReadPath(*path)) {
        // The new path gets a placeholder name for the user to edit. Unlike the overload below,
        // this one does not save.
        attributes->name = kNewPathName;
        fServices.db.Store().WritePath(*path, *attributes);
    }
    ReloadPaths();
    if (const std::optional<int> row = fPaths.RowOf(*path)) emit scrollToPath(*row);
    return path;
}

bool NNewAddrBook::AddPath(const std::string& path, const std::string& name, const std::string& type,
                           const ABObjectID& server) {
    CBookmarksStore::OutsideEditSession outside(fServices.db.Store());
    std::optional<ABObjectID> added = fServices.db.InsertNewPath(server);
    if (!added) return false;
    std::optional<SPathAttributes> attributes = fServices.db.Store().ReadPath(*added);
    if (!attributes) return false;
    attributes->path = path;
    attributes->name = name;
    attributes->type = type;
    if (!fServices.db.Store().WritePath(*added, *attributes)) return false;
    const bool saved = fServices.db.QuickSave();
    // Refreshed after a failed save too, because the path is in the store by then; the result
    // tells only whether the save worked.
    ReloadPaths();
    return saved;
}

bool NNewAddrBook::ShowRemoteFavoritesFor(const ABObjectID& server) {
    const std::optional<ABObjectID> parent = fServices.db.Store().ParentOf(server);
    if (!parent || parent->entity != EABEntity::Group) return false;
    const std::optional<int> groupRow = fGroups.RowOf(*parent);
    if (!groupRow) return false;
    SelectGroups({*groupRow});
    // Looked up only now, because SelectGroups has just refilled the server table with this
    // group's rows.
    const std::optional<int> serverRow = fServers.RowOf(server);
    if (!serverRow) return false;
    SelectServers({*serverRow});
    emit scrollToServer(*serverRow);
    return true;
}

bool NNewAddrBook::FavoritesTabSelectable() const {
    // Only "Recent" as the single selected group rules the tab out; no selection, or several
    // groups, leaves it selectable.
    return !(fGroupRows.size() == 1 && FirstGroupSortIndex() == kGroupRecent);
}

std::optional<std::vector<ABObjectID>> NNewAddrBook::GetPathsForRow(int row) const {
    if (row < 0 || row >= fServers.rowCount()) return std::nullopt;
    const auto& stored = fServers.Rows()[row].stored;
    // No value means there is no such row, while an empty list means a row without paths, which
    // includes every computed one.
    return stored ? fServices.db.GetPathsOf(*stored) : std::vector<ABObjectID>{};
}

bool NNewAddrBook::CanRemove() const {
    const std::vector<ABObjectID> groups = SelectedGroups();
    if (groups.empty()) return false;
    // With servers selected the question is about them, and their group's rule answers it;
    // otherwise it is about the group itself.
    if (!fServerRows.empty()) return fServices.db.ChildrenRemovable(groups.front());
    return fServices.db.CanDelete(groups.front());
}

void NNewAddrBook::RemoveGroup() { ConfirmRemoveFrom(true); }
void NNewAddrBook::RemoveServer() { ConfirmRemoveFrom(false); }

void NNewAddrBook::ConfirmRemoveFrom(bool groups) {
    const std::vector<int> rows = groups ? fGroupRows : fServerRows;
    if (rows.empty()) return;
    QString firstName;
    std::int64_t firstProtocol = 0;
    if (groups) {
        const ABObjectID first = fGroups.Rows()[rows.front()];
        if (!fServices.db.CanDelete(first)) return;  // the fixed groups stay
        firstName = QString::fromStdString(fServices.db.NameOf(first));
    } else {
        const SServerRow& first = fServers.Rows()[rows.front()];
        firstName = QString::fromStdString(first.node.Attributes().NameOrAddress().value_or(""));
        firstProtocol = first.node.Attributes().protocol;
    }
    const SRemoveWording wording = RemoveWording(groups, firstProtocol, rows.size());
    const SRemoveAlert alert{Filled(fServices.strings.Localized(wording.messageKey), firstName),
                             Filled(fServices.strings.Localized(wording.informativeKey), firstName),
                             fServices.strings.Localized(kRemoveButtonKey), fServices.strings.Localized(kCancelButtonKey)};
    // Without a way to ask, nothing is removed.
    if (!fServices.confirmRemove) return;
    // The rows are taken now: the selection may change while the alert is up.
    std::vector<SServerRow> serverRows;
    std::vector<ABObjectID> groupIds;
    for (int row : rows) {
        if (groups) groupIds.push_back(fGroups.Rows()[row]);
        else serverRows.push_back(fServers.Rows()[row]);
    }
    // The answer may come after this function has returned, so the rows, ids and wording are
    // captured as copies.
    fServices.confirmRemove(alert, [this, groups, wording, serverRows, groupIds](bool remove) {
        if (!remove) return;
        // Local favourites live in the settings and not in the store, so they leave here, before
        // the store is touched.
        if (wording.localFavorites) return RemoveLocalFavorites(serverRows);
        CBookmarksStore::OutsideEditSession outside(fServices.db.Store());
        for (const ABObjectID& group : groupIds) fServices.db.Store().Delete(group);
        for (const SServerRow& row : serverRows) {
            if (!row.stored) continue;
            // Windows are told while the id still names an existing server; the deletion follows.
            fServices.serverRemoving(*row.stored);
            fServices.db.Store().Delete(*row.stored);
        }
        SaveOrReport();
        if (groups) {
            // The selection pointed at groups now deleted. Cleared, it leaves ReloadGroups nothing
            // to carry over, and the server table becomes empty.
            fGroupRows.clear();
            ReloadGroups();
        }
        fServerRows.clear();
        ReloadServers();
        ReloadPaths();
    });
}

void NNewAddrBook::RemoveLocalFavorites(const std::vector<SServerRow>& rows) {
    const plat::Value stored = fServices.settings.value(kLocalFavorsKey);
    plat::Array list = stored.AsArray() ? *stored.AsArray() : plat::Array{};
    for (const SServerRow& row : rows) {
        const SServerAttributes& a = row.node.Attributes();
        plat::Dictionary wanted{{"Name", plat::Value(plat::UString::FromUTF8(a.name.value_or("")).value_or(plat::UString()))},
                                {"Path", plat::Value(plat::UString::FromUTF8(a.address.value_or("")).value_or(plat::UString()))}};
        // Rows are matched by content, since the table is in the order of its sort keys and not of
        // the list. Each row removes one entry at most: of two identical favourites, selecting one
        // leaves the other.
        const auto found = std::find_if(list.begin(), list.end(), [&](const plat::Value& item) {
            return item.AsDictionary() && *item.AsDictionary() == wanted;
        });
        if (found != list.end()) list.erase(found);
    }
    fServices.settings.setValue(kLocalFavorsKey, plat::Value(list));
    fServerRows.clear();
    ReloadServers();
}

// ---- Connecting

void NNewAddrBook::DoubleClick() {
    if (fServerRows.empty()) return;
    // A copy, not a reference: Close below accepts the edits, which reloads the server table and
    // replaces its rows. The conversion is made ahead of that for the same reason.
    const SServerRow row = fServers.Rows()[fServerRows.front()];
    SServerConversion conversion = row.stored ? fServices.db.CServerInfoOfOryginal(row.stored) : row.node.CServerInfo();
    DocumentPane* pane = nullptr;
    if (fOpenState == kABInTab) {
        // Taken before Close, which sets fTabPane to null.
        pane = fTabPane;
        Close();
    }
    // With several groups selected no special group applies, and the row is treated as an ordinary
    // server.
    const std::int64_t group = fGroupRows.size() == 1 ? FirstGroupSortIndex() : 0;
    if (group == kGroupBonjour) {
        const std::string address = row.node.Attributes().address.value_or("");
        fTimers.after(kQuickConnectDelay, [this, address] {
            // Tested when the timer fires, not when it is set, because this handler can be
            // supplied after construction.
            if (fServices.openQuickConnect) fServices.openQuickConnect(address);
        });
        return;
    }
    if (group == kGroupLocalFavorites) {
        const std::string path = row.node.Attributes().address.value_or("");
        if (path.empty() || !fServices.pathExists(path)) return;
        const bool bundle = fServices.isApplicationBundle(path);
        // A local favourite has no connection record, so null is passed in its place and the path
        // says what to open.
        fServices.makeConnection(nullptr, path, !bundle, pane);
        return;
    }
    // Tested only after the two computed groups have returned, so their entries need not convert
    // to a usable record.
    if (!conversion.CanConnect()) {
        fServices.alert(Filled(fServices.strings.Localized(conversion.refusalKey),
                               QString::fromStdString(conversion.refusedField)));
        return;
    }
    fServices.makeConnection(&conversion.record, std::string(), false, pane);
}

void NNewAddrBook::DoubleClickPAB(const QModelIndex& item) {
    const NServerNode1* node = fPublished.NodeAt(item);
    // A node without a parent is a host and not one of its servers, so there is nothing to connect
    // to.
    if (!node || !node->parent) return;
    const SServerConversion conversion = node->CServerInfo();
    if (!conversion.CanConnect()) {
        fServices.alert(Filled(fServices.strings.Localized(conversion.refusalKey),
                               QString::fromStdString(conversion.refusedField)));
        return;
    }
    // The tab is given up only after the conversion has passed, so a refused server leaves the
    // address book open.
    DocumentPane* pane = nullptr;
    if (fOpenState == kABInTab) {
        pane = fTabPane;
        Close();
    }
    fServices.makeConnection(&conversion.record, std::string(), false, pane);
}

void NNewAddrBook::ServerConnected(const CServerInfo& record) {
    if (!fServices.db.StoreRecentConnection(ABObjectOf(record))) return;
    // Other groups do not show the new entry, so only "Recent" needs the refresh.
    if (FirstGroupSortIndex() == kGroupRecent) ReloadServers();
}

// ---- Drags and drops

bool NNewAddrBook::HandleGroupDrop(const QMimeData* data, Qt::DropAction action, int row, bool betweenRows,
                                   bool perform) {
    if (!data || row < 0 || row >= fGroups.rowCount()) return false;
    const ABObjectID target = fGroups.Rows()[row];
    const std::vector<plat::Dictionary> archives = ReadABDrag(*data);
    SABDropProposal proposal;
    proposal.betweenRows = betweenRows;
    proposal.targetSortIndex = fGroups.SortIndexAt(row);
    proposal.items = archives.size();
    proposal.copyHeld = action == Qt::CopyAction;
    if (!archives.empty()) {
        const CAddressBookDB::SArchivedEntry first = fServices.db.EntryFromArchive(archives.front());
        // The first dragged item alone tells whether the drag comes from the target group.
        proposal.firstItemFromTarget = first.stored && fServices.db.Store().ParentOf(*first.stored) == target;
    }
    const EABDropOperation operation = ValidateGroupDrop(proposal);
    if (operation == EABDropOperation::kNone) return false;
    // Up to here nothing has been changed: with perform false the call only answers whether the
    // drop would be accepted.
    if (!perform) return true;
    CBookmarksStore::OutsideEditSession outside(fServices.db.Store());

    std::vector<ABObjectID> added, moved;
    std::vector<std::string> oldURIs;
    for (const plat::Dictionary& archive : archives) {
        const CAddressBookDB::SArchivedEntry entry = fServices.db.EntryFromArchive(archive);
        std::optional<ABObjectID> copy;
        if (entry.stored) copy = fServices.db.InsertCopyWithParent(*entry.stored, target);
        else if (entry.record) copy = fServices.db.InsertCopyWithParent(*entry.record, target);
        // An entry that could not be copied is skipped before the deletion below, so a failed copy
        // never costs the original.
        if (!copy) continue;
        added.push_back(*copy);
        // Only stored servers move; an in-memory entry is always copied.
        if (operation == EABDropOperation::kMove && entry.stored) {
            moved.push_back(*copy);
            // Added in step with moved, so the same index gives a server's new id and its old URI.
            // The URI is read before the entry is deleted.
            oldURIs.push_back(entry.stored->URI());
            fServices.db.Store().Delete(*entry.stored);
        }
    }
    SaveOrReport();
    if (!moved.empty()) fServices.serversMoved(moved, oldURIs);
    // This fills the server table with the target group, which the row lookups below rely on to
    // select what was dropped.
    SelectGroups({row});
    std::vector<int> rows;
    for (const ABObjectID& id : added)
        if (const std::optional<int> r = fServers.RowOf(id)) rows.push_back(*r);
    SelectServers(rows);
    return true;
}

// ---- Export

SExportResult NNewAddrBook::Export(const std::string& targetPath) {
    // The export works from the store's file, so changes still in memory have to be written first
    // or they would be missing from it.
    if (!fServices.db.QuickSave()) {
        const SExportResult failed{false, fServices.strings.Localized("MsgABSaveFailed").toStdString()};
        fServices.alert(QString::fromStdString(failed.error));
        return failed;
    }
    SExportResult result = ExportStore(fServices.db.Store().Path(), targetPath);
    if (!result.ok)
        fServices.alert(Filled(fServices.strings.Localized("MsgABExportFailed"), QString::fromStdString(result.error)));
    else if (fRevealFile)
        fRevealFile(targetPath);
    return result;
}

// ---- Import

std::unique_ptr<NImportAB> NNewAddrBook::BeginImport(const std::string& path) {
    auto importer = std::make_unique<NImportAB>(fServices.db);
    // The caller owns the importer and passes it to ImportDone later; null means the file could
    // not be opened and the user has been told.
    if (importer->Open(path)) return importer;
    if (fServices.alert)
        fServices.alert(Filled(fServices.strings.Localized("MsgABImportUnreadable"), QString::fromStdString(path)));
    return nullptr;
}

std::size_t NNewAddrBook::ImportDone(NImportAB& importer, int code, const std::vector<ABObjectID>& groups,
                                     const std::vector<ABObjectID>& servers) {
    const std::size_t copied = importer.ImportDone(code, groups, servers);
    // A code below 1 imported nothing, so the tables are still right. Otherwise the groups come
    // first, since the import may have added some.
    if (code >= 1) {
        ReloadGroups();
        ReloadServers();
    }
    return copied;
}

// ---- The server editor

void NNewAddrBook::AnimateDown(bool down) {
    if (down) {
        if (!SelectedServer()) return;
        fEditor.BeginSession();
        fEditor.SetProtocol(std::nullopt);
    } else {
        // Closing the editor also calls off reachability checks still waiting, whose server is no
        // longer being edited.
        fEditor.Reachability().CancelPending();
    }
    // The session work above runs even when the editor is already open, as it may now be on
    // another server; only the signal is kept for a real change.
    if (fDetails == down) return;
    fDetails = down;
    emit detailsShownChanged(down);
}

bool NNewAddrBook::AcceptChanges() {
    // The edits have to be kept before QuickSave, or the save would miss them. The editor closes
    // either way, and a failed save is told by an alert and the result.
    fEditor.Keep();
    AnimateDown(false);
    if (fServices.db.QuickSave()) {
        // The tables show what was saved (an edited name, a new address).
        ReloadServers();
        return true;
    }
    fServices.alert(fServices.strings.Localized("MsgABSaveFailed"));
    return false;
}

void NNewAddrBook::CancelChanges() {
    // Cancelling can take away whole entries, such as a server just added, so all three tables are
    // refilled, each after the one whose selection it follows.
    fEditor.Cancel();
    AnimateDown(false);
    ReloadGroups();
    ReloadServers();
    ReloadPaths();
}
