/*
 * Gathers files and folders for a disc, adds up their sizes, compares the sum with the target's
 * room and runs the burn. ItemHasBeenAdded makes the rows: a file counts at once, while folders
 * queue in fWaitingFolders and are counted one at a time by a counter that a timer polls.
 * ChooseTarget sets fRoom from an image size or a query of the medium, and the gauge shows it
 * against fTotals. Burn checks both and opens a setup sheet, whose OK calls BurnWith; that checks
 * again and starts fBurnRun.
 */
#include "tools/ui/NBurn.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <sys/stat.h>

#include "browser/BrowserFormat.h"
#include "controls/NProgress.h"
#include "seams/QtScheduler.h"
#include "seams/Strings.h"
#include "tools/DiscJob.h"
#include "tools/ui/DiscSheets.h"
#include "tools/ui/NGetInfo.h"
#include "transfer/local/LocalCounter.h"

namespace {

// The one burn window, or null. The pointer clears itself when the window is deleted on closing.
QPointer<NBurn> gBurn;

constexpr int kDefaultWidth = 760;
constexpr int kDefaultHeight = 520;
constexpr int kGaugeHeight = 36;
constexpr int kTargetsWidth = 150;
constexpr int kNameColumnWidth = 380;
constexpr int kSheetWidth = 460;
enum EColumn { kColumnName, kColumnSize, kColumnFiles, kColumnFolders };
// All four values are stored on the name column, whichever column displays them, so every reader
// must ask that column.
enum ERole { kPathRole = Qt::UserRole, kSizeRole, kFilesRole, kFoldersRole };

// The disc sizes an image file can stand for, in blocks of 2048 bytes.
struct SImageSize {
    const char* key;
    std::uint64_t blocks;
};
// The pop-up is filled in this order, so an item's index is also the index here. The first entry
// gives 360000 * 2048 = 737,280,000 bytes.
constexpr SImageSize kImageSizes[] = {
    {"BDSizeCD", 360000},
    {"BDSizeDVD", 2295104},
    {"BDSizeDVDDL", 4173824},
    {"BDSizeBD", 12219392},
};

// The root's file-system boxes of the disc sheet: key and bit.
struct SFileSystemBox {
    const char* label;
    unsigned bit;
};
constexpr SFileSystemBox kFileSystemBoxes[] = {
    {"HFS+", discarguments::kFileSystemHFSPlus},
    {"ISO 9660", discarguments::kFileSystemISO},
    {"Joliet", discarguments::kFileSystemJoliet},
    {"UDF", discarguments::kFileSystemUDF},
};

QString Text(const char* key) { return seams::DefaultStrings().Localized(key); }

// A row of the list: names sort as a person reads them, sizes and counts by their numbers.
class CBurnRow final : public QTreeWidgetItem {
public:
    bool operator<(const QTreeWidgetItem& other) const override {
        // A row that is not in a list has no sort column and compares by name.
        const int column = treeWidget() ? treeWidget()->sortColumn() : kColumnName;
        auto number = [column](const QTreeWidgetItem& row) {
            const int role = column == kColumnSize ? kSizeRole : column == kColumnFiles ? kFilesRole : kFoldersRole;
            return row.data(kColumnName, role).toLongLong();
        };
        // Equal numbers fall through to the names, so two files of 500 bytes stand in name order.
        // A folder still being counted has size -1 and sorts below an empty file.
        if (column != kColumnName && number(*this) != number(other)) return number(*this) < number(other);
        return QString::localeAwareCompare(text(kColumnName).toCaseFolded(), other.text(kColumnName).toCaseFolded()) < 0;
    }
};

QString Fill(const char* key, const QStringList& values) {
    QString text = Text(key);
    for (const QString& value : values) {
        const int at = text.indexOf(QLatin1String("%@"));
        // Values fill the %@ marks from left to right. Values beyond the last mark are dropped,
        // and marks without a value stay in the text.
        if (at < 0) break;
        text.replace(at, 2, value);
    }
    return text;
}

QString SizeOf(std::uint64_t bytes) {
    return bytes == 0 ? QStringLiteral("0 ") + Text("ByteShort") : browser::ConvertSize(bytes);
}

// Numbers go into the roles for sorting and for RemoveItem's subtraction, and into the text for
// display; both must be set together.
void ShowCounts(QTreeWidgetItem& row, std::int32_t files, std::int32_t folders) {
    row.setData(kColumnName, kFilesRole, files);
    row.setData(kColumnName, kFoldersRole, folders);
    row.setText(kColumnFiles, QString::number(files));
    row.setText(kColumnFolders, QString::number(folders));
}

QStringList LocalPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

}  // namespace

