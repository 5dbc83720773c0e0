/*
 * Three flat Qt table models over the address-book store: groups, the servers of a group, and the
 * paths of a server. A Reload takes a snapshot from the store, builds one SSortRow per entry, gets
 * the order from SortedOrder and rearranges the rows by it; data and flags then answer from that
 * snapshot. Edits go through setData to the store, and are not sorted in until the next Reload.
 * Dragged servers leave as the payload of MakeABDrag, and drops on groups are passed to
 * dropHandler, which decides and acts.
 */
#include "addressbook/window/ABTableModels.h"

#include <QMimeData>

#include <algorithm>

#include "addressbook/window/ABDragPayload.h"
#include "addressbook/window/ABIcons.h"
#include "seams/Strings.h"

namespace {

// Position i of the result is items[order[i]]: order {2, 0, 1} puts the third item first. Using
// one order on two lists keeps them parallel.
template <typename T>
std::vector<T> Reordered(const std::vector<T>& items, const std::vector<std::size_t>& order) {
    std::vector<T> out;
    out.reserve(order.size());
    for (std::size_t i : order) out.push_back(items[i]);
    return out;
}

QString Text(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QString();
}

}  // namespace

// ---- Groups

ABGroupsModel::ABGroupsModel(CAddressBookDB& db, QObject* parent) : QAbstractTableModel(parent), fDB(db) {}

// Ids and attributes are kept in two lists that share row numbers, so both must be rearranged by
// the same order. The reset brackets the whole change, because views must not ask for rows while
// the lists disagree.
void ABGroupsModel::Reload(const SortKeys& keys) {
    beginResetModel();
    std::vector<ABObjectID> ids = fDB.Store().Groups();
    std::vector<SGroupAttributes> attributes;
    std::vector<SSortRow> sortRows;
    for (const ABObjectID& id : ids) {
        // A group that cannot be read still gets a row with default attributes; leaving it out
        // would shift the attributes against the ids.
        SGroupAttributes group = fDB.Store().ReadGroup(id).value_or(SGroupAttributes{});
        sortRows.push_back({group.sortIndex, group.name.value_or(""), group.date ? group.date->seconds : 0, 0});
        attributes.push_back(std::move(group));
    }
    const std::vector<std::size_t> order = SortedOrder(sortRows, keys);
    fRows = Reordered(ids, order);
    fAttributes = Reordered(attributes, order);
    endResetModel();
}

std::optional<int> ABGroupsModel::RowOf(const ABObjectID& id) const {
    const auto found = std::find(fRows.begin(), fRows.end(), id);
    if (found == fRows.end()) return std::nullopt;
    return static_cast<int>(found - fRows.begin());
}

// A row out of range, such as -1 for no selection, gives 0.
std::int64_t ABGroupsModel::SortIndexAt(int row) const {
    return row >= 0 && row < static_cast<int>(fAttributes.size()) ? fAttributes[row].sortIndex : 0;
}

int ABGroupsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(fRows.size());
}
int ABGroupsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant ABGroupsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const SGroupAttributes& group = fAttributes[index.row()];
    const bool separator = group.sortIndex == kGroupSeparator;
    switch (role) {
        case Qt::DisplayRole:
        // The separator shows no text, while another group without a name shows the kNoName
        // placeholder.
        case Qt::EditRole: return separator ? QString() : QString::fromStdString(group.name.value_or(kNoName));
        case kIconNameRole: return separator ? QVariant() : QString::fromLatin1(IconForGroup(group.sortIndex));
        case kSortIndexRole: return QVariant::fromValue<qlonglong>(group.sortIndex);
        case kObjectURIRole: return QString::fromStdString(fRows[index.row()].URI());
        case kIsSeparatorRole: return separator;
        default: return {};
    }
}

bool ABGroupsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Editability is asked of flags, so a fixed group is refused here even if the call does not
    // come from a view's editor.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    SGroupAttributes& group = fAttributes[index.row()];
    group.name = value.toString().toStdString();
    // A rename is saved at once, and saves nothing of an open editor's.
    CBookmarksStore::OutsideEditSession outside(fDB.Store());
    // The guard above lives until the method returns, so it covers both the write and the save. A
    // refused write returns before anything is saved or announced.
    if (!fDB.Store().WriteGroup(fRows[index.row()], group)) return false;
    fDB.QuickSave();
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags ABGroupsModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const SGroupAttributes& group = fAttributes[index.row()];
    // The separator row cannot be selected.
    if (group.sortIndex == kGroupSeparator) return Qt::ItemIsEnabled;
    // Drops are enabled on each selectable group alike; whether a given drop is taken is up to
    // dropHandler.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    // Both conditions must hold: the group's own flag, and a place after kGroupMyServers.
    if (group.isEditable && group.sortIndex > kGroupMyServers) flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant ABGroupsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 0) return seams::DefaultStrings().Localized("ABGroupsHeader");
    return {};
}

