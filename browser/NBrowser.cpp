/*
 * Presents a tree of file rows to Qt views as an item model, and keeps selection, open rows, sort
 * order and scroll position across changes to that tree. An index carries a plain pointer to its
 * row, and the row's stored place among its shown siblings leads back to an index, so a change of
 * order has to be followed by Renumber. Reordering goes through Relayout, which moves the
 * persistent indexes; replacing rows resets the model instead. A selection is held as row pointers
 * where the rows survive, and as relative paths where they may not. Renames, edits, expansion and
 * scrolling are asked for by signal.
 */
#include "browser/NBrowser.h"

#include <algorithm>
#include <unordered_set>

#include "browser/BrowserFinder.h"
#include "browser/BrowserTypes.h"
#include "browser/RowOrder.h"
#include "core/XFileInfo.h"

namespace browser {

namespace {

// These bits are a snapshot of a top-level row, taken by Renumber into fTopFlags. Code that reads
// them first checks that the slot still names the same row, and otherwise works from the row
// itself.
constexpr std::uint8_t kFlagNoChildren = 1;
constexpr std::uint8_t kFlagUp = 2;
constexpr std::uint8_t kFlagInArchive = 4;
// A folder not listed yet: it shows as having children.
constexpr std::uint8_t kFlagUnlisted = 8;

}  // namespace

NBrowser::NBrowser(QObject* parent) : QAbstractItemModel(parent), fSelection(this) {}

NBrowser::~NBrowser() = default;

// ---------------------------------------------------------------- model

NFileBrowserRow::List& NBrowser::Nodes() { return pParentRow->ChildrenArray(); }

bool NBrowser::Empty() const {
    // Asks the row's own list, not the filtered one, so a filter that hides every row does not
    // make the pane count as empty.
    return !pParentRow || !pParentRow->iChildren || pParentRow->iChildren->empty();
}

const NFileBrowserRow::List& NBrowser::ShownOf(const NFileBrowserRow* row) const {
    return row->Shown();
}

QModelIndex NBrowser::IndexOfRow(const NFileBrowserRow* row, int column) const {
    // The top row is the invisible root and has no index, and neither has a row the tree has let
    // go of.
    if (!row || row == pParentRow.get() || !row->pParent || !row->fInTree) return {};
    const auto& siblings = ShownOf(row->pParent);
    const int at = row->fRowInParent;
    // The stored place is checked against the list, so a row that is filtered out or not yet
    // renumbered gets an invalid index and never that of another row.
    if (at < 0 || at >= int(siblings.size()) || siblings[at].get() != row) return {};
    return createIndex(at, column, const_cast<NFileBrowserRow*>(row));
}

QModelIndex NBrowser::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= kColumnCount || !pParentRow) return {};
    // Only cells of the first column have children, as Qt's tree views expect; rowCount,
    // columnCount and hasChildren keep to the same rule.
    if (parent.isValid() && parent.column() != 0) return {};
    const NFileBrowserRow* owner = parent.isValid() ? RowOf(parent) : pParentRow.get();
    const auto& shown = ShownOf(owner);
    if (row >= int(shown.size())) return {};
    return createIndex(row, column, shown[row].get());
}

QModelIndex NBrowser::parent(const QModelIndex& child) const {
    const NFileBrowserRow* row = RowOf(child);
    // Rows directly below the invisible root report no parent, which is how a view knows the top
    // level.
    if (!row || !row->pParent || row->pParent == pParentRow.get()) return {};
    return IndexOfRow(row->pParent, 0);
}

int NBrowser::rowCount(const QModelIndex& parent) const {
    if (!pParentRow) return 0;
    if (parent.isValid() && parent.column() != 0) return 0;
    const NFileBrowserRow* owner = parent.isValid() ? RowOf(parent) : pParentRow.get();
    return owner ? int(ShownOf(owner).size()) : 0;
}

int NBrowser::columnCount(const QModelIndex& parent) const {
    return parent.isValid() && parent.column() != 0 ? 0 : kColumnCount;
}

