// A saved window frame placed on the screens as they are now: a frame saved
// on a larger screen, or on one since removed, comes back whole and within
// reach.
#pragma once

#include <QRect>
#include <QSize>

#include <vector>

namespace wndsettings {

// `screens`: the usable area of each screen, the primary one first. The
// frame goes to the screen it overlaps most (the primary one when it
// overlaps none), shrinks to fit it but never below `minimum`, and moves
// inside it. No screens: the frame as it was saved.
QRect FrameOnScreens(const QRect& frame, const std::vector<QRect>& screens, const QSize& minimum);

// Where a window of `size` first opens beside the frame `document`, `gap`
// apart, on the screen the document overlaps most: right of it, else left,
// else below, else above, wherever it fits whole; with no room on any side,
// over the document's bottom-right corner, inside the screen.
QRect FrameBeside(const QRect& document, const QSize& size, const std::vector<QRect>& screens, int gap);

}  // namespace wndsettings
