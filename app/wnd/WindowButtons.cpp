/*
 * Derives the state of both controls from a snapshot of the pane; without a pane both are enabled
 * and the disconnect image shows.
 */
#include "app/wnd/WindowButtons.h"

namespace windowbuttons {

bool RefreshEnabled(const std::optional<ButtonPane>& pane) {
    if (!pane) return true;
    if (pane->local) return !pane->localCopy && !pane->localArchive;
    return !pane->runsCommand;
}

bool DisconnectEnabled(const std::optional<ButtonPane>& pane) {
    if (!pane || !pane->local) return true;
    // For a local pane this is the exact opposite of RefreshEnabled.
    return pane->localCopy || pane->localArchive;
}

QString DisconnectImage(const std::optional<ButtonPane>& pane) {
    if (pane && (pane->local || pane->showsStop)) return QString::fromLatin1(kStopImage);
    return QString::fromLatin1(kDisconnectImage);
}

}  // namespace windowbuttons
