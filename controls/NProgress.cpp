/*
 * Draws a gauge from its stored levels, either as a filled swatch or as a row of column images.
 * The painter hands the levels and the widget's bounds to the geometry functions and draws what
 * they return. The image style needs its images fetched when it is switched on, and it alone draws
 * the ruler and the critical line. The value and the critical level are each held as a fraction
 * and as a percentage, and one setter writes both forms.
 */
#include "controls/NProgress.h"

#include <QFontDatabase>
#include <QPaintEvent>
#include <QPainter>

#include "controls/ControlImages.h"

using namespace levelgauge;

namespace {

constexpr double kRulerGrey = 0.37;
constexpr int kRulerPoints = 10;
constexpr const char* kNumberedFont = "Lucida Grande";
constexpr const char* kCriticalFont = "Arial";
constexpr double kCriticalLabelGap = 6;

QColor RulerColour() { return QColor::fromRgbF(kRulerGrey, kRulerGrey, kRulerGrey, 1); }

// The named family where the desktop has it, else the application's font, at 10 points.
QFont RulerFont(const char* family) {
    // Qt would quietly substitute some other font for a missing family, so the list is checked
    // first and the default font is chosen on purpose.
    QFont font = QFontDatabase::families().contains(QLatin1String(family)) ? QFont(QLatin1String(family)) : QFont();
    font.setPointSize(kRulerPoints);
    return font;
}

Qt::Alignment Alignment(EAlign align) {
    switch (align) {
        case EAlign::kLeft: return Qt::AlignLeft | Qt::AlignTop;
        case EAlign::kRight: return Qt::AlignRight | Qt::AlignTop;
        case EAlign::kCentre: return Qt::AlignHCenter | Qt::AlignTop;
    }
    // Reached only by a value outside the enumeration; it gives such a value the left alignment.
    return Qt::AlignLeft | Qt::AlignTop;
}

}  // namespace

NProgress::NProgress(QWidget* parent) : QWidget(parent) {
    // The automatic colour keeps the hue, saturation and alpha of pure green; the swatch supplies
    // its brightness at each paint.
    const QColor green(Qt::green);
    iHue = float(green.hueF());
    iSaturation = float(green.saturationF());
    iBrightness = float(green.valueF());
    iAlpha = float(green.alphaF());
}

void NProgress::SetValue(float percent) {
    // For 45 the fraction is 0.45, which Value() returns, and the percentage 45 goes to the levels
    // that both styles draw from. The two must change together, or the reported value and the
    // picture drift apart.
    iValue = percent / 100;
    iValues.valuePercent = percent;
    update();
}

void NProgress::SetCritical(float percent) {
    // The fraction places the critical line, its ticks and its label, while the percentage is what
    // the levels carry for the choice of colour or image. Updating only one would put the mark
    // where the colour does not change.
    iCritical = percent / 100;
    iValues.criticalPercent = percent;
}

void NProgress::SetRulerValueMin(float minimum, float step) {
    iMinRulerVal = minimum;
    iStepRulerVal = step;
}

void NProgress::SetLabelMin(const QString& minimum, const QString& maximum, const QString& critical) {
    iMinLabel = minimum;
    iMaxLabel = maximum;
    iCriticalLabel = critical;
}

void NProgress::SetLIStyle(bool on) {
    iLIStyle = on;
    if (!on) {
        // Null images make ImagesLoaded() false, so the next switch to this style fetches them
        // again.
        iLIg = iLIr = iLIs = QImage();
        return;
    }
    // The fetch is skipped only if none of the images is null; a single null one makes the next
    // call fetch the whole set again.
    if (ImagesLoaded()) return;
    iLIg = ControlImage(QLatin1String(ColumnImageName(EColumnImage::kBelowCritical)));
    iLIr = ControlImage(QLatin1String(ColumnImageName(EColumnImage::kAtOrAboveCritical)));
    iLIs = ControlImage(QLatin1String(ColumnImageName(EColumnImage::kEmpty)));
}

void NProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bounds = rect();
    if (iLIStyle) DrawImages(painter, bounds);
    else DrawSwatch(painter, bounds);
}

