// The order of a pane's rows. ".." comes first and, when asked, folders
// before files, whatever the direction; then the sort column decides, with
// the name as the tie-break where the column says so.
//
// The comparison is a strict weak ordering, so a sort can rely on it: rows
// without an entry count as files and, under the size and date columns,
// come before rows with one; an empty name is simply the smallest name.
#pragma once

#include "browser/NFileBrowserRow.h"

namespace browser {

struct SSortContext {
    int column = 1;            // the sort column's identifier
    bool descending = false;
    bool foldersFirst = false;
    bool caseSensitive = false;
    int paneType = 0;
    // The rows' sort keys hold their names for this context (SortRows).
    bool keysReady = false;
    bool operator==(const SSortContext&) const = default;
};

// -1, 0 or 1. Null rows come first.
int NFileBrowserSortFunction(const NFileBrowserRow* a, const NFileBrowserRow* b,
                             const SSortContext& context);
// The row order of the base browser: the shown texts, case-insensitively.
int NBrowserSortFunction(const NFileBrowserRow* a, const NFileBrowserRow* b, int column,
                         bool descending);

// Sorts in place; rows that compare equal keep their order. Under the kind
// column the kinds are made first (the comparison itself makes none).
void SortRows(NFileBrowserRow::List& rows, const SSortContext& context);

}  // namespace browser
