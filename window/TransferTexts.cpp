#include "window/TransferTexts.h"

namespace window {

namespace {
constexpr unsigned kSecondsPerMinute = 60;
constexpr unsigned kSecondsPerHour = 3600;
constexpr std::uint32_t kLargestByteRate = 511;
constexpr std::uint32_t kLargestKiloRate = 524287;
constexpr double kKilo = 1024.0;
constexpr double kMega = 1048576.0;
}  // namespace

QString ConvertTimeLeft(std::uint16_t seconds) {
    const unsigned s = seconds;
    if (s >= kSecondsPerHour)
        return QString::asprintf("%u:%02u:%02u", s / kSecondsPerHour, (s % kSecondsPerHour) / kSecondsPerMinute,
                                 s % kSecondsPerMinute);
    if (s >= kSecondsPerMinute)
        return QString::asprintf("%u:%02u min", s / kSecondsPerMinute, s % kSecondsPerMinute);
    return QString::asprintf("%u sec", s);
}

QString ConvertTransRate(std::uint32_t rate, const QString& linkingText) {
    if (rate == kRateFollowingLink) return linkingText;
    if (rate <= kLargestByteRate) return QString::asprintf("%.1f %s/s", double(rate), "B");
    if (rate <= kLargestKiloRate) return QString::asprintf("%.1f %s/s", rate / kKilo, "kB");
    return QString::asprintf("%.1f %s/s", rate / kMega, "MB");
}

}  // namespace window
