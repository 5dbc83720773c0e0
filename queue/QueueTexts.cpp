/*
 * Builds the display lines from a row's getters or from a summed SQueueStatus, with the wording
 * taken from the localized strings. RowStatusText picks a prefix by row state and lets the running
 * states drop through to a longer line. StatusTexts decides which of the queue's summed figures
 * are shown at all. No state is kept here and the row is only read.
 */
#include "queue/QueueTexts.h"

#include <QStringList>

#include <algorithm>

#include "seams/Strings.h"
#include "queue/NMTMRow.h"
#include "core/TextConversions.h"
#include "queue/RowStates.h"
#include "services/NAppHelp.h"
#include "services/ui/logic/QuestionText.h"
#include "window/TransferTexts.h"

namespace {

// The time left runs in a 16-bit field.
constexpr int kTimeLeftModulo = 65536;

QString SizeText(std::uint64_t bytes) { return QString::fromStdString(FormatSize(bytes)); }

// The form with a time needs a time text on the row; without one the line falls back to the two
// sizes alone.
QString DoneOfAll(const NMTMRow& row, const seams::Strings& strings, bool withTime) {
    const QString done = SizeText(row.iCurrentSize());
    const QString all = SizeText(row.iSizeVal());
    if (withTime && !row.iTimeS().isEmpty())
        return QuestionText::Fill(strings.Localized("TaskOf1"), QStringList{done, all, row.iTimeS()});
    return QuestionText::Fill(strings.Localized("TaskOf"), QStringList{done, all});
}

QString Prefixed(const seams::Strings& strings, const char* key, const QString& text) {
    return QStringLiteral("%1 - %2").arg(strings.Localized(key), text);
}

}  // namespace

QString RowStatusText(const NMTMRow& row, const seams::Strings& strings) {
    switch (row.State()) {
        case kRowWaiting: return Prefixed(strings, "TMSWait", DoneOfAll(row, strings, false));
        case kRowFinished:
            return row.IsReady() ? Prefixed(strings, "TMSReady", SizeText(row.iSizeVal())) : SizeText(row.iSizeVal());
        case kRowAborted:
            // The order matters: a row with both skip flags set reads as skipped, not as partly
            // skipped.
            if (row.iSkipped()) return Prefixed(strings, "TMSSkipped", SizeText(row.iSizeVal()));
            if (row.iSkippedInside()) return Prefixed(strings, "TMSPartlySkipped", SizeText(row.iSizeVal()));
            return Prefixed(strings, "TMSAborted", DoneOfAll(row, strings, false));
        // Stopped and waiting for its connection to end: already says so.
        case kRowStopped: return Prefixed(strings, "TMSAborted", DoneOfAll(row, strings, false));
        case kRowFailed: return Prefixed(strings, "TMSError", DoneOfAll(row, strings, false));
        // Connecting, question, transferring and counting rows leave the switch here and get the
        // running line below.
        default: break;
    }
    QString text = DoneOfAll(row, strings, true);
    if (row.iRate() > 0) text += QStringLiteral(" \u2014 ") + window::ConvertTransRate(std::uint32_t(row.iRate()), QString());
    // While counting, the total size is unknown, so a percentage shows only in the transferring
    // state.
    if (row.Percent() >= 0 && row.State() == kRowTransferring) text += QStringLiteral(" \u2014 %1 %").arg(row.Percent());
    return text;
}

QString RowFromToText(const NMTMRow& row, const seams::Strings& strings) {
    // Both texts go into one arg call, so a "%2" inside a path is not taken for a place marker.
    return QStringLiteral("%1  %2").arg(QuestionText::Fill(strings.Localized("FromW"), row.pFrom()),
                                        QuestionText::Fill(strings.Localized("ToW"), row.pTo()));
}

SStatusTexts StatusTexts(const SQueueStatus& status, const seams::Strings& strings) {
    SStatusTexts texts;
    const std::uint64_t unfinished = status.totals[kTotalUnfinished];
    // The name shows only if the current progress also holds just one row. With three rows in it,
    // two of them finished, the count 1 is shown instead.
    if (unfinished == 1 && status.totals[kTotalInProgress] == 1)
        texts.current = status.lastName;
    else
        texts.current = QuestionText::Fill(strings.Localized("MTMtrans"), QString::number(unfinished));
    // Replaces the text chosen above when every unfinished row has a question open (2 unfinished,
    // 2 pending) or when nothing is left (0 and 0).
    if (unfinished <= std::uint64_t(status.pending))
        texts.current = strings.Localized(status.pending > 0 ? "MTMpending" : "MTMidle");
    texts.stopEnabled = unfinished > 0 || status.pending > 0;
    texts.figuresShown = unfinished > 0;
    texts.fraction = status.fraction;
    if (unfinished == 0) return texts;
    // The sum is 64-bit and the cast is not: unclamped, 5,000,000,000 would wrap to 705,032,704.
    if (status.rateSum > 0) texts.rate = window::ConvertTransRate(std::uint32_t(std::min<std::uint64_t>(status.rateSum, 0xFFFFFFFDu)), QString());
    // A question stops the clock: no time left is foreseen while it waits.
    if (status.longestTime >= 0 && status.pending == 0) {
        // A longest time of 90 with three waiting rows gives 90 + 6 = 96 seconds. The modulo keeps
        // the sum within the 16-bit cast below.
        const int seconds = (status.longestTime + status.extraSeconds) % kTimeLeftModulo;
        texts.timeLeft = QuestionText::Fill(strings.Localized("TaskOf2"), window::ConvertTimeLeft(std::uint16_t(seconds)));
    }
    return texts;
}
