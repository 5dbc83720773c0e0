// The folder sizes of a local pane: the folders wait in a list, the pane's
// counter sizes one at a time on its worker, and the window's poll writes
// each total into the folder's row ("-" when it cannot be told).
#pragma once

#include <QString>

#include <deque>
#include <memory>
#include <optional>

#include "platform/FileRef.h"
#include "seams/PaneWorkers.h"

class CLocalCounter;

namespace browser {

class NFileBrowser;

class LocalFolderSizer final : public FolderSizer {
public:
    explicit LocalFolderSizer(NFileBrowser& pane);
    ~LocalFolderSizer() override;

    // A folder to size, shown in the row of that name.
    void Add(const plat::FSSpec& folder, const QString& shownName);
    // Sizes the first waiting folder; false when none waits or the worker cannot start.
    bool Start();

    bool TakeFinished() override;
    bool StopRequested() const override { return false; }
    std::uint64_t Result() const override;
    void CalculateSize(const plat::FSSpec& folder) override;
    int WaitingCount() const override { return int(fWaiting.size()); }
    std::optional<plat::FSSpec> FirstWaiting() const override;
    void RemoveFirstWaiting() override;
    void ShowSizeOfRemoved(std::uint64_t size) override;
    void ShowUnknownSizeOfRemoved() override;
    void ShowUnknownSizeOfWaiting() override;
    void ReSortIfSortedBySize() override;

private:
    struct Waiting {
        plat::FSSpec folder;
        QString shownName;
    };
    NFileBrowser& fPane;
    // Shared: a walk still running when the pane goes never touches freed memory.
    std::shared_ptr<CLocalCounter> fCounter;
    std::deque<Waiting> fWaiting;
    std::optional<Waiting> fRemoved;
    bool fRunning = false;
};

}  // namespace browser
