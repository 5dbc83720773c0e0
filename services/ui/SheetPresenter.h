// Shows a sheet request of the window's face on a window with the sheet of
// its kind, and hands the answer to the continuation once. A window's face
// forwards its ask() here.
#pragma once

#include "seams/SheetRequest.h"

class QWidget;
class SheetRunner;

namespace seams {
class Strings;
}

void PresentSheet(QWidget* window, const seams::SheetRequest& request, seams::SheetContinuation then,
                  SheetRunner* runner = nullptr, const seams::Strings* strings = nullptr);
