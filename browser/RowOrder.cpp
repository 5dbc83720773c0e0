#include "browser/RowOrder.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <QStringView>

#include "browser/BrowserTypes.h"
#include "browser/NFileBrowser.h"
#include "core/XFileInfo.h"

namespace browser {

namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

template <typename T>
int Compare3(const T& a, const T& b) {
    return (b < a) - (a < b);
}

std::uint64_t Seconds48(const plat::UTCDateTime& t) {
    return (static_cast<std::uint64_t>(t.highSeconds) << 32) | t.lowSeconds;
}

int CompareTimes(const plat::UTCDateTime& a, const plat::UTCDateTime& b) {
    if (int bySeconds = Compare3(Seconds48(a), Seconds48(b))) return bySeconds;
    return Compare3(a.fraction, b.fraction);
}

bool IsFolderRow(const NFileBrowserRow* row) {
    return row->iItemID != nullptr && (row->iItemID->attributes & kEntryFolder) != 0;
}

int CompareNames(const NFileBrowserRow* a, const NFileBrowserRow* b, const SSortContext& c) {
    if (c.keysReady) return Sign(a->fSortKey.compare(b->fSortKey, Qt::CaseSensitive));
    return Sign(a->iName.compare(b->iName, c.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive));
}

// Rows without an entry form a group of their own before the others, so
// that a key that only entries have never meets a name comparison halfway.
int CompareEntryPresence(const NFileBrowserRow* a, const NFileBrowserRow* b) {
    return Compare3(a->iItemID != nullptr, b->iItemID != nullptr);
}

int CompareByColumn(const NFileBrowserRow* a, const NFileBrowserRow* b, const SSortContext& c) {
    switch (c.column) {
        case kColumnSize: {
            if (int presence = CompareEntryPresence(a, b)) return presence;
            if (a->iItemID && b->iItemID) {
                if (int bySize = Compare3(a->iItemID->size, b->iItemID->size)) return bySize;
            }
            return CompareNames(a, b, c);
        }
        case kColumnDate: {
            if (int presence = CompareEntryPresence(a, b)) return presence;
            if (a->iItemID && b->iItemID) return CompareTimes(a->iItemID->modTime, b->iItemID->modTime);
            return CompareNames(a, b, c);
        }
        case kColumnKind:
            // Kinds are made before a kind sort; a row without one counts as "".
            return Sign(a->iKind.value_or(QString()).compare(b->iKind.value_or(QString()),
                                                              Qt::CaseSensitive));
        case kColumnAttributes:
            return Sign(a->iAttr.compare(b->iAttr, Qt::CaseInsensitive));
        default:
            return CompareNames(a, b, c);
    }
}

// A row's place under the size or date column read once: a sort of a
// large folder then compares a few integers instead of following each
// row's entry again at every comparison.
struct SNumberKey {
    std::size_t at = 0;        // the row's place before the sort
    int rank = 0;              // 0 "..", 1 folders (first when asked), 2 the others
    bool present = false;      // the row has an entry
    std::uint64_t primary = 0;  // size, or seconds of the time
    std::uint32_t secondary = 0;
};

SNumberKey NumberKeyOf(const NFileBrowserRow& row, std::size_t at, const SSortContext& c) {
    SNumberKey key;
    key.at = at;
    key.rank = row.IsUpRow() ? 0 : (c.foldersFirst && IsFolderRow(&row)) ? 1 : 2;
    key.present = row.iItemID != nullptr;
    if (!key.present) return key;
    if (c.column == kColumnSize) {
        key.primary = row.iItemID->size;
    } else {
        key.primary = Seconds48(row.iItemID->modTime);
        key.secondary = row.iItemID->modTime.fraction;
    }
    return key;
}

// The same order as NFileBrowserSortFunction: the keys decide where they
// differ, the full comparison (names) where they do not.
void SortByNumbers(NFileBrowserRow::List& rows, const SSortContext& c) {
    std::vector<SNumberKey> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i]) return std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
            return NFileBrowserSortFunction(a.get(), b.get(), c) < 0;
        });
        keys.push_back(NumberKeyOf(*rows[i], i, c));
    }
    const auto before = [&](const SNumberKey& a, const SNumberKey& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.rank == 0) return false;  // ".." rows are equal
        const SNumberKey& x = c.descending ? b : a;
        const SNumberKey& y = c.descending ? a : b;
        if (x.present != y.present) return !x.present;
        if (x.present) {
            if (x.primary != y.primary) return x.primary < y.primary;
            if (x.secondary != y.secondary) return x.secondary < y.secondary;
            if (c.column == kColumnDate) return false;  // equal times: the order stays
        }
        return NFileBrowserSortFunction(rows[a.at].get(), rows[b.at].get(), c) < 0;
    };
    std::stable_sort(keys.begin(), keys.end(), before);
    NFileBrowserRow::List sorted;
    sorted.reserve(rows.size());
    for (const SNumberKey& key : keys) sorted.push_back(std::move(rows[key.at]));
    rows = std::move(sorted);
}

