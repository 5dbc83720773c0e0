// Number fields that show at a glance whether their text is acceptable.
#pragma once

class QLineEdit;

namespace NFormatedTextField {

// White background when the whole text is a base-10 integer within the
// range (both ends included), red otherwise; the text is left as it is.
void ControlNumberField(QLineEdit* field, long long minimum, long long maximum);

}  // namespace NFormatedTextField
