/*
 * Turns the header state into lists of sort keys and applies such a list to rows. ABSortState
 * holds one flag per clickable table plus the special-groups flag, and its descriptor methods
 * translate them into keys. SortedOrder compares by those keys in turn and returns positions, not
 * rows, so a caller can put several parallel lists in the same order.
 */
#include "addressbook/window/ABSortRules.h"

#include <QString>

#include <algorithm>
#include <numeric>

#include "addressbook/NodeAttributes.h"

SortKeys ABSortState::GroupSortDescriptors() const {
    return {{SSortKey::EField::kSortIndex, fSpecialOnTop}, {SSortKey::EField::kName, fGroupSort}};
}

void ABSortState::SetGroupSortDescriptors(const SortKeys& keys) {
    for (const SSortKey& key : keys)
        if (key.field == SSortKey::EField::kName) {
            // The given key describes the order so far: ascending in stores false, so the next
            // descriptors sort descending.
            fGroupSort = !key.ascending;
            return;
        }
}

SortKeys ABSortState::ServerSortDescriptors(std::int64_t group) const {
    // The flag starts true and is negated here, so dates start descending.
    if (group == kGroupRecent || group == kGroupQuickConnect) return {{SSortKey::EField::kDate, !fServerSort}};
    if (group == kGroupLocalFavorites) return {{SSortKey::EField::kEncoding, fServerSort}};
    return {{SSortKey::EField::kName, fServerSort, true}, {SSortKey::EField::kDate, true}};
}

SortKeys ABSortState::PathSortDescriptors() {
    return {{SSortKey::EField::kDate, true}, {SSortKey::EField::kName, true}};
}

namespace {

int Compare(const SSortRow& a, const SSortRow& b, const SSortKey& key) {
    switch (key.field) {
        case SSortKey::EField::kSortIndex: return a.sortIndex < b.sortIndex ? -1 : a.sortIndex > b.sortIndex;
        case SSortKey::EField::kDate: return a.date < b.date ? -1 : a.date > b.date;
        case SSortKey::EField::kEncoding: return a.encoding < b.encoding ? -1 : a.encoding > b.encoding;
        case SSortKey::EField::kName:
            // Without the flag names compare byte by byte, which puts "Zoo" before "apple"; the
            // group keys take that path.
            if (key.caseInsensitive)
                return QString::localeAwareCompare(QString::fromStdString(a.name).toCaseFolded(),
                                                   QString::fromStdString(b.name).toCaseFolded());
            return a.name.compare(b.name);
    }
    return 0;
}

}  // namespace

std::vector<std::size_t> SortedOrder(const std::vector<SSortRow>& rows, const SortKeys& keys) {
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) {
        for (const SSortKey& key : keys) {
            const int c = Compare(rows[l], rows[r], key);
            // A tie moves on to the next key. Equal rows must yield false in both directions, or
            // the sort's ordering rule would break.
            if (c != 0) return key.ascending ? c < 0 : c > 0;
        }
        return false;
    });
    return order;
}
