// What the window shows while an engine command runs for a pane: the status
// key, the transfer icon, whether the pane is locked, and the extras (the
// tab title, a busy progress bar, the application's busy mark, a progress
// that shows only after a delay, the recent-connection entry).
#pragma once

namespace window {

struct SCommandStatus {
    const char* statusKey = nullptr;  // null: no status text
    const char* icon = nullptr;       // null: no transfer icon
    bool locks = true;
    bool tabTitle = false;
    bool progressBusy = false;
    bool busy = false;             // the application refuses idle sleep
    bool delayedProgress = false;  // the progress shows 0.5 s after the start
    bool storesRecent = false;
    bool progressBeforeIcon = false;
};

// The row of a command number; numbers with no row show nothing and lock.
SCommandStatus StatusForCommand(int command);

// Commands that leave the pane unlocked while they run.
bool CommandLeavesPaneUnlocked(int command);

// Commands that mark the application busy (transfers), so that their end
// clears the mark.
bool CommandIsBusyTransfer(int command);

}  // namespace window
