// The import sheet: the chosen store's groups and, for the groups selected,
// their servers; Cancel, Import Selection or Import All ends it.
#pragma once

#include <QDialog>

#include <memory>

#include "addressbook/window/NImportAB.h"

class NNewAddrBook;
class QLabel;
class QListWidget;
class QPushButton;
namespace seams {
class Strings;
}

class ImportABSheet final : public QDialog {
    Q_OBJECT
public:
    // Return codes of the buttons.
    enum { kCancel = 0, kImportSelection = 1, kImportAll = 2 };

    ImportABSheet(NNewAddrBook& book, std::unique_ptr<NImportAB> importer, const seams::Strings& strings,
                  QWidget* parent);

    QListWidget* GroupList() const { return iGroups; }
    QListWidget* ServerList() const { return iServers; }
    // Ends the sheet as the button of that code would.
    void ButtonPressed(int code);

private:
    void ShowServers();

    NNewAddrBook& fBook;
    std::unique_ptr<NImportAB> fImporter;
    QLabel* iLabel = nullptr;
    QListWidget* iGroups = nullptr;
    QListWidget* iServers = nullptr;
};