bool NBrowser::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return rowCount(parent) > 0;
    if (parent.column() != 0) return false;
    const NFileBrowserRow* row = RowOf(parent);
    // The view asks this of every folder row as it lays them out: a top-level
    // row's flags answer it without reading the row's own memory, which for a
    // long folder is a cache miss a row.
    const auto at = std::size_t(parent.row());
    // A row number counts within its own parent, so row 3 of an open folder also lands on slot 3
    // here. Comparing the pointer tells the two apart.
    if (row && at < fTopFlags.size() && fTopFlags[at].row == row) {
        const std::uint8_t bits = fTopFlags[at].bits;
        if (bits & kFlagNoChildren) return false;
        // A folder may have been listed since the flags were made, so this bit counts only while
        // the listing counter equals the one kept with them. Otherwise the row itself is read
        // below.
        if ((bits & kFlagUnlisted) && fTopFlagsListings == fListings.load(std::memory_order_relaxed)) return true;
    }
    if (!row || !row->iExpandable) return false;
    // A folder not listed yet claims children so that it can be opened at all. Once listed, it
    // answers by what it shows, and an empty one says no.
    return !row->Listed() || !ShownOf(row).empty();
}

bool NBrowser::canFetchMore(const QModelIndex& parent) const {
    const NFileBrowserRow* row = RowOf(parent);
    return row && parent.column() == 0 && row->iExpandable && !row->Listed();
}

void NBrowser::fetchMore(const QModelIndex& parent) {
    if (NFileBrowserRow* row = RowOf(parent)) row->Children();
}

QVariant NBrowser::ColumnText(NFileBrowserRow* row, int column) const {
    // Model columns count from 0 and column ids from 1, so model column 0 is looked up as id 1.
    switch (column + 1) {
        case kColumnName: return row->iName;
        case kColumnSize: return row->iSize;
        case kColumnDate: return row->Date();
        case kColumnKind: return row->iKind.value_or(QString());
        case kColumnAttributes: return row->iAttr;
        default: return {};
    }
}

QVariant NBrowser::data(const QModelIndex& index, int role) const {
    NFileBrowserRow* row = RowOf(index);
    if (!row) return {};
    switch (role) {
        case Qt::DisplayRole: return ColumnText(row, index.column());
        case Qt::EditRole: return index.column() == 0 ? QVariant(row->iName) : QVariant();
        // LeaveTree sets iItemID to null on rows it detaches, so a row still held after that
        // reports no attributes.
        case kAttributesRole: return row->iItemID ? uint(row->iItemID->attributes) : 0u;
        case kRelativePathRole: return row->RelativePath();
        case kIsUpRole: return row->IsUpRow();
        case kPaneTypeRole: return iType;
        case kVolumeUseRole: {
            // A volume's date text holds its used fraction: "0.250000" gives 0.25. Text that is
            // not a number gives no value, as does a row that is no volume.
            if (!row->iItemID || !(row->iItemID->attributes & kEntryVolume)) return {};
            bool ok = false;
            const double used = row->Date().toDouble(&ok);
            return ok ? QVariant(used) : QVariant();
        }
        default: return {};
    }
}

QVariant NBrowser::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= kColumnCount) return {};
    // The header's text is the column id, not a title: section 0 gives "1".
    return QString::number(section + 1);
}

std::uint8_t NBrowser::FlagBitsOf(const NFileBrowserRow& row) {
    // The no-children and unlisted bits are never both set, since one needs a row that cannot be
    // expanded and the other a row that can.
    return (row.iExpandable ? 0 : kFlagNoChildren) | (row.IsUpRow() ? kFlagUp : 0) |
           (row.InArchive() ? kFlagInArchive : 0) | (row.iExpandable && !row.Listed() ? kFlagUnlisted : 0);
}

Qt::ItemFlags NBrowser::flags(const QModelIndex& index) const {
    NFileBrowserRow* row = RowOf(index);
    if (!row) return Qt::NoItemFlags;
    const auto at = std::size_t(index.row());
    const std::uint8_t bits =
        at < fTopFlags.size() && fTopFlags[at].row == row ? fTopFlags[at].bits : FlagBitsOf(*row);
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Tells the view that it need not ask such a row for children.
    if (bits & kFlagNoChildren) result |= Qt::ItemNeverHasChildren;
    // Rows are dragged (the view asks the window what the drag carries); ".." stays.
    const bool up = bits & kFlagUp;
    if (!up) result |= Qt::ItemIsDragEnabled;
    // An archive's members are not renamed in place.
    if (index.column() == 0 && iIsEditable && !iLocked && !up && !(bits & kFlagInArchive))
        result |= Qt::ItemIsEditable;
    return result;
}

bool NBrowser::setData(const QModelIndex& index, const QVariant& value, int role) {
    NFileBrowserRow* row = RowOf(index);
    if (!row || role != Qt::EditRole || index.column() != 0) return false;
    const QString name = value.toString();
    // A new folder's proposed name counts when it is kept as it stands.
    const bool proposal = row->iItemID && (row->iItemID->attributes & kEntryStandardIcon);
    if (name.isEmpty() || (name == row->iName && !proposal)) return false;
    // The owner renames the item; the row changes when the listing says so.
    emit renameRequested(row, name);
    // True means the edit was taken up, not that the name has changed: the row still shows its old
    // name, so no data change is announced.
    return true;
}

