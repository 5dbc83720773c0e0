/*
 * Lays out the address book's view and the window that can hold it: groups beside servers, or
 * beside the outline of published books, stacked with the server editor. The controller
 * NNewAddrBook holds the models and the selection; clicks become calls to it, and its signals
 * switch the stack, scroll or swap the outline in. Selection runs both ways, with fSyncing
 * stopping the echo. Search hides rows of the servers table and takes them out of the controller's
 * selection. Requests to close or change place go up to AddressBookWindow as signals.
 */
#include "addressbook/ui/AddressBookView.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTableView>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include "addressbook/ui/ABIconImages.h"
#include "addressbook/ui/ABIconProxy.h"
#include "addressbook/ui/ImportABSheet.h"
#include "addressbook/ui/ServerDetailsView.h"
#include "addressbook/window/ABPublishedBooksModel.h"
#include "addressbook/window/NNewAddrBook.h"
#include "seams/Strings.h"
#include "controls/ImageAndTextCell.h"
#include "controls/NMenuButton.h"

namespace {

constexpr int kGroupRowHeight = 22;
constexpr int kSeparatorRowHeight = 10;
constexpr int kServerRowHeight = 30;
enum EOptionsTag { kOptionExport = 1, kOptionImport = 2 };
constexpr int kSearchMinWidth = 100;
constexpr int kSearchMaxWidth = 220;
// Must match the tags ServerDetailsView sends with editFinished: 2 accepts the edits, 3 drops
// them, and another value does nothing here.
constexpr int kEditOK = 2;
constexpr int kEditCancel = 3;

// Group rows, and the separator row drawn as its two lines.
class GroupCell final : public ImageAndTextCell {
public:
    explicit GroupCell(QObject* parent) : ImageAndTextCell(ECellKind::kGroup, parent), fSeparator(this) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.data(kIsSeparatorRole).toBool()) return fSeparator.paint(painter, option, index);
        ImageAndTextCell::paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Keeps the base width and fixes the height: 10 pixels for a separator, 22 for another
        // row. The table sizes its rows to their contents, so this becomes the row height.
        QSize size = ImageAndTextCell::sizeHint(option, index);
        size.setHeight(index.data(kIsSeparatorRole).toBool() ? kSeparatorRowHeight : kGroupRowHeight);
        return size;
    }

private:
    NSeparatorCell fSeparator;
};

class ServerCell final : public ImageAndTextCell {
public:
    explicit ServerCell(QObject* parent) : ImageAndTextCell(ECellKind::kServer, parent) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = ImageAndTextCell::sizeHint(option, index);
        size.setHeight(kServerRowHeight);
        return size;
    }
};

// Puts an ABIconProxy between the model and the table. The proxy keeps rows one to one, and the
// code relies on that: row numbers read from the table go to the controller unchanged, and the
// controller's go back the same way. The table owns the proxy.
QTableView* MakeTable(QAbstractItemModel* source, const char* name, QWidget* parent) {
    auto* table = new QTableView(parent);
    table->setObjectName(name);
    // Tab moves on to the next view, as in every other list of the program,
    // rather than from cell to cell.
    table->setTabKeyNavigation(false);
    auto* proxy = new ABIconProxy(table);
    proxy->setSourceModel(source);
    table->setModel(proxy);
    table->setShowGrid(false);
    table->verticalHeader()->hide();
    // Takes row heights from the delegate's sizeHint; without it the fixed heights of GroupCell
    // and ServerCell would have no effect.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSectionsClickable(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setIconSize(QSize(32, 32));
    return table;
}

