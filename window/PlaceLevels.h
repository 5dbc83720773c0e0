// A place that lists its own levels (an archive, from its index): a row entered, going up, a level
// the history or the path selector names and a fresh listing are the place's to serve, not a
// session's or the disk's. Navigation asks the pane's features (PaneLocation::ownLevels) whether
// the pane shows such a place, and never what the place is.
#pragma once

#include <string>

namespace browser {
class NFileBrowser;
class NFileBrowserRow;
}

namespace window {

class PlaceLevels {
public:
    virtual ~PlaceLevels() = default;
    // The row opens as such a place (a file that is one), or as a level of the place shown;
    // false when it is neither.
    virtual bool OpenRow(browser::NFileBrowser* pane, browser::NFileBrowserRow* row) = 0;
    // One level up, or out of the place at its top.
    virtual bool GoUp(browser::NFileBrowser* pane) = 0;
    // The level `level` of the place at `placePath`, as the history or the path selector names
    // it, `select` chosen there; false when the place is gone or the pane busy.
    virtual bool ShowVisited(browser::NFileBrowser* pane, const std::string& placePath, const std::string& level,
                             const std::string& select = {}) = 0;
    // The level shown, listed afresh.
    virtual bool Refresh(browser::NFileBrowser* pane) = 0;
};

}  // namespace window