// ---------------------------------------------------------------- layout of the tree

void NBrowser::Renumber(NFileBrowserRow* row) {
    // Numbers the shown rows and goes down into every listed folder, open or closed, so that rows
    // below a closed folder have their places ready when it opens. Rows hidden by a filter are not
    // visited and keep an old place, which IndexOfRow catches.
    const auto& shown = row->Shown();
    const bool top = row == pParentRow.get();
    if (top) {
        fTopFlags.resize(shown.size());
        TopFlagsMade();
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        NFileBrowserRow* child = shown[i].get();
        child->fRowInParent = int(i);
        if (top) fTopFlags[i] = STopFlags{child, FlagBitsOf(*child)};
        if (child->Listed()) Renumber(child);
    }
}

void NBrowser::Relayout(const std::function<void()>& change) {
    // Sent before the persistent indexes are read, because a view or selection model may create
    // more of them in answer to it.
    emit layoutAboutToBeChanged();
    // A layout change only reorders: every row outlives it, so the rows
    // themselves say where their indexes went.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::pair<NFileBrowserRow*, int>> held;
    held.reserve(before.size());
    for (const QModelIndex& index : before) held.emplace_back(RowOf(index), index.column());
    change();
    // Has to come between the change and the lookups below: IndexOfRow goes by the stored places,
    // which are still those of the old order until now.
    if (pParentRow) Renumber(pParentRow.get());
    QModelIndexList after;
    after.reserve(before.size());
    // A row that is no longer shown gets an invalid index here, which ends the persistent index
    // that pointed to it.
    for (const auto& [row, column] : held) after.append(row ? IndexOfRow(row, column) : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void NBrowser::ResetRows(const std::function<void()>& change) {
    QPoint scroll;
    // Saved as relative paths, not pointers, since the change may replace every row object.
    const QSet<QString> kept = SaveSelection(&scroll);
    beginResetModel();
    change();
    // Done before the reset ends, because views ask for indexes as soon as they hear of it.
    if (pParentRow) Renumber(pParentRow.get());
    endResetModel();
    // Views forget open rows on a reset: ask them to open them again.
    if (fRowsOpened)
        for (NFileBrowserRow* row : VisibleRows())
            if (row->iExpanded) emit expandRequested(IndexOfRow(row));
    // Comes last: the reset has emptied the selection, and reopening folders changes the height
    // that the scroll position is measured against.
    RestoreSelection(kept, scroll);
}

// Gathers rows depth first, each folder before its contents, which is the order on screen. A place
// in this list is the display index that the lookups return and SelectOnly takes. An open folder
// that is not listed yet adds only itself.
void NBrowser::CollectVisible(const NFileBrowserRow* row, std::vector<NFileBrowserRow*>& out) const {
    for (const auto& child : row->Shown()) {
        out.push_back(child.get());
        if (child->iExpanded && child->Listed()) CollectVisible(child.get(), out);
    }
}

// Follows the same rule as CollectVisible without building a list, and the two have to agree:
// three rows, one of them open with two inside, count as five.
std::size_t NBrowser::CountVisible(const NFileBrowserRow* row) {
    std::size_t count = row->Shown().size();
    for (const auto& child : row->Shown())
        if (child->iExpanded && child->Listed()) count += CountVisible(child.get());
    return count;
}

std::size_t NBrowser::CountRowsButUp() const {
    if (!pParentRow) return 0;
    // The top level is counted from its flags where they hold the row: a long
    // folder's rows are not each read, only its open folders are walked.
    const auto& shown = pParentRow->Shown();
    std::size_t rows = 0;
    for (std::size_t at = 0; at < shown.size(); ++at) {
        const NFileBrowserRow* row = shown[at].get();
        const std::uint8_t bits = at < fTopFlags.size() && fTopFlags[at].row == row ? fTopFlags[at].bits : FlagBitsOf(*row);
        if (bits & kFlagUp) continue;
        ++rows;
        if (!(bits & kFlagNoChildren) && row->iExpanded && row->Listed()) rows += CountVisible(row);
    }
    return rows;
}

int NBrowser::NumberOfRows() const { return pParentRow ? int(CountVisible(pParentRow.get())) : 0; }

std::vector<NFileBrowserRow*> NBrowser::VisibleRows() const {
    std::vector<NFileBrowserRow*> rows;
    if (pParentRow) CollectVisible(pParentRow.get(), rows);
    return rows;
}

void NBrowser::SetType(int type) { iType = type; }

void NBrowser::RemoveAllRows() { TakeAllRows(); }

NFileBrowserRow::List NBrowser::TakeAllRows() {
    iCanCrash = true;
    // Done while the rows are still in place, since whoever hears of the cleared selection may
    // look rows up.
    fSelection.clearSelection();
    iCanCrash = false;
    NFileBrowserRow::List taken;
    if (!pParentRow) return taken;
    // Let go of after the reset, as they were before it.
    NFileBrowserRow::List withChildren;
    beginResetModel();
    // Folders with children are moved out of the list into withChildren, so the list handed back
    // can hold null pointers where they stood. The hold on those folders ends when this method
    // returns.
    LeaveTree(Nodes(), &withChildren);
    taken.swap(Nodes());
    // With no rows left none is open, so the next ResetRows can skip its walk for rows to reopen.
    fRowsOpened = false;
    // The filtered list holds the same rows, and left filled it would go on showing them after the
    // reset.
    if (pParentRow->iFilteredChildren) pParentRow->iFilteredChildren->clear();
    // The slots hold plain row pointers, which must not outlast the rows.
    fTopFlags.clear();
    endResetModel();
    return taken;
}

void NBrowser::LeaveTree(NFileBrowserRow::List& rows, NFileBrowserRow::List* withChildren) {
    // One walk: in a long folder each row read is a cache miss, so the rows a
    // few places ahead are fetched while this one is written.
    constexpr std::size_t kAhead = 8;
    for (std::size_t at = 0; at < rows.size(); ++at) {
        // Near the end of the list there is no row eight places on, so the last eight rounds fetch
        // nothing. Prefetching is only a hint and does not change the result.
        if (at + kAhead < rows.size()) {
            NFileBrowserRow* ahead = rows[at + kAhead].get();
            __builtin_prefetch(&ahead->fInTree, 1);
            __builtin_prefetch(&ahead->iItemID, 1);
            if (withChildren) __builtin_prefetch(&ahead->iChildren, 0);
        }
        NFileBrowserRow& row = *rows[at];
        // A walk may still hold the row.
        row.fInTree = false;
        // Cuts the row off from its listing entry, so a holder that outlives the tree finds null
        // here and not an entry that may be gone.
        row.iItemID = nullptr;
        // The move leaves a null slot in the list. It is the last use of the row in this round,
        // and the row lives on in withChildren.
        if (withChildren && row.iChildren && !row.iChildren->empty()) withChildren->push_back(std::move(rows[at]));
    }
}

// ---------------------------------------------------------------- lookups

int NBrowser::GetRowIndexWithPrefix(const QString& prefix) const {
    // Every name starts with the empty prefix, so without this check it would find the first row.
    if (prefix.isEmpty()) return -1;
    const auto rows = VisibleRows();
    // Both sides are turned to upper case, so "re" finds "README".
    const QString wanted = prefix.toUpper();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->iName.toUpper().startsWith(wanted)) return int(i);
    return -1;
}

// Matches top-level rows only, but the result counts all shown rows: with A open over A1 and A2
// and then B, the name B gives 3.
int NBrowser::GetMainRowIndexNamed(const QString& name) const {
    if (!pParentRow || name.isNull()) return -1;
    const auto rows = VisibleRows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->pParent == pParentRow.get() && rows[i]->iName == name) return int(i);
    return -1;
}

