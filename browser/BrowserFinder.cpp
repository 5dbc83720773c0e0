/*
 * Converts Qt strings to UTF-8 and leaves both compiling and matching to one CDir template, which
 * holds the pattern between calls.
 */
#include "browser/BrowserFinder.h"

namespace browser {

bool CBrowserFinder::SplitFileName(const QString& pattern) {
    return fTemplate.SplitFileName(pattern.toUtf8().constData(), false);
}

bool CBrowserFinder::SearchingFileMatch(const QString* name) const {
    if (name == nullptr) return false;
    return fTemplate.SearchingFileMatch(name->toUtf8().constData());
}

}  // namespace browser
