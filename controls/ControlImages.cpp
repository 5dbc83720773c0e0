/*
 * Looks up a picture by name and paints one in code when no usable file is found. ControlImage
 * asks the cache; on a miss Load tries the file, then picks a drawing routine from the start of
 * the name, and the routine reads the rest for part, state or colour. The name is thus the whole
 * input, and a new one without a file must fit a prefix tested in Load or it yields a null image.
 */
#include "controls/ControlImages.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include "platform/StringTable.h"

namespace {

constexpr int kCorner = 8;      // side of a drawn corner piece
constexpr int kDrawnEdge = 8;   // thickness of a drawn edge piece
constexpr int kScrollerWidth = 15;
constexpr int kGaugeColumnHeight = 16;
constexpr int kMainProgressColumnHeight = 8;

// The colours of the three dark image sets: window, drawer, panel.
QColor DarkFill(const QString& name) {
    if (name.startsWith(QStringLiteral("blkDrawer"))) return QColor(0x26, 0x26, 0x26);
    if (name.startsWith(QStringLiteral("blkPanel"))) return QColor(0x33, 0x33, 0x36);
    return QColor(0x1c, 0x1c, 0x1e);
}

// One of the nine parts: corners rounded, edges with a lighter rim line.
QImage DrawNinePart(const QString& name) {
    // The last two letters are the column (L, M, R) and the row (T, M, B). Load sends only names
    // that start with "blk" here, so there are two letters to read.
    const QString part = name.right(2);
    const bool cornerX = part[0] != u'M';
    const bool cornerY = part[1] != u'M';
    QImage image(cornerX ? kCorner : kDrawnEdge, cornerY ? kCorner : kDrawnEdge, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = DarkFill(name);
    if (part == QStringLiteral("MM")) {
        painter.fillRect(image.rect(), fill);
        return image;
    }
    // Draw a rounded rectangle of 3x the corner size and keep the piece that
    // falls on this part, so corners and edges meet without seams.
    const int big = kCorner * 3;
    // Shifts the 24-point square so that the wanted piece lands on the 8-point image. For L the
    // offset is 0 and the left edge shows; for R it is -(24 - 8) = -16, so the square ends at the
    // image's right side; for M it is -8, which puts both ends outside.
    const int ox = part[0] == u'L' ? 0 : part[0] == u'R' ? -(big - image.width()) : -kCorner;
    const int oy = part[1] == u'T' ? 0 : part[1] == u'B' ? -(big - image.height()) : -kCorner;
    QPainterPath path;
    // The half-point inset centres the 1-point rim on a pixel row, and the radius of 6 keeps the
    // curve inside the 8-point corner piece.
    path.addRoundedRect(QRectF(ox + 0.5, oy + 0.5, big - 1, big - 1), 6, 6);
    painter.fillPath(path, fill);
    painter.setPen(QPen(QColor(255, 255, 255, 40), 1));
    painter.drawPath(path);
    return image;
}

QImage DrawScrollerPiece(const QString& name) {
    const bool knob = name.contains(QStringLiteral("Knob"));
    const bool pressed = name.endsWith(QStringLiteral("Selected"));
    // The scroller lays itself out from these image sizes, so a new height here moves its parts.
    // The last value, 15, is for the arrow buttons, whose names end in neither VT nor VM.
    const int height = knob ? (name.endsWith(QStringLiteral("VM")) ? 4 : 6)
                            : name.endsWith(QStringLiteral("VT")) ? 6
                            : name.endsWith(QStringLiteral("VM")) ? 8 : 15;
    const int width = knob ? kScrollerWidth - 2 : kScrollerWidth;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (knob) {
        // Each body is taller than its image and is cut off where the next piece joins. The top
        // piece is 6 high with a body from y 1 to 13, so just its rounded top shows; the bottom
        // piece's body runs from -6 to 5.
        QRectF body(2, name.endsWith(QStringLiteral("VT")) ? 1 : -4, width - 4, height + 6);
        if (name.endsWith(QStringLiteral("VM"))) body = QRectF(2, -2, width - 4, height + 4);
        if (name.endsWith(QStringLiteral("VB"))) body = QRectF(2, -6, width - 4, height + 5);
        QPainterPath path;
        path.addRoundedRect(body, 4, 4);
        painter.fillPath(path, QColor(0x8a, 0x8a, 0x90));
        return image;
    }
    painter.fillRect(image.rect(), pressed ? QColor(0x50, 0x50, 0x55) : QColor(0x2a, 0x2a, 0x2d));
    if (name.contains(QStringLiteral("Up")) || name.contains(QStringLiteral("Down"))) {
        const bool up = name.contains(QStringLiteral("Up"));
        QPolygonF arrow;
        const double cx = width / 2.0, cy = height / 2.0;
        if (up) arrow << QPointF(cx - 4, cy + 2) << QPointF(cx + 4, cy + 2) << QPointF(cx, cy - 3);
        else arrow << QPointF(cx - 4, cy - 2) << QPointF(cx + 4, cy - 2) << QPointF(cx, cy + 3);
        painter.setBrush(QColor(0xc8, 0xc8, 0xcc));
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(arrow);
    }
    return image;
}

// A column of the level gauge: one point wide, shaded from top to bottom.
QImage DrawGaugeColumn(const QString& name) {
    QColor top(0xd8, 0xd8, 0xd8), bottom(0xa8, 0xa8, 0xa8);
    // Other LI names keep the grey.
    if (name == QStringLiteral("LIg")) top = QColor(0x9c, 0xe6, 0x7a), bottom = QColor(0x3c, 0xa8, 0x28);
    if (name == QStringLiteral("LIy")) top = QColor(0xff, 0xc8, 0x5a), bottom = QColor(0xe0, 0x50, 0x1e);
    QImage image(1, kGaugeColumnHeight, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kGaugeColumnHeight; ++y) {
        // Dividing by the height less one makes the last row reach the bottom colour exactly: y 0
        // gives t 0 and y 15 gives 15 / 15 = 1. The height must therefore stay above 1.
        const double t = double(y) / (kGaugeColumnHeight - 1);
        image.setPixelColor(0, y, QColor::fromRgbF(top.redF() + (bottom.redF() - top.redF()) * t,
                                                   top.greenF() + (bottom.greenF() - top.greenF()) * t,
                                                   top.blueF() + (bottom.blueF() - top.blueF()) * t));
    }
    return image;
}

// A column of the slim window progress bar: one point wide, lighter at the top.
QImage DrawMainProgressColumn(const QString& name) {
    QColor top(0x9a, 0xc4, 0xf8), bottom(0x2a, 0x6c, 0xd0);  // filled
    if (name == QStringLiteral("mainProg0")) top = QColor(0xc8, 0xc8, 0xc8), bottom = QColor(0xe8, 0xe8, 0xe8);
    if (name == QStringLiteral("mainProgInact0")) top = QColor(0x9a, 0x9a, 0x9a), bottom = QColor(0xb4, 0xb4, 0xb4);
    if (name == QStringLiteral("mainProgWhite0")) top = QColor(0xf4, 0xf4, 0xf4), bottom = QColor(0xff, 0xff, 0xff);
    QImage image(1, kMainProgressColumnHeight, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kMainProgressColumnHeight; ++y) {
        const double t = double(y) / (kMainProgressColumnHeight - 1);
        image.setPixelColor(0, y, QColor::fromRgbF(top.redF() + (bottom.redF() - top.redF()) * t,
                                                   top.greenF() + (bottom.greenF() - top.greenF()) * t,
                                                   top.blueF() + (bottom.blueF() - top.blueF()) * t));
    }
    return image;
}

// The status icon's pictures: a shaded disc in the queue state's colour;
// busy with failures is half yellow, half red.
QImage DrawStatusPicture(const QString& name) {
    constexpr int kSide = 32;
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(3, 3, kSide - 6, kSide - 6);
    const auto shaded = [&](const QColor& colour) {
        // The light centre sits 4 points up and left of the disc's own, at (12, 12), which gives
        // the shading its direction.
        QRadialGradient gradient(disc.center() - QPointF(4, 4), disc.width() * 0.7);
        gradient.setColorAt(0, colour.lighter(150));
        gradient.setColorAt(1, colour.darker(115));
        return QBrush(gradient);
    };
    painter.setPen(QPen(QColor(0, 0, 0, 150), 1.5));
    if (name == QStringLiteral("status_yellow_red")) {
        painter.setBrush(shaded(QColor(0xf5, 0xc2, 0x00)));
        // Qt counts pie angles in sixteenths of a degree, counterclockwise from three o'clock.
        // Starting at 90 degrees and sweeping 180 fills the left half yellow; the second pie
        // starts at 270 and fills the right half red.
        painter.drawPie(disc, 90 * 16, 180 * 16);
        painter.setBrush(shaded(QColor(0xe0, 0x30, 0x28)));
        painter.drawPie(disc, 270 * 16, 180 * 16);
        return image;
    }
    QColor colour(0x2e, 0xb8, 0x4a);  // green
    if (name == QStringLiteral("status_yellow")) colour = QColor(0xf5, 0xc2, 0x00);
    if (name == QStringLiteral("status_red")) colour = QColor(0xe0, 0x30, 0x28);
    painter.setBrush(shaded(colour));
    painter.drawEllipse(disc);
    return image;
}

QImage Load(const QString& name) {
    const QString file = QString::fromStdString(plat::ResourceDir()) + QStringLiteral("/images/") + name +
                         QStringLiteral(".png");
    QImage image;
    // A file that exists but cannot be read as an image falls through to the drawn version.
    if (QFile::exists(file) && image.load(file)) return image;
    // Must come before the general "blk" test below, which would match scroller names too and draw
    // them as nine-part pieces.
    if (name.startsWith(QStringLiteral("blkScroller"))) return DrawScrollerPiece(name);
    if (name.startsWith(QStringLiteral("LI"))) return DrawGaugeColumn(name);
    if (name.startsWith(QStringLiteral("mainProg"))) return DrawMainProgressColumn(name);
    if (name.startsWith(QStringLiteral("status_"))) return DrawStatusPicture(name);
    if (name.startsWith(QStringLiteral("blk"))) return DrawNinePart(name);
    return {};
}

}  // namespace

const QImage& ControlImage(const QString& name) {
    static QHash<QString, QImage> cache;
    auto found = cache.find(name);
    // Whatever Load returns is stored, a null image too, so a picture file added later is not seen
    // until the program starts again.
    if (found == cache.end()) found = cache.insert(name, Load(name));
    return *found;
}
