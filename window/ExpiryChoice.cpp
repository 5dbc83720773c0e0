/*
 * Splits a span of seconds into days, hours and minutes with a matching text key, puts such
 * numbers into a format, and cuts a chosen moment to whole seconds or 0. No state is shared.
 */
#include "window/ExpiryChoice.h"

namespace window {

namespace {

constexpr int kMinute = 60;
constexpr int kHour = 3600;
constexpr int kDay = 86400;
constexpr int kMinutesAnHour = 60;
constexpr int kHoursADay = 24;

}  // namespace

// Hours and minutes are remainders, days are not: 93784 seconds gives TimeMsg3 with 1, 2, 3, and
// 43260 gives TimeMsg2 with 12, 1.
SExpiryText ExpiryText(double secondsAhead) {
    const auto s = static_cast<std::int32_t>(secondsAhead);
    const int minutes = (s / kMinute) % kMinutesAnHour;
    const int hours = (s / kHour) % kHoursADay;
    const int days = s / kDay;
    if (s >= kDay) return {"TimeMsg3", {days, hours, minutes}};
    if (hours > 0) return {"TimeMsg2", {hours, minutes}};
    return {"TimeMsg1", {minutes}};
}

std::int64_t ExpiryAnswer(bool accepted, double chosenSince1970) {
    if (!accepted) return 0;
    const auto seconds = static_cast<std::int64_t>(chosenSince1970);
    return seconds < kLeastExpiry ? 0 : seconds;
}

std::string FillNumbers(const std::string& format, const std::vector<int>& numbers) {
    std::string text;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd') {
            // A format with more "%d" than numbers shows "?" for the rest; surplus numbers are
            // ignored.
            text += next < numbers.size() ? std::to_string(numbers[next++]) : "?";
            ++i;
            continue;
        }
        text += format[i];
    }
    return text;
}

}  // namespace window
