#include "browser/ui/NBrowserOutline.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "browser/OutlineDrops.h"
#include "browser/ui/NBrowserCell.h"

namespace browser {

NBrowserOutline::NBrowserOutline(NFileBrowser* pane, QWidget* parent)
    : QTreeView(parent),
      fPane(pane),
      fNameCell(new NBrowserCell(pane, this)),
      fLevelCell(new NBrowserLevelCell(pane, this)) {
    setObjectName(QStringLiteral("paneOutline"));
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // A click on a selected row never renames at once: see the slow second click below.
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setAlternatingRowColors(true);
    setAllColumnsShowFocus(true);
    // A double click opens a folder row; unfolding it as well would list the
    // folder twice, the second time on this thread.
    setExpandsOnDoubleClick(false);
    setModel(pane);
    QItemSelectionModel* own = selectionModel();
    setSelectionModel(pane->selectionModel());
    delete own;  // the view's own model is replaced by the pane's
    // The heading asks its selection model at every paint whether each
    // column is wholly selected, which reads the flags of every row. Rows
    // are selected whole here, so the heading gets an empty model of its own.
    header()->setSelectionModel(new QItemSelectionModel(pane, header()));
    setItemDelegateForColumn(kColumnName - 1, fNameCell);
    setItemDelegateForColumn(kColumnDate - 1, fLevelCell);
    setItemDelegateForColumn(kColumnAttributes - 1, new NBrowserFixedCell(this));
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(true);
    header()->setSortIndicatorShown(true);
    header()->setStretchLastSection(false);

    connect(this, &QTreeView::expanded, pane, [pane](const QModelIndex& index) { pane->SetExpanded(index, true); });
    connect(this, &QTreeView::collapsed, pane, [pane](const QModelIndex& index) { pane->SetExpanded(index, false); });
    connect(pane, &NBrowser::expandRequested, this, [this](const QModelIndex& index) {
        if (index.isValid()) expand(index);
    });
    connect(pane, &NBrowser::collapseAllRequested, this, [this] { collapseAll(); });
    connect(pane, &NBrowser::scrollToRequested, this, [this](const QModelIndex& index) { scrollTo(index); });
    connect(pane, &NBrowser::editRequested, this, [this](const QModelIndex& index, bool whole) {
        if (whole) fNameCell->SelectWholeNameOnce();
        setCurrentIndex(index);
        QTreeView::edit(index);
    });
    connect(pane, &NBrowser::sortChanged, this, [this](int column, bool descending) {
        header()->setSortIndicator(column - 1, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    connect(pane, &NBrowser::layoutRestored, this, &NBrowserOutline::ApplyLayout);
    connect(pane, &NBrowser::appearanceChanged, this, &NBrowserOutline::ApplyAppearance);
    connect(header(), &QHeaderView::sectionClicked, this, &NBrowserOutline::HeaderClicked);
    connect(header(), &QHeaderView::sectionMoved, this, &NBrowserOutline::StoreHeader);
    connect(header(), &QHeaderView::sectionResized, this, &NBrowserOutline::StoreHeader);
    pane->SetScrollAccess(
        [this] {
            // A tab never shown since it reopened still stands at its restored point.
            if (fRestoredScroll) return *fRestoredScroll;
            return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
        },
        [this](QPoint point) {
            fRestoredScroll.reset();
            horizontalScrollBar()->setValue(point.x());
            verticalScrollBar()->setValue(point.y());
        },
        [this](QPoint point) {
            fRestoredScroll = point;
            fShownSinceRestore = isVisible();
            ReachRestoredScroll();
        });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &NBrowserOutline::ReachRestoredScroll);
    ApplyLayout();
    ApplyAppearance();
}

void NBrowserOutline::ApplyAppearance() {
    // What the user left at the factory values follows the desktop's font and
    // palette; only the roles and font parts chosen are set, so the rest keeps
    // following the desktop.
    const SBrowserPrefs& prefs = fPane->Prefs();
    const bool left = fPane->IsLeftSide();
    const DefaultFontsAndColors factory = NPrefs::GetDefFontsAndColors();
    const BrowserFont& chosen = left ? prefs.leftFont : prefs.rightFont;
    const QString family = QString::fromStdString(chosen.name.ToUTF8());
    QFont font;
    if (!(chosen == factory.font) && !family.isEmpty() && QFontDatabase::hasFamily(family)) {
        font.setFamily(family);
        if (chosen.size > 0) font.setPointSizeF(chosen.size);
    }
    setFont(font);
    auto color = [](const CalibratedColor& c) { return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha); };
    QPalette shown;
    const CalibratedColor& text = left ? prefs.leftText : prefs.rightText;
    if (!(text == (left ? factory.leftText : factory.rightText))) shown.setColor(QPalette::Text, color(text));
    const CalibratedColor& back = left ? prefs.leftBack : prefs.rightBack;
    if (!prefs.alternating && !(back == (left ? factory.leftBack : factory.rightBack)))
        shown.setColor(QPalette::Base, color(back));
    setPalette(shown);
    setAlternatingRowColors(prefs.alternating);
}

namespace {

// The selection of a pane the keys do not reach: the palette's inactive
// highlight where the style has one of its own, else the highlight faded
// towards the rows' background, with the rows' text colour on it.
QColor InactiveHighlight(const QPalette& palette) {
    const QColor inactive = palette.color(QPalette::Inactive, QPalette::Highlight);
    if (inactive != palette.color(QPalette::Active, QPalette::Highlight)) return inactive;
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor mid = palette.color(QPalette::Active, QPalette::Mid);
    constexpr double kHighlightShare = 0.25;
    const auto blend = [](int a, int b) { return int(a * kHighlightShare + b * (1 - kHighlightShare)); };
    const QColor grey((base.red() + mid.red()) / 2, (base.green() + mid.green()) / 2, (base.blue() + mid.blue()) / 2);
    return QColor(blend(inactive.red(), grey.red()), blend(inactive.green(), grey.green()),
                  blend(inactive.blue(), grey.blue()));
}

}  // namespace

void NBrowserOutline::SetActiveMark(bool active) {
    if (fActiveMark == active) return;
    fActiveMark = active;
    ShowActiveMark();
    viewport()->update();
}

void NBrowserOutline::ShowActiveMark() {
    if (fActiveMark) {
        header()->setPalette(QPalette());
        return;
    }
    // The inactive heading's titles are dimmed as a disabled one's, or halfway
    // to the heading's ground where the palette dims nothing.
    const QPalette own = palette();
    QColor text = own.color(QPalette::Disabled, QPalette::ButtonText);
    const QColor normal = own.color(QPalette::Active, QPalette::ButtonText);
    if (text == normal) {
        const QColor ground = own.color(QPalette::Active, QPalette::Button);
        text = QColor((normal.red() + ground.red()) / 2, (normal.green() + ground.green()) / 2,
                      (normal.blue() + ground.blue()) / 2);
    }
    QPalette dimmed;
    dimmed.setColor(QPalette::ButtonText, text);
    header()->setPalette(dimmed);
}

void NBrowserOutline::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !fActiveMark) ShowActiveMark();
}

