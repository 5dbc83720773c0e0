/*
 * Shows the transfer queue as two table views over one row model and turns user actions into calls
 * on the queue. Model signals drive the display: changed rows pass through FollowViewType, and a
 * reset rebuilds the heights through Reload. The form in which a running row was started is kept
 * in fRunningForm, which both the delegate and ApplyHeight consult by way of RowIsCompact, so
 * drawing and height agree. The text pane serves one trace at a time, remembered in fShownTrace
 * and detached before the pane goes away. Menu actions work on fRightClickedRow, so ContextMenuFor
 * has to run before ContextAction.
 */
#include "queue/ui/NMTMWindow.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "engine/Commands.h"
#include "queue/NMTM.h"
#include "queue/NMTMRow.h"
#include "queue/QueueTexts.h"
#include "queue/RowStates.h"
#include "services/ui/AppHelpUi.h"

namespace {

constexpr const char* kCompactKey = "MTMcompact";
constexpr QSize kWindowSize(620, 360);

int HeightOf(bool compact) { return static_cast<int>(compact ? kCompactRowHeight : kRowHeight); }

}  // namespace

// Runs from the constructor's initializer list, so it may use only members declared before the
// tables, such as fQueue and fCompact. It also stores the new delegate in fTaskDelegate or
// fTraceDelegate. These are declared before the tables too; if they came after, their nullptr
// initializers would run later and wipe the stored pointers.
QTableView* NMTMWindow::MakeTable(const QString& name, bool transcriptTab) {
    auto* table = new QTableView(this);
    table->setObjectName(name);
    table->setModel(&fQueue.Model());
    table->horizontalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setVisible(false);
    // The style has a minimum section size of its own, which could otherwise make the compact rows
    // taller than asked.
    table->verticalHeader()->setMinimumSectionSize(1);
    // Fixed heights: the view never asks ten thousand rows for theirs.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(HeightOf(fCompact));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows of the task list can be chosen for Restart; the transcript list shows one.
    table->setSelectionMode(transcriptTab ? QAbstractItemView::SingleSelection
                                          : QAbstractItemView::ExtendedSelection);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setMouseTracking(false);
    using EForm = NMTMRowDelegate::EForm;
    auto* delegate = new NMTMRowDelegate(
        [this, transcriptTab](const QModelIndex& at) {
            // The transcript tab's list draws names only, whatever the form. The task table asks
            // again for each row, since running rows may differ from the window's setting.
            if (transcriptTab) return EForm::kNameOnly;
            return RowIsCompact(at.row()) ? EForm::kCompact : EForm::kNormal;
        },
        table);
    table->setItemDelegate(delegate);
    connect(delegate, &NMTMRowDelegate::buttonClicked, this,
            [this](const QModelIndex& at, int action) { RowButton(at.row(), action); });
    (transcriptTab ? fTraceDelegate : fTaskDelegate) = delegate;
    return table;
}

