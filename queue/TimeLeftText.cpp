#include "queue/TimeLeftText.h"

#include "services/NAppHelp.h"

QString TimeLeftText(int seconds) {
    if (seconds < 0) return {};
    // The program's one rule for times left.
    return QString::fromStdString(NAppHelp::ConvertTimeLeft(static_cast<std::uint16_t>(seconds & 0xFFFF)));
}
