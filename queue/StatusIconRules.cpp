/*
 * Turns the queue's totals into the texts, line colour and percentage of the panel, and a queue
 * state into a picture name. PanelTexts does the main work: it fills the count line through
 * FillNumbers, words byte amounts through Bytes and leaves the rate line to RateLine. Nothing is
 * kept between calls, so the result depends on the arguments alone.
 */
#include "queue/StatusIconRules.h"

#include "services/NAppHelp.h"

namespace statusicon {

namespace {

// Each number replaces the first "%d" still left, so their order must match the format's; surplus
// numbers are dropped.
QString FillNumbers(QString format, std::initializer_list<qint64> numbers) {
    for (qint64 number : numbers) {
        const qsizetype at = format.indexOf(QLatin1String("%d"));
        if (at < 0) break;
        format.replace(at, 2, QString::number(number));
    }
    return format;
}

QString Bytes(std::uint64_t bytes) { return QString::fromStdString(NAppHelp::BytesToString(double(bytes))); }

}  // namespace

const char* StateImage(int state) {
    switch (state) {
        case kQueueIdle: return "status_green";
        case kQueueBusy: return "status_yellow";
        case kQueueIdleErrors: return "status_red";
        case kQueueBusyErrors: return "status_yellow_red";
        default: return nullptr;
    }
}

QString RateLine(const QString& rate, const QString& timeLeft, int leftLength) {
    // With leftLength 5, "3:20 left" becomes "3:20".
    const QString time =
        leftLength > 0 && timeLeft.size() >= leftLength ? timeLeft.left(timeLeft.size() - leftLength) : timeLeft;
    if (!rate.isEmpty()) return QStringLiteral("%1 - %2").arg(rate, time);
    return timeLeft.isEmpty() ? QString() : time;
}

SPanelTexts PanelTexts(const QueueTotals& t, const QString& filesFormat, const QString& rate, const QString& timeLeft,
                       int leftLength) {
    SPanelTexts texts;
    const auto files = [&] {
        // The minimum keeps the done count from falling below zero: 10 in progress with 3
        // unfinished give 7, 3 with 5 give 0.
        return FillNumbers(filesFormat, {qint64(t[kTotalInProgress] - std::min(t[kTotalUnfinished], t[kTotalInProgress])),
                                         qint64(t[kTotalInProgress]), qint64(t[kTotalFailed])});
    };
    texts.running = t[kTotalUnfinished] != 0;
    if (texts.running) {
        texts.files = files();
        texts.transferred = QStringLiteral("%1 / %2").arg(Bytes(t[kTotalTransferred]), Bytes(t[kTotalBytesAll]));
    } else if (t[kTotalInProgress] > 0) {
        texts.files = files();
    }
    // Also true when both are 0, so an empty queue without failures turns green. The empty string
    // set below clears the line, while an unset optional would leave the old text standing.
    const bool allMoved = t[kTotalTransferred] == t[kTotalBytesAll];
    if (t[kTotalFailed] > 0) {
        texts.colour = ELineColour::kRed;
        if (allMoved) texts.transferred = QString();
        else texts.rateLeft = RateLine(rate, timeLeft, leftLength);
    } else if (allMoved) {
        texts.colour = ELineColour::kGreen;
        texts.transferred = QString();
    } else {
        texts.colour = ELineColour::kLightBlue;
        texts.rateLeft = RateLine(rate, timeLeft, leftLength);
    }
    texts.percent = t[kTotalBytesAll] == 0 ? 0 : 100.0 * double(t[kTotalBytesDone]) / double(t[kTotalBytesAll]);
    return texts;
}

QString PercentText(int percent) { return QStringLiteral("%1%").arg(percent); }

}  // namespace statusicon
