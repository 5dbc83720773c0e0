/*
 * Small helpers for sheets: labels, tagged buttons, alert icons and bringing a window forward. A
 * tag is a dynamic property on the widget, written by SetTag and read by TagOf, which FindTagged
 * uses in its search.
 */
#include "services/ui/SheetParts.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVariant>

#include "seams/Strings.h"

namespace SheetParts {

QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // By default QLabel guesses the format, and text that looks like HTML would be rendered as
    // markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* MakeButton(const seams::Strings& strings, const char* key, int tag, QWidget* parent) {
    auto* button = new QPushButton(strings.Localized(key), parent);
    button->setObjectName(QString::fromLatin1(key));
    SetTag(button, tag);
    // Push buttons in a dialog are auto-default, so Enter would press the focused one. With that
    // off, Enter is left to the button the sheet makes default.
    button->setAutoDefault(false);
    return button;
}

void SetTag(QWidget* control, int tag) { control->setProperty(kTagProperty, tag); }

int TagOf(const QWidget* control) {
    const QVariant tag = control->property(kTagProperty);
    // Since -1 means no tag, it should not serve as a real one: FindTagged(root, -1) would return
    // the first untagged child.
    return tag.isValid() ? tag.toInt() : -1;
}

QWidget* FindTagged(QWidget* root, int tag) {
    // Searches at every depth but leaves out root itself, which must not be null; the first match
    // wins.
    for (QWidget* child : root->findChildren<QWidget*>())
        if (TagOf(child) == tag) return child;
    return nullptr;
}

QPixmap AlertIcon(QuestionIcon icon, const QWidget* styleFrom) {
    QStyle* style = styleFrom ? styleFrom->style() : QApplication::style();
    switch (icon) {
        case QuestionIcon::Stop:
            return style->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(kAlertIconSize);
        case QuestionIcon::Note:
            return style->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(kAlertIconSize);
        case QuestionIcon::Caution:
            return style->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(kAlertIconSize);
        case QuestionIcon::PanelDefault: {
            // The question panel's own image: the program's icon where it has one.
            const QIcon own = QApplication::windowIcon();
            if (!own.isNull()) return own.pixmap(kAlertIconSize);
            return style->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(kAlertIconSize);
        }
        case QuestionIcon::None: break;
    }
    // None ends here and gives a null pixmap.
    return {};
}

void BringToFront(QWidget* window) {
    if (!window) return;
    // The caller may pass a widget inside the window; the top-level one is what gets raised.
    window = window->window();
    // Raising alone does not restore a minimised window, so this goes first.
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
}

}  // namespace SheetParts