NFileBrowserRow* NBrowser::GetMainRowNamed(const QString& name) const {
    if (!pParentRow || !pParentRow->iChildren || name.isNull()) return nullptr;
    // Searches the unfiltered list, so unlike GetMainRowIndexNamed it also finds a row that a
    // filter hides.
    for (const NFileBrowserRow::Ptr& row : *pParentRow->iChildren)
        if (row->iName == name) return row.get();
    return nullptr;
}

NFileBrowserRow* NBrowser::GetRowNamed(const QString& relativePath) const {
    if (relativePath.isNull()) return nullptr;
    // Only shown rows are searched; a path inside a closed folder is not found.
    for (NFileBrowserRow* row : VisibleRows())
        if (row->RelativePath() == relativePath) return row;
    return nullptr;
}

int NBrowser::GetRowIndexNamed(const QString& relativePath) const {
    if (relativePath.isNull()) return -1;
    const auto rows = VisibleRows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->RelativePath() == relativePath) return int(i);
    return -1;
}

// ---------------------------------------------------------------- selection

// Selections are ranges: the rows are read from the ranges once, then put
// in display order in one walk; asking each row would scan every range.
std::vector<NFileBrowserRow*> NBrowser::SelectedRows() const {
    std::vector<NFileBrowserRow*> selected;
    if (!fSelection.hasSelection() || !pParentRow) return selected;
    const QItemSelection ranges = fSelection.selection();
    if (std::none_of(ranges.begin(), ranges.end(),
                     [](const QItemSelectionRange& range) { return range.parent().isValid(); })) {
        // Top-level rows alone: they show in their own order, whatever is
        // open below them, so no walk over the open rows is needed.
        const auto& shown = ShownOf(pParentRow.get());
        // Ranges come in no set order. Marking places first gives each row once and from top to
        // bottom: ranges 4-5 and 1-2 yield rows 1, 2, 4, 5.
        std::vector<bool> marked(shown.size(), false);
        for (const QItemSelectionRange& range : ranges)
            for (int at = std::max(0, range.top()); at <= range.bottom() && at < int(shown.size()); ++at)
                marked[std::size_t(at)] = true;
        for (std::size_t at = 0; at < shown.size(); ++at)
            if (marked[at]) selected.push_back(shown[at].get());
        return selected;
    }
    // With several levels involved, places alone do not give the order, so rows are marked by
    // pointer and picked out of the display walk. A selected row inside a closed folder drops out
    // there.
    std::unordered_set<const NFileBrowserRow*> marked;
    for (const QItemSelectionRange& range : ranges) {
        const NFileBrowserRow* owner = range.parent().isValid() ? RowOf(range.parent()) : pParentRow.get();
        if (!owner) continue;
        const auto& shown = ShownOf(owner);
        for (int at = std::max(0, range.top()); at <= range.bottom() && at < int(shown.size()); ++at)
            marked.insert(shown[std::size_t(at)].get());
    }
    for (NFileBrowserRow* row : VisibleRows())
        if (marked.contains(row)) selected.push_back(row);
    return selected;
}