// The members are initialized in the order of their declaration, not of this list. fCompact has to
// be read from the settings before MakeTable runs, because the tables take their default row
// height from it.
NMTMWindow::NMTMWindow(NMTM& queue, seams::SettingsStore& settings, const seams::Strings& strings, QWidget* parent)
    : QWidget(parent, Qt::Window),
      fQueue(queue),
      fSettings(settings),
      fStrings(strings),
      fCompact(settings.boolValue(kCompactKey, false)),
      fStatus(new QueueStatusView(queue, strings, this)),
      fMatrix(new QButtonGroup(this)),
      fTabs(new QStackedWidget(this)),
      fTaskTable(MakeTable(QStringLiteral("taskTable"), false)),
      fTraceTable(MakeTable(QStringLiteral("traceTable"), true)),
      fTextView3(new QTextEdit(this)),
      fLimit(new QSpinBox(this)),
      fMenu(new QMenu(this)) {
    setObjectName(QStringLiteral("MTM"));
    setWindowTitle(fStrings.Localized("DrawerMTM"));
    resize(kWindowSize);
    // Local files dropped here are uploaded through the queue.
    setAcceptDrops(true);

    auto* selector = new QHBoxLayout;
    const char* tabKeys[] = {"MTMTabTasks", "MTMTabTranscript", "MTMTabOptions"};
    // A button's tag is one more than both its index in tabKeys and its page in fTabs, so tag 2
    // reads tabKeys[1] and shows page 1. The pages below have to be added in the same order as the
    // tags.
    for (int tag = kTabTasks; tag <= kTabOptions; ++tag) {
        auto* button = new QToolButton(this);
        button->setText(fStrings.Localized(tabKeys[tag - 1]));
        button->setCheckable(true);
        button->setObjectName(QStringLiteral("tab%1").arg(tag));
        fMatrix->addButton(button, tag);
        selector->addWidget(button);
    }
    selector->addStretch(1);
    fMatrix->button(kTabTasks)->setChecked(true);
    // idClicked comes only from a click on a button. The setChecked calls here, in Action and in
    // RevealUnsentUpload therefore do not lead back into Action.
    connect(fMatrix, &QButtonGroup::idClicked, this, [this](int) { Action(kTabSelectorTag); });

    fTabs->addWidget(fTaskTable);
    auto* transcriptTab = new QWidget(this);
    transcriptTab->setObjectName(QStringLiteral("3"));
    auto* transcriptLayout = new QHBoxLayout(transcriptTab);
    transcriptLayout->setContentsMargins(0, 0, 0, 0);
    fTraceTable->setParent(transcriptTab);
    transcriptLayout->addWidget(fTraceTable, 1);
    fTextView3->setObjectName(QStringLiteral("iTextView3"));
    TextEditTraceView::SetEditAttributes(fTextView3);
    // Wraps the text pane for the traces. ShowTranscriptOfRow lends this object to one trace at a
    // time, and the window owns it.
    fTranscriptView = std::make_unique<TextEditTraceView>(fTextView3);
    transcriptLayout->addWidget(fTextView3, 2);
    fTabs->addWidget(transcriptTab);
    auto* options = new QWidget(this);
    auto* optionsLayout = new QHBoxLayout(options);
    optionsLayout->addWidget(new QLabel(tr("Transfers at once:"), options));
    fLimit->setObjectName(QStringLiteral("parallelLimit"));
    fLimit->setRange(1, 10);
    fLimit->setValue(fQueue.ParallelLimit());
    optionsLayout->addWidget(fLimit);
    optionsLayout->addStretch(1);
    fTabs->addWidget(options);
    // Connected after setValue, so filling in the queue's present limit does not call
    // StepperAction.
    connect(fLimit, &QSpinBox::valueChanged, this, [this](int limit) { fQueue.StepperAction(limit); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(selector);
    layout->addWidget(fTabs, 1);
    layout->addWidget(fStatus);

    const struct {
        int tag;
        const char* key;
        const char* image;
    } items[] = {
        {kContextRemoveFinished, "MTMRemoveFinished", nullptr}, {kContextOtherTab, "MTMShowTranscript", "Mtrace"},
        {kContextRemove, "MTMRemove", "Sdelete"},               {kContextShowInFolder, "MTMShowInFolder", "fldr"},
        {kContextCompact, "MTMCompact", nullptr},               {kContextRemoveAll, "MTMRemoveAll", nullptr},
        {kContextRestart, "MTMRestart", nullptr},               {kContextRestartFailed, "MTMRestartFailed", nullptr},
    };
    // The tag is stored as the action's data, where ContextMenuFor reads it to enable and tick the
    // item. The handler captures its own copy of the tag, because item is gone when the menu is
    // used.
    for (const auto& item : items) {
        QAction* action = fMenu->addAction(fStrings.Localized(item.key));
        action->setData(item.tag);
        action->setObjectName(QStringLiteral("context%1").arg(item.tag));
        if (item.image != nullptr) action->setIcon(AppHelpUi::NamedIcon(QString::fromLatin1(item.image)));
        action->setCheckable(item.tag == kContextCompact || item.tag == kContextOtherTab);
        connect(action, &QAction::triggered, this, [this, tag = item.tag] { ContextAction(tag); });
    }
    for (QTableView* table : {fTaskTable, fTraceTable}) {
        connect(table, &QWidget::customContextMenuRequested, this, [this, table](const QPoint& at) {
            // rowAt gives -1 below the last row. The menu still opens there, with no clicked row,
            // for the items that concern the selection or the whole queue.
            ContextMenuFor(table->rowAt(at.y()))->popup(table->viewport()->mapToGlobal(at));
        });
    }
    // The selection model belongs to the view's current model, so this has to follow the setModel
    // call in MakeTable. When no row is current the index is -1, and ShowTranscriptOfRow does
    // nothing.
    connect(fTraceTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { ShowTranscriptOfRow(current.row()); });
    connect(fTraceTable, &QTableView::doubleClicked, this, [this] { ShowTaskTrace(); });

    // A row's running view keeps its form until its view type changes.
    QueueRowsModel& model = fQueue.Model();
    // One signal can cover a range of rows. Each is checked, but FollowViewType returns early for
    // a row whose running state has not changed.
    connect(&model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& first, const QModelIndex& last) {
        for (int index = first.row(); index <= last.row(); ++index) FollowViewType(index);
    });
    // Handled before the removal, while RowAt still finds the rows by index. An entry left in
    // fRunningForm would be keyed by a pointer to a removed row, and a later row at the same
    // address would inherit its form. fShownTrace is cleared so that later calls do not use a
    // removed row's trace.
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
        for (int index = first; index <= last; ++index) {
            NMTMRow* row = RowAt(index);
            fRunningForm.erase(row);
            if (row && row->iTrace() == fShownTrace) fShownTrace = nullptr;
        }
    });
    // The trace is detached before the reset, while its row is still in the queue. Reload follows
    // once the reset is done.
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (fShownTrace) fShownTrace->SetTextField(nullptr);
        fShownTrace = nullptr;
    });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { Reload(); });
    connect(&fQueue, &NMTM::statusChanged, fStatus, &QueueStatusView::Refresh);
    // Rows may already be running when the window is made. This records their form, which no
    // dataChanged signal has reported to the window.
    Reload();
}