void NProgress::DrawSwatch(QPainter& painter, const QRectF& bounds) {
    const SSwatch swatch = Swatch(iValues, iAutoColor, bounds);
    painter.setPen(QColor(Qt::darkGray));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so without
    // the -1 its right and bottom edges would fall outside the widget.
    painter.drawRect(bounds.adjusted(0, 0, -1, -1));
    QColor fill(Qt::green);
    if (swatch.fill == ESwatchFill::kRed) fill = QColor(Qt::red);
    if (swatch.fill == ESwatchFill::kAuto) fill = QColor::fromHsvF(iHue, iSaturation, swatch.autoBrightness, iAlpha);
    painter.fillRect(swatch.parts.filled, fill);
    painter.fillRect(swatch.parts.empty, QColor::fromRgbF(iBackground, iBackground, iBackground, 1));
}

void NProgress::DrawImages(QPainter& painter, const QRectF& bounds) {
    const SColumnRow row = ImageColumns(iValues, bounds);
    const QImage& filled = row.filled.image == EColumnImage::kBelowCritical ? iLIg : iLIr;
    // Source mode copies each column's pixels, alpha included, instead of blending them with what
    // is there. The mode is put back after the columns so that the lines and text blend as usual.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The end is not drawn: from 0 to 3 puts images at 0, 1 and 2, and equal ends draw nothing.
    for (int x = row.filled.from; x < row.filled.to; ++x) painter.drawImage(QPointF(x, row.top), filled);
    for (int x = row.empty.from; x < row.empty.to; ++x) painter.drawImage(QPointF(x, row.top), iLIs);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The style sets no colour of its own for the edges. The upper line frames the column row
    // rather than the view's top, where the ruler's numbers stand.
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(QLineF(bounds.left(), bounds.bottom() - 1, bounds.right(), bounds.bottom() - 1));
    painter.drawLine(QLineF(bounds.left(), row.top - 1, bounds.right(), row.top - 1));
    switch (RulerKind(iValueRuler)) {
        case ERulerKind::kNone: break;
        case ERulerKind::kCritical: DrawCriticalRuler(painter, bounds); break;
        case ERulerKind::kNumbered: DrawNRuler(painter, bounds); break;
    }
    // Drawn last, so the red line lies over the columns, the edge lines and the ruler.
    if (iShowCritical) {
        const double x = CriticalLineX(bounds, iCritical);
        painter.setPen(QColor(Qt::red));
        painter.drawLine(QLineF(x, row.top - 1, x, bounds.bottom()));
    }
}

void NProgress::DrawNRuler(QPainter& painter, const QRectF& bounds) {
    painter.setFont(RulerFont(kNumberedFont));
    painter.setPen(RulerColour());
    // The metrics copy the painter's font at this moment, so they come after setFont. Each label's
    // width in that font is needed to place it.
    const QFontMetricsF metrics(painter.font());
    for (const SRulerLabel& label : NumberedRuler(iValueRuler, iMinRulerVal, iStepRulerVal, bounds)) {
        const QRectF place = NumberedLabelRect(label, metrics.horizontalAdvance(label.text), bounds);
        painter.drawText(place, int(Alignment(label.align)), label.text);
    }
}

void NProgress::DrawCriticalRuler(QPainter& painter, const QRectF& bounds) {
    painter.setPen(RulerColour());
    // The ticks stand on this row and rise from it: y grows downwards, so a tick's length is
    // subtracted.
    const double top = TickRowY(bounds);
    for (const STick& tick : CriticalRulerTicks(bounds, iCritical))
        painter.drawLine(QLineF(tick.x, top, tick.x, top - (tick.isLong ? kLongTick : kShortTick)));
    painter.setFont(RulerFont(kCriticalFont));
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetricsF metrics(painter.font());
    double y = bounds.top();
    if (!iMinLabel.isEmpty()) {
        y = bounds.top() - (metrics.height() + kCriticalLabelGap);
        painter.drawText(QRectF(bounds.left(), y, bounds.width(), bounds.height()), Qt::AlignLeft | Qt::AlignTop,
                         iMinLabel);
    }
    if (!iMaxLabel.isEmpty())
        painter.drawText(QRectF(bounds.left(), y, bounds.width(), bounds.height()), Qt::AlignRight | Qt::AlignTop,
                         iMaxLabel);
    if (!iCriticalLabel.isEmpty()) {
        const double width = metrics.horizontalAdvance(iCriticalLabel);
        const double centre = CriticalLineX(bounds, iCritical);
        // The box is four text widths wide with the critical line in its middle: a width of 20 at
        // 100 gives a box from 60 to 140, and the centred text runs from 90 to 110.
        painter.drawText(QRectF(centre - 2 * width, y, 4 * width, bounds.height()), Qt::AlignHCenter | Qt::AlignTop,
                         iCriticalLabel);
    }
}
