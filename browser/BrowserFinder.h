// The "*" pattern with which a pane selects or deselects matching rows: the
// engine's one wildcard rule (core/Dir's template, as the transfer code
// matches names), so a pattern selects in a pane what it names in a transfer.
#pragma once

#include <QString>

#include "core/Dir.h"

namespace browser {

class CBrowserFinder {
public:
    // Compiles the pattern ("*" any run of characters, also none). Always true.
    bool SplitFileName(const QString& pattern);
    // True when the whole name matches the pattern, without regard to case:
    // anchored at both ends unless the pattern starts or ends with "*". A
    // finder never split, or split on an empty pattern, matches every name;
    // a null name matches nothing.
    bool SearchingFileMatch(const QString* name) const;

private:
    CDir fTemplate;
};

}  // namespace browser
