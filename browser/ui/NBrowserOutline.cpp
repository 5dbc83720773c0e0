#include "browser/ui/NBrowserOutline.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

#include "browser/NFileBrowser.h"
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
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setAlternatingRowColors(true);
    setAllColumnsShowFocus(true);
    setModel(pane);
    QItemSelectionModel* own = selectionModel();
    setSelectionModel(pane->selectionModel());
    delete own;  // the view's own model is replaced by the pane's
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
    connect(header(), &QHeaderView::sectionClicked, this, &NBrowserOutline::HeaderClicked);
    connect(header(), &QHeaderView::sectionMoved, this, &NBrowserOutline::StoreHeader);
    connect(header(), &QHeaderView::sectionResized, this, &NBrowserOutline::StoreHeader);
    pane->SetScrollAccess(
        [this] { return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()); },
        [this](QPoint point) {
            horizontalScrollBar()->setValue(point.x());
            verticalScrollBar()->setValue(point.y());
        });
    ApplyLayout();
}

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
    std::vector<SColumn> shown;
    for (int visual = 0; visual < header()->count(); ++visual) {
        const int logical = header()->logicalIndex(visual);
        if (header()->isSectionHidden(logical)) continue;
        shown.push_back({logical + 1, double(header()->sectionSize(logical))});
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