NBurn* NBurn::Display() {
    if (!gBurn) gBurn = new NBurn;
    gBurn->show();
    gBurn->raise();
    gBurn->activateWindow();
    return gBurn;
}

void NBurn::AddFiles(const QStringList& paths) {
    // Without an open window nothing happens: this does not create one.
    if (gBurn && !paths.isEmpty()) gBurn->ItemHasBeenAdded(paths);
}

NBurn* NBurn::Current() { return gBurn; }

NBurn::NBurn() {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("BurnDisc"));
    setWindowTitle(Text("BDTitle"));
    setAcceptDrops(true);
    fRecorderScan = new DiscRun(this);
    fBurnRun = new DiscRun(this);
    fCountTimer = new QTimer(this);
    fCountTimer->setInterval(kSizeCounterMillis);
    // The timer is only connected here; StartNextCount starts it when there is a folder to count.
    connect(fCountTimer, &QTimer::timeout, this, &NBurn::SizeCounter);
    Build();
    resize(kDefaultWidth, kDefaultHeight);
    // The pop-up holds just the image file at this point, so this gives fRoom an image size before
    // the recorder scan has answered.
    ChooseTarget(0);
    Validate();
    ShowTotals();
    ScanRecorders();
}

NBurn::~NBurn() {
    // Cleared by hand, because the guarded pointer still points here while this body runs.
    if (gBurn == this) gBurn = nullptr;
    // The panels poll on this window's scheduler: they go before it does.
    qDeleteAll(findChildren<NGetInfo*>(QString(), Qt::FindDirectChildrenOnly));
}

bool NBurn::Burning() const { return fBurnRun->Running(); }

void NBurn::Build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    // The toolbar comes before the list, whose selection signal calls Validate, and Validate uses
    // the toolbar's actions.
    BuildToolbar();
    layout->addWidget(fToolbar);

    fList = new QTreeWidget(this);
    fList->setObjectName(QStringLiteral("burnList"));
    fList->setHeaderLabels({Text("BDColName"), Text("BDColSize"), Text("BDColFiles"), Text("BDColFolders")});
    fList->setRootIsDecorated(false);
    fList->setSelectionMode(QAbstractItemView::SingleSelection);
    fList->setSortingEnabled(true);
    fList->sortByColumn(kColumnName, Qt::AscendingOrder);
    fList->header()->resizeSection(kColumnName, kNameColumnWidth);
    fList->setAcceptDrops(true);
    fList->viewport()->setAcceptDrops(true);
    // Drags over the list arrive at its viewport, and that is the object eventFilter acts on.
    fList->viewport()->installEventFilter(this);
    fList->installEventFilter(this);
    connect(fList, &QTreeWidget::itemSelectionChanged, this, &NBurn::Validate);
    auto* listMargins = new QHBoxLayout;
    listMargins->setContentsMargins(8, 0, 8, 0);
    listMargins->addWidget(fList);
    layout->addLayout(listMargins, 1);

    auto* bottom = new QVBoxLayout;
    bottom->setContentsMargins(8, 4, 8, 0);
    fGauge = new NProgress(this);
    fGauge->setObjectName(QStringLiteral("burnGauge"));
    fGauge->setMinimumHeight(kGaugeHeight);
    fGauge->SetLIStyle(true);
    fGauge->SetValue(0);
    // No limit is marked until a room is known; ChangeRulerSettings switches the mark on.
    fGauge->SetCritical(burntotals::kNoCritical);
    fGauge->SetShowCritical(false);
    fGauge->SetValueRulerType(burntotals::kRulerPositions);
    fGauge->SetRulerValueMin(0, burntotals::kCDRulerStep);
    bottom->addWidget(fGauge);
    auto* counts = new QHBoxLayout;
    auto addCount = [this, counts](const char* key, const char* name) {
        counts->addWidget(new QLabel(Text(key), this));
        auto* value = new QLabel(this);
        value->setObjectName(QLatin1String(name));
        value->setMinimumWidth(60);
        counts->addWidget(value);
        counts->addSpacing(16);
        return value;
    };
    fSize = addCount("BDTotal", "burnSize");
    fFiles = addCount("BDFiles", "burnFiles");
    fFolders = addCount("BDFolders", "burnFolders");
    counts->addStretch(1);
    bottom->addLayout(counts);
    layout->addLayout(bottom);
}