void NBrowserOutline::initViewItemOption(QStyleOptionViewItem* option) const {
    QTreeView::initViewItemOption(option);
    if (fActiveMark) return;
    const QColor highlight = InactiveHighlight(option->palette);
    const QColor text = option->palette.color(QPalette::Active, QPalette::Text);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        option->palette.setColor(group, QPalette::Highlight, highlight);
        option->palette.setColor(group, QPalette::HighlightedText, text);
    }
}

// A rename that waits goes with the view (the pane outlives it).
NBrowserOutline::~NBrowserOutline() { CancelClickRename(); }

void NBrowserOutline::ApplyLayout() {
    fApplying = true;
    const SColumnLayout& layout = fPane->Layout();
    for (int id = 1; id <= kColumnCount; ++id) setColumnHidden(id - 1, layout.IndexOf(id) < 0);
    for (std::size_t position = 0; position < layout.shown.size(); ++position) {
        const int logical = layout.shown[position].id - 1;
        header()->moveSection(header()->visualIndex(logical), int(position));
        header()->resizeSection(logical, int(layout.shown[position].width));
    }
    if (layout.sortColumn > 0)
        header()->setSortIndicator(layout.sortColumn - 1,
                                   fPane->SortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
    fApplying = false;
}

void NBrowserOutline::StoreHeader() {
    if (fApplying) return;
    SColumnLayout& layout = fPane->Layout();
    // Which columns show is the layout's to say (the preferences and the
    // column menu); the header only orders and sizes them. While the model
    // lays out again the header hides and shows sections of its own one at a
    // time, and a column seen half-way through must not join or leave.
    std::vector<SColumn> shown;
    for (int visual = 0; visual < header()->count(); ++visual) {
        const int logical = header()->logicalIndex(visual);
        const int at = layout.IndexOf(logical + 1);
        if (at < 0) continue;
        const int size = header()->isSectionHidden(logical) ? 0 : header()->sectionSize(logical);
        shown.push_back({logical + 1, size > 0 ? double(size) : layout.shown[at].width});
    }
    layout.shown = std::move(shown);
}

void NBrowserOutline::HeaderClicked(int logical) {
    const int column = logical + 1;
    // A new sort column starts ascending, except the dates: newest first.
    const bool descending = column == kColumnDate;
    fPane->SortByColumn(column, descending, false);
}

bool NBrowserOutline::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (fPane->Locked()) return false;
    if (event && (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonPress ||
                  event->type() == QEvent::MouseButtonDblClick)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QRect cell = visualRect(index.siblingAtColumn(0));
        // A click on the icon selects; only a click on the name renames.
        if (index.column() != 0 || NBrowserCell::OnIcon(cell, mouse->position().toPoint())) return false;
    }
    const bool started = QTreeView::edit(index, trigger, event);
    if (started && state() == QAbstractItemView::EditingState) {
        fNameCell->SelectForRename(indexWidget(index.siblingAtColumn(0)));
        fPane->SetEditing(true);
    }
    return started;
}

