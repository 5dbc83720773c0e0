// Panes read local folders on a worker: tests that go on to look at a pane
// first serve events until every folder asked for has been shown.
#pragma once

#include <QCoreApplication>

#include <initializer_list>
#include <vector>

#include "browser/NFileBrowser.h"
#include "support/WaitFor.h"

namespace testsupport {

inline bool WaitForLocalFolders(const std::vector<browser::NFileBrowser*>& panes) {
    return WaitFor([&] {
        QCoreApplication::processEvents();
        for (const browser::NFileBrowser* pane : panes)
            if (pane && pane->LocalReadsPending()) return false;
        return true;
    });
}

inline bool WaitForLocalFolders(std::initializer_list<browser::NFileBrowser*> panes) {
    return WaitForLocalFolders(std::vector<browser::NFileBrowser*>(panes));
}

}  // namespace testsupport
