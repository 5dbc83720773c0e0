// The preference values a pane reads at each sort and redraw.
#pragma once

#include "services/NPrefs.h"

namespace browser {

struct SBrowserPrefs {
    bool foldersFirst = true;
    bool caseSensitive = false;
    bool showHidden = false;
    bool col2 = true;   // size
    bool col3 = true;   // date
    bool col3Date = true;
    bool col3Time = true;
    bool seconds = false;
    bool col4 = false;  // kind
    bool col5 = false;  // attributes
    CalibratedColor hiddenColor{0.5f, 0.5f, 0.5f, 1};
    CalibratedColor linkColor{0.1f, 0.3f, 0.8f, 1};
    CalibratedColor zipColor{0.6f, 0.2f, 0.6f, 1};
    CalibratedColor packedColor{0.4f, 0.4f, 0.6f, 1};
    // What the lister is asked for on servers.
    bool showPer = false;
    bool resolveLinks = false;
    // The look of the left and right panes; a font of no installed family
    // shows in the system font, and the background colours stand while rows
    // do not alternate.
    BrowserFont leftFont, rightFont;
    CalibratedColor leftText{0, 0, 0, 1}, rightText{0, 0, 0, 1};
    CalibratedColor leftBack{1, 1, 1, 1}, rightBack{1, 1, 1, 1};
    bool alternating = true;

    // The values of the preferences model, or these defaults without one.
    static SBrowserPrefs Current();
};

// The switches of a pane's column menu, by their tags: the size column,
// the date in the date column, the kind column, the attributes column and
// the time in the date column.
enum EColumnSwitch { kSwitchSize = 1, kSwitchDate, kSwitchKind, kSwitchAttributes, kSwitchTime };
inline constexpr int kColumnSwitches[] = {kSwitchSize, kSwitchDate, kSwitchKind, kSwitchAttributes, kSwitchTime};

// The preference a switch stands for, read from and written to the
// preferences model (nothing is written without one).
bool ColumnSwitchOn(int tag);
void SetColumnSwitch(int tag, bool on);

}  // namespace browser
