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

}  // namespace wndsettings
