/*
 * Ties a text viewer's window to one transcript: Load opens it and lays a trace view over its
 * edit, and closing tells the transcript before the view goes.
 */
#include "queue/ui/TraceWindow.h"

NTrace::WindowMaker TraceWindow::Maker() {
    return [](NTrace& trace) -> std::unique_ptr<TraceWindowFace> { return std::make_unique<TraceWindow>(trace); };
}

bool TraceWindow::Load() {
    if (!Open() || fEdit == nullptr) {
        return false;
    }
    fWindow->setObjectName(QStringLiteral("Trace"));
    TextEditTraceView::SetEditAttributes(fEdit);
    fView = std::make_unique<TextEditTraceView>(fEdit);
    return true;
}

void TraceWindow::Close() {
    if (fWindow) {
        fWindow->close();
    }
}

void TraceWindow::windowWillClose() {
    // The flag keeps a close made from within WindowWillClose from telling the transcript again.
    if (!fClosing) {
        fClosing = true;
        fTrace.WindowWillClose();
        fClosing = false;
    }
    fView.reset();
    NTextViewer::windowWillClose();
}
