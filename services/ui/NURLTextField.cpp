/*
 * A label that hands its address to the desktop on a left-button release and then emits
 * linkOpened; SetAction sets that address without changing the text shown.
 */
#include "services/ui/NURLTextField.h"

#include <QDesktopServices>
#include <QMouseEvent>

NURLTextField::NURLTextField(QWidget* parent) : QLabel(parent) {
    // An address is shown as written; the click, not markup, opens it.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
}

void NURLTextField::SetColor(const QColor& color) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
}

void NURLTextField::SetAction(const QString& address) { fTarget = QUrl(address); }

void NURLTextField::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // With an empty or invalid address the click does nothing, and linkOpened is not sent.
    if (event->button() != Qt::LeftButton || !fTarget.isValid() || fTarget.isEmpty()) return;
    QDesktopServices::openUrl(fTarget);
    emit linkOpened(fTarget);
}
