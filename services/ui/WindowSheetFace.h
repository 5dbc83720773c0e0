// A window's face: ask() shows the request as the sheet of its kind on the
// window, and the window counts as carrying a sheet while one is up.
#pragma once

#include "seams/WindowFace.h"

class QWidget;
class SheetRunner;

namespace seams {
class Strings;
}

class WindowSheetFace : public seams::WindowFace {
public:
    // Sheets go through `runner` (the shared one when none is given).
    explicit WindowSheetFace(QWidget* window, SheetRunner* runner = nullptr,
                             const seams::Strings* strings = nullptr);

    bool hasAttachedSheet() const override;
    void ask(const seams::SheetRequest& request, seams::SheetContinuation then) override;

protected:
    QWidget* sheetWindow() const { return fWindow; }

private:
    QWidget* fWindow;
    SheetRunner* fRunner;
    const seams::Strings* fStrings;
};