// fTranscriptView dies with the window, so the trace that was given it has to let go of it here.
NMTMWindow::~NMTMWindow() {
    if (fShownTrace) fShownTrace->SetTextField(nullptr);
}

// Gives null for an index out of range, including the -1 of an invalid model index, so callers can
// pass a view's row on unchecked.
NMTMRow* NMTMWindow::RowAt(int index) const {
    const auto& rows = fQueue.Rows();
    return index >= 0 && index < static_cast<int>(rows.size()) ? rows[std::size_t(index)].get() : nullptr;
}

// Searches from the end, so of two failed uploads of the same path at rows 1 and 3, row 3 is
// chosen. Rows that are still waiting or running, and those that finished, are passed over. The
// tab is switched directly rather than through Action.
bool NMTMWindow::RevealUnsentUpload(const QString& localPath) {
    const auto& rows = fQueue.Rows();
    for (int index = static_cast<int>(rows.size()) - 1; index >= 0; --index) {
        const NMTMRow& row = *rows[std::size_t(index)];
        if (row.Command() != cmdPutOneItem || row.Source() != localPath || !HasEnded(row.State()) ||
            row.State() == kRowFinished)
            continue;
        fTabs->setCurrentIndex(kTabTasks - 1);
        fMatrix->button(kTabTasks)->setChecked(true);
        fTaskTable->selectRow(index);
        fTaskTable->scrollTo(fTaskTable->model()->index(index, 0));
        return true;
    }
    return false;
}

QString NMTMWindow::StatusTextOf(const NMTMRow& row) const { return RowStatusText(row, fStrings); }

// The form recorded for a running row comes before the window's setting. A null row, as for an
// index out of range, falls back to the setting.
bool NMTMWindow::RowIsCompact(int index) const {
    const NMTMRow* row = RowAt(index);
    if (!row) return fCompact;
    const auto found = fRunningForm.find(row);
    return found != fRunningForm.end() ? found->second : fCompact;
}

// Acts only when the row's running state and its entry in fRunningForm disagree. For example, a
// row that starts while the window is in normal form is stored as false and stays normal if the
// user then chooses compact. When its running view ends, the entry is erased and ApplyHeight gives
// it the compact height.
void NMTMWindow::FollowViewType(int index) {
    const NMTMRow* row = RowAt(index);
    if (!row) return;
    const bool running = row->TaskType() == kRowRunningView;
    const auto found = fRunningForm.find(row);
    if (running == (found != fRunningForm.end())) return;
    if (running)
        fRunningForm.emplace(row, fCompact);
    else
        fRunningForm.erase(found);
    ApplyHeight(index);
}

// Only the task table is adjusted. The transcript list draws names alone and keeps its default
// height for running rows as well. The comparison spares the view a new layout when the height is
// already right.
void NMTMWindow::ApplyHeight(int index) {
    const int height = HeightOf(RowIsCompact(index));
    if (fTaskTable->rowHeight(index) != height) fTaskTable->setRowHeight(index, height);
}

// Forgets the recorded forms, so running rows take the present setting too. Their height then
// equals the default just set, which is why no ApplyHeight call is needed here.
void NMTMWindow::Reload() {
    fRunningForm.clear();
    fTaskTable->verticalHeader()->setDefaultSectionSize(HeightOf(fCompact));
    fTraceTable->verticalHeader()->setDefaultSectionSize(HeightOf(fCompact));
    const auto& rows = fQueue.Rows();
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (rows[index]->TaskType() == kRowRunningView) fRunningForm.emplace(rows[index].get(), fCompact);
    }
    fTaskTable->viewport()->update();
    fTraceTable->viewport()->update();
}

