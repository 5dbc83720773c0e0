#include "window/StopChoice.h"

namespace window {

namespace {

constexpr int kRemote = 1;
constexpr int kLocal = 2;
constexpr int kConnectCommand = 1;
constexpr int kLoginCommand = 3;
constexpr int kKeepAliveCommand = 28;

// What a press does to the pane it acts on.
EStopAction ActionOn(const SStopFacts& pane, bool disconnect) {
    if (pane.type == kLocal) {
        if (disconnect) return EStopAction::kNothing;
        if (pane.localCopy) return EStopAction::kStopLocalCopy;
        if (pane.localZip) return EStopAction::kCancelArchive;
        return EStopAction::kNothing;
    }
    // Connecting and logging in cannot be stopped half way, and a second
    // press while the first stop is still under way gives up the connection.
    if (pane.command != 0 && !pane.aborting && pane.command != kConnectCommand && pane.command != kLoginCommand &&
        !disconnect)
        return EStopAction::kAbort;
    return EStopAction::kDisconnect;
}

}  // namespace

bool BrowserCanBeStopped(const SStopFacts* pane) {
    if (!pane) return false;
    if (pane->type == kLocal && (pane->localCopy || pane->localZip)) return true;
    if (pane->type != kRemote) return false;
    return pane->command != 0 && pane->command != kKeepAliveCommand;
}

bool BrowserCanBeDisconnected(const SStopFacts* pane) { return pane && pane->type == kRemote; }

SStopChoice ChooseStop(const SStopFacts* given, const SStopFacts* opposite, bool disconnect) {
    if (!given) return {};
    auto passes = [disconnect](const SStopFacts* pane) {
        return disconnect ? BrowserCanBeDisconnected(pane) : BrowserCanBeStopped(pane);
    };
    const SStopFacts* chosen = nullptr;
    EStopTarget target = EStopTarget::kNone;
    // An idle connected pane is disconnected by a stop.
    if (passes(given) || (!disconnect && BrowserCanBeDisconnected(given))) {
        chosen = given;
        target = EStopTarget::kGiven;
    } else if (passes(opposite)) {
        chosen = opposite;
        target = EStopTarget::kOpposite;
    }
    if (!chosen) return {};
    const EStopAction action = ActionOn(*chosen, disconnect);
    if (action == EStopAction::kNothing) return {};
    return {target, action};
}

SStopButton StopButtonFor(const SStopFacts* selected, const SStopFacts* opposite) {
    if (!selected) return {};
    const bool stops = BrowserCanBeStopped(selected);
    const bool disconnects = BrowserCanBeDisconnected(selected);
    SStopButton button{EStopTarget::kGiven, stops || !disconnects};
    if (stops || disconnects) return button;
    // An idle local pane beside a busy or connected one acts on that one.
    if (BrowserCanBeStopped(opposite)) return {EStopTarget::kOpposite, true};
    if (BrowserCanBeDisconnected(opposite)) return {EStopTarget::kOpposite, false};
    return button;
}

}  // namespace window
