// Geometry of the self-drawn controls: the nine-part dark views, the dark
// scroller, the outline cells, the dragged panels and the centring view.
// Rectangles are in the view's own coordinates with y growing downwards
// (the platform's top-left origin), which flips the bottom-up tables the
// shapes were first drawn by.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <array>

// --- Nine-part views ---
// Parts in their order: left-bottom, left-middle, left-top, middle-bottom,
// middle-middle, middle-top, right-bottom, right-middle, right-top.
enum ENinePart { kLB, kLM, kLT, kMB, kMM, kMT, kRB, kRM, kRT, kNineParts };
// A missing image counts as size 0.
using NinePartSizes = std::array<QSize, kNineParts>;
using NinePartRects = std::array<QRect, kNineParts>;
NinePartRects NinePartLayout(const NinePartSizes& images, const QSize& view);

// --- Dark scroller ---
struct SScrollerImages {
    QSize cap, up, down, knobTop, knobMiddle, knobBottom;
};
struct SScrollerArrows {
    QRect cap, down, divider, up;
};
// Both arrows stacked at the bottom with a one-point divider; the cap at the top.
SScrollerArrows DarkScrollerArrows(const SScrollerImages& images, const QSize& bounds);
// The slot the knob moves in: below the cap, above the arrows.
QRect DarkScrollerGroove(const SScrollerArrows& arrows, const QSize& bounds);
struct SScrollerKnob {
    QRect top, middle, bottom;  // a middle of no height draws nothing
};
SScrollerKnob DarkScrollerKnob(const SScrollerImages& images, const QRect& knob);

// --- Outline cells ---
enum class ECellKind { kPlain, kGroup, kServer, kPath };
struct SCellMetrics {
    double iconSize, imageX, imageY, textX, textY, textHeightAdjust;
    bool regularFont;  // else the small system size
};
SCellMetrics CellMetrics(ECellKind kind);
// The strip taken by the icon: its width + 3, or 3 without one.
inline constexpr double kIconGap = 3;
QRectF CellTitleRect(const SCellMetrics& metrics, const QRectF& bounds, double iconWidth);
// Top-left of the icon, centred vertically in the frame.
QPointF CellIconOrigin(const SCellMetrics& metrics, const QRectF& frame, const QSizeF& icon);
// The two lines of the separator row.
struct SSeparatorLines {
    QRectF blue, white;
};
SSeparatorLines SeparatorLines(const QRectF& frame);

// --- Dragged borderless windows ---
// The status panel: its top edge stays below `topLimit` (the screen's top
// less the menu bar), and at least 25 points stay above the bottom edge.
inline constexpr int kPanelMinVisible = 25;
QPoint PanelDragOrigin(const QRect& startFrame, const QPoint& startMouse, const QPoint& mouse, int screenTop,
                       int screenBottom);
// The image window: only its top edge is held inside the screen.
QPoint ImageWindowDragOrigin(const QPoint& grabOffset, const QPoint& mouse, int screenTop);

// --- Centring clip view ---
// One axis of the document's scroll position: a smaller document centres
// (a negative offset), a larger one keeps `lookingAt` (a fraction of the
// document) at the middle, clamped and rounded.
struct SCenteredAxis {
    double position;
    double lookingAt;
};
SCenteredAxis CenterAxis(double documentSize, double viewSize, double lookingAt);
SCenteredAxis ConstrainAxis(double documentSize, double viewSize, double proposed);
