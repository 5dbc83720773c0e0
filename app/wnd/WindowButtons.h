// Whether the window's refresh and stop/disconnect controls are enabled for
// the current pane, and which image the stop/disconnect control shows.
#pragma once

#include <QString>

#include <optional>

struct ButtonPane {
    bool local = false;
    bool localCopy = false;     // a local copy runs for the pane
    bool localArchive = false;  // an archive job runs for the pane
    bool runsCommand = false;   // an engine command runs
    bool showsStop = false;     // a remote pane showing its stop state
};

namespace windowbuttons {

inline constexpr const char* kStopImage = "mainStop";
inline constexpr const char* kDisconnectImage = "mainDisc";

bool RefreshEnabled(const std::optional<ButtonPane>& pane);
bool DisconnectEnabled(const std::optional<ButtonPane>& pane);
QString DisconnectImage(const std::optional<ButtonPane>& pane);

}  // namespace windowbuttons
