// Go to folder (Ctrl+L): a sheet asks for a folder's path, prefilled with the
// folder the pane shows. In a local pane the sheet stays open, saying so,
// until the entry names a folder (absolute, below the pane's folder, or under
// "~"); a remote pane takes any path and changes to it on the server. The
// disk is looked at on the pane's folder-read worker: a hung mount never
// holds up the window.
#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "window/CommandFamily.h"

namespace window {

class GoToFolderCommand final : CommandFamily {
public:
    static constexpr const char* kRemotePromptKey = "MsgChDir";
    static constexpr const char* kLocalPromptKey = "MsgChDir1";
    static constexpr const char* kNotFoundKey = "MsgFoldNotFnd";

    // `open` shows the folder in the pane (and keeps it in the pane's history).
    GoToFolderCommand(MainWndFtp& layer, std::function<bool(browser::NFileBrowser&, const QString&)> open);

    void Ask(browser::NFileBrowser& pane);
    // The local folder an entry names, relative to the pane's folder; empty when none.
    // It looks at the disk: call it on a worker.
    static QString LocalFolderOf(const QString& entry, const QString& current);

private:
    // Tells `found` (on the main thread, while the pane lives) the folder the entry names, looked for on the worker.
    static void FindLocalFolder(browser::NFileBrowser& pane, const QString& entry,
                                std::function<void(const QString& folder)> found);

    std::function<bool(browser::NFileBrowser&, const QString&)> fOpen;
    // A folder looked for on the worker is opened only while the command is still there.
    std::shared_ptr<int> fAlive = std::make_shared<int>(0);
};

}  // namespace window