// The selection model gives rows in no promised order, so they are sorted: rows 5 and 2 come back
// as {2, 5}.
std::vector<int> SelectedRows(QTableView* table) {
    std::vector<int> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Replaces the whole selection. Column 0 stands for its row, which the Rows flag widens to all
// columns; an empty list clears the selection.
void Select(QTableView* table, const std::vector<int>& rows) {
    QItemSelection selection;
    for (int row : rows) selection.select(table->model()->index(row, 0), table->model()->index(row, 0));
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QPushButton* ToolButton(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

}  // namespace

AddressBookView::AddressBookView(NNewAddrBook& book, const seams::Strings& strings, QWidget* parent)
    : QWidget(parent), fBook(book), fStrings(strings) {
    setObjectName("AddressBook");
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    iOptions = new NMenuButton(this);
    iOptions->setObjectName("options");
    iOptions->setIcon(ABIcon("ftp_folder"));
    iOptions->setText(QStringLiteral("▾"));
    // The button asks this view for its menu through GetButtonMenuFor.
    iOptions->SetDelegate(this);
    auto* newGroup = ToolButton(fStrings.Localized("NewGroup"), "newGroup", this);
    iAddServerBtn = ToolButton(fStrings.Localized("NewServer"), "newServer", this);
    fDuplicate = ToolButton(fStrings.Localized("ABDuplicate"), "duplicate", this);
    fRemove = ToolButton(fStrings.Localized("MBtnDele"), "remove", this);
    fEdit = ToolButton(fStrings.Localized("ABEdit"), "edit", this);
    auto* switchWindow = ToolButton(fStrings.Localized("ABSwitchWindow"), "switchWindow", this);
    auto* close = ToolButton(fStrings.Localized("ABClose"), "close", this);
    bar->addWidget(iOptions);
    for (QPushButton* button : {newGroup, iAddServerBtn, fDuplicate, fRemove, fEdit}) bar->addWidget(button);
    bar->addStretch();
    bar->addWidget(switchWindow);
    bar->addWidget(close);
    layout->addLayout(bar);
    // The search has a row of its own, so the buttons keep their whole width in a tab.
    auto* searchRow = new QHBoxLayout;
    searchRow->addStretch();
    fSearch = new QLineEdit(this);
    fSearch->setObjectName("search");
    fSearch->setPlaceholderText(fStrings.Localized("ABSearch"));
    fSearch->setClearButtonEnabled(true);
    fSearch->setMinimumWidth(kSearchMinWidth);
    fSearch->setMaximumWidth(kSearchMaxWidth);
    searchRow->addWidget(fSearch, 1);
    layout->addLayout(searchRow);

    auto* body = new QWidget(this);
    // The list and the editor share this stack, one visible at a time; the list is added first and
    // so shows first.
    fStack = new QStackedLayout(body);
    iSplitView = new QSplitter(Qt::Horizontal, body);
    iABGroups = MakeTable(&fBook.Groups(), "groups", iSplitView);
    iABGroups->setItemDelegate(new GroupCell(iABGroups));
    iABGroups->setSelectionMode(QAbstractItemView::ExtendedSelection);
    iABGroups->setDragDropMode(QAbstractItemView::DropOnly);
    iABGroups->setDropIndicatorShown(true);
    iABGroups->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    // The servers table, or in its place the outline of published books.
    fServersPane = new QStackedWidget(iSplitView);
    iABServers = MakeTable(&fBook.Servers(), "servers", fServersPane);
    fServersPane->addWidget(iABServers);
    iABServers->setItemDelegate(new ServerCell(iABServers));
    iABServers->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Servers can only be dragged and groups only dropped on, so a drag goes from this table to
    // the groups, as a move by default.
    iABServers->setDragDropMode(QAbstractItemView::DragOnly);
    iABServers->setDefaultDropAction(Qt::MoveAction);
    iABServers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    iOutline = new QTreeView(fServersPane);
    fServersPane->addWidget(iOutline);
    iOutline->setObjectName("publishedBooks");
    {
        auto* proxy = new ABIconProxy(iOutline);
        proxy->setSourceModel(&fBook.PublishedBooks());
        iOutline->setModel(proxy);
    }
    iOutline->setItemDelegate(new ServerCell(iOutline));
    iOutline->setIconSize(QSize(32, 32));
    iOutline->setEditTriggers(QAbstractItemView::NoEditTriggers);
    iOutline->setSelectionMode(QAbstractItemView::SingleSelection);
    iOutline->setExpandsOnDoubleClick(true);
    iOutline->installEventFilter(this);
    // Extra width is shared one to two, the same ratio as the starting sizes: 30 more pixels give
    // the groups 10 and the servers 20.
    iSplitView->setStretchFactor(0, 1);
    iSplitView->setStretchFactor(1, 2);
    iSplitView->setSizes({180, 360});
    // Return on a server connects it, as a double click does.
    iABServers->installEventFilter(this);
    // Made in this order, Tab goes from the groups to the servers and on to
    // the editor's fields.
    fDetails = new ServerDetailsView(fBook, fStrings, body);
    fStack->addWidget(iSplitView);
    fStack->addWidget(fDetails);
    layout->addWidget(body, 1);

    connect(newGroup, &QPushButton::clicked, this, [this] { fBook.NewGroup(); });
    connect(iAddServerBtn, &QPushButton::clicked, this, [this] { fBook.NewServer(); });
    connect(fDuplicate, &QPushButton::clicked, this, [this] { fBook.DuplicateServer(); });
    // Selected servers take precedence: a group is removed only when no server is selected.
    connect(fRemove, &QPushButton::clicked, this, [this] {
        if (!fBook.SelectedServerRows().empty()) fBook.RemoveServer();
        else fBook.RemoveGroup();
    });
    connect(fEdit, &QPushButton::clicked, this, [this] { fBook.AnimateDown(true); });
    connect(switchWindow, &QPushButton::clicked, this, &AddressBookView::switchWindowRequested);
    // The button names where it goes: to a window from a tab, to a tab from the window.
    connect(&fBook, &NNewAddrBook::openStateChanged, switchWindow, [this, switchWindow](int state) {
        switchWindow->setText(fStrings.Localized(state == kABInWindow ? "ABSwitchTab" : "ABSwitchWindow"));
    });
    connect(close, &QPushButton::clicked, this, &AddressBookView::closeRequested);
    connect(iABServers, &QTableView::doubleClicked, this, [this] { fBook.DoubleClick(); });
    connect(iOutline, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        // The index belongs to the icon proxy, while the controller works with its own model, so
        // it is mapped back first.
        fBook.DoubleClickPAB(static_cast<QIdentityProxyModel*>(iOutline->model())->mapToSource(index));
    });
    // Remembers the names of open top-level rows, each once, so that ReopenHosts can open them
    // again after a reset. Names are kept because indexes do not survive a reset.
    connect(iOutline, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        const QString name = index.data(kPABNameRole).toString();
        if (!index.parent().isValid() && !fOpenHosts.contains(name)) fOpenHosts << name;
    });
    connect(iOutline, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        fOpenHosts.removeAll(index.data(kPABNameRole).toString());
    });
    // Queued, like the selection's return after a reset below, so that the proxy and the view have
    // finished their own reset before rows are opened or selected again.
    connect(&fBook.PublishedBooks(), &QAbstractItemModel::modelReset, this, &AddressBookView::ReopenHosts,
            Qt::QueuedConnection);
    connect(&fBook, &NNewAddrBook::pabViewChanged, this, &AddressBookView::SetPABView);
    connect(iABServers->horizontalHeader(), &QHeaderView::sectionClicked, this, [this] { fBook.ServerHeaderClicked(); });
    connect(iABGroups->horizontalHeader(), &QHeaderView::sectionClicked, this, [this] { fBook.GroupHeaderClicked(); });
    connect(iABGroups->selectionModel(), &QItemSelectionModel::selectionChanged, this, &AddressBookView::SyncGroupSelection);
    connect(iABServers->selectionModel(), &QItemSelectionModel::selectionChanged, this, &AddressBookView::SyncServerSelection);
    // A model reset loses the view's selection: the controller's comes back.
    for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(&fBook.Groups()),
                                      static_cast<QAbstractItemModel*>(&fBook.Servers())})
        connect(model, &QAbstractItemModel::modelReset, this, &AddressBookView::ShowBookSelection, Qt::QueuedConnection);
    connect(fSearch, &QLineEdit::textChanged, this, &AddressBookView::FilterServers);
    // Another group, a sort or a new server: the search holds for the new rows.
    connect(&fBook.Servers(), &QAbstractItemModel::modelReset, this, &AddressBookView::FilterServers);
    // Qt calls slots in the order they were connected. The table's proxy was linked to this model
    // in MakeTable, so it already knows the new rows when FilterServers goes through them.
    connect(&fBook.Servers(), &QAbstractItemModel::rowsInserted, this, &AddressBookView::FilterServers);
    connect(&fBook, &NNewAddrBook::detailsShownChanged, this, &AddressBookView::AnimateDown);
    connect(&fBook, &NNewAddrBook::scrollToGroup, this,
            [this](int row) { iABGroups->scrollTo(iABGroups->model()->index(row, 0)); });
    connect(&fBook, &NNewAddrBook::scrollToServer, this,
            [this](int row) { iABServers->scrollTo(iABServers->model()->index(row, 0)); });
    connect(fDetails, &ServerDetailsView::editFinished, this, [this](int tag) {
        if (tag == kEditOK) fBook.AcceptChanges();
        if (tag == kEditCancel) fBook.CancelChanges();
    });
    // The signals tell only of changes, so the controller's present state is fetched once here.
    SetPABView(fBook.PABViewShown());
    ShowBookSelection();
}

