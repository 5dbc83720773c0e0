// What a file pane asks of the window that holds it. The window's command
// layer implements every one; tests use a fake.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

#include "browser/CommandParam.h"
#include "platform/Value.h"

namespace browser {

class NFileBrowser;

class PaneOwner {
public:
    virtual ~PaneOwner() = default;
    // Issues an engine command for the pane: begun, deferred until the
    // keep-alive ends, or refused.
    virtual EBegin BeginAsyncCommand(int command, const std::string& param, NFileBrowser* pane) = 0;
    // An engine message arrived on the pane's port (main thread).
    virtual void MainThreadResponse(std::int32_t id, const plat::Data* data, NFileBrowser* pane) = 0;
    // The pane changed from or to an archive listing.
    virtual void ShowFileListing(bool shown) = 0;
    virtual void SetTabTitle(NFileBrowser* pane, const QString& title) = 0;
    // A local folder could not be read: the window says so.
    virtual void ShowListingFailure(NFileBrowser* pane, const QString& message) = 0;
    // The pane changes type: synchronised browsing looks again.
    virtual void CheckForSynchro() = 0;
    virtual void StopPreview(NFileBrowser* pane) = 0;
    // Lists the pane's folder again (force: even when it looks unchanged).
    virtual void RefreshBrowser(NFileBrowser* pane, bool force) = 0;
    // A command another pane started on this pane's client (the source end of
    // a copy from server to server): the pane waits for its end as for its own.
    virtual void AdoptCommand(int command, NFileBrowser* pane) = 0;
};

// The owner of a pane that runs no command and lists no folder of its own
// (search results, and panes in tests whose owner is not looked at).
class QuietPaneOwner : public PaneOwner {
public:
    EBegin BeginAsyncCommand(int, const std::string&, NFileBrowser*) override { return EBegin::kRefused; }
    void MainThreadResponse(std::int32_t, const plat::Data*, NFileBrowser*) override {}
    void ShowFileListing(bool) override {}
    void SetTabTitle(NFileBrowser*, const QString&) override {}
    void ShowListingFailure(NFileBrowser*, const QString&) override {}
    void CheckForSynchro() override {}
    void StopPreview(NFileBrowser*) override {}
    void RefreshBrowser(NFileBrowser*, bool) override {}
    void AdoptCommand(int, NFileBrowser*) override {}
};

}  // namespace browser