void NBrowserOutline::ReachRestoredScroll() {
    if (!fRestoredScroll || !isVisible()) return;
    const QPoint point = *fRestoredScroll;
    horizontalScrollBar()->setValue(point.x());
    verticalScrollBar()->setValue(point.y());
    // Showing scrolls to the current row after its layout: the point holds until a show is over,
    // and until there are rows (a folder listed on a worker may bring them later). A point past
    // the rows (the folder shrank since) leaves the view at its last rows. The layout that brings
    // the rows scrolls to the current row once it is done, so the point is let go only after it.
    if (fShownSinceRestore && model() && model()->rowCount(rootIndex()) > 0 && !fLettingGo) {
        fLettingGo = true;
        QMetaObject::invokeMethod(this, [this] {
            fLettingGo = false;
            if (!fRestoredScroll) return;
            const QPoint reached = *fRestoredScroll;
            horizontalScrollBar()->setValue(reached.x());
            verticalScrollBar()->setValue(reached.y());
            fRestoredScroll.reset();
        }, Qt::QueuedConnection);
    }
}

void NBrowserOutline::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (fRestoredScroll) return;
    QTreeView::scrollTo(index, hint);
}

void NBrowserOutline::wheelEvent(QWheelEvent* event) {
    fRestoredScroll.reset();  // the user scrolls from here on
    QTreeView::wheelEvent(event);
}