// Shows a row when the trimmed search text occurs in one of its columns or in its nameAddress(),
// whatever the case: " work " keeps a row named "Homework". An empty search shows all rows.
void AddressBookView::FilterServers() {
    const QString wanted = fSearch->text().trimmed();
    QAbstractItemModel* servers = iABServers->model();
    for (int row = 0; row < servers->rowCount(); ++row) {
        bool shown = wanted.isEmpty();
        for (int column = 0; !shown && column < servers->columnCount(); ++column)
            shown = servers->index(row, column).data().toString().contains(wanted, Qt::CaseInsensitive);
        // The node's text is tried only when the columns did not match, and the bound keeps the
        // index inside Rows().
        if (!shown && row < int(fBook.Servers().Rows().size()))
            shown = QString::fromStdString(fBook.Servers().Rows()[std::size_t(row)].node.nameAddress())
                        .contains(wanted, Qt::CaseInsensitive);
        iABServers->setRowHidden(row, !shown);
    }
    // What the search hides is no longer chosen: Remove or Edit never acts on a row out of sight.
    std::vector<int> kept;
    for (const int row : fBook.SelectedServerRows())
        if (!iABServers->isRowHidden(row)) kept.push_back(row);
    // `kept` is a subset of the selection, so comparing sizes is enough. With rows 1 and 4
    // selected and 4 hidden, only 1 stays selected; clearing the search shows row 4 again but does
    // not reselect it.
    if (kept.size() != fBook.SelectedServerRows().size()) {
        fBook.SelectServers(kept);
        ShowBookSelection();
    }
}

