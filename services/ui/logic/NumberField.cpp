#include "services/ui/logic/NumberField.h"

bool NumberFieldAccepts(const QString& text, long long minimum, long long maximum) {
    qsizetype digitsFrom = text.startsWith(u'-') || text.startsWith(u'+') ? 1 : 0;
    if (digitsFrom >= text.size()) return false;
    for (qsizetype i = digitsFrom; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9') return false;
    bool ok = false;
    const long long value = text.toLongLong(&ok, 10);
    return ok && value >= minimum && value <= maximum;
}