// Joins neighbouring siblings into ranges of whole rows, which costs the selection model far less
// than a range for each row. Rows should come in display order: siblings at places 2, 3, 4 and 7
// give two ranges, 2-4 and 7.
QItemSelection NBrowser::RangesOf(const std::vector<NFileBrowserRow*>& rows) const {
    QItemSelection ranges;
    const NFileBrowserRow* first = nullptr;
    const NFileBrowserRow* last = nullptr;
    auto close = [&] {
        if (first) ranges.append(QItemSelectionRange(IndexOfRow(first), IndexOfRow(last, kColumnCount - 1)));
    };
    for (const NFileBrowserRow* row : rows) {
        // A row without an index cannot be part of a selection and is passed over.
        if (!IndexOfRow(row).isValid()) continue;
        if (last && row->pParent == last->pParent && row->fRowInParent == last->fRowInParent + 1) {
            last = row;
            continue;
        }
        close();
        first = last = row;
    }
    close();
    return ranges;
}

// Takes shared pointers to the selected rows, so that GetNextSelRow can hand them out one by one
// even if the tree changes or drops rows during the walk.
int NBrowser::StartSelEnumerator() {
    const auto selected = SelectedRows();
    if (selected.empty()) return 0;
    iSelObjects.clear();
    for (NFileBrowserRow* row : selected) {
        // The row's own place among its siblings finds its shared pointer.
        const auto& siblings = row->pParent->Shown();
        const int at = row->fRowInParent;
        if (at >= 0 && at < int(siblings.size()) && siblings[std::size_t(at)].get() == row) {
            iSelObjects.push_back(siblings[std::size_t(at)]);
            continue;
        }
        // Needed only when the stored place did not hold the row; the siblings are then searched
        // one by one.
        for (const auto& sibling : siblings)
            if (sibling.get() == row) { iSelObjects.push_back(sibling); break; }
    }
    return int(selected.size());
}

NFileBrowserRow::Ptr NBrowser::GetNextSelRow() {
    if (iSelObjects.empty()) return nullptr;
    NFileBrowserRow::Ptr row = iSelObjects.front();
    iSelObjects.pop_front();
    // A row the tree let go of after the walk began ends the walk.
    return row->fInTree ? row : nullptr;
}

bool NBrowser::GetNextSel(QString* name) {
    NFileBrowserRow::Ptr row = GetNextSelRow();
    // At the end of the walk the name is set to a null string, so a caller does not keep the
    // previous one.
    if (name) *name = row ? row->iName : QString();
    return row != nullptr;
}

