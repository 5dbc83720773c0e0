// Whether a number field's text is acceptable: read as the C library's
// strtol reads it (leading blanks and a sign allowed; an empty text reads
// 0), nothing may follow the number, and the value must lie within the
// range, both ends included.
#pragma once

#include <QString>

bool NumberFieldAccepts(const QString& text, long long minimum, long long maximum);
// The same in base 8: "17" is 15, and "18" is refused (8 is no octal digit).
bool OctalFieldAccepts(const QString& text, long long minimum, long long maximum);
