/*
 * Turns scroll positions into a remembered spot and back, so that a resize can restore what was at
 * the middle. Scrolling reaches Follow, which reads the bars into mLookingAt; centerDocument goes
 * the other way and writes mLookingAt to the bars. The flag fCentring keeps the two from feeding
 * each other: while it is set, Follow leaves the spot alone.
 */
#include "controls/AGCenteringClipView.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>

#include "controls/logic/Geometry.h"

AGCenteringClipView::AGCenteringClipView(QWidget* parent) : QScrollArea(parent) {
    setAlignment(Qt::AlignCenter);
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
}

void AGCenteringClipView::centerDocument() {
    if (!widget()) return;
    const QSize document = widget()->size();
    const QSize view = viewport()->size();
    // Each setValue may scroll at once and so call Follow between the two axes; the flag stops a
    // half-moved view from overwriting mLookingAt.
    fCentring = true;
    const SCenteredAxis x = CenterAxis(document.width(), view.width(), mLookingAt.x());
    const SCenteredAxis y = CenterAxis(document.height(), view.height(), mLookingAt.y());
    horizontalScrollBar()->setValue(static_cast<int>(std::max(0.0, x.position)));
    verticalScrollBar()->setValue(static_cast<int>(std::max(0.0, y.position)));
    mLookingAt = QPointF(x.lookingAt, y.lookingAt);
    fCentring = false;
}

void AGCenteringClipView::Follow() {
    if (fCentring || !widget()) return;
    const QSize document = widget()->size();
    const QSize view = viewport()->size();
    mLookingAt = QPointF(ConstrainAxis(document.width(), view.width(), horizontalScrollBar()->value()).lookingAt,
                         ConstrainAxis(document.height(), view.height(), verticalScrollBar()->value()).lookingAt);
}

void AGCenteringClipView::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    Follow();
}

void AGCenteringClipView::resizeEvent(QResizeEvent* event) {
    // The platform's own handling scrolls and would move the remembered spot.
    const QPointF kept = mLookingAt;
    fCentring = true;
    QScrollArea::resizeEvent(event);
    fCentring = false;
    mLookingAt = kept;
    // Runs last, with the old spot back in place and the viewport at its new size.
    centerDocument();
}

bool AGCenteringClipView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Paint) {
        QPainter painter(viewport());
        QLinearGradient gradient(0, 0, 0, viewport()->height());
        gradient.setColorAt(0, QColor::fromRgbF(0.8431, 0.8667, 0.8941));
        gradient.setColorAt(1, QColor::fromRgbF(0.6078, 0.6275, 0.6627));
        painter.fillRect(viewport()->rect(), gradient);
        // Ends the paint here, so the base class does not handle it as well.
        return true;
    }
    return QScrollArea::viewportEvent(event);
}
