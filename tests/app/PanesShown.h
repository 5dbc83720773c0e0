// A window's panes read their local folders on a worker: a test that looks
// at them first waits until every folder asked for is shown.
#pragma once

#include <vector>

#include "app/DocumentPanes.h"
#include "app/DocumentWindow.h"
#include "support/LocalFolders.h"

namespace apptest {

inline bool PanesShown(DocumentWindow& window) {
    std::vector<browser::NFileBrowser*> panes = window.Panes().PanesOf(true);
    for (browser::NFileBrowser* pane : window.Panes().PanesOf(false)) panes.push_back(pane);
    return testsupport::WaitForLocalFolders(panes);
}

}  // namespace apptest
