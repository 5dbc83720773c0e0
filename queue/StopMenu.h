// The pop-up menu of the queue's stop buttons: the stoppable rows in queue
// order (at most kStopMenuRows, then "..."), with "stop all" and a separator
// on top when more than one row is listed or the list was cut.
#pragma once

#include <QString>

#include <vector>

inline constexpr int kStopMenuRows = 21;
inline constexpr int kStopTag = 7;

struct SStopMenuItem {
    enum Kind { kRow, kStopAll, kSeparator, kMore };
    Kind kind = kRow;
    QString title;   // the row's file name, "MTMstopAll"'s text or "..."
    int row = -1;    // index into the rows given, for kRow
    int tag = 0;     // 7 for the row and stop-all items
};

// `names[i]` and `states[i]` describe row i in queue order.
std::vector<SStopMenuItem> BuildStopMenu(const std::vector<QString>& names, const std::vector<int>& states,
                                         const QString& stopAllTitle);
