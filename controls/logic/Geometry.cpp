/*
 * Turns sizes, frames and mouse positions into rectangles and points, and keeps no state between
 * calls. Some results feed the next call: the arrows from DarkScrollerArrows bound the groove in
 * DarkScrollerGroove, and the metrics from CellMetrics place both the title and the icon of a
 * cell. CenterAxis works out a wanted position and leaves the limits and rounding to
 * ConstrainAxis.
 */
#include "controls/logic/Geometry.h"

#include <algorithm>
#include <cmath>

NinePartRects NinePartLayout(const NinePartSizes& s, const QSize& view) {
    const int W = view.width();
    const int H = view.height();
    NinePartRects r;
    r[kLB] = QRect(0, H - s[kLB].height(), s[kLB].width(), s[kLB].height());
    // An edge part takes what its two corners leave. With a view 100 wide and bottom corners 10
    // and 15 wide, the middle-bottom part starts at x = 10 and is 75 wide.
    r[kLM] = QRect(0, s[kLT].height(), s[kLM].width(), H - s[kLB].height() - s[kLT].height());
    r[kLT] = QRect(0, 0, s[kLT].width(), s[kLT].height());
    r[kMB] = QRect(s[kLB].width(), H - s[kMB].height(), W - s[kLB].width() - s[kRB].width(), s[kMB].height());
    // The centre is bounded by the four edge parts, not by the corners, so edges thinner than the
    // corners give it more room.
    r[kMM] = QRect(s[kLM].width(), s[kMT].height(), W - s[kLM].width() - s[kRM].width(),
                   H - s[kMB].height() - s[kMT].height());
    r[kMT] = QRect(s[kLT].width(), 0, W - s[kLT].width() - s[kRT].width(), s[kMT].height());
    r[kRB] = QRect(W - s[kRB].width(), H - s[kRB].height(), s[kRB].width(), s[kRB].height());
    r[kRM] = QRect(W - s[kRM].width(), s[kRT].height(), s[kRM].width(), H - s[kRB].height() - s[kRT].height());
    r[kRT] = QRect(W - s[kRT].width(), 0, s[kRT].width(), s[kRT].height());
    return r;
}

SScrollerArrows DarkScrollerArrows(const SScrollerImages& images, const QSize& bounds) {
    SScrollerArrows arrows;
    arrows.cap = QRect(QPoint(0, 0), images.cap);
    // Stacked upwards from the bottom edge. With a height of 200, a down image of 20 and an up
    // image of 18, down starts at 180, the divider lies at 179 and up starts at 161.
    const int downY = bounds.height() - images.down.height();
    arrows.down = QRect(QPoint(0, downY), images.down);
    arrows.divider = QRect(0, downY - 1, bounds.width(), 1);
    arrows.up = QRect(QPoint(0, downY - (images.up.height() + 1)), images.up);
    return arrows;
}

QRect DarkScrollerGroove(const SScrollerArrows& arrows, const QSize& bounds) {
    const int top = arrows.cap.height();
    // Held at 0 so that a scroller too short for its cap and arrows gets an empty groove rather
    // than a negative height.
    return QRect(0, top, bounds.width(), std::max(0, arrows.up.top() - top));
}

SScrollerKnob DarkScrollerKnob(const SScrollerImages& images, const QRect& knob) {
    constexpr int kTopInset = 2;
    constexpr int kBottomInset = 4;
    const int x = knob.x() + 1;
    SScrollerKnob pieces;
    pieces.top = QRect(QPoint(x, knob.y() + kTopInset), images.knobTop);
    pieces.bottom = QRect(QPoint(x, knob.y() + knob.height() - images.knobBottom.height() - kBottomInset),
                          images.knobBottom);
    // What is left between the two ends and their insets. A knob 60 high with ends of 8 leaves 38:
    // the middle runs from 10 to 48, just where the bottom piece starts.
    const int middleHeight =
        knob.height() - images.knobBottom.height() - images.knobTop.height() - (kTopInset + kBottomInset);
    pieces.middle = QRect(x, knob.y() + images.knobTop.height() + kTopInset, images.knobMiddle.width(),
                          std::max(0, middleHeight));
    return pieces;
}

