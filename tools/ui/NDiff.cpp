/*
 * Shows two files line by line in a table, or two folders as one block of text, in a window with a
 * path field for each side. Opening, typing and choosing all write the two paths and then run
 * Refresh, which clears the old result and picks the view that fits. Compare hands the work to a
 * pool thread and the result comes back to the main thread as a queued call. A generation counter,
 * raised by Refresh, Compare and closing, ties each result to the request that asked for it, so a
 * late one is dropped.
 */
#include "tools/ui/NDiff.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QAction>
#include <QScreen>
#include <QThreadPool>
#include <QVBoxLayout>

#include "controls/CloseKeys.h"
#include "seams/Strings.h"
#include "tools/DiffCompare.h"
#include "tools/ui/DiffMarkers.h"

namespace {

// Holds the window made by OpenForFileLeft. As a QPointer it reads as null once that window is
// destroyed, so the next call makes a new one.
QPointer<NDiff> gOpenDiff;

constexpr int kDefaultWidth = 1100;
constexpr int kDefaultHeight = 640;
constexpr int kMarkerColumnWidth = 24;
// The folder text's font where the desktop has it; the fixed font otherwise.
constexpr const char* kFolderFont = "Menlo";
constexpr int kFolderFontPoints = 14;

QString Text(const char* key) { return seams::DefaultStrings().Localized(key); }

struct SMode {
    int tag;
    const char* key;
};
// Each tag travels as the combo box item's data, so the order here sets only what the user sees
// and which mode is selected at first, the top one.
constexpr SMode kModes[] = {{kDiffModeAllText, "DiffModeText"},
                            {kDiffModeBrief, "DiffModeBrief"},
                            {kDiffModePlain, "DiffModePlain"}};

// The family is looked up first because QFont accepts an unknown name and quietly substitutes
// another font, which need not have fixed-width characters.
QFont FolderFont() {
    if (QFontDatabase::families().contains(QLatin1String(kFolderFont))) return QFont(kFolderFont, kFolderFontPoints);
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

}  // namespace

// Reuses the open window if there is one and replaces both of its sides. A null pointer becomes an
// empty side, so passing only a left path also clears an earlier right one. No comparison starts
// here; that waits for the Compare button.
NDiff* NDiff::OpenForFileLeft(const QString* left, const QString* right) {
    if (!gOpenDiff) gOpenDiff = new NDiff(SToolEnvironment::FromProcess());
    NDiff* window = gOpenDiff;
    window->fSides.left = left ? left->toStdString() : std::string();
    window->fSides.right = right ? right->toStdString() : std::string();
    window->Refresh();
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

NDiff* NDiff::Current() { return gOpenDiff; }

NDiff::NDiff(SToolEnvironment environment) : fEnvironment(std::move(environment)) {
    // Closing destroys the window, so a pointer returned by OpenForFileLeft must not be kept
    // beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("FileDiff"));
    Build();
    resize(kDefaultWidth, kDefaultHeight);
    CloseWithKeys(*this);
}

NDiff::~NDiff() {
    // A window constructed directly is not the shared one, and its end must leave the shared
    // pointer alone.
    if (gOpenDiff == this) gOpenDiff = nullptr;
}

void NDiff::closeEvent(QCloseEvent* event) {
    // A comparison still running finds no window and is dropped.
    ++fGeneration;
    QWidget::closeEvent(event);
}

void NDiff::Build() {
    auto* layout = new QVBoxLayout(this);
    auto* sides = new QHBoxLayout;
    // Builds one side's button and path field. The members come in by reference so that they can
    // be filled here, while the menu actions copy the tag, since they run long after this function
    // has returned.
    const auto side = [&](QToolButton*& button, QLineEdit*& field, int tag, const char* placeholder, const char* name) {
        button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name) + QStringLiteral("Image"));
        button->setIconSize(QSize(diffmarkers::kMarkerSize, diffmarkers::kMarkerSize));
        button->setToolTip(Text("DiffChoose"));
        // A side is a file or a folder: the button offers a chooser of each.
        auto* menu = new QMenu(button);
        menu->setObjectName(QString::fromLatin1(name) + QStringLiteral("ChooseMenu"));
        menu->addAction(Text("DiffChooseFile"), this, [this, tag] { SelectFile(tag, false); })
            ->setObjectName(QString::fromLatin1(name) + QStringLiteral("ChooseFile"));
        menu->addAction(Text("DiffChooseFolder"), this, [this, tag] { SelectFile(tag, true); })
            ->setObjectName(QString::fromLatin1(name) + QStringLiteral("ChooseFolder"));
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
        field = new QLineEdit(this);
        field->setObjectName(QString::fromLatin1(name) + QStringLiteral("Name"));
        field->setPlaceholderText(Text(placeholder));
        // textEdited fires for the user's typing but not for setText, so ShowSide can write to the
        // field without starting another Refresh.
        connect(field, &QLineEdit::textEdited, this, &NDiff::SideEdited);
        sides->addWidget(button);
        sides->addWidget(field, 1);
    };
    side(fLeftImage, fLeftName, diffsides::kLeftTag, "DiffLeftPlaceholder", "left");
    sides->addSpacing(12);
    side(fRightImage, fRightName, diffsides::kRightTag, "DiffRightPlaceholder", "right");
    layout->addLayout(sides);

