// What a window controller shows through its window. The document window
// implements it with widgets; tests use FakeWindowFace.
#pragma once

#include <QString>
#include <QStringList>

#include "seams/SheetRequest.h"

namespace seams {

class WindowFace {
public:
    virtual ~WindowFace() = default;

    // The status line: a localized key's text and an icon number.
    virtual void setStatus(const QString& text, int icon) = 0;
    // Progress in percent; a negative value shows a running indicator
    // without a figure.
    virtual void setProgress(int percent) = 0;
    virtual void hideProgress() = 0;
    virtual void setStopEnabled(bool enabled) = 0;
    virtual void setDisconnectEnabled(bool enabled) = 0;
    // The entries of the path selector, innermost first.
    virtual void setPathEntries(const QStringList& entries) = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual void setTabBusy(int tab, bool busy) = 0;
    // True while a sheet is attached to the window.
    virtual bool hasAttachedSheet() const = 0;

    // Shows the sheet and calls `then` once with its answer. Returns at once:
    // engine messages keep flowing while the sheet is up.
    virtual void ask(const SheetRequest& request, SheetContinuation then) = 0;
};

}  // namespace seams
