// Where the progress bar paints its track and its bar. The bar is laid out
// in a bottom-up frame (the track sits 2 points above the bottom edge);
// these rectangles are already turned into the widget's top-down frame.
#pragma once

#include <QRectF>
#include <QSizeF>

namespace progressbar {

inline constexpr int kDefaultRadius = 3;
// Width given to a bar whose computed width is negative (a tiny value).
inline constexpr double kThinnestBar = 0.1;
// A redraw of a strip this high or lower paints nothing.
inline constexpr double kSkippedStripHeight = 1.0;

struct SProgressDrawing {
    bool track = false;
    QRectF trackRect;
    bool bar = false;
    QRectF barRect;
};

// `size` is the widget's size, `dirtyHeight` the height of the strip being
// redrawn. The bar is not clamped: a value above the maximum reaches past
// the track.
SProgressDrawing ProgressDrawing(double value, double minimum, double maximum, QSizeF size,
                                 double dirtyHeight);

}  // namespace progressbar