// A result of 0 from TabForAction means no tab, and nothing changes. For the transcript tab the
// pane is emptied before it shows, then given the current row's trace; without a current row it
// stays empty.
void NMTMWindow::Action(int value) {
    const int tab = TabForAction(value, fMatrix->checkedId());
    if (tab == 0) return;
    if (tab == kTabTranscript) fTextView3->clear();
    fTabs->setCurrentIndex(tab - 1);
    fMatrix->button(tab)->setChecked(true);
    if (tab == kTabTranscript) ShowTranscriptOfRow(fTraceTable->currentIndex().row());
}

// Saves the choice at once, then resizes. Setting the default section size also resizes rows that
// had a height of their own, so the running rows have to be given theirs again afterwards.
void NMTMWindow::SetCompact(bool compact) {
    if (compact == fCompact) return;
    fCompact = compact;
    fSettings.setValue(kCompactKey, plat::Value(compact));
    fSettings.synchronize();
    // Rows without a running view take the new height; running rows keep theirs.
    for (QTableView* table : {fTaskTable, fTraceTable}) table->verticalHeader()->setDefaultSectionSize(HeightOf(compact));
    for (const auto& [row, form] : fRunningForm) {
        const int index = fQueue.IndexOf(*row);
        if (index >= 0) ApplyHeight(index);
    }
    fTaskTable->viewport()->update();
    fTraceTable->viewport()->update();
}

// The options tab has no table, so the task table stands in for it.
QTableView* NMTMWindow::ActiveTable() const { return CurrentTab() == kTabTranscript ? fTraceTable : fTaskTable; }

// Stores the clicked row first, because ChosenRows depends on it. The restartable count covers
// only the chosen rows, while the failed count covers the whole queue. Ticking an action with
// setChecked does not emit triggered, so preparing the menu runs no command.
QMenu* NMTMWindow::ContextMenuFor(int row) {
    fRightClickedRow = row;
    NMTMRow* clicked = RowAt(row);
    SContextState state{static_cast<int>(fQueue.Rows().size()), clicked != nullptr ? row : -1,
                        clicked != nullptr ? clicked->State() : 0};
    for (const NMTMRow* chosen : ChosenRows())
        if (RowIsRestartable(chosen->State())) ++state.restartable;
    for (const auto& each : fQueue.Rows())
        if (each->State() == kRowFailed) ++state.failed;
    for (QAction* action : fMenu->actions()) {
        const int tag = action->data().toInt();
        action->setEnabled(ContextItemEnabled(tag, state));
        if (tag == kContextOtherTab) action->setChecked(CurrentTab() == kTabTranscript);
        if (tag == kContextCompact) action->setChecked(fCompact);
    }
    return fMenu;
}

// The queue goes on working while the menu is open, so a row's state may have changed since the
// items were enabled. Removal therefore tests the state again.
void NMTMWindow::ContextAction(int tag) {
    NMTMRow* row = RowAt(fRightClickedRow);
    switch (tag) {
        case kContextRemoveFinished: fQueue.RemoveFinished(); break;
        case kContextOtherTab:
            if (fRightClickedRow < 0) break;
            if (CurrentTab() == kTabTranscript) {
                Action(kTabTasks);
                fTaskTable->selectRow(fRightClickedRow);
            } else {
                Action(kTabTranscript);
                fTraceTable->selectRow(fRightClickedRow);
                // Called explicitly because selectRow emits no currentRowChanged when the row is
                // already the current one.
                ShowTranscriptOfRow(fRightClickedRow);
            }
            break;
        case kContextRemove:
            if (row != nullptr && RowIsRemovable(row->State())) fQueue.RemoveTask(row);
            break;
        case kContextShowInFolder:
            if (row != nullptr && !ShowInFolderPath(*row).isEmpty()) emit revealPath(ShowInFolderPath(*row));
            break;
        case kContextCompact: SetCompact(!fCompact); break;
        case kContextRemoveAll: fQueue.RemoveAll(); break;
        case kContextRestart: Restart(ChosenRows()); break;
        case kContextRestartFailed: {
            // The rows are collected before any is restarted, so the walk through the queue's list
            // is over when the row actions run.
            std::vector<NMTMRow*> failed;
            for (const auto& each : fQueue.Rows())
                if (each->State() == kRowFailed) failed.push_back(each.get());
            Restart(failed);
            break;
        }
        default: break;
    }
}