bool NBrowserOutline::event(QEvent* event) {
    // The user acts on the rows: a point not reached yet is given up.
    if (event->type() == QEvent::KeyPress) fRestoredScroll.reset();
    // While letters are typed Backspace takes one back instead of going up.
    if (event->type() == QEvent::ShortcutOverride && !Editing()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier && fPane->Typing().Collecting()) {
            event->accept();
            return true;
        }
    }
    // Tab moves to the next pane, never along the window's focus chain.
    if (event->type() == QEvent::KeyPress && !Editing()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            fPane->Typing().Clear();
            emit otherPaneRequested(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    if (event->type() != QEvent::Show) return QTreeView::event(event);
    const bool handled = QTreeView::event(event);
    fShownSinceRestore = true;
    ReachRestoredScroll();
    return handled;
}

bool NBrowserOutline::TypeAheadKey(QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString text = event->text();
    if (text.isEmpty() || !text.at(0).isPrint()) return false;
    // A first space asks the window for a preview of the selection.
    if (fPane->Typing().Insert(text) == TypeAhead::EInsert::kPreview) emit previewRequested();
    return true;
}

void NBrowserOutline::keyPressEvent(QKeyEvent* event) {
    // Typed keys go to the type-ahead, never into a name a click would edit.
    CancelClickRename();
    fFocusedByClick = false;
    TypeAhead& typing = fPane->Typing();
    const bool command = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
        case Qt::Key_Escape:
            typing.Clear();
            return;
        case Qt::Key_Backspace:
            if (!command) typing.Backspace();
            return;
        case Qt::Key_Home:
            typing.Clear();
            scrollToTop();
            break;
        case Qt::Key_End:
            typing.Clear();
            scrollToBottom();
            break;
        case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Left: case Qt::Key_Right:
        case Qt::Key_PageUp: case Qt::Key_PageDown:
            typing.Clear();
            break;
        default:
            if (TypeAheadKey(event)) return;
    }
    QTreeView::keyPressEvent(event);
}

void NBrowserOutline::focusInEvent(QFocusEvent* event) {
    fFocusedByClick = event->reason() == Qt::MouseFocusReason || event->reason() == Qt::ActiveWindowFocusReason;
    QTreeView::focusInEvent(event);
}

void NBrowserOutline::focusOutEvent(QFocusEvent* event) {
    fPane->Typing().Clear();
    CancelClickRename();
    QTreeView::focusOutEvent(event);
}

seams::Scheduler::Duration NBrowserOutline::SlowClickDelay() {
    // Until then the click may still become a double click.
    return seams::Scheduler::Duration(QApplication::doubleClickInterval());
}

void NBrowserOutline::CancelClickRename() {
    fClickedSelected = QPersistentModelIndex();
    if (fRenameTimer == seams::Scheduler::kNoTimer) return;
    fPane->Scheduler().cancel(fRenameTimer);
    fRenameTimer = seams::Scheduler::kNoTimer;
}

bool NBrowserOutline::StartRename(const QModelIndex& index) {
    CancelClickRename();
    const QModelIndex name = index.siblingAtColumn(0);
    if (!name.isValid() || fPane->Locked() || Editing()) return false;
    if (NFileBrowserRow* row = fPane->RowOf(name); !row || row->IsUpRow()) return false;
    if (!(model()->flags(name) & Qt::ItemIsEditable)) return false;
    setCurrentIndex(name);
    return edit(name, QAbstractItemView::AllEditTriggers, nullptr);
}

void NBrowserOutline::mousePressEvent(QMouseEvent* event) {
    fPane->Typing().Clear();
    fRestoredScroll.reset();
    // Another click ends a rename that waited; a click that gives the pane the focus never renames.
    CancelClickRename();
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at).siblingAtColumn(0);
    const QModelIndexList selected = selectionModel()->selectedRows();
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier && hasFocus() &&
        !fFocusedByClick && index.isValid() && selected.size() == 1 && selected.front() == index) {
        fClickedSelected = index;
        fPressPoint = at;
    }
    fFocusedByClick = false;
    QTreeView::mousePressEvent(event);
}

void NBrowserOutline::contextMenuEvent(QContextMenuEvent* event) {
    CancelClickRename();
    fPane->Typing().Clear();
    bool onRow = false;
    QPoint at = event->pos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The menu key: the selection's menu beside the current row, else the folder's.
        onRow = !selectionModel()->selectedRows().isEmpty();
        const QModelIndex current = currentIndex();
        if (onRow && current.isValid()) at = visualRect(current).center();
    } else {
        const QModelIndex index = indexAt(at).siblingAtColumn(0);
        onRow = index.isValid();
        // The rows the menu acts on: the selection when the click fell in it, else the row
        // clicked alone; on empty space the folder itself, with nothing selected.
        if (!onRow) clearSelection();
        else if (!selectionModel()->isRowSelected(index.row(), index.parent()))
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    setFocus(Qt::MouseFocusReason);
    emit contextMenuAsked(viewport()->mapToGlobal(at), onRow);
    event->accept();
}

