#include "tools/ui/DiffMarkers.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace diffmarkers {

namespace {

const QColor kLeftColour(0x3a, 0x6e, 0xc8);
const QColor kRightColour(0x2f, 0x9a, 0x4f);
const QColor kChangedColour(0xc8, 0x3a, 0x3a);
const QColor kEmptyColour(0x80, 0x80, 0x80);

QPixmap Canvas() {
    QPixmap pixmap(kMarkerSize, kMarkerSize);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A triangle with its tip at `tip` and its base at `base` (x positions).
void Triangle(QPainter& painter, qreal tip, qreal base, const QColor& colour) {
    QPainterPath path;
    path.moveTo(tip, kMarkerSize / 2.0);
    path.lineTo(base, 3);
    path.lineTo(base, kMarkerSize - 3);
    path.closeSubpath();
    painter.fillPath(path, colour);
}

// Pointing to the side that has the line.
QIcon Arrow(bool left, const QColor& colour) {
    QPixmap pixmap = Canvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    Triangle(painter, left ? 3 : kMarkerSize - 3, left ? kMarkerSize - 4 : 4, colour);
    return QIcon(pixmap);
}

// Two arrows facing apart: the line differs on the two sides.
QIcon Changed() {
    QPixmap pixmap = Canvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    Triangle(painter, 1, 7, kChangedColour);
    Triangle(painter, kMarkerSize - 1, kMarkerSize - 7, kChangedColour);
    return QIcon(pixmap);
}

// A dashed frame: nothing chosen yet.
QIcon Empty() {
    QPixmap pixmap = Canvas();
    QPainter painter(&pixmap);
    QPen pen(kEmptyColour);
    pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    painter.drawRect(2, 1, kMarkerSize - 5, kMarkerSize - 3);
    return QIcon(pixmap);
}

}  // namespace

QIcon Named(const QString& name) {
    if (name == QLatin1String("diffL")) return Arrow(true, kLeftColour);
    if (name == QLatin1String("diffR")) return Arrow(false, kRightColour);
    if (name == QLatin1String("diff0")) return Changed();
    if (name == QLatin1String("diff_brws")) return Empty();
    return {};
}

}  // namespace diffmarkers
