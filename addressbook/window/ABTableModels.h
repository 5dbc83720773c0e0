// The address book's three tables as item models over the store: groups,
// the servers of the selected group (stored ones, or the computed rows of
// "Bonjour" and "Local Favorites"), and the paths of the selected server.
// Each keeps its rows in the order of its sort keys and is refilled by the
// controller when the selection or the store changes.
#pragma once

#include <QAbstractTableModel>

#include <optional>
#include <vector>

#include "addressbook/AddressBookDB.h"
#include "addressbook/window/ABSortRules.h"

// Extra roles the views read.
enum EABRole : int {
    kIconNameRole = Qt::UserRole + 1,  // the icon's name (ABIcons.h)
    kSortIndexRole,                    // groups: their role
    kProtocolRole,                     // servers: their protocol code
    kObjectURIRole,                    // stored objects: their URI
    kIsSeparatorRole,                  // the separator group
};

class ABGroupsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ABGroupsModel(CAddressBookDB& db, QObject* parent = nullptr);
    void Reload(const SortKeys& keys);
    const std::vector<ABObjectID>& Rows() const { return fRows; }
    std::optional<int> RowOf(const ABObjectID& id) const;
    std::int64_t SortIndexAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Drops go to the controller, which decides (ABEntryRules.h).
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    std::function<bool(const QMimeData*, Qt::DropAction, int groupRow, bool betweenRows, bool perform)> dropHandler;

private:
    CAddressBookDB& fDB;
    std::vector<ABObjectID> fRows;
    std::vector<SGroupAttributes> fAttributes;
};

// One row of the servers table: a stored server or a computed entry.
struct SServerRow {
    std::optional<ABObjectID> stored;
    NServerNode1 node;  // the stored server's attributes too, for sorting and icons
    std::string display;
};

class ABServersModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ABServersModel(CAddressBookDB& db, QObject* parent = nullptr);
    // The rows of `group` (none: empty), in the order of the keys.
    void Reload(const std::optional<ABObjectID>& group, const SortKeys& keys);
    const std::vector<SServerRow>& Rows() const { return fRows; }
    std::optional<int> RowOf(const ABObjectID& id) const;
    std::vector<std::string> Names() const;
    std::int64_t GroupSortIndex() const { return fGroupSortIndex; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction | Qt::CopyAction; }

private:
    CAddressBookDB& fDB;
    std::vector<SServerRow> fRows;
    std::int64_t fGroupSortIndex = 0;
};

class ABPathsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ABPathsModel(CAddressBookDB& db, QObject* parent = nullptr);
    void Reload(const std::optional<ABObjectID>& server);
    const std::vector<ABObjectID>& Rows() const { return fRows; }
    std::optional<int> RowOf(const ABObjectID& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    enum EColumn { kNameColumn, kPathColumn, kColumns };

private:
    CAddressBookDB& fDB;
    std::vector<ABObjectID> fRows;
    std::vector<SPathAttributes> fAttributes;
};

// Whether a server row can be dragged: not a local favourite, not a
// "Bonjour" entry.
bool ServerRowDraggable(const SServerRow& row, std::int64_t groupSortIndex);
