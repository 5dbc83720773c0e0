#include "queue/ui/NMTMWindow.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

#include "queue/NMTM.h"
#include "queue/NMTMRow.h"
#include "queue/RowStates.h"
#include "services/ui/AppHelpUi.h"
#include "services/NAppHelp.h"
#include "services/ui/logic/QuestionText.h"

namespace {

constexpr const char* kCompactKey = "MTMcompact";
constexpr QSize kWindowSize(620, 360);
constexpr int kRunningViewType = 2;

// The program's one size text, as the panes show it.
QString SizeText(std::uint64_t bytes) { return QString::fromStdString(NAppHelp::ConvertSize(bytes)); }

QTableWidget* MakeTable(QWidget* parent, const QString& name) {
    auto* table = new QTableWidget(parent);
    table->setObjectName(name);
    table->setColumnCount(1);
    table->horizontalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setMinimumSectionSize(1);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    return table;
}

}  // namespace

NMTMWindow::NMTMWindow(NMTM& queue, QueueTraces& traces, seams::SettingsStore& settings,
                       const seams::Strings& strings, QWidget* parent)
    : QWidget(parent, Qt::Window),
      fQueue(queue),
      fTraces(traces),
      fSettings(settings),
      fStrings(strings),
      fMatrix(new QButtonGroup(this)),
      fTabs(new QStackedWidget(this)),
      fTaskTable(MakeTable(this, QStringLiteral("taskTable"))),
      fTraceTable(MakeTable(this, QStringLiteral("traceTable"))),
      fTextView3(new QTextEdit(this)),
      fLimit(new QSpinBox(this)),
      fMenu(new QMenu(this)) {
    setObjectName(QStringLiteral("MTM"));
    setWindowTitle(fStrings.Localized("DrawerMTM"));
    resize(kWindowSize);
    fCompact = fSettings.boolValue(kCompactKey, false);

    auto* selector = new QHBoxLayout;
    const char* tabKeys[] = {"MTMTabTasks", "MTMTabTranscript", "MTMTabOptions"};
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
    connect(fLimit, &QSpinBox::valueChanged, this, [this](int limit) { fQueue.StepperAction(limit); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(selector);
    layout->addWidget(fTabs, 1);

    const struct {
        int tag;
        const char* key;
        const char* image;
    } items[] = {
        {kContextRemoveFinished, "MTMRemoveFinished", nullptr}, {kContextOtherTab, "MTMShowTranscript", "Mtrace"},
        {kContextRemove, "MTMRemove", "Sdelete"},               {kContextShowInFolder, "MTMShowInFolder", "fldr"},
        {kContextCompact, "MTMCompact", nullptr},               {kContextRemoveAll, "MTMRemoveAll", nullptr},
    };
    for (const auto& item : items) {
        QAction* action = fMenu->addAction(fStrings.Localized(item.key));
        action->setData(item.tag);
        action->setObjectName(QStringLiteral("context%1").arg(item.tag));
        if (item.image != nullptr) {
            action->setIcon(AppHelpUi::NamedIcon(QString::fromLatin1(item.image)));
        }
        action->setCheckable(item.tag == kContextCompact || item.tag == kContextOtherTab);
        connect(action, &QAction::triggered, this, [this, tag = item.tag] { ContextAction(tag); });
    }
    for (QTableWidget* table : {fTaskTable, fTraceTable}) {
        connect(table, &QWidget::customContextMenuRequested, this, [this, table](const QPoint& at) {
            ContextMenuFor(table->rowAt(at.y()))->popup(table->viewport()->mapToGlobal(at));
        });
    }
    connect(fTraceTable, &QTableWidget::itemSelectionChanged, this, [this] {
        ShowTranscriptOfRow(fTraceTable->currentRow());
    });
    connect(fTraceTable, &QTableWidget::cellDoubleClicked, this, [this] { ShowTaskTrace(); });
    connect(&fQueue, &NMTM::changed, this, &NMTMWindow::Reload);
    Reload();
}

NMTMWindow::~NMTMWindow() {
    for (const auto& row : fQueue.Rows()) {
        if (NTrace* trace = fTraces.TraceOf(row.get())) {
            trace->SetTextField(nullptr);
        }
    }
}

NMTMRow* NMTMWindow::RowAt(int index) const {
    const auto& rows = fQueue.Rows();
    return index >= 0 && index < static_cast<int>(rows.size()) ? rows[index].get() : nullptr;
}

QString NMTMWindow::StatusTextOf(const NMTMRow& row) const {
    const SRowFigures figures = row.Figures();
    const QString total = SizeText(figures.size);
    const QString done = SizeText(figures.currentSize);
    const SRowLook look = RowLookFor(row.State(), row.iKind(), row.iHaveErrors());
    if (row.State() == kRowFinished) {
        return total;
    }
    const QString sizes = row.iTimeS().isEmpty()
                              ? QuestionText::Fill(fStrings.Localized("TaskOf"), QStringList{done, total})
                              : QuestionText::Fill(fStrings.Localized("TaskOf1"), QStringList{done, total, row.iTimeS()});
    if (*look.statusKey != '\0') {
        return QStringLiteral("%1 - %2").arg(fStrings.Localized(look.statusKey), sizes);
    }
    return sizes;
}

void NMTMWindow::FillTable(QTableWidget* table, bool transcriptTab) {
    const auto& rows = fQueue.Rows();
    const int selected = table->currentRow();
    QSignalBlocker block(table);
    table->setRowCount(static_cast<int>(rows.size()));
    for (int index = 0; index < static_cast<int>(rows.size()); ++index) {
        NMTMRow& row = *rows[index];
        NMTMRowWidget* view = nullptr;
        if (!transcriptTab && row.TaskType() == kRunningViewType) {
            auto found = fRunningViews.find(&row);
            if (found == fRunningViews.end()) {
                view = new NMTMRowWidget(row, fCompact);
                fRunningViews[&row] = view;
            } else {
                view = found->second;
            }
            // The running view moves into a fresh holder, so that the table
            // deleting the cell's old widget never takes the view with it.
            auto* holder = new QWidget;
            auto* layout = new QVBoxLayout(holder);
            layout->setContentsMargins(0, 0, 0, 0);
            view->setParent(holder);
            layout->addWidget(view);
            table->setCellWidget(index, 0, holder);
        } else {
            view = new NMTMRowWidget(row, transcriptTab || fCompact);
            table->setCellWidget(index, 0, view);
            if (!transcriptTab) {
                fRunningViews.erase(&row);
            }
        }
        view->Refresh(StatusTextOf(row));
        table->setRowHeight(index, static_cast<int>(RowHeightFor(fCompact, transcriptTab ? 1 : row.TaskType(),
                                                                 view->height())));
    }
    if (selected >= 0 && selected < table->rowCount()) {
        table->selectRow(selected);
    }
}

void NMTMWindow::Reload() {
    // Forget the running views of rows that left the queue.
    for (auto it = fRunningViews.begin(); it != fRunningViews.end();) {
        bool queued = false;
        for (const auto& row : fQueue.Rows()) queued = queued || row.get() == it->first;
        it = queued ? std::next(it) : fRunningViews.erase(it);
    }
    fTraces.Sync();
    FillTable(fTaskTable, false);
    FillTable(fTraceTable, true);
}

void NMTMWindow::Action(int value) {
    const int tab = TabForAction(value, fMatrix->checkedId());
    if (tab == 0) {
        return;
    }
    if (tab == kTabTranscript) {
        fTextView3->clear();
    }
    fTabs->setCurrentIndex(tab - 1);
    fMatrix->button(tab)->setChecked(true);
    if (tab == kTabTranscript) {
        ShowTranscriptOfRow(fTraceTable->currentRow());
    }
}

void NMTMWindow::SetCompact(bool compact) {
    if (compact == fCompact) {
        return;
    }
    fCompact = compact;
    fSettings.setValue(kCompactKey, plat::Value(compact));
    fSettings.synchronize();
    Reload();
}

QTableWidget* NMTMWindow::ActiveTable() const {
    return CurrentTab() == kTabTranscript ? fTraceTable : fTaskTable;
}

QMenu* NMTMWindow::ContextMenuFor(int row) {
    fRightClickedRow = row;
    NMTMRow* clicked = RowAt(row);
    const SContextState state{static_cast<int>(fQueue.Rows().size()), clicked != nullptr ? row : -1,
                              clicked != nullptr ? clicked->State() : 0};
    for (QAction* action : fMenu->actions()) {
        const int tag = action->data().toInt();
        action->setEnabled(ContextItemEnabled(tag, state));
        if (tag == kContextOtherTab) action->setChecked(CurrentTab() == kTabTranscript);
        if (tag == kContextCompact) action->setChecked(fCompact);
    }
    return fMenu;
}

void NMTMWindow::ContextAction(int tag) {
    NMTMRow* row = RowAt(fRightClickedRow);
    switch (tag) {
    case kContextRemoveFinished:
        fQueue.RemoveFinished();
        break;
    case kContextOtherTab:
        if (fRightClickedRow < 0) break;
        if (CurrentTab() == kTabTranscript) {
            Action(kTabTasks);
            fTaskTable->selectRow(fRightClickedRow);
        } else {
            Action(kTabTranscript);
            fTraceTable->selectRow(fRightClickedRow);
            ShowTranscriptOfRow(fRightClickedRow);
        }
        break;
    case kContextRemove:
        if (row != nullptr && RowIsRemovable(row->State())) {
            fQueue.RemoveTask(row);
        }
        break;
    case kContextShowInFolder:
        if (row != nullptr && !ShowInFolderPath(*row).isEmpty()) {
            emit revealPath(ShowInFolderPath(*row));
        }
        break;
    case kContextCompact:
        SetCompact(!fCompact);
        break;
    case kContextRemoveAll:
        fQueue.RemoveAll();
        break;
    default:
        break;
    }
    Reload();
}

void NMTMWindow::ShowTranscriptOfRow(int index) {
    NMTMRow* chosen = RowAt(index);
    if (chosen == nullptr) {
        return;
    }
    for (const auto& row : fQueue.Rows()) {
        if (row.get() != chosen) {
            if (NTrace* trace = fTraces.TraceOf(row.get())) trace->SetTextField(nullptr);
        }
    }
    if (NTrace* trace = fTraces.TraceOf(chosen)) {
        trace->SetTextField(fTranscriptView.get());
    }
}

void NMTMWindow::ShowTaskTrace() {
    NMTMRow* chosen = RowAt(fTraceTable->currentRow());
    if (chosen == nullptr) {
        return;
    }
    if (NTrace* trace = fTraces.TraceOf(chosen)) {
        trace->Open();
        trace->SetTitle(chosen->pFileName());
        trace->Show();
    }
}

QString NMTMWindow::ShowInFolderPath(const NMTMRow& row) const {
    if (row.iKind() == kRowUpload) {
        return row.Source();
    }
    const QString destination = row.Destination();
    return destination.isEmpty() ? QString() : destination + QLatin1Char('/') + row.pFileName();
}
