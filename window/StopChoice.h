// What the window's one stop button does: which pane it acts on, whether it
// shows stop or disconnect, and what a press does to that pane (stop a local
// copy, cancel an archive job, abort the engine's command, or disconnect).
// Plain values, so the choice is tested by tables.
#pragma once

namespace window {

// A pane as the stop button sees it.
struct SStopFacts {
    int type = 0;               // 1 remote, 2 local
    bool localCopy = false;     // a local copy or move of the pane runs
    bool localZip = false;      // an archive job of the pane runs
    int command = 0;            // the engine command running (0 none)
    bool aborting = false;      // the engine is already stopping its command
};

enum class EStopAction {
    kNothing,
    kStopLocalCopy,
    kCancelArchive,
    kAbort,       // the engine's command is stopped; the pane stays connected
    kDisconnect,
};

enum class EStopTarget { kNone, kGiven, kOpposite };

struct SStopChoice {
    EStopTarget target = EStopTarget::kNone;
    EStopAction action = EStopAction::kNothing;
};

// The button's face: the pane it acts on and whether it reads "stop".
struct SStopButton {
    EStopTarget target = EStopTarget::kNone;
    bool showsStop = false;
};

bool BrowserCanBeStopped(const SStopFacts* pane);
bool BrowserCanBeDisconnected(const SStopFacts* pane);
// A press on the button for `given` (its other side `opposite`, either may be null).
SStopChoice ChooseStop(const SStopFacts* given, const SStopFacts* opposite, bool disconnect);
// What the button shows while `selected` is the current pane.
SStopButton StopButtonFor(const SStopFacts* selected, const SStopFacts* opposite);

}  // namespace window
