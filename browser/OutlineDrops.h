// What a pane's outline asks of its window when rows are dragged out of it,
// cut, copied or pasted, or something is dropped onto it: the window writes
// the pasteboard, says which drops it takes and carries the accepted ones out.
#pragma once

#include <memory>
#include <vector>

#include "browser/DropRules.h"
#include "browser/PasteboardFormats.h"

class QMimeData;

namespace browser {

class NFileBrowser;
class NFileBrowserRow;

class OutlineDrops {
public:
    virtual ~OutlineDrops() = default;

    // The pasteboard for the rows, or null when they are not dragged.
    virtual std::unique_ptr<QMimeData> WriteRows(NFileBrowser& pane, const std::vector<NFileBrowserRow*>& rows,
                                                 EPasteboardUse use) = 0;
    // `source`: the pane of this program the drag comes from (null from elsewhere);
    // `row`: the row under the pointer (null between rows or below them).
    virtual SDropDecision ValidateDrop(NFileBrowser& pane, const QMimeData& data, NFileBrowser* source,
                                       NFileBrowserRow* row, bool moveKey) = 0;
    virtual bool AcceptDrop(NFileBrowser& pane, const QMimeData& data, NFileBrowser* source, NFileBrowserRow* row,
                            bool moveKey) = 0;
    // The drag from `pane` ended, dropped or not.
    virtual void DragEnded(NFileBrowser& pane) = 0;
    // Paste: the pasteboard's items into the folder `pane` shows; what the
    // last cut or copy of this program put there is moved or copied.
    virtual bool Paste(NFileBrowser& pane, const QMimeData& data) = 0;
    // Whether Paste would carry anything of the pasteboard into `pane` now.
    virtual bool CanPaste(NFileBrowser& pane, const QMimeData& data) = 0;
};

}  // namespace browser
