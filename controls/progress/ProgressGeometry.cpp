#include "controls/progress/ProgressGeometry.h"

#include <algorithm>

namespace progressbar {

namespace {

constexpr double kTrackBottom = 2;    // bottom-up y of track and bar
constexpr double kTrackShrink = 5;    // track height = height - this
constexpr double kBarLeft = 1;
constexpr double kBarInset = 2;       // bar width = fraction * width - this
constexpr double kBarShrink = 7;      // bar height = min(height - this, ...) + 2
constexpr double kBarGrow = 2;

// A rectangle given bottom-up inside a widget `height` high, top-down.
QRectF TopDown(double x, double y, double width, double barHeight, double height) {
    return QRectF(x, height - y - barHeight, width, barHeight);
}

}  // namespace

SProgressDrawing ProgressDrawing(double value, double minimum, double maximum, QSizeF size,
                                 double dirtyHeight) {
    SProgressDrawing drawing;
    if (dirtyHeight <= kSkippedStripHeight) {
        return drawing;
    }
    const double height = size.height();
    drawing.track = true;
    drawing.trackRect = TopDown(0, kTrackBottom, size.width(), height - kTrackShrink, height);
    if (value == 0) {
        return drawing;
    }
    // Single precision, as the bar always computed it.
    const float span = static_cast<float>(maximum - minimum);
    const float fraction = static_cast<float>(value / span);
    if (fraction == 0) {
        return drawing;
    }
    double width = fraction * size.width() - kBarInset;
    if (width < 0) {
        width = kThinnestBar;
    }
    const double barHeight = std::min(height - kBarShrink, dirtyHeight - 1) + kBarGrow;
    drawing.bar = true;
    drawing.barRect = TopDown(kBarLeft, kTrackBottom, width, barHeight, height);
    return drawing;
}

}  // namespace progressbar
