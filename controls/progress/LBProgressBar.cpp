/*
 * Keeps the bar's value, range, radius and colours, and paints them through
 * progressbar::ProgressDrawing, which answers whether track and bar are drawn and where. The bar
 * is shaded with fColor1 and fColor2, which setIndeterminate copies from the pair of the mode it
 * enters. Changing a stored pair therefore does not alter the drawn colours by itself.
 */
#include "controls/progress/LBProgressBar.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The platform grey of the track and the blue pair of determinate mode.
const QColor kTrackGrey = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
const QColor kBlueStart = QColor(160, 200, 255);
const QColor kBlueEnd = QColor(80, 200, 255);

void FillRounded(QPainter& painter, const QRectF& rect, int radius, const QBrush& brush) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, brush);
}

}  // namespace

LBProgressBar::LBProgressBar(QWidget* parent) : QWidget(parent) {
    // Bars made in code get the same set-up as the template bars.
    fRadius = progressbar::kDefaultRadius;
    fBarColor = kTrackGrey;
    fColorA1 = kBlueStart;
    fColorA2 = kBlueEnd;
    fColorAnim1 = fColorA1;
    fColorAnim2 = fColorA2;
    fAnimate = false;
    fIndeterminate = false;
    // Switched on and off again because setIndeterminate returns early when the mode is unchanged.
    // A single call with false would leave fColor1 and fColor2 unset. The pairs above must be
    // assigned first, since these calls copy them.
    setIndeterminate(true);
    setIndeterminate(false);
}

void LBProgressBar::setDoubleValue(double value) {
    fValue = value;
    update();
}

void LBProgressBar::setMinValue(double value) {
    fMinimum = value;
    update();
}

void LBProgressBar::setMaxValue(double value) {
    fMaximum = value;
    update();
}

void LBProgressBar::setIndeterminate(bool on) {
    if (on == fIndeterminate) {
        return;
    }
    if (on) {
        fColor1 = fColorAnim1;
        fColor2 = fColorAnim2;
    } else {
        fColor1 = fColorA1;
        fColor2 = fColorA2;
        // Reached only on a real change of mode, so repeating the determinate mode keeps the
        // current value.
        fValue = 0;
    }
    fIndeterminate = on;
    update();
}

void LBProgressBar::setIRadius(int radius) {
    fRadius = radius;
    update();
}

void LBProgressBar::setIBarColor(const QColor& color) {
    fBarColor = color;
    update();
}

void LBProgressBar::CopySettingsFrom(const LBProgressBar& other) {
    // Goes through the setter so that the drawn colours follow the mode, taken from this bar's own
    // pairs. Value, radius and colours of the other bar are not copied.
    setIndeterminate(other.isIndeterminate());
    fMinimum = other.fMinimum;
    fMaximum = other.fMaximum;
    setGeometry(other.geometry());
    setSizePolicy(other.sizePolicy());
}

void LBProgressBar::paintEvent(QPaintEvent* event) {
    const progressbar::SProgressDrawing drawing = progressbar::ProgressDrawing(
        fValue, fMinimum, fMaximum, QSizeF(size()), event->rect().height());
    if (!drawing.track) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The track goes first, so the bar is painted over it with the same corner radius.
    FillRounded(painter, drawing.trackRect, fRadius, fBarColor);
    if (!drawing.bar) {
        return;
    }
    // Shaded from the first colour at the bottom to the second at the top.
    QLinearGradient gradient(drawing.barRect.bottomLeft(), drawing.barRect.topLeft());
    gradient.setColorAt(0, fColor1);
    gradient.setColorAt(1, fColor2);
    FillRounded(painter, drawing.barRect, fRadius, gradient);
}
