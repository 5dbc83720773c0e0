/*
 * Computes where the gauge's columns, swatch, labels and ticks go, and leaves the drawing to the
 * caller. Divide makes the split for both the image and the swatch style, and AtOrAboveCritical
 * picks the colour for both. Levels arrive as percentages and are divided by 100 before they reach
 * Divide, while the critical line and ticks take a fraction directly.
 */
#include "controls/logic/LevelGauge.h"

#include <algorithm>
#include <cmath>

namespace levelgauge {

namespace {

constexpr double kSwatchInset = 1;
constexpr double kAutoDarkening = 0.5;
constexpr int kFirstNumberedRuler = 2;
constexpr int kFewestNumberedPositions = 3;
// Both ends' long ticks are three points thick.
constexpr int kEndTickWidth = 3;

// Cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
int Whole(double value) { return int(std::trunc(value)); }

}  // namespace

bool AtOrAboveCritical(const SLevels& levels) { return levels.valuePercent >= levels.criticalPercent; }

const char* ColumnImageName(EColumnImage image) {
    switch (image) {
        case EColumnImage::kBelowCritical: return "LIg";
        case EColumnImage::kAtOrAboveCritical: return "LIy";
        case EColumnImage::kEmpty: return "LIs";
    }
    return "LIs";
}

SParts Divide(const QRectF& rect, double fraction) {
    // A value over 100 percent fills the whole width and leaves an empty part of width 0. The
    // width must not be negative, since std::clamp needs its lower limit first.
    const double amount = std::clamp(rect.width() * fraction, 0.0, rect.width());
    SParts parts;
    parts.filled = QRectF(rect.left(), rect.top(), amount, rect.height());
    parts.empty = QRectF(rect.left() + amount, rect.top(), rect.width() - amount, rect.height());
    return parts;
}

SColumnRow ImageColumns(const SLevels& levels, const QRectF& bounds) {
    const SParts parts = Divide(bounds, levels.valuePercent / 100.0);
    SColumnRow row;
    // Whole part of (h − 16) down from the top: the row ends at the bottom edge.
    row.top = bounds.top() + Whole(bounds.height() - kColumnHeight);
    // Both runs truncate the same split point, so they meet without gap or overlap: 50 percent of
    // a width of 101 from 0 splits at 50.5, giving 0 to 50 and 50 to 101.
    row.filled = {Whole(parts.filled.left()), Whole(parts.filled.right()),
                  AtOrAboveCritical(levels) ? EColumnImage::kAtOrAboveCritical : EColumnImage::kBelowCritical};
    row.empty = {Whole(parts.empty.left()), Whole(parts.empty.right()), EColumnImage::kEmpty};
    return row;
}

double CriticalLineX(const QRectF& bounds, double criticalFraction) {
    return bounds.left() + bounds.width() * criticalFraction;
}

SSwatch Swatch(const SLevels& levels, bool autoColor, const QRectF& bounds) {
    SSwatch swatch;
    const double fraction = levels.valuePercent / 100.0;
    swatch.parts = Divide(bounds.adjusted(kSwatchInset, kSwatchInset, -kSwatchInset, -kSwatchInset), fraction);
    // Red takes precedence over the automatic colour; with neither, the default green stays.
    if (AtOrAboveCritical(levels)) swatch.fill = ESwatchFill::kRed;
    else if (autoColor) swatch.fill = ESwatchFill::kAuto;
    // Falls from 1 when empty to 0.75 at half and 0.5 when full.
    swatch.autoBrightness = 1.0 - kAutoDarkening * fraction;
    return swatch;
}

ERulerKind RulerKind(int valueRuler) {
    if (valueRuler <= 0) return ERulerKind::kNone;
    if (valueRuler < kFirstNumberedRuler) return ERulerKind::kCritical;
    return ERulerKind::kNumbered;
}

std::vector<SRulerLabel> NumberedRuler(int positions, float minimum, float step, const QRectF& bounds) {
    std::vector<SRulerLabel> labels;
    // This also keeps the division by positions - 1 below away from zero.
    if (positions < kFewestNumberedPositions) return labels;
    // The step is truncated before it is multiplied, so labels stay evenly spaced: a step of 2.5
    // over 5 positions reads 2, 4, 6 and 8.
    const int wholeStep = Whole(step);
    labels.push_back({QString::number(Whole(minimum)), EAlign::kLeft, bounds.left()});
    labels.push_back({QString::number((positions - 1) * wholeStep), EAlign::kRight, bounds.right()});
    if (step <= 0) return labels;
    const double spacing = bounds.width() / (positions - 1);
    double position = bounds.left();
    for (int i = 1; i <= positions - 2; ++i) {
        // With 5 positions over a width of 100 from 0, the spacing is 25 and the anchors are 26,
        // 51 and 76.
        position += spacing;
        labels.push_back({QString::number(i * wholeStep), EAlign::kCentre, position + 1});
    }
    return labels;
}

QRectF NumberedLabelRect(const SRulerLabel& label, double textWidth, const QRectF& bounds) {
    const double top = bounds.top() - kRulerTextLift;
    if (label.align != EAlign::kCentre) return QRectF(bounds.left(), top, bounds.width(), bounds.height());
    // (p − 2 × tw + 1, 4 × tw): centred on p + 1, the anchor.
    return QRectF(label.anchorX - 2 * textWidth, top, 4 * textWidth, bounds.height());
}

std::vector<STick> CriticalRulerTicks(const QRectF& bounds, double criticalFraction) {
    std::vector<STick> ticks;
    const double x = bounds.left(), w = bounds.width();
    for (int i = 0; i < kEndTickWidth; ++i) ticks.push_back({x + i, true});
    // The right end thickens inwards, from x + w back to x + w - 2, mirroring the left end.
    for (int i = 0; i < kEndTickWidth; ++i) ticks.push_back({x + w - i, true});
    // Strict at both ends, because a level of 0 or 1 would fall on the end ticks.
    if (criticalFraction > 0 && criticalFraction < 1) {
        const double c = x + w * criticalFraction;
        for (int i = 0; i < kEndTickWidth; ++i) ticks.push_back({c + i, true});
    }
    // The limit lies two points past the right edge, so a last tick may stand just outside: a
    // width of 97 from 0 still gets one at 98.
    for (double tick = x + kFirstShortTick; tick < x + w + 2; tick += kShortTickSpacing) ticks.push_back({tick, false});
    return ticks;
}

// Default levels will do, because the row's top depends on the bounds alone.
double TickRowY(const QRectF& bounds) { return ImageColumns({}, bounds).top; }

}  // namespace levelgauge
