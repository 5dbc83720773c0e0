// The compare window's small images, drawn so they look the same on every
// desktop: "diffL" (a line only on the left), "diffR" (only on the right),
// "diff0" (changed), and "diff_brws" (a side that names nothing yet).
#pragma once

#include <QIcon>
#include <QString>

namespace diffmarkers {

inline constexpr int kMarkerSize = 16;

// The image of that name; a null icon for an unknown one.
QIcon Named(const QString& name);

}  // namespace diffmarkers
