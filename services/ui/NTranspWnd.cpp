/*
 * Draws a dark rounded panel in a frameless window and lets the pointer move it. The view fills
 * the window and does not handle the mouse, so presses on it pass up to the window, which moves
 * itself.
 */
#include "services/ui/NTranspWnd.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

// Shared by the painted panel and the window's mask, whose outlines must agree.
constexpr int kCornerRadius = 12;
const QColor kPanelColour(20, 20, 20, 210);

}  // namespace

NTranspView::NTranspView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
}

void NTranspView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPanelColour);
    painter.drawRoundedRect(rect(), kCornerRadius, kCornerRadius);
}

NTranspWnd::NTranspWnd(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), fContent(new NTranspView(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fContent);
}

void NTranspWnd::mousePressEvent(QMouseEvent* event) {
    // The pointer's distance from the window's corner stays fixed during a drag. With the window
    // at (100, 50), a press at (130, 80) gives (30, 30); moving to (200, 100) then puts the window
    // at (170, 70).
    fDragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void NTranspWnd::mouseMoveEvent(QMouseEvent* event) {
    // In a move event button() names no button; the held ones are in buttons().
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - fDragOffset);
}

void NTranspWnd::resizeEvent(QResizeEvent* event) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(event->size())), kCornerRadius, kCornerRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
    QWidget::resizeEvent(event);
}
