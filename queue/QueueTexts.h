// The texts the queue shows: a row's status line, and the status view's
// lines over the whole queue. Sizes, rates and times are the window's own
// texts, so that the panes, the rows and the status view read alike.
#pragma once

#include <QString>

#include "queue/QueueTotals.h"

class NMTMRow;
namespace seams { class Strings; }

// A row's status line by its state: waiting, the bytes done of all with the
// time left, the rate and the percent while it runs, the total when it has
// finished ("done" a moment later), or why it ended.
QString RowStatusText(const NMTMRow& row, const seams::Strings& strings);
// Where the row's item comes from and goes to.
QString RowFromToText(const NMTMRow& row, const seams::Strings& strings);

struct SStatusTexts {
    QString current;    // the one file, the count of unfinished rows, or pending/idle
    QString rate;       // the summed rate; empty when nothing moves
    QString timeLeft;   // "TaskOf2" with the time left; empty when unknown
    double fraction = 0;
    bool stopEnabled = false;
    bool figuresShown = false;  // rate and time left show only while rows are unfinished
};
SStatusTexts StatusTexts(const SQueueStatus& status, const seams::Strings& strings);
