#include "services/ui/NFormatedTextField.h"

#include <QLineEdit>
#include <QPalette>

#include "services/ui/logic/NumberField.h"

namespace NFormatedTextField {

namespace {

const QColor kAcceptedBackground = Qt::white;
const QColor kRefusedBackground(0xff, 0x9c, 0x9c);

}  // namespace

void ControlNumberField(QLineEdit* field, long long minimum, long long maximum) {
    if (!field) return;
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, NumberFieldAccepts(field->text(), minimum, maximum) ? kAcceptedBackground
                                                                                       : kRefusedBackground);
    field->setPalette(palette);
}

}  // namespace NFormatedTextField
