#include "services/ui/logic/NumberField.h"

#include <cstdlib>

namespace {

bool FieldAccepts(const QString& text, int base, long long minimum, long long maximum) {
    const QByteArray bytes = text.toUtf8();
    const char* begin = bytes.constData();
    char* end = nullptr;
    const long value = std::strtol(begin, &end, base);
    // strtol clamps an overflowing number to the range's end, which the
    // bounds then refuse like any other value outside them.
    // A text that converts nothing ("-", blanks) leaves end at the start,
    // so its first character counts as left over.
    if (end == nullptr || *end != '\0') return false;
    return value >= minimum && value <= maximum;
}

}  // namespace

bool NumberFieldAccepts(const QString& text, long long minimum, long long maximum) {
    return FieldAccepts(text, 10, minimum, maximum);
}

bool OctalFieldAccepts(const QString& text, long long minimum, long long maximum) {
    return FieldAccepts(text, 8, minimum, maximum);
}
