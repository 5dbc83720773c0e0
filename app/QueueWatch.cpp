/*
 * Turns the queue's signals into a status line for the document windows and a busy mark for the
 * program. Each status change takes a fresh snapshot, which StatusOf() converts without using the
 * object's state.
 */
#include "app/QueueWatch.h"

#include "app/DocumentWindows.h"
#include "queue/NMTM.h"
#include "queue/QueueTotals.h"
#include "seams/Required.h"
#include "window/TransferTexts.h"

QueueWatch::QueueWatch(NMTM& queue, DocumentWindows& windows, std::function<void(bool running)> setTransfer,
                       QString leftLabel, QString linkingText, QObject* parent)
    : QObject(parent),
      fQueue(queue),
      fWindows(windows),
      fSetTransfer(std::move(setTransfer)),
      fLeftLabel(std::move(leftLabel)),
      fLinkingText(std::move(linkingText)) {
    seams::Require(fSetTransfer, "the queue's watch", "the busy mark (setTransfer)");
    connect(&fQueue, &NMTM::statusChanged, this, &QueueWatch::Changed);
    // One mark for the whole queue, held while any of its rows runs.
    connect(&fQueue, &NMTM::busyChanged, this, [this](bool busy) {
        // A repeated signal must not set the mark again: setTransfer hears only real changes, and
        // fBusy tells the destructor whether the mark is still held.
        if (busy == fBusy) return;
        fBusy = busy;
        fSetTransfer(busy);
    });
}

QueueWatch::~QueueWatch() {
    // A mark still held is given back, or it would outlast the watch that could clear it.
    if (fBusy) fSetTransfer(false);
}

browser::SPaneStatus QueueWatch::StatusOf(const SQueueStatus& status, const QString& leftLabel,
                                          const QString& linkingText) {
    browser::SPaneStatus shown;
    if (status.totals[kTotalUnfinished] == 0) return shown;
    shown.text = status.lastName;
    // A question stops the clock: no time left is foreseen while it waits.
    if (status.longestTime >= 0 && status.pending == 0) {
        shown.leftLabel = leftLabel;
        shown.timeText = window::ConvertTimeLeft(std::uint16_t((status.longestTime + status.extraSeconds) & 0xFFFF));
    }
    // The sum is capped at 4294967293 before the cast, so a larger one does not wrap round to a
    // small rate.
    if (status.rateSum > 0)
        shown.rateText = window::ConvertTransRate(std::uint32_t(std::min<std::uint64_t>(status.rateSum, 0xFFFFFFFDu)),
                                                  linkingText);
    // The fraction becomes a whole percentage, cut and not rounded: 0.427 gives 42. At zero or
    // below it is -1 instead of 0.
    shown.progress = status.fraction > 0 ? int(status.fraction * 100.0) : -1;
    return shown;
}

void QueueWatch::Changed() {
    const SQueueStatus status = fQueue.Status();
    fWindows.ShowQueueStatus(StatusOf(status, fLeftLabel, fLinkingText));
}
