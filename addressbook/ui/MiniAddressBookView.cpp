/*
 * Shows one group's servers at a time, chosen from a combo box whose rows match those of the group
 * model one to one. RefreshMiniAB reloads the groups, refills the combo box and ends in
 * ABGroupChange, which a choice by the user also reaches. ABGroupChange is the one place that
 * records the selection, in the member and in the settings, and reloads the servers. The table
 * reads them through a proxy that replaces some icons.
 */
#include "addressbook/ui/MiniAddressBookView.h"

#include <QComboBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <cstdio>

#include "addressbook/ui/ABIconImages.h"
#include "addressbook/ui/ABIconProxy.h"
#include "addressbook/window/ABIcons.h"
#include "controls/ImageAndTextCell.h"
#include "seams/SettingsStore.h"

namespace {

constexpr int kGroupIconSize = 18;
constexpr int kServerIconSize = 24;
// Groups below this role show their own icon, the user's a folder.
constexpr std::int64_t kOwnIconBelow = 36;

// A local favourite shows its file's own icon; any other row its protocol's.
class MiniABIcons final : public ABIconProxy {
public:
    MiniABIcons(ABServersModel& servers, QObject* parent) : ABIconProxy(parent), fServers(servers) {}
    QVariant data(const QModelIndex& index, int role) const override {
        // The proxy's row number is used directly on the model's rows, so the proxy must not sort
        // or filter.
        if (role == Qt::DecorationRole && index.row() < int(fServers.Rows().size())) {
            const SServerAttributes& server = fServers.Rows()[index.row()].node.Attributes();
            if (server.protocol == kProtocolLocalFavorite)
                return QFileIconProvider().icon(QFileInfo(QString::fromStdString(server.address.value_or(""))));
        }
        return ABIconProxy::data(index, role);
    }

private:
    ABServersModel& fServers;
};

}  // namespace

// A stored 0 counts as nothing kept. With 10 groups it gives row 4, with 3 groups row 0; a stored
// 7 gives row 7 of 10. The narrowing to int comes after the range check.
int MiniABInitialGroup(std::int64_t stored, int groupCount) {
    const std::int64_t wanted = stored != 0 ? stored : kMiniABFirstGroup;
    return wanted >= 0 && wanted < groupCount ? int(wanted) : 0;
}

MiniAddressBookView::MiniAddressBookView(CAddressBookDB& db, seams::SettingsStore& settings, int windowNumber,
                                         QWidget* parent)
    : QWidget(parent), fDB(db), fSettings(settings), fWindowNumber(windowNumber), fGroups(db), fServers(db) {
    setObjectName(QStringLiteral("miniAddressBook"));
    auto* column = new QVBoxLayout(this);
    iABCombo = new QComboBox(this);
    iABCombo->setObjectName(QStringLiteral("miniABGroups"));
    iABCombo->setIconSize(QSize(kGroupIconSize, kGroupIconSize));
    iABTable = new QTableView(this);
    iABTable->setObjectName(QStringLiteral("miniABTable"));
    auto* proxy = new MiniABIcons(fServers, iABTable);
    proxy->setSourceModel(&fServers);
    iABTable->setModel(proxy);
    iABTable->setItemDelegate(new ImageAndTextCell(ECellKind::kServer, iABTable));
    iABTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    iABTable->setShowGrid(false);
    iABTable->verticalHeader()->hide();
    iABTable->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    iABTable->horizontalHeader()->hide();
    iABTable->horizontalHeader()->setStretchLastSection(true);
    iABTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    iABTable->setSelectionMode(QAbstractItemView::SingleSelection);
    iABTable->setIconSize(QSize(kServerIconSize, kServerIconSize));
    column->addWidget(iABCombo);
    column->addWidget(iABTable, 1);
    // QComboBox emits activated only when the user chooses, so setting the index from code does
    // not come back here.
    connect(iABCombo, &QComboBox::activated, this, [this](int index) { ABGroupChange(index); });
    connect(iABTable, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid() || index.row() >= int(fServers.Rows().size())) return;
        emit serverDoubleClicked(fServers.Rows()[index.row()], fServers.GroupSortIndex());
    });
    RefreshMiniAB();
}

// Window number 2 gives "MiniABGroupSelection2"; the buffer has ample room for any int.
std::string MiniAddressBookView::SelectionKey() const {
    char key[64];
    std::snprintf(key, sizeof key, kMiniABGroupSelectionKey, fWindowNumber);
    return key;
}

void MiniAddressBookView::RefreshMiniAB() {
    fGroups.Reload(fSort.GroupSortDescriptors());
    // The settings are read only until a group has been selected; after that the member decides.
    // What is kept is a row number, not a group's identity.
    int selected = fSelected;
    if (selected < 0) selected = MiniABInitialGroup(fSettings.integerValue(SelectionKey(), 0), fGroups.rowCount());
    const QSignalBlocker block(iABCombo);
    iABCombo->clear();
    for (int row = 0; row < fGroups.rowCount(); ++row) {
        const std::int64_t sortIndex = fGroups.SortIndexAt(row);
        if (sortIndex == kGroupSeparator) {
            // The separator takes up a row of its own, which keeps the combo box's indexes equal
            // to the model's.
            iABCombo->insertSeparator(row);
            continue;
        }
        // Sort index 35 still gets its own icon, 36 already the folder.
        const QString icon = QString::fromLatin1(sortIndex < kOwnIconBelow ? IconForGroup(sortIndex) : "ftp_folder");
        iABCombo->addItem(ABIcon(icon), QString::fromStdString(fDB.NameOf(fGroups.Rows()[row])),
                          QVariant::fromValue<qlonglong>(sortIndex));
    }
    // The list may have become shorter: row 7 of now 5 groups falls back to row 0. With no groups
    // at all, ABGroupChange finds 0 out of range and empties the table.
    if (selected >= fGroups.rowCount()) selected = 0;
    ABGroupChange(selected);
}

// An index out of range empties the server table but leaves the selected group and the stored
// setting as they were.
void MiniAddressBookView::ABGroupChange(int index) {
    if (index < 0 || index >= fGroups.rowCount()) {
        fServers.Reload(std::nullopt, {});
        return;
    }
    // The separator is never a group to show.
    if (fGroups.SortIndexAt(index) == kGroupSeparator) index = fSelected >= 0 ? fSelected : 0;
    fSelected = index;
    {
        const QSignalBlocker block(iABCombo);
        iABCombo->setCurrentIndex(index);
    }
    // Written on a refresh as well, so a window that opened on the default group has it stored
    // from then on.
    fSettings.setValue(SelectionKey(), plat::Value(std::int64_t(index)));
    fServers.Reload(fGroups.Rows()[index], fSort.ServerSortDescriptors(fGroups.SortIndexAt(index)));
}