void NBrowserOutline::mouseMoveEvent(QMouseEvent* event) {
    // A drag is no click.
    if (fClickedSelected.isValid() &&
        (event->position().toPoint() - fPressPoint).manhattanLength() >= QApplication::startDragDistance())
        fClickedSelected = QPersistentModelIndex();
    QTreeView::mouseMoveEvent(event);
}

void NBrowserOutline::mouseReleaseEvent(QMouseEvent* event) {
    const QPersistentModelIndex clicked = fClickedSelected;
    fClickedSelected = QPersistentModelIndex();
    QTreeView::mouseReleaseEvent(event);
    const QPoint at = event->position().toPoint();
    if (!clicked.isValid() || event->button() != Qt::LeftButton || indexAt(at).siblingAtColumn(0) != clicked) return;
    // Only a click on the name renames; one on the icon selects.
    if (NBrowserCell::OnIcon(visualRect(clicked), at) || indexAt(at).column() != 0) return;
    fRenameTimer = fPane->Scheduler().after(SlowClickDelay(), [this, clicked] {
        fRenameTimer = seams::Scheduler::kNoTimer;
        const QModelIndexList selected = selectionModel()->selectedRows();
        if (!clicked.isValid() || !hasFocus() || selected.size() != 1 || selected.front() != clicked) return;
        StartRename(clicked);
    });
}

void NBrowserOutline::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a double click opens the row; nothing renames.
    CancelClickRename();
    QTreeView::mouseDoubleClickEvent(event);
}

void NBrowserOutline::SetDrops(OutlineDrops* drops) {
    fDrops = drops;
    qDeleteAll(fClipboardActions);
    fClipboardActions.clear();
    if (drops) {
        auto make = [this](const char* name, const QString& text, QKeySequence::StandardKey key,
                           std::function<void()> act) {
            auto* action = new QAction(text, this);
            action->setObjectName(QLatin1String(name));
            action->setShortcut(key);
            action->setShortcutContext(Qt::WidgetShortcut);
            connect(action, &QAction::triggered, this, std::move(act));
            addAction(action);
            fClipboardActions << action;
        };
        make("actionCutItems", tr("Cut"), QKeySequence::Cut, [this] { CutOrCopy(true); });
        make("actionCopyItems", tr("Copy"), QKeySequence::Copy, [this] { CutOrCopy(false); });
        make("actionPasteItems", tr("Paste"), QKeySequence::Paste, [this] { Paste(); });
    }
    setDragEnabled(drops != nullptr);
    setAcceptDrops(drops != nullptr);
    viewport()->setAcceptDrops(drops != nullptr);
    setDragDropMode(drops ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
}

void NBrowserOutline::startDrag(Qt::DropActions) {
    CancelClickRename();
    if (!fDrops || fPane->Locked()) return;
    std::vector<NFileBrowserRow*> rows;
    for (NFileBrowserRow* row : fPane->SelectedRows())
        if (row && !row->IsUpRow()) rows.push_back(row);
    std::unique_ptr<QMimeData> data = fDrops->WriteRows(*fPane, rows, EPasteboardUse::kDrag);
    if (!data) return;
    // Remote rows are copied (their pane asks before deleting); local rows may be moved,
    // except search results, which would lose the item their row stands for.
    const bool local = fPane->Type() == kPaneLocal;
    const Qt::DropActions actions = local ? (Qt::CopyAction | Qt::MoveAction) : Qt::CopyAction;
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    const QModelIndex first = currentIndex().siblingAtColumn(0);
    if (first.isValid()) {
        const QRect cell = visualRect(first);
        drag->setPixmap(viewport()->grab(cell));
        drag->setHotSpot(QPoint(cell.width() / 2 - 8, cell.height() / 2));
    }
    drag->exec(actions, Qt::CopyAction);
    fDrops->DragEnded(*fPane);
}

bool NBrowserOutline::CutOrCopy(bool cut) {
    if (!fDrops) return false;
    std::vector<NFileBrowserRow*> rows;
    for (NFileBrowserRow* row : fPane->SelectedRows())
        if (row && !row->IsUpRow()) rows.push_back(row);
    std::unique_ptr<QMimeData> data = fDrops->WriteRows(*fPane, rows, cut ? EPasteboardUse::kCut : EPasteboardUse::kCopy);
    if (!data) return false;
    QGuiApplication::clipboard()->setMimeData(data.release());
    return true;
}

bool NBrowserOutline::Paste() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return fDrops && data && fDrops->Paste(*fPane, *data);
}