QStringList ABGroupsModel::mimeTypes() const { return {QString::fromLatin1(kABDragInfoType)}; }

// Asks the handler with a last argument of false, a question that is repeated while the drag
// moves. Qt passes an invalid parent and row -1 for the empty area, which counts here as between
// rows with target -1.
bool ABGroupsModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent) const {
    // On a row: the parent is the row itself; between rows: `row` is set.
    const bool between = !parent.isValid();
    const int target = between ? row : parent.row();
    return data && dropHandler && dropHandler(data, action, target, between, false);
}

// Works out the target just as canDropMimeData does, so the drop lands where the question was
// asked; the last argument true tells the handler to carry it out.
bool ABGroupsModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent) {
    const bool between = !parent.isValid();
    const int target = between ? row : parent.row();
    return data && dropHandler && dropHandler(data, action, target, between, true);
}

// ---- Servers

ABServersModel::ABServersModel(CAddressBookDB& db, QObject* parent) : QAbstractTableModel(parent), fDB(db) {}

// Rows come from two sources: servers stored in the group, and nodes the database supplies for it.
// Only the first kind gets a stored id, and the other methods tell the two apart by it. With no
// group the table becomes empty and the sort index 0.
void ABServersModel::Reload(const std::optional<ABObjectID>& group, const SortKeys& keys) {
    beginResetModel();
    std::vector<SServerRow> rows;
    fGroupSortIndex = 0;
    if (group) {
        const std::optional<SGroupAttributes> attributes = fDB.Store().ReadGroup(*group);
        fGroupSortIndex = attributes ? attributes->sortIndex : 0;
        for (const ABObjectID& id : fDB.Store().ServersOf(*group)) {
            SServerRow row;
            row.stored = id;
            row.node.Attributes() = fDB.Store().ReadServer(id).value_or(SServerAttributes{});
            row.display = fDB.NameAddressOf(id);
            rows.push_back(std::move(row));
        }
        for (NServerNode1& node : fDB.ChildrenForGroup(*group)) {
            SServerRow row;
            // The display name is taken first, because the node is moved from on the next line.
            row.display = node.nameAddress();
            row.node = std::move(node);
            rows.push_back(std::move(row));
        }
    }
    // Sorting uses the name or, failing that, the address, so an unnamed server is filed under its
    // address. A missing date counts as 0 and so as the oldest. The encoding is filled in for the
    // favourites' order; the unused sort index stays 0.
    std::vector<SSortRow> sortRows;
    for (const SServerRow& row : rows) {
        const SServerAttributes& a = row.node.Attributes();
        sortRows.push_back({0, a.NameOrAddress().value_or(""), a.date ? a.date->seconds : 0, a.encoding});
    }
    fRows = Reordered(rows, SortedOrder(sortRows, keys));
    endResetModel();
}

std::optional<int> ABServersModel::RowOf(const ABObjectID& id) const {
    // Rows without a stored id cannot match, since an empty optional is unequal to any id.
    for (std::size_t i = 0; i < fRows.size(); ++i)
        if (fRows[i].stored == id) return static_cast<int>(i);
    return std::nullopt;
}

std::vector<std::string> ABServersModel::Names() const {
    std::vector<std::string> names;
    // Unnamed servers give an empty string, so the list stays in step with the rows.
    for (const SServerRow& row : fRows) names.push_back(row.node.Attributes().name.value_or(""));
    return names;
}

int ABServersModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(fRows.size());
}
int ABServersModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant ABServersModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const SServerRow& row = fRows[index.row()];
    const SServerAttributes& a = row.node.Attributes();
    switch (role) {
        case Qt::DisplayRole: return QString::fromStdString(row.display);
        case Qt::ToolTipRole: return Text(a.address);
        case kIconNameRole: return QString::fromLatin1(IconForProtocol(a.protocol));
        case kProtocolRole: return QVariant::fromValue<qlonglong>(a.protocol);
        // A row that is not a stored object has no URI, and the invalid value tells the caller so.
        case kObjectURIRole: return row.stored ? QString::fromStdString(row.stored->URI()) : QVariant();
        default: return {};
    }
}

