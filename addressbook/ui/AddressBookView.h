// The address-book view: groups beside the servers of the selected group,
// the options, add, duplicate, remove and edit buttons above them, and the
// server editor that comes down over them. One widget, so it can sit in
// its own window or in the tab of a file pane.
#pragma once

#include <QWidget>

#include <QStringList>

#include <functional>

#include "controls/ButtonMenuProvider.h"

class NMenuButton;
class NNewAddrBook;
class QPushButton;
class QSplitter;
class QStackedLayout;
class QStackedWidget;
class QLineEdit;
class QTableView;
class QTreeView;
class ServerDetailsView;
class ImportABSheet;
class QString;
namespace seams { class Strings; }

class AddressBookView : public QWidget, public IButtonMenuProvider {
    Q_OBJECT
public:
    AddressBookView(NNewAddrBook& book, const seams::Strings& strings, QWidget* parent = nullptr);

    QTableView* GroupsTable() const { return iABGroups; }
    QTableView* ServersTable() const { return iABServers; }
    // The published books, shown in the servers table's place while "Local
    // Network" alone is selected.
    QTreeView* PublishedOutline() const { return iOutline; }
    ServerDetailsView* Details() const { return fDetails; }
    bool DetailsShown() const { return iDetails; }
    QPushButton* AddServerButton() const { return iAddServerBtn; }
    // Follows the controller: shows or hides the server editor (`AnimateDown:`
    // without the slide).
    void AnimateDown(bool down);
    // The options button's menu: export, import.
    std::unique_ptr<QMenu> GetButtonMenuFor(QWidget* button) override;
    // Asks where to export, then exports (a save panel opened as a sheet).
    void Export();
    // Options menu "Import…": the file choice, then the import sheet.
    void Import();
    // The sheet for that file (nothing when it is no readable store).
    ImportABSheet* OpenImportSheet(const QString& path);

signals:
    void switchWindowRequested();
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SyncGroupSelection();
    void SyncServerSelection();
    void ShowBookSelection();
    void UpdateButtons();
    void SetPABView(bool shown);
    // After the outline is refilled, the hosts the user had opened are open again.
    void ReopenHosts();
    // The search field's text narrows the servers shown to those whose name
    // or address holds it (any case); the rows stay the model's.
    void FilterServers();

    NNewAddrBook& fBook;
    const seams::Strings& fStrings;
    QTableView* iABGroups = nullptr;
    QTableView* iABServers = nullptr;
    QStackedWidget* fServersPane = nullptr;
    QTreeView* iOutline = nullptr;
    QStringList fOpenHosts;
    QSplitter* iSplitView = nullptr;
    ServerDetailsView* fDetails = nullptr;
    QStackedLayout* fStack = nullptr;
    NMenuButton* iOptions = nullptr;
    QPushButton* iAddServerBtn = nullptr;
    QPushButton* fDuplicate = nullptr;
    QPushButton* fRemove = nullptr;
    QPushButton* fEdit = nullptr;
    QLineEdit* fSearch = nullptr;
    bool iDetails = false;
    bool fSyncing = false;
};

// The address book in a window of its own.
class AddressBookWindow : public QWidget {
    Q_OBJECT
public:
    AddressBookWindow(NNewAddrBook& book, const seams::Strings& strings, QWidget* parent = nullptr);
    AddressBookView* View() const { return fView; }
    // Takes the view back from a pane's tab.
    void AdoptView();
    // Whether a document window can take the view: then the switch button
    // moves it from this window into a pane's tab.
    void SetMainWindowExists(std::function<bool()> exists) { fMainWindowExists = std::move(exists); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    NNewAddrBook& fBook;
    AddressBookView* fView;
    std::function<bool()> fMainWindowExists;
};
