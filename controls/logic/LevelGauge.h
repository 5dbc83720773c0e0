// Geometry of the level gauge: its filled and empty parts, the column row of
// the image style, the numbered ruler and the critical ruler. Rectangles are
// in the view's own coordinates, y growing downwards: the column row lies
// along the bottom edge and the ruler's numbers above it, the way the gauge
// reads in the burning window.
#pragma once

#include <QRectF>
#include <QString>

#include <vector>

namespace levelgauge {

// Height of the column images; the row sits this far above the bottom edge.
inline constexpr double kColumnHeight = 16;
// The numbered ruler's text rectangle reaches this far past the top edge.
inline constexpr double kRulerTextLift = 2;
// Length of the critical ruler's ticks.
inline constexpr double kLongTick = 5;
inline constexpr double kShortTick = 2;
// The short ticks start this far in and repeat at this spacing.
inline constexpr double kFirstShortTick = 8;
inline constexpr double kShortTickSpacing = 6;

// The value and the critical level as percentages, as last set.
struct SLevels {
    float valuePercent = 0;
    float criticalPercent = 0;
};
// Every comparison reads the percentages: a default critical level of 0 puts
// every value at or above it.
bool AtOrAboveCritical(const SLevels& levels);

enum class EColumnImage { kBelowCritical, kAtOrAboveCritical, kEmpty };
// "LIg", "LIy", "LIs".
const char* ColumnImageName(EColumnImage image);

// The rectangle divided at its left edge: the filled part is `fraction` of
// the width, held to the whole of it.
struct SParts {
    QRectF filled;
    QRectF empty;
};
SParts Divide(const QRectF& rect, double fraction);

// --- Image style ---
// One column image is drawn at every whole x in [from, to).
struct SColumnRun {
    int from = 0;
    int to = 0;
    EColumnImage image = EColumnImage::kEmpty;
};
struct SColumnRow {
    double top = 0;
    SColumnRun filled;
    SColumnRun empty;
};
SColumnRow ImageColumns(const SLevels& levels, const QRectF& bounds);
// The red line of the critical level, at x + w × critical fraction.
double CriticalLineX(const QRectF& bounds, double criticalFraction);

// --- Swatch style ---
enum class ESwatchFill { kGreen, kRed, kAuto };
struct SSwatch {
    SParts parts;  // of the rectangle inset by 1
    ESwatchFill fill = ESwatchFill::kGreen;
    double autoBrightness = 1;  // darker as it fills
};
SSwatch Swatch(const SLevels& levels, bool autoColor, const QRectF& bounds);

// --- Rulers ---
enum class ERulerKind { kNone, kCritical, kNumbered };
ERulerKind RulerKind(int valueRuler);

enum class EAlign { kLeft, kRight, kCentre };
struct SRulerLabel {
    QString text;
    EAlign align = EAlign::kLeft;
    // kLeft: the left edge, kRight: the right edge, kCentre: the middle.
    double anchorX = 0;
};
// The labels of a ruler of `positions` positions (none below 3): the
// minimum at the left, (n − 1) × step at the right, and with a step above 0
// i × step centred one point right of each inner position.
std::vector<SRulerLabel> NumberedRuler(int positions, float minimum, float step, const QRectF& bounds);
// Where a label of text width `textWidth` is drawn: the ruler's text strip,
// or for a centred one four text widths around its anchor.
QRectF NumberedLabelRect(const SRulerLabel& label, double textWidth, const QRectF& bounds);

struct STick {
    double x = 0;
    bool isLong = false;
};
// Long ticks at both ends and at the critical level (when inside), short ones every six points.
std::vector<STick> CriticalRulerTicks(const QRectF& bounds, double criticalFraction);
// The row the ticks rise from: the top of the column row.
double TickRowY(const QRectF& bounds);

}  // namespace levelgauge
