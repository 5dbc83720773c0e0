// What the queue shows outside itself: whether its window is up, the status
// panel that stands in for it, the question sheets and the Dock badge.
// The queue window implements it; tests use a fake.
#pragma once

#include <QString>

#include "seams/SheetRequest.h"

class QueueFace {
public:
    virtual ~QueueFace() = default;
    virtual bool windowVisible() const = 0;
    // Whether the status panel already shows a sheet.
    virtual bool panelHasSheet() const = 0;
    // Shows the status panel; `force` also when the user closed it.
    virtual void showPanel(bool force) = 0;
    // Shows a question sheet; `then` runs once with its answer.
    virtual void ask(const seams::SheetRequest& request, seams::SheetContinuation then) = 0;
    // The badge: the number of unfinished rows, or empty.
    virtual void setBadge(const QString& text) = 0;
    // The status icon's state (1 to 4).
    virtual void showStatusIcon(int mainState) = 0;
};
