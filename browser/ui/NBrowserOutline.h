// The outline view of one pane: shows the pane's row tree with its
// selection model, reports opened and closed folders, header clicks, moved
// and resized columns and the scroll point back, and opens rows or starts
// renaming when the pane asks. The view shares the pane's selection model,
// so the pane must outlive its outline.
#pragma once

#include <QTreeView>

#include <optional>

#include "seams/Scheduler.h"

namespace browser {

class NFileBrowser;
class NFileBrowserRow;
class OutlineDrops;
class NBrowserCell;
class NBrowserLevelCell;

class NBrowserOutline : public QTreeView {
    Q_OBJECT
public:
    explicit NBrowserOutline(NFileBrowser* pane, QWidget* parent = nullptr);
    ~NBrowserOutline() override;

    NFileBrowser* Pane() const { return fPane; }
    NBrowserCell* NameCell() const { return fNameCell; }
    // Shows the pane's column layout: order, widths, hidden columns, sort mark.
    void ApplyLayout();
    // The pane's font, text and background colours and row alternation.
    void ApplyAppearance();
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    // Who writes the pasteboard of a drag and takes the drops (none: no drags).
    void SetDrops(OutlineDrops* drops);
    OutlineDrops* Drops() const { return fDrops; }
    // Edit > Cut, Copy and Paste of the pane (Ctrl+X, Ctrl+C, Ctrl+V while it has the focus).
    // False when nothing went on the pasteboard or nothing was pasted.
    bool CutOrCopy(bool cut);
    bool Paste();
    // Whether a drop from `source` (null: another program) asks for a move: Alt or Shift held,
    // never for rows dragged out of search results.
    static bool MoveKey(Qt::KeyboardModifiers modifiers, const NFileBrowser* source);
    // Whether this is the pane the window's keys and menus act on: its
    // selection and heading look active, those of the other panes inactive.
    void SetActiveMark(bool active);
    // Starts renaming the row (F2, Return with "retSelect", a slow second
    // click); false when its name cannot be edited now.
    bool StartRename(const QModelIndex& index);
    // A second click on the one selected row's name renames it once this
    // long passed without a double click, a drag, a key or another click.
    static seams::Scheduler::Duration SlowClickDelay();
    bool RenamePending() const { return fRenameTimer != seams::Scheduler::kNoTimer; }
    bool ActiveMark() const { return fActiveMark; }

signals:
    // Tab (`right`) or Shift+Tab: the focus goes to the next pane that way,
    // the window's other pane or the document window beside it.
    void otherPaneRequested(bool right);
    // Space with no letters typed: the window previews the selected rows.
    void previewRequested();
    // A right click (or the menu key): the menu of the selected rows when
    // `onRow`, else that of the folder the pane shows, at `global`.
    void contextMenuAsked(const QPoint& global, bool onRow);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyboardSearch(const QString&) override {}  // the pane's type-ahead searches instead
    void focusOutEvent(QFocusEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    void changeEvent(QEvent* event) override;

private:
    void HeaderClicked(int logical);
    void StoreHeader();
    // Typed text for the type-ahead; false when the key is not one.
    bool TypeAheadKey(QKeyEvent* event);
    // The row a drop at the point would land on; null between or below the rows.
    NFileBrowserRow* DropRowAt(const QPoint& point) const;
    // Answers a drag over the outline; false when it is refused.
    bool AnswerDrag(QDropEvent* event);
    void ShowDropTarget(const QModelIndex& index);
    // Goes to the restored scroll point once the shown rows reach it.
    void ReachRestoredScroll();
    // The heading's colours for the mark (again after the palette changed).
    void ShowActiveMark();
    void CancelClickRename();

    NFileBrowser* fPane;
    NBrowserCell* fNameCell;
    NBrowserLevelCell* fLevelCell;
    bool fApplying = false;
    OutlineDrops* fDrops = nullptr;
    QList<QAction*> fClipboardActions;
    // The folder row a drop would land on, framed while the drag hovers over it.
    QPersistentModelIndex fDropTarget;
    // A reopened tab's scroll point, kept until the view has been shown with
    // rows. Until then no scroll to the current row moves the view: the pane
    // selects its first row as it lists, and a hidden view scrolls to that
    // row when it is first shown.
    std::optional<QPoint> fRestoredScroll;
    bool fShownSinceRestore = false;
    bool fLettingGo = false;
    bool fActiveMark = true;
    // The row a press landed on while it was the one selected row (and the
    // pane had the focus): its release may rename it.
    QPersistentModelIndex fClickedSelected;
    QPoint fPressPoint;
    // The focus came with a click (or with the window): that click only selects.
    bool fFocusedByClick = false;
    seams::Scheduler::TimerId fRenameTimer = seams::Scheduler::kNoTimer;
};

}  // namespace browser
