/*
 * Presents the database's list of published hosts as a two-level tree for a Qt view. No rows are
 * copied: an index holds positions, and NodeAt resolves them against fDB.PABNodes() at the time of
 * the call. A host whose children are null has not been read; opening it leads through
 * canFetchMore and fetchMore to the openHost callback. Call Reload when the list has changed, so
 * that views drop the indexes they hold.
 */
#include "addressbook/window/ABPublishedBooksModel.h"

#include "addressbook/window/ABIcons.h"
#include "seams/Strings.h"

// Hosts carry id 0; a host's servers carry the host's row plus one.
ABPublishedBooksModel::ABPublishedBooksModel(CAddressBookDB& db, QObject* parent) : QAbstractItemModel(parent), fDB(db) {}

void ABPublishedBooksModel::Reload() {
    beginResetModel();
    endResetModel();
}

const NServerNode1* ABPublishedBooksModel::NodeAt(const QModelIndex& index) const {
    if (!index.isValid()) return nullptr;
    const std::vector<NServerNode1>& hosts = fDB.PABNodes();
    // A server at row 2 under the host at row 3 has id 4, so hostRow is 3 and its own row picks
    // child 2. Both positions are checked against the current list, as an index may be older than
    // that list.
    const std::size_t hostRow = index.internalId() == 0 ? static_cast<std::size_t>(index.row()) : index.internalId() - 1;
    if (hostRow >= hosts.size()) return nullptr;
    const NServerNode1& host = hosts[hostRow];
    if (index.internalId() == 0) return &host;
    if (!host.children || static_cast<std::size_t>(index.row()) >= host.children->size()) return nullptr;
    return &(*host.children)[index.row()];
}

QModelIndex ABPublishedBooksModel::HostIndex(const std::string& name) const {
    const std::vector<NServerNode1>& hosts = fDB.PABNodes();
    for (std::size_t i = 0; i < hosts.size(); ++i)
        if (hosts[i].name() == name) return createIndex(static_cast<int>(i), 0, quintptr{0});
    return {};
}

QModelIndex ABPublishedBooksModel::index(int row, int column, const QModelIndex& parent) const {
    // rowCount is 0 for a server, so this test also refuses indexes below the second level.
    if (row < 0 || column != 0 || row >= rowCount(parent)) return {};
    if (!parent.isValid()) return createIndex(row, 0, quintptr{0});
    return createIndex(row, 0, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex ABPublishedBooksModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) return {};
    // Undoes the plus one: id 4 leads back to the host at row 3.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr{0});
}

int ABPublishedBooksModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(fDB.PABNodes().size());
    if (!IsHost(parent)) return 0;
    const NServerNode1* host = NodeAt(parent);
    return host && host->children ? static_cast<int>(host->children->size()) : 0;
}

int ABPublishedBooksModel::columnCount(const QModelIndex&) const { return 1; }

bool ABPublishedBooksModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return !fDB.PABNodes().empty();
    if (!IsHost(parent)) return false;
    // A host not read yet can be opened; one read shows what its book held.
    const NServerNode1* host = NodeAt(parent);
    // Null children mean not read yet, so the expander is offered; an empty list means read and
    // found empty, so it goes away.
    return host && (!host->children || !host->children->empty());
}

bool ABPublishedBooksModel::canFetchMore(const QModelIndex& parent) const {
    if (!IsHost(parent)) return false;
    const NServerNode1* host = NodeAt(parent);
    // While a read is under way the answer is no, which keeps a repeated expand from asking again.
    // With no isReading set, no read is assumed.
    return host && !host->children && !(isReading && isReading(host->name().value_or("")));
}

// Asks for the read and inserts no rows itself. Views see the new servers once the host's children
// are filled and the model is reset.
void ABPublishedBooksModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent) || !openHost) return;
    openHost(NodeAt(parent)->name().value_or(""));
}

QVariant ABPublishedBooksModel::data(const QModelIndex& index, int role) const {
    const NServerNode1* node = NodeAt(index);
    if (!node) return {};
    switch (role) {
        case Qt::DisplayRole: return QString::fromStdString(node->nameAddress());
        case Qt::ToolTipRole: return QString::fromStdString(node->address().value_or(""));
        case kIconNameRole: return QString::fromLatin1(IconForProtocol(node->Attributes().protocol));
        case kPABNameRole: return QString::fromStdString(node->name().value_or(""));
        case kProtocolRole: return QVariant::fromValue<qlonglong>(node->Attributes().protocol);
        default: return {};
    }
}

Qt::ItemFlags ABPublishedBooksModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant ABPublishedBooksModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 0)
        return seams::DefaultStrings().Localized("ABLocalNetworkHeader");
    return {};
}
