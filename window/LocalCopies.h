// Copies and moves between two local panes: the source pane's selection goes
// into the folder the other pane shows through a local copier on a worker
// of the source pane (dropped or pasted files: of the pane that takes them). Its questions come back as the pane's worker questions;
// at its end both panes are listed again.
#pragma once

#include <QStringList>

#include <string>

#include "window/CommandFamily.h"

namespace window {

class LocalCopies final : CommandFamily {
public:
    explicit LocalCopies(MainWndFtp& layer) : CommandFamily(layer) {}

    // Starts the run; false when nothing started (not two plain local panes,
    // nothing selected, a copy already running for the source pane).
    bool Start(browser::NFileBrowser& source, browser::NFileBrowser& destination, bool move);
    // Files named by a drop or a paste (from the other pane or another program) into
    // `folder`, on a copier of the pane that takes them; false when nothing started.
    bool StartPaths(const QStringList& paths, browser::NFileBrowser& pane, const std::string& folder, bool move);
    // Duplicates the pane's selection, each item beside itself under a free name.
    bool Duplicate(browser::NFileBrowser& pane);
    // The end message of the pane's copier.
    void Finished(browser::NFileBrowser* pane);

private:
    // `destination` null: each item in its own folder.
    bool Run(browser::NFileBrowser& source, const plat::FSSpec* destination, bool move);
    bool RunItems(browser::NFileBrowser& worker, const CFileInfoList& items, const plat::FSSpec* destination,
                  bool move);
};

}  // namespace window
