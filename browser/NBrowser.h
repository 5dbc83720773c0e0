// The controller of one outline of listing rows: the row tree as an item
// model, the selection (a selection model the outline view shares), the
// selection walk other parts read a pane's selection through, remembered
// selections with the scroll point, refreshes that keep the selection,
// sorting by column and the column layout kept in the settings.
//
// QtCore only; the outline view shows it and reports expansion, scrolling
// and header changes back.
#pragma once

#include <QAbstractItemModel>
#include <QItemSelectionModel>

#include <deque>
#include <QPoint>
#include <QSet>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "browser/BrowserTypes.h"
#include "browser/ColumnLayout.h"
#include "browser/NFileBrowserRow.h"

namespace seams {
class SettingsStore;
}

namespace browser {

class NBrowser : public QAbstractItemModel {
    Q_OBJECT
public:
    // A row of this pane was listed for the first time: what the top-level
    // flags say of unlisted folders no longer holds for certain.
    void NoteRowListed() { fListings.fetch_add(1, std::memory_order_relaxed); }

    // Roles beyond the display texts.
    enum ERole : int {
        kAttributesRole = Qt::UserRole + 1,  // the entry's attribute bits (uint)
        kRelativePathRole,
        kVolumeUseRole,                      // used fraction 0..1 of a volume row (double)
        kIsUpRole,
        kPaneTypeRole,
    };

    explicit NBrowser(QObject* parent = nullptr);
    ~NBrowser() override;

    // --- Item model ---
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    QItemSelectionModel* selectionModel() { return &fSelection; }
    // Inline: a view's layout asks it of every row, several times.
    NFileBrowserRow* RowOf(const QModelIndex& index) const {
        if (!index.isValid() || index.model() != this) return nullptr;
        return static_cast<NFileBrowserRow*>(index.internalPointer());
    }
    QModelIndex IndexOfRow(const NFileBrowserRow* row, int column = 0) const;

    // --- State ---
    int Type() const { return iType; }
    virtual void SetType(int type);
    bool Locked() const { return iLocked; }
    virtual void Lock() { iLocked = true; }
    virtual void Unlock() { iLocked = false; }
    bool Editable() const { return iIsEditable; }
    void SetEditable(bool editable) { iIsEditable = editable; }
    NFileBrowserRow* TopRow() const { return pParentRow.get(); }
    // The top-level rows (the top row's children).
    NFileBrowserRow::List& Nodes();
    bool Empty() const;
    virtual void RemoveAllRows();

    // --- Rows in display order (open folders' children included) ---
    std::vector<NFileBrowserRow*> VisibleRows() const;
    // Counted without listing them: the placard asks after every listing.
    int NumberOfRows() const;
    // The display index whose upper-cased name starts with the upper-cased text.
    int GetRowIndexWithPrefix(const QString& prefix) const;
    // The first top-level row with exactly this name; -1 when none.
    int GetMainRowIndexNamed(const QString& name) const;
    // The same row itself, found among the top-level rows (null when none).
    NFileBrowserRow* GetMainRowNamed(const QString& name) const;
    NFileBrowserRow* GetRowNamed(const QString& relativePath) const;
    int GetRowIndexNamed(const QString& relativePath) const;
    bool FileNameExists(const QString& name) const { return GetMainRowNamed(name) != nullptr; }

    // --- Selection ---
    // How many rows are selected; when one or more, the walk list is refilled
    // with them in display order. 0 leaves the walk list as it was.
    int StartSelEnumerator();
    // The next walked row's name; false (and a null name) at the end or when
    // the row left the tree after the walk began, which ends the walk.
    bool GetNextSel(QString* name);
    // The next walked row itself (null at the end or for a row gone).
    NFileBrowserRow::Ptr GetNextSelRow();
    NFileBrowserRow* SelectedRow() const;
    std::vector<NFileBrowserRow*> SelectedRows() const;
    bool AreAllSelected() const;
    virtual void SelectAll();
    void UnselectAll();
    void InvertSelection();
    // Every shown row whose name matches the "*" pattern joins the selection
    // (`select`) or leaves it; answers how many matched.
    int SelectGroup(const QString& pattern, bool select);
    // Every open folder row closes (its views are asked to collapse them).
    void CollapseFolders() { emit collapseAllRequested(); }
    void SelectItem(const QString& relativePath);
    void SelectOnly(int displayIndex);
    int LastSelected() const { return iLastSelected; }

    QSet<QString> SaveSelection(QPoint* scroll) const;
    void RestoreSelection(const QSet<QString>& paths, QPoint scroll);
    void SaveSelectionInternally();
    void RestoreSelectionInternally();
    bool IsStoredSelectionInternally() const { return !iStoredSelection.isEmpty(); }

    // The outline's scroll point, through the view when one is attached.
    QPoint ScrollPosition() const;
    void SetScrollPosition(QPoint point);
    // A reopened tab's point: the view goes there once its rows can reach it,
    // whatever the first row's selection asked meanwhile.
    void RestoreScrollPoint(QPoint point);
    void SetScrollAccess(std::function<QPoint()> get, std::function<void(QPoint)> set,
                         std::function<void(QPoint)> restore = {});

    // --- Refresh ---
    void RefreshRestoreSelection(bool keep);
    // Selects the named top-level row (row 0 when not found) and answers its
    // display index; -1 with nothing selected when there are no rows or no name.
    int RefreshAndSelect(const QString& name);
    // The same without sorting again: the rows are in order already.
    int SelectNamed(const QString& name);
    int RefreshMergeFiles(bool keep);
    void RefreshAndSelectFirstElement();
    void RefreshAndEditNewItem(const QString& name);
    // The view closed the name editor of the row at `index` (Escape: cancelled).
    void EditClosed(const QModelIndex& index, bool cancelled);

