/*
 * Reduces the row figures to sums and derives the main state and badge from such counts.
 * CountStatus calls CountTotals first and then makes its own pass for the rates, times and
 * questions, as its fraction needs the finished byte totals. Rows outside the current progress
 * still count as unfinished or failed but add no bytes.
 */
#include "queue/QueueTotals.h"

#include "queue/RowStates.h"

QueueTotals CountTotals(const std::vector<SRowFigures>& rows) {
    QueueTotals totals{};
    for (const SRowFigures& row : rows) {
        if (IsUnfinished(row.state)) ++totals[kTotalUnfinished];
        if (row.currProgress) {
            totals[kTotalBytesAll] += row.size;
            ++totals[kTotalInProgress];
            if (row.state == kRowTransferring || row.state == kRowCounting) {
                totals[kTotalBytesDone] += row.currentSize;
                totals[kTotalTransferred] += row.currentSize;
            } else if (row.state >= kRowFinished && row.state <= kRowFailed) {
                // An ended row counts in full as done, so the fraction can still reach 1. A row of
                // 100 bytes aborted at 30 adds 100 here but only 30 to the bytes transferred.
                totals[kTotalBytesDone] += row.size;
                totals[kTotalTransferred] += row.state == kRowFinished ? row.size : row.currentSize;
            }
        }
        if (row.state == kRowFailed) ++totals[kTotalFailed];
    }
    return totals;
}

EMainState MainStateFor(bool anyUnfinished, bool anyFailed) {
    if (anyUnfinished) return anyFailed ? kQueueBusyErrors : kQueueBusy;
    return anyFailed ? kQueueIdleErrors : kQueueIdle;
}

QString BadgeText(std::uint64_t unfinished) {
    return unfinished == 0 ? QString() : QString::asprintf("%i", int(unfinished));
}

SQueueStatus CountStatus(const std::vector<SRowFigures>& rows) {
    SQueueStatus status;
    status.totals = CountTotals(rows);
    for (const SRowFigures& row : rows) {
        if (HasPendingQuestion(row.state)) ++status.pending;
        if (!IsUnfinished(row.state)) continue;
        status.lastName = row.fileName;
        // The start value is -1, so rows with an unknown time never replace it.
        if (row.time > status.longestTime) status.longestTime = row.time;
        if (row.rate > 0) status.rateSum += std::uint64_t(row.rate);
        if (row.state != kRowTransferring && row.state != kRowCounting)
            status.extraSeconds += kExtraSecondsPerWaitingRow;
    }
    const auto all = status.totals[kTotalBytesAll];
    // Rows of size 0 can leave the total at 0, so the division is guarded.
    if (status.totals[kTotalUnfinished] > 0 && all != 0)
        status.fraction = double(status.totals[kTotalBytesDone]) / double(all);
    return status;
}
