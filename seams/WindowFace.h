// How a window controller puts sheets on its window. What a pane shows
// (status, progress, path selector, title) the pane keeps and the views
// follow; this face is only the window's sheets. The document window
// implements it with WindowSheetFace; tests use FakeWindowFace.
#pragma once

#include <QString>

#include "seams/SheetRequest.h"

namespace seams {

class WindowFace {
public:
    virtual ~WindowFace() = default;

    // True while a sheet is attached to the window.
    virtual bool hasAttachedSheet() const = 0;

    // Shows the sheet and calls `then` once with its answer. Returns at once:
    // engine messages keep flowing while the sheet is up.
    virtual void ask(const SheetRequest& request, SheetContinuation then) = 0;
};

}  // namespace seams
