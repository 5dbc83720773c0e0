/*
 * Maps row states, view types and counts to looks, button actions, heights and enabled menu items,
 * without keeping anything between calls. RowLookFor is the central table: RowButtonAction reads
 * its stop flag, so picture and button follow the same cases.
 */
#include "queue/QueueWindowRules.h"

#include "queue/NMTMRow.h"
#include "queue/RowStates.h"

// Each case sets only what differs from the defaults in SRowLook. Waiting therefore keeps the
// "tmwait" picture and the stop button, and an unlisted state gets the plain defaults.
SRowLook RowLookFor(int state, int kind, bool haveErrors) {
    SRowLook look;
    switch (state) {
    case kRowWaiting:
        look.statusKey = "TMSWait";
        look.dissolved = true;
        break;
    case kRowConnecting:
        look.image = "tmconnect";
        look.barIndeterminate = true;
        break;
    case kRowQuestion:
    case kRowQuestion2:
    case kRowStopped:
        look.image = "tmconnect";
        look.barIndeterminate = true;
        break;
    case kRowTransferring:
        look.image = kind == kRowUpload ? "tmarrow_up" : "tmarrow_down";
        break;
    case kRowCounting:
        look.image = "tmcount";
        look.stopButton = false;
        break;
    case kRowFinished:
        // Errors change only the picture; the row still counts as finished and offers a restart.
        look.image = haveErrors ? "tmwarning" : "tmfinished";
        look.dissolved = true;
        look.stopButton = false;
        break;
    case kRowAborted:
    case kRowFailed:
        look.image = state == kRowAborted ? "tmpause" : "tmerror";
        look.statusKey = state == kRowAborted ? "TMSAborted" : "TMSError";
        look.dissolved = true;
        look.stopButton = false;
        break;
    default:
        break;
    }
    return look;
}

int RowButtonAction(int viewType, int state) {
    if (viewType == 2) return kRowButtonStop;
    // Kind and errors affect only the picture, so fixed values do here. A failed row gives 6 in
    // view 1, but 7 in view 2 through the line above.
    return RowLookFor(state, 0, false).stopButton ? kRowButtonStop : kRowButtonRestart;
}

const char* RowButtonImage(int action) {
    return action == kRowButtonStop ? "NSStopProgressTemplate" : "NSRefreshTemplate";
}

double RowHeightFor(bool compact, int viewType, double runningViewHeight) {
    if (viewType == 2) {
        return runningViewHeight;
    }
    return compact ? kCompactRowHeight : kRowHeight;
}

bool RowIsRemovable(int state) {
    return state == kRowFinished || state == kRowFailed || state == kRowAborted;
}

bool ContextItemEnabled(int tag, const SContextState& state) {
    // Rejects -1 and an index at or past the row count, so the right-clicked state is consulted
    // only for an existing row.
    const bool rowValid = state.rightClickedRow >= 0 && state.rightClickedRow < state.rows;
    switch (tag) {
    case kContextRemoveFinished:
    case kContextShowInFolder:
    case kContextRemoveAll:
        return state.rows > 0;
    case kContextOtherTab:
        return state.rightClickedRow >= 0;
    case kContextRemove:
        return rowValid && RowIsRemovable(state.rightClickedState);
    case kContextRestart:
        return state.restartable > 0;
    case kContextRestartFailed:
        return state.failed > 0;
    case kContextCompact:
        // Always offered: a toggle that is never enabled could never be used.
        return true;
    default:
        return false;
    }
}

// Differs from RowIsRemovable at both ends: a stopped row can restart but not be removed, a
// finished one the reverse.
bool RowIsRestartable(int state) { return state == kRowStopped || state == kRowAborted || state == kRowFailed; }

int TabForAction(int value, int selectorTag) {
    // The selector's own tag 30 is swapped for its cell's tag first: 30 with cell 2 gives tab 2,
    // while a cell tag of 5 gives 0.
    if (value == kTabSelectorTag) {
        value = selectorTag;
    }
    return value >= kTabTasks && value <= kTabOptions ? value : 0;
}
