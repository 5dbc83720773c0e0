/*
 * Settles a button's look once, in the constructor: the alternate title and the bezel flag pick a
 * point size and an alignment, which go to the font and into the style sheet.
 */
#include "controls/NColorButton.h"

#include "controls/logic/ButtonRules.h"

NColorButton::NColorButton(const QString& title, const QString& alternateTitle, bool regularSquareBezel,
                           QWidget* parent)
    : QPushButton(title, parent) {
    const SColorTitle look = ColorButtonTitle(alternateTitle, regularSquareBezel);
    QFont font = this->font();
    font.setPointSize(look.pointSize);
    setFont(font);
    setStyleSheet(QStringLiteral("QPushButton { color: white; background: #3a3a3a; text-align: %1; padding: 3px 8px; }")
                      .arg(look.leftAligned ? QStringLiteral("left") : QStringLiteral("center")));
}
