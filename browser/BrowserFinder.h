// The "*" pattern with which a pane selects or deselects matching rows.
#pragma once

#include <QString>
#include <QStringList>

namespace browser {

class CBrowserFinder {
public:
    // Splits the pattern at every "*" (empty parts kept). Always true.
    bool SplitFileName(const QString& pattern);
    // Each non-empty part is looked for, case-insensitively, from one
    // character after where the previous part was found; the first part must
    // start the name unless the pattern starts with "*". Without a trailing
    // "*" the name must end with the last part (compared exactly). A finder
    // never split matches every name; a null name matches nothing.
    bool SearchingFileMatch(const QString* name) const;

    int Count() const { return int(fParts.size()); }

private:
    QString fPattern;
    QStringList fParts;
    bool fLeadingStar = false;
    bool fTrailingStar = false;
};

}  // namespace browser
