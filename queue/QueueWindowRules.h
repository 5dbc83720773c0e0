// The queue window's decisions: row heights, how each row state looks, and
// which context-menu items are enabled.
#pragma once

#include <QString>

inline constexpr double kRowHeight = 34.0;
inline constexpr double kCompactRowHeight = 22.0;
// Finished, stopped and failed rows show their picture faded to this.
inline constexpr double kDissolvedAlpha = 0.6;

enum EQueueContextItem : int {
    kContextRemoveFinished = 1,
    kContextOtherTab = 2,
    kContextRemove = 3,
    kContextShowInFolder = 4,
    kContextCompact = 6,
    kContextRemoveAll = 7,
    kContextRestart = 8,        // the chosen rows that ended unfinished
    kContextRestartFailed = 9,  // every failed row
};

enum EQueueTab : int { kTabTasks = 1, kTabTranscript = 2, kTabOptions = 3 };
// The tab selector's own tag: it takes the tag of its selected cell.
inline constexpr int kTabSelectorTag = 30;

struct SRowLook {
    // The list picture (the program's image names).
    const char* image = "tmwait";
    bool dissolved = false;
    // A stop button, else a restart button.
    bool stopButton = true;
    bool barIndeterminate = false;
    // The key of the status text's first part; empty for the plain sizes.
    const char* statusKey = "";
};

// `haveErrors`: a server error was shown for the row.
SRowLook RowLookFor(int state, int kind, bool haveErrors);

// What a row's button does: the running view's button always stops
// (MTMRowStop, value 7), whatever the state; the shared view's button stops
// a waiting row and restarts (MTMRowRefresh, value 6) one that has ended.
inline constexpr int kRowButtonRestart = 6;
inline constexpr int kRowButtonStop = 7;
int RowButtonAction(int viewType, int state);
// The button's image for that action.
const char* RowButtonImage(int action);

// A row's height: the running view's own height for rows that show one.
double RowHeightFor(bool compact, int viewType, double runningViewHeight);

struct SContextState {
    int rows = 0;
    // The right-clicked row of the task table (-1 none) and its state.
    int rightClickedRow = -1;
    int rightClickedState = 0;
    // The chosen rows that Restart takes, and the failed rows of the queue.
    int restartable = 0;
    int failed = 0;
};
bool ContextItemEnabled(int tag, const SContextState& state);
// The remove item acts only on finished, aborted and failed rows.
bool RowIsRemovable(int state);
// Restart takes rows that ended before they were done: stopped, aborted, failed.
bool RowIsRestartable(int state);

// The tab a value of the tab action shows; 0 for values that choose none.
int TabForAction(int value, int selectorTag);
