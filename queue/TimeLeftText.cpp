#include "queue/TimeLeftText.h"

QString TimeLeftText(int seconds) {
    if (seconds < 0) return {};
    const int hours = seconds / 3600, minutes = seconds / 60 % 60, rest = seconds % 60;
    if (hours > 0) return QString::asprintf("%d:%02d:%02d", hours, minutes, rest);
    return QString::asprintf("%d:%02d", minutes, rest);
}
