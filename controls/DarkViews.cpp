/*
 * Paints the dark surfaces and lets the pop-up panel be dragged. The nine-image views build part
 * names from the prefix their class returns, measure those images, hand the sizes to the layout
 * and stretch each image into its rectangle. MDBorderlessWindow wraps an MDBlackTransparentView,
 * which remembers the pointer and the window's frame at the press and moves the whole window from
 * them until the release.
 */
#include "controls/DarkViews.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include "controls/ControlImages.h"

std::array<QString, kNineParts> NinePartImageNames(const QString& prefix) {
    // The order runs column by column, bottom to top, and must match ENinePart, since names, sizes
    // and rectangles are paired by index alone.
    static const char* const kParts[kNineParts] = {"LB", "LM", "LT", "MB", "MM", "MT", "RB", "RM", "RT"};
    std::array<QString, kNineParts> names;
    for (int i = 0; i < kNineParts; ++i) names[i] = prefix + QLatin1String(kParts[i]);
    return names;
}

HMBlkContViewPopup::HMBlkContViewPopup(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

NinePartSizes HMBlkContViewPopup::PartSizes() const {
    NinePartSizes sizes;
    const auto names = NinePartImageNames(ImagePrefix());
    for (int i = 0; i < kNineParts; ++i) sizes[i] = ControlImage(names[i]).size();
    return sizes;
}

void HMBlkContViewPopup::paintEvent(QPaintEvent* event) {
    const auto names = NinePartImageNames(ImagePrefix());
    const NinePartRects rects = NinePartLayout(PartSizes(), size());
    QPainter painter(this);
    for (int i = 0; i < kNineParts; ++i) {
        const QImage& image = ControlImage(names[i]);
        // A part smaller than nothing, or outside the dirty area, is skipped.
        if (image.isNull() || rects[i].isEmpty() || !event->rect().intersects(rects[i])) continue;
        painter.drawImage(rects[i], image);
    }
}

HMBlkWindow::HMBlkWindow(QWidget* parent) : QWidget(parent) {}

MDBlackTransparentView::MDBlackTransparentView(QWidget* parent) : QWidget(parent) {}

void MDBlackTransparentView::paintEvent(QPaintEvent*) {
    constexpr double kRadius = 5;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath whole;
    whole.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(whole, iDrawTitle ? QColor::fromRgbF(0.1, 0.1, 0.1) : QColor(Qt::black));
    if (!iDrawTitle) return;
    QPainterPath upper;
    // The black shape stops 45 points above the bottom and leaves the lighter fill showing there:
    // at a height of 200 it covers the upper 155.
    upper.addRoundedRect(QRectF(0, 0, width(), height() - kPanelTitleBand), kRadius, kRadius);
    painter.fillPath(upper, Qt::black);
}

void MDBlackTransparentView::mousePressEvent(QMouseEvent* event) {
    if (iAllowMove) {
        _startLocation = event->globalPosition().toPoint();
        _startWindowFrame = window()->frameGeometry();
        _isDragging = true;
    }
    QWidget::mousePressEvent(event);
}

void MDBlackTransparentView::mouseMoveEvent(QMouseEvent* event) {
    if (!_isDragging) return;
    const QScreen* screen = window()->screen() ? window()->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // The origin is worked out from the values at the press, not from the previous move, so small
    // steps cannot add up to a drift. Of the screen, only the top and bottom are passed as limits.
    const QPoint origin = PanelDragOrigin(_startWindowFrame, _startLocation, event->globalPosition().toPoint(),
                                          available.top(), available.bottom());
    if (origin != window()->pos()) window()->move(origin);
}

void MDBlackTransparentView::mouseReleaseEvent(QMouseEvent*) {
    _startWindowFrame = QRect();
    _startLocation = QPoint();
    _isDragging = false;
}

MDBorderlessWindow::MDBorderlessWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), fContent(new MDBlackTransparentView(this)) {
    // Leaves the corners outside the content's rounded shape see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowOpacity(kBorderlessPanelOpacity);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fContent);
}

void MDBorderlessWindow::OrderFront() {
    // Directly connected slots finish before show runs, so whatever they change is in place when
    // the panel appears.
    emit windowWillOpen();
    show();
    raise();
}
