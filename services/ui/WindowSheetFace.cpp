/*
 * Binds a window to one runner and one set of strings, so that asking and checking for a sheet use
 * the same runner; it owns none of the three.
 */
#include "services/ui/WindowSheetFace.h"

#include "services/ui/SheetPresenter.h"
#include "services/ui/SheetRunner.h"

WindowSheetFace::WindowSheetFace(QWidget* window, SheetRunner* runner, const seams::Strings* strings)
    : fWindow(window), fRunner(runner), fStrings(strings) {}

bool WindowSheetFace::hasAttachedSheet() const {
    return (fRunner ? *fRunner : SheetRunner::Shared()).hasAttachedSheet(fWindow);
}

void WindowSheetFace::ask(const seams::SheetRequest& request, seams::SheetContinuation then) {
    PresentSheet(fWindow, request, std::move(then), fRunner, fStrings);
}