NFileBrowserRow* NBrowser::SelectedRow() const {
    const auto selected = SelectedRows();
    return selected.empty() ? nullptr : selected.front();
}

// Compares counts, with the ".." row counted on both sides. A pane that shows no rows counts as
// all selected.
bool NBrowser::AreAllSelected() const { return SelectedRows().size() == VisibleRows().size(); }

void NBrowser::AppendShownRanges(const NFileBrowserRow* owner, QItemSelection& ranges) const {
    const auto& shown = ShownOf(owner);
    std::size_t first = 0;
    const auto close = [&](std::size_t end) {
        // Nothing is added for an empty stretch, as when the last row is an open folder and its
        // range was closed already.
        if (end > first)
            ranges.append(QItemSelectionRange(IndexOfRow(shown[first].get()),
                                              IndexOfRow(shown[end - 1].get(), kColumnCount - 1)));
    };
    for (std::size_t at = 0; at < shown.size(); ++at) {
        const NFileBrowserRow* row = shown[at].get();
        // An open folder's shown rows come between its row and the next.
        if (!row->iExpanded || !row->Listed() || ShownOf(row).empty()) continue;
        // The open folder's own row ends the range before its contents. With A, then B open over
        // B1 and B2, then C, the ranges are A-B, B1-B2 and C.
        close(at + 1);
        AppendShownRanges(row, ranges);
        first = at + 1;
    }
    close(shown.size());
}

