// Moving an item into the desktop's Trash (the freedesktop Trash of the
// data home, or the ".Trash-<uid>" of another volume). Qt's own move, when
// it cannot set up the Trash of a data home that does not exist yet, puts
// the item into "files" of the current folder and answers success; here the
// data home is made first, and a move that did not reach a Trash is undone
// and answers false.
#pragma once

#include <QString>

namespace seams {

// `trashedPath` receives where the item went (empty on failure).
bool MoveToTrash(const QString& path, QString* trashedPath = nullptr);

}  // namespace seams
