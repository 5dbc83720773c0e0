// Duplicate on an S3 server: each selected file is copied beside itself by the
// server under a free name ("name copy", "name copy 2" ...), through the move
// command with no destination, and the folders that hold them are listed again.
// Folders are left out: a bucket has no folder to copy in one request.
#pragma once

#include "window/CommandFamily.h"

namespace window {

class ServerDuplicate final : CommandFamily {
public:
    explicit ServerDuplicate(MainWndFtp& layer) : CommandFamily(layer) {}

    // False when nothing began: not an S3 pane, or no plain file selected.
    bool Duplicate(browser::NFileBrowser& pane);
};

}  // namespace window
