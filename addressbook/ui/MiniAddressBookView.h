// The mini address book of a document window's drawer: a pop-up of the
// groups (the separator group as a separator) and the servers of the chosen
// one, in the order of the address book's table. The chosen group is kept per
// window ("MiniABGroupSelection<n>"); a window that kept none opens on the
// fifth group. A double click on a server is handed on for the pane beside
// the drawer to connect.
#pragma once

#include <QWidget>

#include <cstdint>

#include "addressbook/window/ABTableModels.h"

class QComboBox;
class QTableView;
namespace seams { class SettingsStore; }

inline constexpr const char* kMiniABGroupSelectionKey = "MiniABGroupSelection%d";
// The group a window opens on without a kept one.
inline constexpr std::int64_t kMiniABFirstGroup = 4;

// The kept index, or the first group's, when the list has that many groups; else 0.
int MiniABInitialGroup(std::int64_t stored, int groupCount);

class MiniAddressBookView final : public QWidget {
    Q_OBJECT
public:
    MiniAddressBookView(CAddressBookDB& db, seams::SettingsStore& settings, int windowNumber, QWidget* parent = nullptr);

    // Fills the pop-up again (when the drawer opens), keeping the chosen group.
    void RefreshMiniAB();
    void ABGroupChange(int index);
    int SelectedGroup() const { return fSelected; }
    ABServersModel& Servers() { return fServers; }
    QTableView* Table() const { return iABTable; }

signals:
    void serverDoubleClicked(const SServerRow& row, std::int64_t groupSortIndex);

private:
    std::string SelectionKey() const;

    CAddressBookDB& fDB;
    seams::SettingsStore& fSettings;
    int fWindowNumber;
    ABSortState fSort;
    ABGroupsModel fGroups;
    ABServersModel fServers;
    QComboBox* iABCombo = nullptr;
    QTableView* iABTable = nullptr;
    int fSelected = -1;
};
