// The preference values a pane reads at each sort and redraw.
#pragma once

#include "services/NAppHelp.h"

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

    // The values of the preferences model, or these defaults without one.
    static SBrowserPrefs Current();
};

}  // namespace browser
