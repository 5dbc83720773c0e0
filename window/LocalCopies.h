// Copies and moves between two local panes: the source pane's selection goes
// into the folder the other pane shows through a local copier on a worker
// of the source pane. Its questions come back as the pane's worker questions;
// at its end both panes are listed again.
#pragma once

#include "window/CommandFamily.h"

namespace window {

class LocalCopies final : CommandFamily {
public:
    explicit LocalCopies(MainWndFtp& layer) : CommandFamily(layer) {}

    // Starts the run; false when nothing started (not two plain local panes,
    // nothing selected, a copy already running for the source pane).
    bool Start(browser::NFileBrowser& source, browser::NFileBrowser& destination, bool move);
    // The end message of the pane's copier.
    void Finished(browser::NFileBrowser* pane);
};

}  // namespace window