    // --- Sorting ---
    void SortByColumnId(int column, bool descending);
    void SortByColumn(int column, bool descending, bool manual);
    bool ReSortIfSortedBy(int column);
    // Sorts the top-level rows and tells the views.
    virtual void ReSortWithoutStoringSel();
    virtual void SortArray(NFileBrowserRow::List& rows);
    void ReSort();
    int SortColumn() const { return fLayout.sortColumn; }
    bool SortDescending() const { return iSortDescending; }

    // --- Column layout ---
    SColumnLayout& Layout() { return fLayout; }
    void RestoreLayoutWithPrefix(const seams::SettingsStore& store, const QString& prefix);
    bool SaveLayoutWithPrefix(seams::SettingsStore& store, const QString& prefix) const;

    // --- Expansion (the view reports it; the controller may ask for it) ---
    void SetExpanded(const QModelIndex& index, bool expanded);
    void Expand(NFileBrowserRow* row);
    // A row was opened or closed.
    virtual void ExpansionChanged(NFileBrowserRow* row) {}

    void TypeAheadString(const QString& text);

signals:
    void expandRequested(const QModelIndex& index);
    void editRequested(const QModelIndex& index, bool selectAll);
    void scrollToRequested(const QModelIndex& index);
    void sortChanged(int column, bool descending);
    void layoutRestored();
    // The pane's fonts or colours changed.
    void appearanceChanged();
    void renameRequested(NFileBrowserRow* row, const QString& newName);
    // The name editor of the row was closed with Escape.
    void editCancelled(NFileBrowserRow* row);
    void collapseAllRequested();

protected:
    // Runs `change` as one layout change: views keep their selection and
    // open rows, which follow their rows to the new places. `change` may
    // reorder rows but neither add nor remove any.
    void Relayout(const std::function<void()>& change);
    // Runs `change` as a reset; open rows are opened again afterwards and
    // the selection is kept by relative path.
    void ResetRows(const std::function<void()>& change);
    // What RemoveAllRows does, the rows handed to the caller instead of freed.
    // Rows with children of their own are not among them (they leave empty
    // places): those let go of their children here, where a walk holding one
    // could see it.
    NFileBrowserRow::List TakeAllRows();
    // Unties `rows` from the tree and their entries, which go with the listing;
    // with `withChildren`, rows with children of their own move there.
    static void LeaveTree(NFileBrowserRow::List& rows, NFileBrowserRow::List* withChildren);
    // Numbers the shown rows of the tree from `row` down; at the top, also
    // keeps the top-level rows' flags in place order.
    void Renumber(NFileBrowserRow* row);
    // The facts flags() reads of a row, as bits.
    static std::uint8_t FlagBitsOf(const NFileBrowserRow& row);
    void CollectVisible(const NFileBrowserRow* row, std::vector<NFileBrowserRow*>& out) const;
    static std::size_t CountVisible(const NFileBrowserRow* row);
    // The shown rows with open folders' children, ".." left out.
    std::size_t CountRowsButUp() const;
    const NFileBrowserRow::List& ShownOf(const NFileBrowserRow* row) const;
    // The rows (in display order) as few selection ranges: runs of
    // neighbouring siblings make one range each.
    QItemSelection RangesOf(const std::vector<NFileBrowserRow*>& rows) const;
    // RangesOf every shown row below `owner`, appended to `ranges`.
    void AppendShownRanges(const NFileBrowserRow* owner, QItemSelection& ranges) const;

    // The texts of a row as the columns show them.
    virtual QVariant ColumnText(NFileBrowserRow* row, int column) const;

    NFileBrowserRow::Ptr pParentRow;
    int iType = kPaneNone;
    bool iSortDescending = false;
    int iLastSelected = -1;
    bool iLocked = false;
    // The walk's rows, taken from the front.
    std::deque<NFileBrowserRow::Ptr> iSelObjects;
    bool iIsEditable = true;
    QSet<QString> iStoredSelection;
    QPoint iScrollPoint;
    bool iCanCrash = false;
    SColumnLayout fLayout = SColumnLayout::Designed();
    QItemSelectionModel fSelection;
    // The top-level rows' own flag facts by place, made when they are
    // numbered: a view asks every row's flags after each change, and this
    // answers them from one array instead of from each row's memory. An
    // entry counts only for the row it was made for.
    struct STopFlags {
        const NFileBrowserRow* row = nullptr;
        std::uint8_t bits = 0;
    };
    std::vector<STopFlags> fTopFlags;
    // How many rows were listed, and how many when the top-level flags were
    // last made whole: while the two agree, a folder the flags call unlisted
    // still is, and the view's question whether it has children is answered
    // without a look at the row.
    std::atomic<std::uint32_t> fListings{0};
    std::uint32_t fTopFlagsListings = 0;
    // The top-level flags are made whole now (or were, from rows no one has listed since).
    void TopFlagsMade() { fTopFlagsListings = fListings.load(std::memory_order_relaxed); }
    // Whether a row was opened since the rows were last replaced whole: until
    // then no row is open, and a long folder's rows are not each read to find one.
    bool fRowsOpened = false;
    std::function<QPoint()> fGetScroll;
    std::function<void(QPoint)> fSetScroll;
    std::function<void(QPoint)> fRestoreScroll;
};

}  // namespace browser