    auto* controls = new QHBoxLayout;
    fType = new QComboBox(this);
    fType->setObjectName(QStringLiteral("mode"));
    for (const SMode& mode : kModes) fType->addItem(Text(mode.key), mode.tag);
    controls->addWidget(fType);
    const auto stepper = [&](QToolButton*& button, bool forward, const char* name, const char* key, Qt::ArrowType arrow,
                             QKeyCombination keys) {
        auto* action = new QAction(Text(key), this);
        action->setObjectName(QString::fromLatin1(name) + QStringLiteral("Action"));
        action->setShortcut(QKeySequence(keys));
        // The shortcut works while the focus is in this window or one of its children, which
        // requires the action to be added to the window itself, as addAction does below.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        action->setToolTip(QStringLiteral("%1 (%2)").arg(Text(key), QKeySequence(keys).toString(QKeySequence::NativeText)));
        connect(action, &QAction::triggered, this, [this, forward] { GoToDifference(forward); });
        addAction(action);
        button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setDefaultAction(action);
        button->setArrowType(arrow);
        controls->addWidget(button);
    };
    stepper(fPrevious, false, "previousDifference", "DiffPrevious", Qt::UpArrow, QKeyCombination(Qt::ControlModifier, Qt::Key_Up));
    stepper(fNext, true, "nextDifference", "DiffNext", Qt::DownArrow, QKeyCombination(Qt::ControlModifier, Qt::Key_Down));
    controls->addStretch(1);
    fCompareButton = new QPushButton(Text("DiffCompare"), this);
    fCompareButton->setObjectName(QStringLiteral("compare"));
    fCompareButton->setDefault(true);
    connect(fCompareButton, &QPushButton::clicked, this, &NDiff::Compare);
    controls->addWidget(fCompareButton);
    layout->addLayout(controls);