// Passes the table's selection to the controller, then shows the controller's answer in both
// tables. The early return ignores changes that this class itself makes while it writes a
// selection.
void AddressBookView::SyncGroupSelection() {
    if (fSyncing) return;
    fSyncing = true;
    fBook.SelectGroups(SelectedRows(iABGroups));
    fSyncing = false;
    ShowBookSelection();
}

// Unlike the group case, only the buttons follow: the other table is not rewritten.
void AddressBookView::SyncServerSelection() {
    if (fSyncing) return;
    fSyncing = true;
    fBook.SelectServers(SelectedRows(iABServers));
    fSyncing = false;
    UpdateButtons();
}

// The controller's selection is the one that counts. Both Select calls raise selectionChanged, and
// without the flag they would send half-restored selections back. The sync slots return early
// meanwhile, so the buttons are updated here.
void AddressBookView::ShowBookSelection() {
    fSyncing = true;
    Select(iABGroups, fBook.SelectedGroupRows());
    Select(iABServers, fBook.SelectedServerRows());
    fSyncing = false;
    UpdateButtons();
}

void AddressBookView::SetPABView(bool shown) {
    // The cast gives both branches the common type QWidget*.
    fServersPane->setCurrentWidget(shown ? static_cast<QWidget*>(iOutline) : iABServers);
    // The search narrows the servers table only.
    fSearch->setEnabled(!shown);
}

void AddressBookView::ReopenHosts() {
    QAbstractItemModel* model = iOutline->model();
    // A copy, because expand() raises the expanded signal, whose handler can change fOpenHosts.
    // Hosts that are gone from the model are passed over, but their names stay remembered.
    const QStringList wanted = fOpenHosts;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex host = model->index(row, 0);
        if (wanted.contains(host.data(kPABNameRole).toString())) iOutline->expand(host);
    }
}

