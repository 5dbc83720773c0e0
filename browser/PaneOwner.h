// What a file pane asks of the window that holds it. The document window
// implements it; tests use a fake.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

#include "platform/Value.h"

namespace browser {

class NFileBrowser;

class PaneOwner {
public:
    virtual ~PaneOwner() = default;
    // Starts an engine command for the pane; false when another one runs.
    virtual bool BeginAsyncCommand(int command, const std::string& param, NFileBrowser* pane) = 0;
    // An engine message arrived on the pane's port (main thread).
    virtual void MainThreadResponse(std::int32_t id, const plat::Data* data, NFileBrowser* pane) {}
    virtual void ShowFileListing(bool shown) {}
    virtual void SetTabTitle(NFileBrowser* pane, const QString& title) {}
    // A local folder could not be read: the window says so.
    virtual void ShowListingFailure(NFileBrowser* pane, const QString& message) {}
    virtual void CheckForSynchro() {}
    virtual void StopPreview(NFileBrowser* pane) {}
    // Lists the pane's folder again (force: even when it looks unchanged).
    virtual void RefreshBrowser(NFileBrowser* pane, bool force) {}
};

}  // namespace browser
