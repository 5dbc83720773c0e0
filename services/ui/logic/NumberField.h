// Whether a number field's text is acceptable: the whole text one base-10
// integer (an optional sign, then digits) within the range, both ends
// included.
#pragma once

#include <QString>

bool NumberFieldAccepts(const QString& text, long long minimum, long long maximum);