    fViews = new QStackedWidget(this);
    fFileView = new QTableView(fViews);
    fFileView->setObjectName(QStringLiteral("lines"));
    fModel.SetTextFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    fFileView->setModel(&fModel);
    fFileView->horizontalHeader()->hide();
    fFileView->verticalHeader()->hide();
    fFileView->setShowGrid(false);
    fFileView->setSelectionBehavior(QAbstractItemView::SelectRows);
    fFileView->setWordWrap(false);
    fFileView->verticalHeader()->setDefaultSectionSize(fFileView->fontMetrics().height() + 4);
    QHeaderView* header = fFileView->horizontalHeader();
    header->setSectionResizeMode(DiffLinesModel::kLeftColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(DiffLinesModel::kMarkerColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(DiffLinesModel::kRightColumn, QHeaderView::Stretch);
    header->resizeSection(DiffLinesModel::kMarkerColumn, kMarkerColumnWidth);
    fText = new QPlainTextEdit(fViews);
    fText->setObjectName(QStringLiteral("folderText"));
    fText->setReadOnly(true);
    fText->setLineWrapMode(QPlainTextEdit::NoWrap);
    fText->setFont(FolderFont());
    fViews->addWidget(fFileView);
    fViews->addWidget(fText);
    layout->addWidget(fViews, 1);
    // Starts with the file view and its controls; Refresh keeps whichever view is current while
    // the sides name nothing comparable.
    CompareType(1);
}

void NDiff::SetMode(int tag) {
    const int index = fType->findData(tag);
    // A tag that no mode carries gives index -1 and leaves the selection as it was.
    if (index >= 0) fType->setCurrentIndex(index);
}

int NDiff::ModeTag() const { return fType->currentData().toInt(); }

void NDiff::SelectFile(int tag, bool folder) {
    auto* chooser = new QFileDialog(this);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setWindowModality(Qt::WindowModal);
    // Several files may be picked at once; the whole list goes to diffsides::Choose together with
    // the tag of the side that asked.
    chooser->setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFiles);
    if (folder) chooser->setOption(QFileDialog::ShowDirsOnly);
    chooser->setLabelText(QFileDialog::Accept, QStringLiteral("OK"));
    connect(chooser, &QFileDialog::filesSelected, this, [this, tag](const QStringList& items) { FileChoosen(tag, items); });
    fChooser = chooser;
    // open() returns at once, and the choice arrives later through filesSelected. A cancelled
    // chooser changes nothing.
    chooser->open();
}

int NDiff::CurrentLine() const {
    const QModelIndex current = fFileView->currentIndex();
    // With no current row the result is -1, which GoToDifference passes on as its starting point.
    return current.isValid() ? current.row() : -1;
}

bool NDiff::GoToDifference(bool forward) {
    // CompareType hides the step buttons for folders but leaves their actions enabled, so the
    // shortcuts still arrive here and must be turned away with the beep.
    const int row = ShowsFiles() ? fModel.NextChange(CurrentLine(), forward) : -1;
    if (row < 0) {
        QApplication::beep();
        return false;
    }
    const QModelIndex line = fModel.index(row, DiffLinesModel::kLeftColumn);
    fFileView->setCurrentIndex(line);
    fFileView->selectRow(row);
    fFileView->scrollTo(line, QAbstractItemView::PositionAtCenter);
    return true;
}

void NDiff::FileChoosen(int tag, const QStringList& items) {
    std::vector<std::string> chosen;
    for (const QString& item : items) chosen.push_back(item.toStdString());
    diffsides::Choose(fSides, tag, chosen);
    Refresh();
}

void NDiff::SideEdited() {
    fSides.left = fLeftName->text().toStdString();
    fSides.right = fRightName->text().toStdString();
    Refresh();
}

void NDiff::ShowSide(QToolButton* button, QLineEdit* field, const std::string& path) {
    const QString text = QString::fromStdString(path);
    // Setting the text moves the cursor to the end. While the user types, the field already holds
    // this text, and skipping the call keeps the cursor in place in the middle of a path.
    if (field->text() != text) field->setText(text);
    const QFileInfo item(text);
    button->setIcon(path.empty() || !item.exists() ? diffmarkers::Named(QStringLiteral("diff_brws"))
                                                   : QFileIconProvider().icon(item));
}

// What the sides name decides what can be compared; any earlier result goes.
void NDiff::Refresh() {
    ShowSide(fLeftImage, fLeftName, fSides.left);
    ShowSide(fRightImage, fRightName, fSides.right);
    // Makes a running comparison stale: one started as generation 5 finds 6 here and its result is
    // dropped, so lines for the old paths can't appear under the new ones.
    ++fGeneration;
    // The dropped result will never reach ShowFiles or ShowFolders, so the flag has to be cleared
    // here.
    fComparing = false;
    fModel.Clear();
    fText->clear();
    const EDiffKind kind = diffsides::KindOf(fSides);
    setWindowTitle(Text(diffsides::TitleKey(kind)));
    if (kind != EDiffKind::kNone) CompareType(kind == EDiffKind::kFiles ? 1 : 2);
    fCompareButton->setEnabled(kind != EDiffKind::kNone);
}

// Type 1 selects the file view; any other value selects the folder text, for which Refresh passes
// 2. The mode box goes with the file view because CompareFolders takes no mode.
void NDiff::CompareType(int type) {
    const bool files = type == 1;
    fViews->setCurrentWidget(files ? static_cast<QWidget*>(fFileView) : fText);
    fType->setVisible(files);
    // Lines to step through are the file view's.
    fPrevious->setVisible(files);
    fNext->setVisible(files);
}

void NDiff::Compare() {
    const bool folders = !ShowsFiles();
    const unsigned generation = ++fGeneration;
    fComparing = true;
    fModel.Clear();
    fText->clear();
    // The window can be closed while the worker runs, so the worker carries a guarded pointer, and
    // copies of the sides, mode and environment, and never touches the window's members.
    QPointer<NDiff> self(this);
    QThreadPool::globalInstance()->start(
        [self, generation, folders, sides = fSides, mode = ModeTag(), environment = fEnvironment] {
            std::vector<NDiffItem> lines;
            std::string text;
            if (folders)
                text = diffcompare::CompareFolders(sides.left, sides.right, environment);
            else
                lines = diffcompare::CompareFiles(sides.left, sides.right, mode, environment);
            // The call is posted to qApp, which outlives the window, and so runs on the main
            // thread. Only there is the pointer tested and used, so the window can't be destroyed
            // between the test and the use.
            QMetaObject::invokeMethod(
                qApp,
                [self, generation, folders, lines = std::move(lines), text = std::move(text)]() mutable {
                    // A stale result leaves the comparing flag alone, because it may by now belong
                    // to a newer comparison.
                    if (!self || self->fGeneration != generation) return;
                    if (folders)
                        self->ShowFolders(text);
                    else
                        self->ShowFiles(std::move(lines));
                },
                Qt::QueuedConnection);
        });
}

void NDiff::ShowFiles(std::vector<NDiffItem> lines) {
    fModel.SetLines(std::move(lines));
    fComparing = false;
    setWindowTitle(Text("CompFin"));
    // Emitted last, so a listener finds the lines in place, the flag cleared and the title
    // changed.
    emit ComparisonShown();
}

void NDiff::ShowFolders(const std::string& text) {
    fText->setPlainText(QString::fromStdString(text));
    fComparing = false;
    setWindowTitle(Text("CompFin"));
    emit ComparisonShown();
}