void NBrowser::SelectAll() {
    // The same ranges as those of the shown rows in display order, made from
    // the tree's lists without looking each row up.
    QItemSelection ranges;
    if (pParentRow) AppendShownRanges(pParentRow.get(), ranges);
    fSelection.select(ranges, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void NBrowser::UnselectAll() { fSelection.clearSelection(); }

void NBrowser::InvertSelection() {
    // Only as many rows as there are top-level rows, counted from the top.
    const auto rows = VisibleRows();
    // Rows from this bound on keep their state. With three top-level rows, one open over two more,
    // the bound is 3: rows 1 and 4 selected become 0, 2 and 4.
    const std::size_t bound = std::min(rows.size(), pParentRow ? pParentRow->Shown().size() : 0);
    const std::vector<NFileBrowserRow*> was = SelectedRows();
    const std::unordered_set<const NFileBrowserRow*> selected(was.begin(), was.end());
    std::vector<NFileBrowserRow*> now;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if ((i < bound) != selected.contains(rows[i])) now.push_back(rows[i]);
    fSelection.select(RangesOf(now), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Adds to or takes from the present selection without clearing it. The result counts the matching
// rows, including those already in the wanted state, and ".." is never among them.
int NBrowser::SelectGroup(const QString& pattern, bool select) {
    CBrowserFinder finder;
    finder.SplitFileName(pattern);
    int matched = 0;
    for (NFileBrowserRow* row : VisibleRows()) {
        if (row->IsUpRow() || !finder.SearchingFileMatch(&row->iName)) continue;
        fSelection.select(IndexOfRow(row),
                          (select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
        ++matched;
    }
    return matched;
}

void NBrowser::SelectOnly(int displayIndex) {
    const auto rows = VisibleRows();
    // An index out of range changes nothing, so callers may ask for row 0 of an empty pane.
    if (displayIndex < 0 || displayIndex >= int(rows.size())) return;
    const QModelIndex index = IndexOfRow(rows[displayIndex]);
    fSelection.select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Moves the keyboard position along with the selection; NoUpdate keeps this call from altering
    // the selection just made.
    fSelection.setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    emit scrollToRequested(index);
}

void NBrowser::SelectItem(const QString& relativePath) {
    const int at = GetRowIndexNamed(relativePath);
    if (at >= 0) SelectOnly(at);
}

QSet<QString> NBrowser::SaveSelection(QPoint* scroll) const {
    QSet<QString> paths;
    for (NFileBrowserRow* row : SelectedRows()) paths.insert(row->RelativePath());
    if (scroll) *scroll = ScrollPosition();
    return paths;
}

void NBrowser::RestoreSelection(const QSet<QString>& paths, QPoint scroll) {
    fSelection.clearSelection();
    if (!paths.isEmpty()) {
        std::vector<NFileBrowserRow*> chosen;
        // Paths that no shown row has any more are dropped silently.
        for (NFileBrowserRow* row : VisibleRows())
            if (paths.contains(row->RelativePath())) chosen.push_back(row);
        fSelection.select(RangesOf(chosen), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    SetScrollPosition(scroll);
}

void NBrowser::SaveSelectionInternally() { iStoredSelection = SaveSelection(&iScrollPoint); }

void NBrowser::RestoreSelectionInternally() {
    RestoreSelection(iStoredSelection, iScrollPoint);
    // The stored paths serve once: a second call without a new save would clear the selection,
    // while the scroll point is kept.
    iStoredSelection.clear();
}

// Without a view attached the position reads as (0, 0), and setting it does nothing.
QPoint NBrowser::ScrollPosition() const { return fGetScroll ? fGetScroll() : QPoint(); }

void NBrowser::SetScrollPosition(QPoint point) {
    if (fSetScroll) fSetScroll(point);
}

void NBrowser::RestoreScrollPoint(QPoint point) {
    if (fRestoreScroll) fRestoreScroll(point);
    else SetScrollPosition(point);
}

void NBrowser::SetScrollAccess(std::function<QPoint()> get, std::function<void(QPoint)> set,
                               std::function<void(QPoint)> restore) {
    fGetScroll = std::move(get);
    fSetScroll = std::move(set);
    fRestoreScroll = std::move(restore);
}

// ---------------------------------------------------------------- refresh

void NBrowser::RefreshRestoreSelection(bool keep) {
    QPoint scroll;
    QSet<QString> kept;
    // With keep false neither the selection nor the scroll position is touched here, which leaves
    // both to the caller.
    if (keep) kept = SaveSelection(&scroll);
    ReSortWithoutStoringSel();
    if (keep) RestoreSelection(kept, scroll);
}

int NBrowser::RefreshAndSelect(const QString& name) {
    RefreshRestoreSelection(false);
    return SelectNamed(name);
}

int NBrowser::SelectNamed(const QString& name) {
    if (name.isNull()) return -1;
    int at = GetMainRowIndexNamed(name);
    // A name that is not found falls back to the first row, so -1 comes only for a null name or a
    // pane without rows.
    if (at < 0 && NumberOfRows() > 0) at = 0;
    if (at < 0) return -1;
    SelectOnly(at);
    iLastSelected = at;
    return at;
}

// Returns the display index of the row left selected, or -1 when keep is false or none of the
// saved paths is shown.
int NBrowser::RefreshMergeFiles(bool keep) {
    QPoint scroll;
    QSet<QString> kept;
    if (keep) kept = SaveSelection(&scroll);
    ReSortWithoutStoringSel();
    int last = -1;
    if (keep) {
        // Each found row replaces the previous choice: one row stays selected.
        for (const QString& path : kept) {
            const int at = GetRowIndexNamed(path);
            if (at < 0) continue;
            SelectOnly(at);
            last = at;
        }
        // Each SelectOnly above asked the view to scroll to its row, so the old position is put
        // back afterwards.
        SetScrollPosition(scroll);
    }
    return last;
}

void NBrowser::RefreshAndSelectFirstElement() {
    RefreshRestoreSelection(false);
    SelectOnly(0);
}

void NBrowser::EditClosed(const QModelIndex& index, bool cancelled) {
    NFileBrowserRow* row = RowOf(index);
    // Only a cancelled edit is passed on from here; an accepted name arrives through setData.
    if (row && cancelled) emit editCancelled(row);
}

void NBrowser::RefreshAndEditNewItem(const QString& name) {
    RefreshAndSelect(name);
    if (iLastSelected < 0) return;
    const auto rows = VisibleRows();
    if (iLastSelected < int(rows.size())) emit editRequested(IndexOfRow(rows[iLastSelected]), true);
}

// ---------------------------------------------------------------- sorting

void NBrowser::SortByColumnId(int column, bool descending) {
    iSortDescending = descending;
    // Passing true for manual makes the given direction hold even when the column is already the
    // sorted one.
    SortByColumn(column, descending, true);
}

void NBrowser::SortByColumn(int column, bool descending, bool manual) {
    // A repeated choice of the sorted column flips the direction and ignores the argument: sorted
    // ascending by column 2, choosing 2 again gives descending. A new column, or a manual call,
    // takes the direction as given.
    if (column == fLayout.sortColumn && !manual) {
        iSortDescending = !iSortDescending;
    } else {
        iSortDescending = descending;
        fLayout.sortColumn = column;
    }
    fLayout.descending = iSortDescending;
    emit sortChanged(fLayout.sortColumn, iSortDescending);
    ReSort();
}

bool NBrowser::ReSortIfSortedBy(int column) {
    if (fLayout.sortColumn != column) return false;
    ReSort();
    return true;
}

// Equal rows keep the order they had, because the sort is stable. The rows' stored places are left
// as they were, so callers run this inside Relayout, which renumbers afterwards.
void NBrowser::SortArray(NFileBrowserRow::List& rows) {
    const int column = fLayout.sortColumn;
    const bool descending = iSortDescending;
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        return NBrowserSortFunction(a.get(), b.get(), column, descending) < 0;
    });
}

void NBrowser::ReSortWithoutStoringSel() {
    if (!pParentRow) return;
    // Sorts only the top level's own list. The contents of open folders keep their order, and the
    // selection follows through the persistent indexes that Relayout moves.
    Relayout([&] { SortArray(Nodes()); });
}

void NBrowser::ReSort() {
    if (!pParentRow) return;
    // A sort only reorders: the rows themselves carry the selection across
    // it, and with none held the selection model has no rows to follow.
    const std::vector<NFileBrowserRow*> selected = SelectedRows();
    // Every row selected and none open: the selection model keeps a whole
    // table selected across the reorder by itself, so the selection is
    // neither cleared nor rebuilt (each of which re-lays out every row).
    const bool wholeTable = !selected.empty() && selected.size() == pParentRow->Shown().size() &&
                            std::all_of(selected.begin(), selected.end(),
                                        [&](const NFileBrowserRow* row) { return row->pParent == pParentRow.get(); });
    std::unordered_set<const NFileBrowserRow*> kept;
    // For a whole table the set stays empty, which skips both the clearing and the rebuilding of
    // the selection below.
    if (!wholeTable) kept.insert(selected.begin(), selected.end());
    const QPoint scroll = ScrollPosition();
    if (!kept.empty()) fSelection.clearSelection();
    Relayout([&] {
        // VisibleRows returns a list of its own, so sorting the rows' child lists does not disturb
        // the loop. Folders that are closed are not sorted here.
        for (NFileBrowserRow* row : VisibleRows())
            if (row->iExpanded && row->iChildren) SortArray(*row->iChildren);
        SortArray(Nodes());
        // The filtered lists follow the order of the lists they come from.
        for (NFileBrowserRow* row : VisibleRows())
            if (row->iExpanded && row->iFilteredChildren) SortArray(*row->iFilteredChildren);
        if (pParentRow->iFilteredChildren) SortArray(*pParentRow->iFilteredChildren);
    });
    if (!kept.empty()) {
        // Collected in the new display order, because RangesOf joins only rows that follow each
        // other in the list it is given.
        std::vector<NFileBrowserRow*> chosen;
        chosen.reserve(kept.size());
        for (NFileBrowserRow* row : VisibleRows())
            if (kept.contains(row)) chosen.push_back(row);
        fSelection.select(RangesOf(chosen), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    SetScrollPosition(scroll);
}

// ---------------------------------------------------------------- layout

void NBrowser::RestoreLayoutWithPrefix(const seams::SettingsStore& store, const QString& prefix) {
    const SRestoredSort sort = browser::RestoreLayoutWithPrefix(fLayout, store, prefix);
    // Sent before the sort, so listeners have the restored layout when sortChanged reaches them.
    emit layoutRestored();
    SortByColumnId(sort.column, sort.descending);
}

bool NBrowser::SaveLayoutWithPrefix(seams::SettingsStore& store, const QString& prefix) const {
    return browser::SaveLayoutWithPrefix(fLayout, store, prefix);
}

// ---------------------------------------------------------------- expansion

void NBrowser::SetExpanded(const QModelIndex& index, bool expanded) {
    NFileBrowserRow* row = RowOf(index);
    // A call that changes nothing stops here, so a view that reports back a row which Expand has
    // just opened does not set off ExpansionChanged again.
    if (!row || row->iExpanded == expanded) return;
    row->iExpanded = expanded;
    // Not cleared when a row closes, since others may still be open. ResetRows uses it to decide
    // whether a walk for open rows is worth making.
    if (expanded) fRowsOpened = true;
    ExpansionChanged(row);
}

void NBrowser::Expand(NFileBrowserRow* row) {
    if (!row || row == pParentRow.get()) return;
    // Set before the signal, so that a listener already finds the row marked as open.
    row->iExpanded = true;
    fRowsOpened = true;
    emit expandRequested(IndexOfRow(row));
    ExpansionChanged(row);
}

void NBrowser::TypeAheadString(const QString& text) {
    const int at = GetRowIndexWithPrefix(text);
    // Text that matches no row leaves the selection as it is.
    if (at >= 0) SelectOnly(at);
}

}  // namespace browser
