// Files and transfers: the ends of downloads, uploads, deletes, moves,
// synchronisation and site-to-site copies (the notice, the sound, the
// re-listing the pane asked for, a failed delete's message), and the local
// pane beside a download shown again.
#pragma once

#include "window/CommandFamily.h"

namespace window {

class TransferCommands final : CommandFamily {
public:
    explicit TransferCommands(MainWndFtp& layer) : CommandFamily(layer) {}

    void AfterTransfer(browser::NFileBrowser* pane, int command, int error, bool& followUp);
    // Each pane of a site-to-site copy lists its folder again at its own end.
    void CompleteSiteToSite(browser::NFileBrowser* pane, int command, int error, bool& followUp);
    void CompleteRemove(browser::NFileBrowser* pane, int command, int error, bool& followUp);
    // What the end of a delete or move says, wherever its items were: a failure's sheet, a delete's sound.
    void TellRemoved(browser::NFileBrowser* pane, int command, int error);
    // The download for the external editor: the folder is asked for after it.
    void CompleteEditorDownload(browser::NFileBrowser* pane, bool& followUp);
    // What a download wrote shows in a local opposite pane.
    void RefreshLocalOpposite(browser::NFileBrowser* pane);
};

}  // namespace window
