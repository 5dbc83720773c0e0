#include "browser/RowOrder.h"

#include <algorithm>
#include <cstdint>
#include <vector>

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

// Below this many keys to a run on average, runs are too short to keep.
constexpr std::size_t kShortestKeptRun = 8;

// A stable sort that keeps the ascending runs the keys hold already and
// merges them: rows appended a sorted batch at a time (a search's hits) are
// merged at the end, not sorted over again. Keys without such runs are sorted.
template <typename Key, typename Before>
void SortKeepingRuns(std::vector<Key>& keys, const Before& before) {
    std::vector<std::size_t> starts{0};  // where each run starts, and the end
    for (std::size_t i = 1; i < keys.size(); ++i)
        if (before(keys[i], keys[i - 1])) starts.push_back(i);
    starts.push_back(keys.size());
    const std::size_t runs = starts.size() - 1;
    if (runs <= 1) return;
    if (runs > keys.size() / kShortestKeptRun) {
        std::stable_sort(keys.begin(), keys.end(), before);
        return;
    }
    // Neighbouring runs merge pairwise, back and forth between the keys and a buffer.
    std::vector<Key> buffer(keys.size());
    std::vector<Key>* from = &keys;
    std::vector<Key>* to = &buffer;
    while (starts.size() > 2) {
        std::vector<std::size_t> merged{0};
        for (std::size_t run = 0; run + 1 < starts.size(); run += 2) {
            const auto first = from->begin() + std::ptrdiff_t(starts[run]);
            const auto middle = from->begin() + std::ptrdiff_t(starts[run + 1]);
            const std::size_t end = run + 2 < starts.size() ? starts[run + 2] : starts[run + 1];
            // A tie takes the earlier run's key first, which keeps the sort stable.
            std::merge(first, middle, middle, from->begin() + std::ptrdiff_t(end),
                       to->begin() + std::ptrdiff_t(starts[run]), before);
            merged.push_back(end);
        }
        starts = std::move(merged);
        std::swap(from, to);
    }
    if (from != &keys) keys.swap(buffer);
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
    SortKeepingRuns(keys, before);
    NFileBrowserRow::List sorted;
    sorted.reserve(rows.size());
    for (const SNumberKey& key : keys) sorted.push_back(std::move(rows[key.at]));
    rows = std::move(sorted);
}

// A row's place under the name column read once: the sort then walks a
// compact array of keys instead of following each row at every comparison.
struct SNameKey {
    QStringView name;   // the row's sort key, which outlives the sort
    std::size_t at = 0;
    int rank = 0;       // as in SNumberKey
};

// The same order as NFileBrowserSortFunction under the name column, with the keys made.
void SortByNames(NFileBrowserRow::List& rows, const SSortContext& c) {
    std::vector<SNameKey> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i]) return std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
            return NFileBrowserSortFunction(a.get(), b.get(), c) < 0;
        });
        const NFileBrowserRow& row = *rows[i];
        keys.push_back(SNameKey{row.fSortKey, i,
                                row.IsUpRow() ? 0 : (c.foldersFirst && IsFolderRow(&row)) ? 1 : 2});
    }
    SortKeepingRuns(keys, [&](const SNameKey& a, const SNameKey& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.rank == 0) return false;  // ".." rows are equal
        const SNameKey& x = c.descending ? b : a;
        const SNameKey& y = c.descending ? a : b;
        return QtPrivate::compareStrings(x.name, y.name, Qt::CaseSensitive) < 0;
    });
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
    const QString& left = column == kColumnSize ? a->iSize : column == kColumnDate ? a->Date() : a->iName;
    const QString& right = column == kColumnSize ? b->iSize : column == kColumnDate ? b->Date() : b->iName;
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
