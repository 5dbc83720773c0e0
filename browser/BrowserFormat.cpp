/*
 * Builds the texts for sizes, durations and times, and strips, tests or joins the strings of
 * listing requests. Dates and clock times come from CMacFS as CString and are converted to QString
 * here. No function keeps state between calls, so their order does not matter.
 */
#include "browser/BrowserFormat.h"

#include "browser/BrowserTypes.h"
#include "browser/UnitsText.h"
#include "core/CString.h"
#include "core/MacFS.h"
#include "core/TextConversions.h"
#include "services/NAppHelp.h"

namespace browser {

namespace {

constexpr std::int64_t kSecondsPerHour = 3600;
constexpr std::int64_t kSecondsPerMinute = 60;

}  // namespace

QString ConvertSize(std::uint64_t bytes) {
    return QString::fromStdString(FormatSize(bytes));
}

QString ConvertSizeToTime(std::int32_t seconds) {
    // A negative duration (a corrupt listing) shows as zero rather than as
    // negative fields.
    const std::int64_t total = seconds < 0 ? 0 : seconds;
    // 3725 seconds split into 1, 2 and 5 and give "01:02:05"; two digits are only a minimum, so
    // 360000 seconds give "100:00:00".
    const std::int64_t hours = total / kSecondsPerHour;
    const std::int64_t minutes = (total % kSecondsPerHour) / kSecondsPerMinute;
    const std::int64_t rest = total % kSecondsPerMinute;
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(hours),
                             static_cast<long long>(minutes), static_cast<long long>(rest));
}

QString ConvertDateTime(const plat::UTCDateTime* time, const SDateTextOptions& options) {
    if (!options.column || time == nullptr) return QString();
    if (time->highSeconds == 0 && time->lowSeconds == 0) return QString();
    QString datePart, timePart;
    if (options.date) {
        CString text;
        CMacFS::UTCDateToString(*time, text, 0);
        datePart = QStringOf(text);
    }
    if (options.time) {
        CString text;
        CMacFS::UTCTimeToString(*time, text, options.seconds);
        timePart = QStringOf(text);
    }
    // With both parts switched off, timePart is still empty here, so the result is an empty
    // string.
    if (options.date && options.time) return datePart + u' ' + timePart;
    if (options.date) return datePart;
    return timePart;
}

QString ConvertDateTimeFull(const plat::UTCDateTime& time) {
    CString date, clock;
    CMacFS::UTCDateToString(time, date, 0);
    CMacFS::UTCTimeToString(time, clock, true);
    return QStringOf(date) + u' ' + QStringOf(clock);
}

QString SubfolderWithoutPrefix(const QString& request) {
    // Both tags are kTagLength characters long, so one cut serves either; only one leading tag is
    // removed.
    if (request.startsWith(QLatin1String(kTagExpand)) ||
        request.startsWith(QLatin1String(kTagRelist)))
        return request.mid(kTagLength);
    return request;
}

bool HasExpandTag(const QString& request) {
    return request.startsWith(QLatin1String(kTagExpand));
}

QString JoinPathComponent(const QString& base, const QString& component) {
    if (base.isEmpty()) return component;
    if (component.isEmpty()) return base;
    QString joined = base;
    // Exactly one slash is kept at the joint: "a/" and "/b" give "a/b". An empty side has already
    // returned the other unchanged, so "" and "/b" keep the leading slash.
    if (!joined.endsWith(u'/')) joined += u'/';
    joined += component.startsWith(u'/') ? component.mid(1) : component;
    return joined;
}

}  // namespace browser
