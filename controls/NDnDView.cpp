/*
 * Lets two callbacks decide on a drag: one names the action to offer on entry, the other takes the
 * data on the drop. A callback that is not set counts as a refusal. One flag, set on entry and
 * cleared on leave or drop, carries the answer to the painter.
 */
#include "controls/NDnDView.h"

#include <QDragEnterEvent>
#include <QPainter>

NDnDView::NDnDView(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }

void NDnDView::dragEnterEvent(QDragEnterEvent* event) {
    const Qt::DropAction offered =
        fDelegate.draggingEntered ? fDelegate.draggingEntered(event->mimeData()) : Qt::IgnoreAction;
    iShouldDrawFocusRing = offered != Qt::IgnoreAction;
    update();
    if (offered == Qt::IgnoreAction) return event->ignore();
    // The delegate's action replaces the proposed one, so it has to be set before the event is
    // accepted.
    event->setDropAction(offered);
    event->accept();
}

void NDnDView::dragLeaveEvent(QDragLeaveEvent*) {
    iShouldDrawFocusRing = false;
    update();
}

void NDnDView::dropEvent(QDropEvent* event) {
    const bool taken = fDelegate.performDragOperation && fDelegate.performDragOperation(event->mimeData());
    // Qt sends no leave event after a drop, so without this the ring would stay.
    iShouldDrawFocusRing = false;
    update();
    if (taken) event->acceptProposedAction();
    else event->ignore();
}

void NDnDView::paintEvent(QPaintEvent*) {
    if (!iShouldDrawFocusRing) return;
    constexpr int kRingInset = 2;
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // The pen is 2 wide and centred on the outline, so the inset keeps its outer half inside the
    // widget.
    painter.drawRect(rect().adjusted(kRingInset, kRingInset, -kRingInset, -kRingInset));
}
