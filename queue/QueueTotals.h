// The queue's counts over its rows: the six totals the status icon reads,
// the main state, the badge text and what the status line shows.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// What the counts read of one row.
struct SRowFigures {
    int state = 0;
    bool currProgress = false;  // counts in the current progress
    std::uint64_t size = 0;
    std::uint64_t currentSize = 0;
    int time = -1;              // seconds left, -1 unknown
    int rate = -1;              // bytes per second, -1 unknown
    QString fileName;
};

enum ETotal : std::size_t {
    kTotalUnfinished = 0,    // rows in states 0 to 5
    kTotalInProgress = 1,    // rows counting in the current progress
    kTotalBytesDone = 2,     // bytes done for the progress fraction
    kTotalBytesAll = 3,      // bytes in all
    kTotalFailed = 4,        // rows in state 9
    kTotalTransferred = 5,   // bytes really transferred
    kTotalCount = 6,
};
using QueueTotals = std::array<std::uint64_t, kTotalCount>;

QueueTotals CountTotals(const std::vector<SRowFigures>& rows);

// 1 idle, 2 busy, 3 idle with failures, 4 busy with failures.
enum EMainState : int { kQueueIdle = 1, kQueueBusy = 2, kQueueIdleErrors = 3, kQueueBusyErrors = 4 };
EMainState MainStateFor(bool anyUnfinished, bool anyFailed);
inline bool IsIdle(int mainState) { return mainState == kQueueIdle || mainState == kQueueIdleErrors; }

// The number of unfinished rows as "%i"; empty when there is none.
QString BadgeText(std::uint64_t unfinished);

// The status line's figures from the same pass: the name of the last
// unfinished row, the largest time left (-1 none), the summed positive
// rates, the rows with a question pending and the extra seconds (2 for each
// unfinished row neither transferring nor counting).
struct SQueueStatus {
    QueueTotals totals{};
    QString lastName;
    int longestTime = -1;
    std::uint64_t rateSum = 0;
    int pending = 0;
    int extraSeconds = 0;
    double fraction = 0;  // done / all while rows are unfinished
};
inline constexpr int kExtraSecondsPerWaitingRow = 2;
SQueueStatus CountStatus(const std::vector<SRowFigures>& rows);
