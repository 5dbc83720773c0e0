// A name typed in place over a row (F2, or a slow second click, then
// Return): a remote item is renamed on the server by the rename command
// (14), whose end NavigationCommands completes; a local item is renamed on
// the disk at once, refusing a name that is taken.
#pragma once

#include <QString>

#include "window/CommandFamily.h"

namespace browser {
class NFileBrowserRow;
}

namespace window {

class RenameCommands final : CommandFamily {
public:
    // The texts of a failed local rename: the name is taken (old and new
    // name), or any other failure (the new name).
    static constexpr const char* kTakenKey = "RenErr2";
    static constexpr const char* kFailedKey = "RenErr1";

    explicit RenameCommands(MainWndFtp& layer) : CommandFamily(layer) {}

    // True when the row keeps the new name (the remote rename began, or
    // the local item has it now).
    bool ItemNameHasChanged(browser::NFileBrowser& pane, browser::NFileBrowserRow* row, const QString& name);

private:
    bool RenameLocal(browser::NFileBrowser& pane, browser::NFileBrowserRow& row, const QString& name);
    bool RenameRemote(browser::NFileBrowser& pane, browser::NFileBrowserRow& row, const QString& name);
    void ShowFailure(const char* key, const QStringList& params);
};

}  // namespace window
