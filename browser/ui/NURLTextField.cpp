/*
 * A label that acts as a link: it changes its text colour while the pointer is over it, and a left
 * click runs its action or opens its URL.
 */
#include "browser/ui/NURLTextField.h"

#include <QDesktopServices>
#include <QMouseEvent>

namespace browser {

// fColor keeps the text colour found at construction, which leaveEvent puts back.
NURLTextField::NURLTextField(QWidget* parent)
    : QLabel(parent), fColor(palette().color(QPalette::WindowText)), fOpener(&QDesktopServices::openUrl) {
    setCursor(Qt::PointingHandCursor);
}

QColor NURLTextField::TextColor() const { return palette().color(QPalette::WindowText); }

void NURLTextField::ShowColor(const QColor& color) {
    QPalette shown = palette();
    shown.setColor(QPalette::WindowText, color);
    setPalette(shown);
}

void NURLTextField::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    if (window() && window()->isActiveWindow()) ShowColor(LitColor());
}

void NURLTextField::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    ShowColor(fColor);
}

void NURLTextField::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    // An action, when set, takes the click in place of the URL.
    if (fAction) {
        fAction(this);
        return;
    }
    if (fUrl.isValid() && fOpener) fOpener(fUrl);
}

}  // namespace browser
