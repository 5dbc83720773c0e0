// The outline shown in place of the servers table while "Local Network"
// alone is selected: the hosts that publish their address book, and under
// each host opened the servers read from its book. A host is read the first
// time it is opened (fetchMore, which the outline asks for on expanding);
// its servers cannot be opened further.
#pragma once

#include <QAbstractItemModel>

#include <functional>
#include <string>

#include "addressbook/AddressBookDB.h"
#include "addressbook/window/ABTableModels.h"

// The entry's name, by which hosts are known.
inline constexpr int kPABNameRole = kIsSeparatorRole + 1;

class ABPublishedBooksModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit ABPublishedBooksModel(CAddressBookDB& db, QObject* parent = nullptr);
    // Refilled from the book's list of hosts.
    void Reload();
    // The host or server at an index; null for none.
    const NServerNode1* NodeAt(const QModelIndex& index) const;
    bool IsHost(const QModelIndex& index) const { return index.isValid() && index.internalId() == 0; }
    QModelIndex HostIndex(const std::string& name) const;

    // Asked to read a host's book (by its name); answers whether a read is
    // under way for it.
    std::function<void(const std::string& host)> openHost;
    std::function<bool(const std::string& host)> isReading;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    CAddressBookDB& fDB;
};
