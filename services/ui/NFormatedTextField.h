// Number fields that show at a glance whether their text is acceptable.
#pragma once

class QLineEdit;

namespace NFormatedTextField {

// White background when the text reads as one base-10 integer within the
// range (both ends included; logic/NumberField.h), red otherwise; the text is
// left as it is.
void ControlNumberField(QLineEdit* field, long long minimum, long long maximum);
// The same in base 8 (permission fields).
void ControlOctalField(QLineEdit* field, long long minimum, long long maximum);

}  // namespace NFormatedTextField