bool NBrowserOutline::MoveKey(Qt::KeyboardModifiers modifiers, const NFileBrowser* source) {
    // Search results stand for items found where they are: those are never moved away.
    if (source && (source->Type() == kPaneLocalFind || source->Type() == kPaneRemoteFind)) return false;
    return modifiers & (Qt::AltModifier | Qt::ShiftModifier);
}

NFileBrowserRow* NBrowserOutline::DropRowAt(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) return nullptr;
    // Near the top or bottom edge of a row the drop falls between rows: onto the list.
    const QRect rect = visualRect(index);
    const int margin = rect.height() / 4;
    if (point.y() < rect.top() + margin || point.y() > rect.bottom() - margin) return nullptr;
    return fPane->RowOf(index);
}

bool NBrowserOutline::AnswerDrag(QDropEvent* event) {
    if (!fDrops || !event->mimeData()) return false;
    auto* from = qobject_cast<NBrowserOutline*>(event->source());
    const bool moveKey = MoveKey(event->modifiers(), from ? from->Pane() : nullptr);
    const QPoint point = event->position().toPoint();
    const SDropDecision decision = fDrops->ValidateDrop(*fPane, *event->mimeData(), from ? from->Pane() : nullptr,
                                                        DropRowAt(point), moveKey);
    ShowDropTarget(decision.operation != kDropNone && decision.ontoRow ? indexAt(point) : QModelIndex());
    if (decision.operation == kDropNone) return false;
    event->setDropAction(decision.operation == kDropMove ? Qt::MoveAction : Qt::CopyAction);
    return true;
}

void NBrowserOutline::ShowDropTarget(const QModelIndex& index) {
    const QModelIndex row = index.isValid() ? index.siblingAtColumn(0) : QModelIndex();
    if (row == fDropTarget) return;
    fDropTarget = row;
    viewport()->update();
}

void NBrowserOutline::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (!fDropTarget.isValid()) return;
    QRect frame = visualRect(fDropTarget);
    frame.setLeft(0);
    frame.setRight(viewport()->width() - 1);
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRect(frame.adjusted(1, 1, -1, -1));
}

void NBrowserOutline::dragEnterEvent(QDragEnterEvent* event) {
    // Entering counts as a move over the point, so the answer is the same.
    if (fDrops && event->mimeData()) event->accept();
    else event->ignore();
}

void NBrowserOutline::dragMoveEvent(QDragMoveEvent* event) {
    if (AnswerDrag(event)) event->accept();
    else event->ignore();
}

void NBrowserOutline::dragLeaveEvent(QDragLeaveEvent* event) {
    ShowDropTarget(QModelIndex());
    event->accept();
}

void NBrowserOutline::dropEvent(QDropEvent* event) {
    const bool taken = AnswerDrag(event);
    ShowDropTarget(QModelIndex());
    if (!taken) {
        event->ignore();
        return;
    }
    auto* from = qobject_cast<NBrowserOutline*>(event->source());
    const bool moveKey = MoveKey(event->modifiers(), from ? from->Pane() : nullptr);
    const QPoint point = event->position().toPoint();
    if (fDrops->AcceptDrop(*fPane, *event->mimeData(), from ? from->Pane() : nullptr, DropRowAt(point), moveKey))
        event->accept();
    else
        event->ignore();
}

void NBrowserOutline::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    const QModelIndex edited = currentIndex();
    QTreeView::closeEditor(editor, hint);
    fPane->SetEditing(false);
    fPane->EditClosed(edited, hint == QAbstractItemDelegate::RevertModelCache);
}

void NBrowserOutline::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTreeView::selectionChanged(selected, deselected);
    fPane->SetPlacardInfo();
}

}  // namespace browser
