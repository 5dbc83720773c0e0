#include "browser/BrowserFinder.h"

namespace browser {

bool CBrowserFinder::SplitFileName(const QString& pattern) {
    fPattern = pattern;
    fLeadingStar = pattern.startsWith(u'*');
    fTrailingStar = pattern.endsWith(u'*');
    fParts = pattern.split(u'*', Qt::KeepEmptyParts);
    return true;
}

bool CBrowserFinder::SearchingFileMatch(const QString* name) const {
    if (fParts.isEmpty()) return true;
    if (name == nullptr) return false;
    qsizetype from = 0;
    for (qsizetype i = 0; i < fParts.size(); ++i) {
        const QString& part = fParts[i];
        if (part.isEmpty()) continue;
        const qsizetype at = name->indexOf(part, from, Qt::CaseInsensitive);
        if (at < 0) return false;
        if (i == 0 && !fLeadingStar && at != 0) return false;
        from = at + 1;
    }
    if (fTrailingStar) return true;
    return name->endsWith(fParts.last(), Qt::CaseSensitive);
}

}  // namespace browser