SCellMetrics CellMetrics(ECellKind kind) {
    switch (kind) {
        // The values follow the field order of SCellMetrics: icon size, image x and y, text x and
        // y, height adjustment, font.
        case ECellKind::kGroup: return {20, 5, 0, 5, 1, 4, true};
        case ECellKind::kServer: return {22, 3, -2, 5, 0, 0, false};
        case ECellKind::kPath: return {16, 5, 1, 5, 2, 4, false};
        case ECellKind::kPlain: break;
    }
    return {0, 0, 0, 0, 0, 0, false};
}

QRectF CellTitleRect(const SCellMetrics& m, const QRectF& bounds, double iconWidth) {
    const double strip = iconWidth + kIconGap;
    // textX moves the title without narrowing it; only the icon strip is taken off the width.
    return QRectF(bounds.x() + strip + m.textX, bounds.y() + m.textY, bounds.width() - strip,
                  bounds.height() - m.textHeightAdjust);
}

QPointF CellIconOrigin(const SCellMetrics& m, const QRectF& frame, const QSizeF& icon) {
    // Rounded up to a whole offset: a 20-point icon in a 25-point frame moves down 3, not 2.5. A
    // positive imageY then raises the icon and a negative one lowers it.
    const double centred = std::ceil((frame.height() - icon.height()) * 0.5);
    return QPointF(frame.x() + m.imageX, frame.y() - m.imageY + centred);
}

SSeparatorLines SeparatorLines(const QRectF& f) {
    constexpr double kInset = 5;
    // Centres the pair of one-point lines: a frame at 0 with height 10 puts them at 4.5 and 5.5.
    const double y = f.y() + (f.height() - 2) * 0.5 + 0.5;
    return {QRectF(f.x() + kInset, y, f.width() - 2 * kInset, 1), QRectF(f.x() + kInset, y + 1, f.width() - 2 * kInset, 1)};
}

QPoint PanelDragOrigin(const QRect& startFrame, const QPoint& startMouse, const QPoint& mouse, int screenTop,
                       int screenBottom) {
    // Measured from the start of the drag, not from the last step, so a panel stopped at a limit
    // leaves it only when the mouse has come back as far.
    int x = startFrame.x() + (mouse.x() - startMouse.x());
    int y = startFrame.y() + (mouse.y() - startMouse.y());
    if (y < screenTop) y = screenTop;
    // Tested last, so this limit wins when the screen is too low to satisfy both.
    if (y > screenBottom - kPanelMinVisible) y = screenBottom - kPanelMinVisible;
    return {x, y};
}

QPoint ImageWindowDragOrigin(const QPoint& grabOffset, const QPoint& mouse, int screenTop) {
    QPoint origin = mouse - grabOffset;
    if (origin.y() < screenTop) origin.setY(screenTop);
    return origin;
}

SCenteredAxis ConstrainAxis(double documentSize, double viewSize, double proposed) {
    double position;
    // A smaller document ignores the proposed position: 200 in a view of 300 gives -50. In the
    // other branch the upper limit cannot be negative, which std::clamp needs.
    if (viewSize > documentSize)
        position = std::round((documentSize - viewSize) * 0.5);
    else
        position = std::round(std::clamp(proposed, 0.0, documentSize - viewSize));
    // Taken from the final position, so it tells what is really shown; an empty document answers 0
    // instead of dividing by zero.
    const double lookingAt = documentSize > 0 ? (viewSize * 0.5 + position) / documentSize : 0;
    return {position, lookingAt};
}

SCenteredAxis CenterAxis(double documentSize, double viewSize, double lookingAt) {
    // The inverse of the fraction above: a document of 1000 in a view of 200 with lookingAt 1
    // wants 900, is clamped to 800 and comes back with 0.9.
    const double wanted =
        viewSize > documentSize ? (documentSize - viewSize) * 0.5 : documentSize * lookingAt - viewSize * 0.5;
    return ConstrainAxis(documentSize, viewSize, wanted);
}