// A row's place under a name-ordered column read once: its rank and its
// folded name beside each other, so a sort of many rows compares these
// without visiting each row at every comparison.
struct SNameKey {
    std::size_t at = 0;  // the row's place before the sort
    int rank = 0;        // as SNumberKey's
    QStringView name;    // the row's sort key (SortRows made it)
};

// The same order as NFileBrowserSortFunction under a column that compares names.
void SortByNames(NFileBrowserRow::List& rows, const SSortContext& c) {
    std::vector<SNameKey> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i]) return std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
            return NFileBrowserSortFunction(a.get(), b.get(), c) < 0;
        });
        const NFileBrowserRow& row = *rows[i];
        const int rank = row.IsUpRow() ? 0 : (c.foldersFirst && IsFolderRow(&row)) ? 1 : 2;
        keys.push_back(SNameKey{i, rank, QStringView(row.fSortKey)});
    }
    const auto before = [&](const SNameKey& a, const SNameKey& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.rank == 0) return false;  // ".." rows are equal
        const SNameKey& x = c.descending ? b : a;
        const SNameKey& y = c.descending ? a : b;
        return x.name.compare(y.name, Qt::CaseSensitive) < 0;
    };
    std::stable_sort(keys.begin(), keys.end(), before);
    NFileBrowserRow::List sorted;
    sorted.reserve(rows.size());
    for (const SNameKey& key : keys) sorted.push_back(std::move(rows[key.at]));
    rows = std::move(sorted);
}

}  // namespace

int NFileBrowserSortFunction(const NFileBrowserRow* a, const NFileBrowserRow* b,
                             const SSortContext& context) {
    if (!a || !b) return Compare3(a != nullptr, b != nullptr);
    const bool aUp = a->IsUpRow(), bUp = b->IsUpRow();
    if (aUp || bUp) return Compare3(!aUp, !bUp);
    if (context.foldersFirst) {
        const bool aFolder = IsFolderRow(a), bFolder = IsFolderRow(b);
        if (aFolder != bFolder) return aFolder ? -1 : 1;
    }
    if (context.descending) std::swap(a, b);
    return CompareByColumn(a, b, context);
}

int NBrowserSortFunction(const NFileBrowserRow* a, const NFileBrowserRow* b, int column,
                         bool descending) {
    if (!a || !b) return Compare3(a != nullptr, b != nullptr);
    if (descending) std::swap(a, b);
    const QString& left = column == kColumnSize ? a->iSize : column == kColumnDate ? a->iDate : a->iName;
    const QString& right = column == kColumnSize ? b->iSize : column == kColumnDate ? b->iDate : b->iName;
    return Sign(left.compare(right, Qt::CaseInsensitive));
}

void SortRows(NFileBrowserRow::List& rows, const SSortContext& given) {
    if (given.column == kColumnKind) {
        for (const auto& row : rows) NFileBrowser::PrepareItemKind(row.get(), given.paneType);
    }
    // Folding each name once, not once per comparison, keeps a large sort fast.
    for (const auto& row : rows) {
        if (!row) continue;
        // A date sort compares the names of rows without an entry alone.
        if (given.column == kColumnDate && row->iItemID) continue;
        if (row->fSortKeyOf.isSharedWith(row->iName) && row->fSortKeyCased == given.caseSensitive &&
            !row->fSortKey.isNull())
            continue;  // the name did not change since the last sort
        row->fSortKey = given.caseSensitive ? row->iName : row->iName.toCaseFolded();
        row->fSortKeyOf = row->iName;
        row->fSortKeyCased = given.caseSensitive;
    }
    SSortContext context = given;
    context.keysReady = true;
    if (context.column == kColumnSize || context.column == kColumnDate) {
        SortByNumbers(rows, context);
        return;
    }
    if (context.column != kColumnKind && context.column != kColumnAttributes) {
        SortByNames(rows, context);
        return;
    }
    std::stable_sort(rows.begin(), rows.end(), [&](const NFileBrowserRow::Ptr& a,
                                                   const NFileBrowserRow::Ptr& b) {
        return NFileBrowserSortFunction(a.get(), b.get(), context) < 0;
    });
}

}  // namespace browser
