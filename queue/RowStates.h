// The states of a queued row, how a requested state change is taken, and how
// the queue counts rows by state.
#pragma once

enum ERowState : int {
    kRowWaiting = 0,
    kRowConnecting = 1,
    kRowQuestion = 2,
    kRowQuestion2 = 3,  // set by nothing; counted like kRowQuestion
    kRowTransferring = 4,
    kRowCounting = 5,   // data flows, total size unknown
    kRowFinished = 6,
    kRowStopped = 7,
    kRowAborted = 8,
    kRowFailed = 9,
};

// Unfinished: 0 to 5. Active (holding a parallel slot): 1 to 4.
inline bool IsUnfinished(int state) { return state >= kRowWaiting && state <= kRowCounting; }
inline bool IsActive(int state) { return state >= kRowConnecting && state <= kRowTransferring; }
inline bool HasPendingQuestion(int state) { return state == kRowQuestion || state == kRowQuestion2; }
// The states the stop menu and "stop all" act on: unfinished, not connecting.
inline bool IsStoppable(int state) { return IsUnfinished(state) && state != kRowConnecting; }
// Finished, aborted or failed: its command has ended.
inline bool HasEnded(int state) { return state == kRowFinished || state == kRowAborted || state == kRowFailed; }

// What a request to go from `current` to `requested` does.
struct SRowStateChange {
    bool answer = false;   // what SetState answers
    bool changed = false;  // whether the state is stored (and the queue told)
    int state = 0;         // the state afterwards
};
// The same state answers NO. A stopped row takes only aborted, failed and
// waiting (a restart); anything else leaves it stopped and answers YES. A
// row whose command has ended takes no running state (1 to 5) nor stopped:
// only a restart (waiting) or another end. A row with a question pending
// never counts as finished: 6 becomes 8.
SRowStateChange RowStateChange(int current, int requested);
