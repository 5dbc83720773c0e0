// Make Archive and Unpack Archive in a window's local panes: a save panel
// names the new archive of the pane's selection (its kind from the name, or
// from the kind chosen in the panel when the name has none), an open panel chooses the folder the one
// selected archive is unpacked into. The archive work itself is the panes'
// archive objects' (PaneArchives).
#pragma once

#include <QString>

#include "window/CommandFamily.h"

class PaneArchives;

namespace window {

class ArchiveCommands final : CommandFamily {
public:
    static constexpr const char* kPackPromptKey = "BtnPack";
    static constexpr const char* kUnpackPromptKey = "BtnUnpack";
    static constexpr const char* kKindsKey = "ZipKinds";
    static constexpr const char* kDefaultExtension = ".zip";

    ArchiveCommands(MainWndFtp& layer, PaneArchives& archives);

    // False when the pane offers nothing to archive (no sheet shows).
    bool AskPack(browser::NFileBrowser& pane);
    // False when the pane's selection is not one archive file.
    bool AskUnpack(browser::NFileBrowser& pane);

    // The archive path a name chosen in the save panel stands for: a name
    // of no archive kind gets the extension of the kind chosen in the panel
    // (`filter`, as "Gzip tar archive (*.tgz *.tar.gz)"), else ".zip".
    static QString ArchivePathFor(const QString& chosen, const QString& filter = QString());
    // The name the save panel proposes: the first item's without its extension, as a zip.
    static QString ProposedName(const QString& firstItem);

private:
    PaneArchives& fArchives;
};

}  // namespace window