// Lets Return and the keypad's Enter act as a double click. Returning true ends the event there,
// so the view does not handle the key as well; other keys go on as usual.
bool AddressBookView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == iOutline && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Without a current row the key is left to the outline, since there is no index to map.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && iOutline->currentIndex().isValid()) {
            fBook.DoubleClickPAB(static_cast<QIdentityProxyModel*>(iOutline->model())->mapToSource(iOutline->currentIndex()));
            return true;
        }
    }
    if (watched == iABServers && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // No index is passed: the controller acts on its own selection, which
            // SyncServerSelection keeps in step with the table.
            fBook.DoubleClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AddressBookView::UpdateButtons() {
    const bool oneGroup = fBook.SelectedGroupRows().size() == 1;
    iAddServerBtn->setEnabled(fBook.CanAddServer());
    // Duplicating needs exactly one group, exactly one server row and a stored server behind it;
    // editing asks only for the last.
    fDuplicate->setEnabled(oneGroup && fBook.SelectedServerRows().size() == 1 && fBook.SelectedServer());
    fEdit->setEnabled(fBook.SelectedServer().has_value());
    fRemove->setEnabled(fBook.CanRemove());
}

// Answers the controller's detailsShownChanged. The Edit button does not call this but the
// controller's own AnimateDown, so the controller decides and the view follows.
void AddressBookView::AnimateDown(bool down) {
    if (down) {
        // Filled before it comes to the front, so the previous server's values are not shown.
        fDetails->Refresh();
        fDetails->Tabs()->setCurrentIndex(0);
        fStack->setCurrentWidget(fDetails);
        fDetails->NameField()->setFocus();
    } else {
        fStack->setCurrentWidget(iSplitView);
    }
    iDetails = down;
    // The search narrows the list, not the editor.
    fSearch->setVisible(!down);
    UpdateButtons();
}

// Makes a new menu at each request and hands it to the caller. The menu owns its actions, so their
// connections end with it.
std::unique_ptr<QMenu> AddressBookView::GetButtonMenuFor(QWidget*) {
    auto menu = std::make_unique<QMenu>();
    QAction* exportItem = menu->addAction(fStrings.Localized("ABExport"));
    exportItem->setData(kOptionExport);
    exportItem->setObjectName("export");
    connect(exportItem, &QAction::triggered, this, &AddressBookView::Export);
    QAction* importItem = menu->addAction(ABIcon("ftp_folder"), fStrings.Localized("ABImport"));
    importItem->setData(kOptionImport);
    importItem->setObjectName("import");
    connect(importItem, &QAction::triggered, this, &AddressBookView::Import);
    return menu;
}

// Returns while the panel is still open. A chosen file arrives through fileSelected; cancelling
// leaves the book untouched, and the panel deletes itself either way.
void AddressBookView::Import() {
    auto* panel = new QFileDialog(window(), QString(), QDir::homePath());
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString& path) { OpenImportSheet(path); });
    panel->open();
}

// Returns null, with no sheet shown, when the controller gives no importer for the file. Otherwise
// the sheet takes over the importer, and the returned pointer holds only until the sheet closes.
ImportABSheet* AddressBookView::OpenImportSheet(const QString& path) {
    std::unique_ptr<NImportAB> importer = fBook.BeginImport(path.toStdString());
    if (!importer) return nullptr;
    auto* sheet = new ImportABSheet(fBook, std::move(importer), fStrings, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

void AddressBookView::Export() {
    auto* panel = new QFileDialog(window(), QString(),
                                  QDir::home().filePath(fStrings.Localized("ABExportName")));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The export replaces what it chooses only once the copy is complete.
    panel->setOption(QFileDialog::DontConfirmOverwrite, false);
    // Nothing is exported before this signal; the home folder and the localized name are only the
    // panel's proposal.
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString& path) { fBook.Export(path.toStdString()); });
    panel->open();
}

AddressBookWindow::AddressBookWindow(NNewAddrBook& book, const seams::Strings& strings, QWidget* parent)
    : QWidget(parent, Qt::Window), fBook(book), fView(new AddressBookView(book, strings, this)) {
    setObjectName("AddressBookWindow");
    setWindowTitle(strings.Localized("AddressBook"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fView);
    resize(720, 460);
    // In a pane's tab the close button gives the pane back; here it closes the window.
    connect(fView, &AddressBookView::closeRequested, this, [this] {
        // In a tab this window is hidden, so the book itself is closed; otherwise close() goes
        // through closeEvent, which also accepts the edits.
        if (fBook.pNABOpenState() == kABInTab) fBook.Close();
        else close();
    });
    // Without a document window to take it, the choice of the window is
    // only remembered.
    connect(fView, &AddressBookView::switchWindowRequested, this,
            [this] { fBook.SwitchWindow(fMainWindowExists && fMainWindowExists()); });
}

// Takes the view back from a pane, or does nothing when it is already here. Adding it to the
// layout makes this window its parent again, and show() undoes the hiding that a change of parent
// brings.
void AddressBookWindow::AdoptView() {
    if (fView->parentWidget() == this) return;
    layout()->addWidget(fView);
    fView->show();
}

void AddressBookWindow::closeEvent(QCloseEvent* event) {
    // Leaving the window saves pending edits.
    fBook.AcceptChanges();
    // Only a window that holds the book marks it closed; when the state is already something else,
    // such as a tab, closing leaves it alone.
    if (fBook.pNABOpenState() == kABInWindow) fBook.setPNABOpenState(kABClosed);
    QWidget::closeEvent(event);
}