std::vector<NMTMRow*> NMTMWindow::ChosenRows() const {
    // The selection when the right-clicked row is part of it, else that row alone.
    std::vector<NMTMRow*> chosen;
    QTableView* table = ActiveTable();
    const QModelIndexList selected = table ? table->selectionModel()->selectedRows() : QModelIndexList();
    bool clickedIsSelected = false;
    for (const QModelIndex& index : selected) clickedIsSelected |= index.row() == fRightClickedRow;
    // With rows 2, 3 and 5 selected, a right click on 3 gives all three and a right click on 7
    // gives row 7 alone. A click below the rows leaves -1, which stands for the selection.
    if (clickedIsSelected || fRightClickedRow < 0) {
        for (const QModelIndex& index : selected)
            if (NMTMRow* row = RowAt(index.row())) chosen.push_back(row);
    } else if (NMTMRow* row = RowAt(fRightClickedRow)) {
        chosen.push_back(row);
    }
    return chosen;
}

// IsQueued is asked before the state is read, so a pointer whose row has left the queue is not
// followed. Rows that are not restartable are skipped without notice.
void NMTMWindow::Restart(const std::vector<NMTMRow*>& rows) {
    // As each row's own restart button: beyond the parallel limit a row waits its turn.
    for (NMTMRow* row : rows)
        if (fQueue.IsQueued(row) && RowIsRestartable(row->State())) row->MTMRowAction(kRowButtonRestart);
}

// Detaches the previous trace before attaching the new one, so two traces never share the pane.
// The view is handed over even when the trace is already the shown one, as happens after Action
// has cleared the text. A row without a trace leaves the pane as it is.
void NMTMWindow::ShowTranscriptOfRow(int index) {
    NMTMRow* chosen = RowAt(index);
    if (chosen == nullptr || chosen->iTrace() == nullptr) return;
    if (fShownTrace && fShownTrace != chosen->iTrace()) fShownTrace->SetTextField(nullptr);
    fShownTrace = chosen->iTrace();
    fShownTrace->SetTextField(fTranscriptView.get());
}

void NMTMWindow::ShowTaskTrace() {
    NMTMRow* chosen = RowAt(fTraceTable->currentIndex().row());
    if (chosen == nullptr || chosen->iTrace() == nullptr) return;
    NTrace* trace = chosen->iTrace();
    trace->Open();
    trace->SetTitle(chosen->pFileName());
    trace->Show();
}

// An upload is found at its source. For other rows the name is added to the destination, so
// "/tmp/in" and "a.txt" give "/tmp/in/a.txt". An empty destination gives an empty path, for which
// ContextAction emits nothing.
QString NMTMWindow::ShowInFolderPath(const NMTMRow& row) const {
    if (row.iKind() == kRowUpload) return row.Source();
    const QString destination = row.Destination();
    return destination.isEmpty() ? QString() : destination + QLatin1Char('/') + row.pFileName();
}

void NMTMWindow::RowButton(int index, int action) {
    if (NMTMRow* row = RowAt(index)) row->MTMRowAction(action);
}

// A spontaneous event comes from the window system, as when the user closes the window. A close()
// call in the program is not spontaneous and does not emit closedByUser.
void NMTMWindow::closeEvent(QCloseEvent* event) {
    if (event->spontaneous()) emit closedByUser();
    QWidget::closeEvent(event);
}

namespace {

// The local files of a drop; none when anything else is dragged along, so a
// drop from a server pane or of a web link is refused whole.
QStringList LocalFilesOf(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile() || url.toLocalFile().isEmpty()) return {};
        paths << url.toLocalFile();
    }
    return paths;
}

}  // namespace

// The copy action is set explicitly instead of accepting the proposed one, because the drag's
// source may propose a move.
void NMTMWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (LocalFilesOf(event->mimeData()).isEmpty()) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// Repeats the test and the copy action while the drag moves, so the answer stays the same as on
// entry.
void NMTMWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (LocalFilesOf(event->mimeData()).isEmpty()) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// Only passes the paths on through localFilesDropped; the upload is started by whoever is
// connected to it.
void NMTMWindow::dropEvent(QDropEvent* event) {
    const QStringList paths = LocalFilesOf(event->mimeData());
    if (paths.isEmpty()) return event->ignore();
    // Never a move: the queue uploads copies and the originals stay.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit localFilesDropped(paths);
}