void NBurn::BuildToolbar() {
    fToolbar = new QToolBar(this);
    fToolbar->setObjectName(QStringLiteral("xftpbdtool"));
    fToolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    fToolbar->setMovable(false);
    // The text key is also the action's object name, so an action can be found whatever the
    // language.
    auto add = [this](const char* key, const char* icon, auto handler) {
        QAction* action = fToolbar->addAction(QIcon::fromTheme(QLatin1String(icon)), Text(key));
        action->setObjectName(QLatin1String(key));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    QAction* addItem = add("BDAdd", "list-add", [this] { AddItem(); });
    addItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    fRemoveAction = add("BDDelete", "list-remove", [this] { RemoveItem(); });
    fRemoveAction->setShortcut(QKeySequence::Delete);
    fToolbar->addSeparator();
    add("DBInfoV", "media-optical", [this] { MediaInfo(); });
    add("DBInfoD", "document-properties", [this] { DiscInfo(); });
    fInfoAction = add("DBInfoF", "dialog-information", [this] { GetInfo(); });
    fInfoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    auto* spacer = new QWidget(fToolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    fToolbar->addWidget(spacer);

    fTargets = new QComboBox(fToolbar);
    fTargets->setObjectName(QStringLiteral("DBComboD"));
    fTargets->setMinimumWidth(kTargetsWidth);
    fTargets->setToolTip(Text("DBComboD"));
    FillTargets(*fTargets, {});
    // `activated` comes from the user's choice alone, so the setCurrentIndex call in ChooseTarget
    // does not call it again.
    connect(fTargets, &QComboBox::activated, this, &NBurn::ChooseTarget);
    fToolbar->addWidget(fTargets);
    fImageSizes = new QComboBox(fToolbar);
    fImageSizes->setObjectName(QStringLiteral("burnImageSize"));
    fImageSizes->setToolTip(Text("BDImageSize"));
    for (const SImageSize& size : kImageSizes) fImageSizes->addItem(Text(size.key));
    connect(fImageSizes, &QComboBox::activated, this, &NBurn::ChooseImageSize);
    // A widget in a toolbar is shown and hidden through its action, so the action is kept for
    // ChooseTarget.
    fImageSizesItem = fToolbar->addWidget(fImageSizes);
    fToolbar->addSeparator();
    fBurnAction = add("BDStart", "media-record", [this] { Burn(); });
    fBurnAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
}

void NBurn::Validate() {
    // Remove needs a selected row, Burn a row in the list.
    fRemoveAction->setEnabled(!fList->selectedItems().isEmpty());
    fInfoAction->setEnabled(!fList->selectedItems().isEmpty());
    // Burning() counts here too, so this must run again whenever a burn starts or ends, not only
    // when the list changes.
    fBurnAction->setEnabled(fList->topLevelItemCount() > 0 && !Burning());
}

// ---- Adding and removing

void NBurn::AddItem() {
    auto* dialog = new QFileDialog(this, Text("BDAdd2"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // Qt's panel chooses files or one folder, never both: folders come by a drop or from a pane.
    dialog->setLabelText(QFileDialog::Accept, Text("BDAdd2"));
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList& paths) { ItemHasBeenAdded(paths); });
    dialog->open();
}

void NBurn::ItemHasBeenAdded(const QStringList& paths) {
    QFileIconProvider icons;
    bool sizing = false;
    for (const QString& given : paths) {
        if (given.isEmpty()) continue;
        const QFileInfo info(given);
        const QString path = info.absoluteFilePath();
        const std::string local = QFile::encodeName(path).toStdString();
        struct stat st;
        // lstat does not follow a symbolic link: a link to a folder is listed as a file with the
        // link's own size. A path that cannot be examined is passed over without a beep.
        if (lstat(local.c_str(), &st) != 0) continue;
        // Two items of one name cannot both stand at the disc's top.
        const QString name = info.fileName();
        // Each new row joins the list before the next path is looked at, so two equal names within
        // one call are caught as well.
        if (!fList->findItems(name, Qt::MatchExactly, kColumnName).isEmpty()) {
            QApplication::beep();
            continue;
        }
        auto* row = new CBurnRow;
        row->setText(kColumnName, name);
        row->setIcon(kColumnName, icons.icon(info));
        row->setData(kColumnName, kPathRole, path);
        if (S_ISDIR(st.st_mode)) {
            row->setText(kColumnSize, Text("BDCounting"));
            // -1 stands for a size not known yet. Nothing goes into the totals for this folder
            // until SizeCounter has its result.
            row->setData(kColumnName, kSizeRole, qint64(-1));
            // The queue holds a bare pointer to a row of the list, so RemoveItem must take it out
            // before it deletes the row.
            fWaitingFolders.push_back(row);
            sizing = true;
        } else {
            row->setText(kColumnSize, SizeOf(std::uint64_t(st.st_size)));
            row->setData(kColumnName, kSizeRole, qint64(st.st_size));
            ShowCounts(*row, 1, 0);
            AddSize(st.st_size, 1, 0);
        }
        fList->addTopLevelItem(row);
    }
    // A count already under way reaches the new folders by itself, since SizeCounter starts the
    // next one when it ends.
    if (sizing && !fCounter) StartNextCount();
    fList->sortItems(fList->sortColumn(), fList->header()->sortIndicatorOrder());
    Validate();
}

void NBurn::StartNextCount() {
    while (!fWaitingFolders.empty()) {
        // The row stays at the front of the queue while its count runs; SizeCounter and RemoveItem
        // both find the counted row there.
        QTreeWidgetItem* row = fWaitingFolders.front();
        fCounter = std::make_shared<CLocalCounter>();
        const std::string path = QFile::encodeName(row->data(kColumnName, kPathRole).toString()).toStdString();
        // On success the timer takes over and the loop ends. A folder whose count cannot start is
        // given size 0, and the loop goes on to the next.
        if (fCounter->CalculateSize(plat::FSSpec{1, path}, kSizeDataLogical)) {
            fCountTimer->start();
            return;
        }
        fCounter.reset();
        fWaitingFolders.erase(fWaitingFolders.begin());
        // Nothing was added to the totals for this row. Its count roles stay unset and read as 0,
        // so removing it later subtracts nothing.
        row->setText(kColumnSize, SizeOf(0));
        row->setData(kColumnName, kSizeRole, qint64(0));
    }
    // Reached only with an empty queue, so the timer does not tick when there is nothing to poll.
    fCountTimer->stop();
}

void NBurn::SizeCounter() {
    if (!fCounter || !fCounter->IsFinished()) return;
    // Moving the counter out leaves fCounter null while the totals are announced, so a nested call
    // cannot take the same result twice.
    const std::shared_ptr<CLocalCounter> counter = std::move(fCounter);
    QTreeWidgetItem* row = fWaitingFolders.empty() ? nullptr : fWaitingFolders.front();
    if (row) {
        fWaitingFolders.erase(fWaitingFolders.begin());
        // An unknown size is entered as 0, because the sentinel would spoil the totals.
        const std::uint64_t size = counter->Size() == CLocalCounter::kSizeUnknown ? 0 : counter->Size();
        // The folder itself counts as one of its folders.
        const auto files = std::int32_t(counter->Files());
        // For a counter that reports 10 files and 2 folders, the row shows 10 and 3.
        const auto folders = std::int32_t(counter->Folders()) + 1;
        row->setText(kColumnSize, SizeOf(size));
        row->setData(kColumnName, kSizeRole, qint64(size));
        ShowCounts(*row, files, folders);
        // The same numbers as in the row's roles, so that RemoveItem can later take off exactly
        // what was added here.
        AddSize(std::int64_t(size), files, folders);
    }
    StartNextCount();
}

void NBurn::RemoveItem() {
    QTreeWidgetItem* row = fList->currentItem();
    // A row can be current without being selected, and then it is not removed.
    if (!row || !row->isSelected()) {
        QApplication::beep();
        return;
    }
    // Read before the row is deleted, to pick its successor below.
    const int index = fList->indexOfTopLevelItem(row);
    // There are three cases: the folder being counted, a folder still queued, and a row that is
    // settled. Only a settled row is in the totals, so only there is something subtracted. With an
    // empty queue begin() equals end(), but fCounter is then null, so a settled row does not enter
    // the first branch.
    const auto waiting = std::find(fWaitingFolders.begin(), fWaitingFolders.end(), row);
    if (waiting == fWaitingFolders.begin() && fCounter) {
        // Its count still runs: it is dropped when it ends.
        fCounter.reset();
        fWaitingFolders.erase(waiting);
        // The next folder is now at the front; if there is none, this stops the timer.
        StartNextCount();
    } else if (waiting != fWaitingFolders.end()) {
        fWaitingFolders.erase(waiting);
    } else {
        AddSize(-row->data(kColumnName, kSizeRole).toLongLong(), -row->data(kColumnName, kFilesRole).toInt(),
                -row->data(kColumnName, kFoldersRole).toInt());
    }
    // Deleting the item also takes it out of the list, so the count used below is already the new
    // one.
    delete row;
    // The row that moved up is selected, or the new last one: removing index 2 of three rows gives
    // min(2, 1) = 1. For an emptied list the index is -1 and topLevelItem returns null.
    if (QTreeWidgetItem* next = fList->topLevelItem(std::min(index, fList->topLevelItemCount() - 1))) {
        fList->setCurrentItem(next);
        next->setSelected(true);
    }
    Validate();
}

// Changes to the totals go through here, with negative numbers for a removal, so that labels,
// gauge and listeners stay in step.
void NBurn::AddSize(std::int64_t bytes, std::int32_t files, std::int32_t folders) {
    fTotals.Add(bytes, files, folders);
    ShowTotals();
    ChangeRulerSettings();
    emit totalsChanged();
}

QString NBurn::SizeText() const { return fSize->text(); }

void NBurn::ShowTotals() {
    fSize->setText(SizeOf(std::uint64_t(fTotals.bytes)));
    fFiles->setText(QString::number(fTotals.files));
    fFolders->setText(QString::number(fTotals.folders));
    // The ruler's step depends on the totals as well, so it is set again along with the value.
    fGauge->SetRulerValueMin(0, fTotals.RulerStep());
    fGauge->SetValue(fTotals.GaugeValue());
}

// ---- Recorders and the medium's room

void NBurn::ScanRecorders() {
    connect(fRecorderScan, &DiscRun::ended, this, [this](const CDiscJob::SResult& result) {
        fRecorders = result.recorders;
        FillTargets(*fTargets, fRecorders);
        fRecordersKnown = true;
        // The refill puts recorders ahead of the image file, so an earlier index may mean another
        // target. The first item is chosen afresh: a recorder if one was found, else the image
        // file.
        ChooseTarget(0);
    });
    fRecorderScan->Start(CDiscJob::EKind::kDevices, discarguments::Devices());
}

void NBurn::ChooseTarget(int index) {
    fTargets->setCurrentIndex(index);
    const SDiscTarget target = TargetAt(*fTargets, index);
    // The size pop-up has a meaning for an image file only; a recorder's room comes from its
    // medium.
    fImageSizesItem->setVisible(target.IsImage());
    if (target.IsImage()) {
        ChooseImageSize(fImageSizes->currentIndex());
        return;
    }
    // A recorder's medium: its room as the recorder program reports it.
    fRoom = 0;
    // The former target's room leaves the gauge at once, as the answer for this one comes later.
    ChangeRulerSettings();
    // A query of the recorder chosen before is dropped: its answer would be of another medium.
    delete fMediumQuery;
    fMediumQuery = new DiscRun(this);
    connect(fMediumQuery, &DiscRun::ended, this, [this, device = target.device](const CDiscJob::SResult& result) {
        // Choosing the image file does not delete a query under way. Its answer can still arrive,
        // and is dropped here because the image's empty device differs from the one asked about.
        if (TargetAt(*fTargets, fTargets->currentIndex()).device != device) return;
        // Any outcome but a completed query leaves the room at 0, which Burn reports as no medium.
        fRoom = result.outcome == CDiscJob::EOutcome::kDone ? result.medium.freeBlocks * discreport::kBlockBytes : 0;
        ChangeRulerSettings();
    });
    fMediumQuery->Start(CDiscJob::EKind::kMedium, discarguments::MediumInfo(target.device.toStdString()));
}

void NBurn::ChooseImageSize(int index) {
    // An index outside the table, such as -1 for no selection, falls back to the first size.
    if (index < 0 || index >= int(std::size(kImageSizes))) index = 0;
    fImageSizes->setCurrentIndex(index);
    fRoom = kImageSizes[index].blocks * discreport::kBlockBytes;
    ChangeRulerSettings();
}

// Run after a change of either the totals or the room, since the critical mark depends on both.
void NBurn::ChangeRulerSettings() {
    const std::optional<float> critical = fTotals.CriticalFor(fRoom);
    // With no critical value the gauge gets the neutral number and the mark is hidden, so no mark
    // of an earlier room stays behind.
    fGauge->SetCritical(critical.value_or(burntotals::kNoCritical));
    fGauge->SetShowCritical(critical.has_value());
    fGauge->SetValue(fTotals.GaugeValue());
    emit roomChanged();
}

// ---- Sheets

void NBurn::Refuse(const QString& message) {
    // Kept so that the message can still be read after the box has deleted itself.
    fLastMessage = message;
    auto* box = new QMessageBox(QMessageBox::Warning, Text("BDTitle"), message, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("burnRefusal"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // open() returns at once, so the caller goes on while the box is up.
    box->open();
}

// kStarted from here means that the setup sheet is open; the run itself begins in BurnWith, after
// OK.
NBurn::EBurnStart NBurn::Burn() {
    if (Burning()) return EBurnStart::kBusy;
    if (fList->topLevelItemCount() == 0) return EBurnStart::kEmpty;
    // While folders are being counted the totals are too low, so the comparison with the room
    // would mean nothing.
    if (Counting()) {
        QApplication::beep();
        return EBurnStart::kCounting;
    }
    if (!fTotals.FitsOn(fRoom)) {
        // No recorder tells of a disc put in: the medium is asked for again, for the next try.
        if (fRoom == 0 && !TargetAt(*fTargets, fTargets->currentIndex()).IsImage())
            ChooseTarget(fTargets->currentIndex());
        // ChooseTarget leaves fRoom at 0 until its query ends, so the message still speaks of a
        // missing medium. Both messages go with the same return value, kTooLarge.
        Refuse(fRoom == 0 ? Text("BDNoMedium")
                          : Fill("BDTooBig", {SizeOf(std::uint64_t(fTotals.bytes)), SizeOf(fRoom)}));
        return EBurnStart::kTooLarge;
    }
    const SDiscTarget target = TargetAt(*fTargets, fTargets->currentIndex());
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("burnSetup"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(Text("BDTitle"));
    sheet->setMinimumWidth(kSheetWidth);
    auto* form = new QFormLayout(sheet);
    form->addRow(new QLabel(target.IsImage() ? Text("BDSetupImage") : Fill("BDSetupTitle", {target.name}), sheet));
    auto* path = new QLineEdit(sheet);
    path->setObjectName(QStringLiteral("burnImagePath"));
    if (target.IsImage()) {
        auto* row = new QHBoxLayout;
        row->addWidget(path, 1);
        auto* choose = new QPushButton(Text("BDChoose"), sheet);
        row->addWidget(choose);
        connect(choose, &QPushButton::clicked, sheet, [sheet, path] {
            const QString chosen = QFileDialog::getSaveFileName(sheet, Text("BDImagePath"), path->text(),
                                                                QStringLiteral("*.iso"), nullptr,
                                                                QFileDialog::DontUseNativeDialog);
            // An empty answer means the panel was cancelled; the path typed before stays.
            if (!chosen.isEmpty()) path->setText(chosen);
        });
        form->addRow(Text("BDImagePath"), row);
    }
    auto* test = new QCheckBox(Text("BDTestBurn"), sheet);
    auto* appendable = new QCheckBox(Text("BDAppendable"), sheet);
    // A test burn is offered for a recorder only.
    test->setEnabled(!target.IsImage());
    form->addRow(test);
    form->addRow(appendable);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, sheet);
    buttons->button(QDialogButtonBox::Ok)->setText(Text("BDStart"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    connect(sheet, &QDialog::accepted, this, [this, target, path, test, appendable] {
        discarguments::SBurnSetup setup;
        setup.drive = target.device.toStdString();
        setup.testBurn = test->isChecked();
        setup.appendable = appendable->isChecked();
        // BurnWith shows its own message when the items do not fit, but none for a missing path,
        // so that one is shown here.
        if (BurnWith(setup, path->text()) == EBurnStart::kNoImagePath) Refuse(Text("BDNoImagePath"));
    });
    sheet->open();
    return EBurnStart::kStarted;
}

NBurn::EBurnStart NBurn::BurnWith(discarguments::SBurnSetup setup, const QString& imagePath) {
    // Burn's checks are repeated, because the list, the counts and the running state may have
    // changed since the sheet opened.
    if (Burning()) return EBurnStart::kBusy;
    if (fList->topLevelItemCount() == 0) return EBurnStart::kEmpty;
    if (Counting()) return EBurnStart::kCounting;
    // The room may have changed while the sheet was up.
    if (!fTotals.FitsOn(fRoom)) {
        Refuse(Fill("BDTooBig", {SizeOf(std::uint64_t(fTotals.bytes)), SizeOf(fRoom)}));
        return EBurnStart::kTooLarge;
    }
    // An empty drive means the image file, as in SDiscTarget; a recorder keeps its device and
    // ignores the path.
    if (setup.drive.empty()) {
        if (imagePath.trimmed().isEmpty()) return EBurnStart::kNoImagePath;
        setup.drive = discarguments::ImageDrive(QFile::encodeName(QFileInfo(imagePath).absoluteFilePath()).toStdString());
    }
    setup.volumeName = fVolumeName.toStdString();
    setup.fileSystems = fFileSystems;
    std::vector<discarguments::SBurnItem> items;
    for (int i = 0; i < fList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = fList->topLevelItem(i);
        // Each item pairs the full path on this computer with the row's name, which
        // ItemHasBeenAdded keeps unique in the list.
        items.push_back({QFile::encodeName(row->data(kColumnName, kPathRole).toString()).toStdString(),
                         row->text(kColumnName).toStdString()});
    }
    // fBurnRun serves every burn. Without this, the handler connected for an earlier burn would
    // run again at the end of this one, and burnEnded would be emitted twice.
    fBurnRun->disconnect(this);
    fProgress = new DiscProgressSheet(Text("BDBurning"), this);
    connect(fProgress, &DiscProgressSheet::stopRequested, fBurnRun, &DiscRun::Stop);
    connect(fBurnRun, &DiscRun::progress, fProgress, &DiscProgressSheet::SetProgress);
    connect(fBurnRun, &DiscRun::ended, this, [this](const CDiscJob::SResult& result) {
        fLastMessage = EndMessage(result, {"BDDone", "BDStopped", "BDFailed"});
        // The sheet may have been closed and deleted by now; the message is kept either way.
        if (fProgress) fProgress->Finish(fLastMessage, result.outcome == CDiscJob::EOutcome::kDone);
        Validate();
        emit burnEnded();
    });
    fProgress->open();
    fBurnRun->Start(CDiscJob::EKind::kBurn, discarguments::Burn(setup, items));
    // After Start, so that Burning() already tells of the new run when the Burn button is set.
    Validate();
    return EBurnStart::kStarted;
}

NGetInfo* NBurn::GetInfo() {
    const QTreeWidgetItem* row = fList->currentItem();
    if (!row || !row->isSelected()) {
        QApplication::beep();
        return nullptr;
    }
    // Made on first use and kept for all later panels, which share it until the window goes.
    if (!fScheduler) fScheduler = std::make_unique<seams::QtScheduler>();
    const std::string path = QFile::encodeName(row->data(kColumnName, kPathRole).toString()).toStdString();
    NGetInfo* panel = NGetInfo::ForLocal(path, {*fScheduler, seams::DefaultStrings()}, this);
    // No panel could be made for that path, so there is nothing to show.
    if (!panel) return nullptr;
    panel->show();
    panel->raise();
    panel->activateWindow();
    return panel;
}

QDialog* NBurn::DiscInfo() {
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("burnDiscInfo"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    auto* form = new QFormLayout(sheet);
    auto* name = new QLineEdit(fVolumeName, sheet);
    name->setObjectName(QStringLiteral("burnDiscName"));
    form->addRow(Text("BDDiscName"), name);
    // Pairs each box with its bit; the list is copied into the OK handler, which outlives this
    // call.
    std::vector<std::pair<QCheckBox*, unsigned>> boxes;
    for (const SFileSystemBox& each : kFileSystemBoxes) {
        auto* box = new QCheckBox(QLatin1String(each.label), sheet);
        box->setChecked(fFileSystems & each.bit);
        // The root keeps its UDF bit, but the recorder program cannot write that file system.
        if (each.bit == discarguments::kFileSystemUDF) {
            box->setToolTip(Text("BDNoUDF"));
            box->setEnabled(false);
        }
        // Only the first box carries the label; the others stand below it with an empty one.
        form->addRow(boxes.empty() ? Text("BDFileSystems") : QString(), box);
        boxes.emplace_back(box, each.bit);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, sheet);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    connect(sheet, &QDialog::accepted, this, [this, name, boxes] {
        // A blank name keeps the old one, and outer spaces are cut off.
        if (!name->text().trimmed().isEmpty()) fVolumeName = name->text().trimmed();
        // Each box sets or clears its own bit and leaves the others: from 0101, ticking 0010 gives
        // 0111, and unticking 0100 then gives 0011. A disabled box keeps its state, so its bit is
        // written back unchanged.
        for (const auto& [box, bit] : boxes) fFileSystems = box->isChecked() ? fFileSystems | bit : fFileSystems & ~bit;
    });
    sheet->open();
    return sheet;
}

// The labels are filled at once from what is known. For a recorder they are placeholders until a
// query of the medium answers; for an image file they are final.
void NBurn::MediaInfo() {
    const SDiscTarget target = TargetAt(*fTargets, fTargets->currentIndex());
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("burnMediumInfo"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    auto* form = new QFormLayout(sheet);
    // An image file stands for a blank, rewritable disc of the chosen size.
    auto* kind = new QLabel(target.IsImage() ? fImageSizes->currentText() : Text("DBMAsking"), sheet);
    form->addRow(Text("DBMKind"), kind);
    auto* free = new QLabel(SizeOf(fRoom), sheet);
    form->addRow(Text("DBMFree"), free);
    // For an image file this holds "yes", the answer to all three questions below; for a recorder
    // it is the dash shown until the query ends.
    const QString unknown = target.IsImage() ? Text("KWELyes") : QStringLiteral("–");
    auto* used = new QLabel(target.IsImage() ? SizeOf(0) : unknown, sheet);
    form->addRow(Text("DBMUsed"), used);
    auto* appendable = new QLabel(unknown, sheet);
    form->addRow(Text("DBMAppendable"), appendable);
    auto* overwritable = new QLabel(unknown, sheet);
    form->addRow(Text("DBMCanOverwrite"), overwritable);
    auto* erasable = new QLabel(unknown, sheet);
    form->addRow(Text("DBMErasable"), erasable);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, sheet);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    if (!target.IsImage()) {
        // A child of the sheet, so closing the sheet ends the query and no answer reaches deleted
        // labels. It is separate from fMediumQuery and leaves fRoom alone.
        auto* query = new DiscRun(sheet);
        connect(query, &DiscRun::ended, sheet, [=](const CDiscJob::SResult& result) {
            const discreport::SMedium& medium = result.medium;
            auto yesNo = [](bool on) { return Text(on ? "KWELyes" : "KWELno"); };
            kind->setText(medium.known ? QString::fromStdString(medium.kind) : Text("DBMUnknown"));
            free->setText(SizeOf(medium.freeBlocks * discreport::kBlockBytes));
            used->setText(SizeOf(medium.usedBlocks * discreport::kBlockBytes));
            // A blank medium counts as appendable too, since it can still take data.
            appendable->setText(yesNo(medium.appendable || medium.blank));
            overwritable->setText(yesNo(medium.Overwritable()));
            erasable->setText(yesNo(medium.Erasable()));
        });
        query->Start(CDiscJob::EKind::kMedium, discarguments::MediumInfo(target.device.toStdString()));
    }
    sheet->open();
}

// ---- Window

void NBurn::closeEvent(QCloseEvent* event) {
    // A burn under way is stopped from its sheet, never by closing the window.
    if (Burning()) {
        QApplication::beep();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void NBurn::dragEnterEvent(QDragEnterEvent* event) {
    // Without local files the event is not accepted, and the drag is refused.
    if (!LocalPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void NBurn::dropEvent(QDropEvent* event) {
    const QStringList paths = LocalPaths(event->mimeData());
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    ItemHasBeenAdded(paths);
}

bool NBurn::eventFilter(QObject* watched, QEvent* event) {
    // The list's own drag handling would refuse outside files: the window takes them.
    if (watched == fList->viewport()) {
        // Moves are answered as well as the entry, because the list would otherwise give its own
        // answer to each move.
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // QDragEnterEvent derives from QDragMoveEvent, so the one cast serves both kinds.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Returning false leaves the event to the list's own handling.
            if (LocalPaths(drag->mimeData()).isEmpty()) return false;
            drag->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            dropEvent(static_cast<QDropEvent*>(event));
            // The drop is used up here even when it holds no local files, so the list does not
            // handle it a second time.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Null before the first burn, and again once its sheet is closed and deleted.
DiscProgressSheet* NBurn::ProgressSheet() const { return fProgress; }
