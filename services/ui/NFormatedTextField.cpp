/*
 * Colours a field's background by whether its text passes the decimal or octal range check, and
 * does nothing for a null field.
 */
#include "services/ui/NFormatedTextField.h"

#include <QLineEdit>
#include <QPalette>

#include "services/ui/logic/NumberField.h"

namespace NFormatedTextField {

namespace {

const QColor kAcceptedBackground = Qt::white;
const QColor kRefusedBackground(0xff, 0x9c, 0x9c);

// Changes the background in a copy of the field's own palette, so its other colours stay.
void Colour(QLineEdit* field, bool accepted) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, accepted ? kAcceptedBackground : kRefusedBackground);
    field->setPalette(palette);
}

}  // namespace

void ControlNumberField(QLineEdit* field, long long minimum, long long maximum) {
    if (field) Colour(field, NumberFieldAccepts(field->text(), minimum, maximum));
}

void ControlOctalField(QLineEdit* field, long long minimum, long long maximum) {
    if (field) Colour(field, OctalFieldAccepts(field->text(), minimum, maximum));
}

}  // namespace NFormatedTextField