// Both the entry and the group shown count: a local favourite cannot be dragged from any group,
// and nothing can be dragged out of the Bonjour group.
bool ServerRowDraggable(const SServerRow& row, std::int64_t groupSortIndex) {
    return row.node.Attributes().protocol != kProtocolLocalFavorite && groupSortIndex != kGroupBonjour;
}

Qt::ItemFlags ABServersModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (ServerRowDraggable(fRows[index.row()], fGroupSortIndex)) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QVariant ABServersModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 0) return seams::DefaultStrings().Localized("ABServersHeader");
    return {};
}

QStringList ABServersModel::mimeTypes() const { return {QString::fromLatin1(kABDragInfoType)}; }

// Reduces the indexes to distinct rows in table order, so an entry is archived once and the
// archives follow the table, not the order of selection. A null result makes Qt start no drag.
QMimeData* ABServersModel::mimeData(const QModelIndexList& indexes) const {
    std::vector<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && std::find(rows.begin(), rows.end(), index.row()) == rows.end()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    // The first dragged row decides, as the drag starts from it.
    if (rows.empty() || !ServerRowDraggable(fRows[rows.front()], fGroupSortIndex)) return nullptr;
    std::vector<plat::Dictionary> archives;
    for (int row : rows) {
        const SServerRow& entry = fRows[row];
        // A stored server travels as a reference to its object. Any other row has no object to
        // refer to, so its node is encoded whole.
        archives.push_back(entry.stored ? CAddressBookDB::ArchiveOfServer(*entry.stored) : entry.node.Encode());
    }
    const SServerAttributes& first = fRows[rows.front()].node.Attributes();
    // The first row's URL is passed even for several rows, as MakeABDrag leaves it out then. Qt
    // takes ownership of the returned pointer, hence the release.
    return MakeABDrag(archives, ServerDragURL(first.protocol, first.address.value_or(""))).release();
}

// ---- Paths

ABPathsModel::ABPathsModel(CAddressBookDB& db, QObject* parent) : QAbstractTableModel(parent), fDB(db) {}

// Without a server the table is emptied. The order is fixed and takes no keys from the caller,
// unlike the other two tables.
void ABPathsModel::Reload(const std::optional<ABObjectID>& server) {
    beginResetModel();
    std::vector<ABObjectID> ids = server ? fDB.Store().PathsOf(*server) : std::vector<ABObjectID>{};
    std::vector<SPathAttributes> attributes;
    std::vector<SSortRow> sortRows;
    for (const ABObjectID& id : ids) {
        // An unreadable path keeps its row with default values, so that ids and attributes stay
        // parallel.
        SPathAttributes path = fDB.Store().ReadPath(id).value_or(SPathAttributes{});
        sortRows.push_back({0, path.name.value_or(""), path.date ? path.date->seconds : 0, 0});
        attributes.push_back(std::move(path));
    }
    const std::vector<std::size_t> order = SortedOrder(sortRows, ABSortState::PathSortDescriptors());
    fRows = Reordered(ids, order);
    fAttributes = Reordered(attributes, order);
    endResetModel();
}

std::optional<int> ABPathsModel::RowOf(const ABObjectID& id) const {
    const auto found = std::find(fRows.begin(), fRows.end(), id);
    if (found == fRows.end()) return std::nullopt;
    return static_cast<int>(found - fRows.begin());
}

int ABPathsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(fRows.size());
}
int ABPathsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant ABPathsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const SPathAttributes& path = fAttributes[index.row()];
    // Only the name column has an icon; a path whose type is missing or is not the folder type
    // shows as a file.
    if (role == kIconNameRole && index.column() == kNameColumn)
        return path.type.value_or("") == kPathTypeFolder ? QStringLiteral("folder") : QStringLiteral("file");
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    // A missing name shows the placeholder, a missing path an empty cell.
    return index.column() == kNameColumn ? QString::fromStdString(path.name.value_or(kNoName)) : Text(path.path);
}

bool ABPathsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    // Both columns edit the same record: the column picks the field, and the whole record is then
    // written.
    SPathAttributes& path = fAttributes[index.row()];
    (index.column() == kNameColumn ? path.name : path.path) = value.toString().toStdString();
    // Unlike a group rename, this neither steps outside the edit session nor calls QuickSave.
    if (!fDB.Store().WritePath(fRows[index.row()], path)) return false;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags ABPathsModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::NoItemFlags;
}

QVariant ABPathsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Any section other than the name column gets the path title.
    return seams::DefaultStrings().Localized(section == kNameColumn ? "ABPathNameHeader" : "ABPathHeader");
}
