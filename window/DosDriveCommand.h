// The drive button of a pane on a server with DOS paths: a sheet asks for a
// drive, and the pane changes to that drive's root on the server.
#pragma once

#include <QString>

#include <optional>

#include "window/CommandFamily.h"

namespace window {

class DosDriveCommand final : CommandFamily {
public:
    static constexpr const char* kPromptKey = "MsgDosDrive";

    explicit DosDriveCommand(MainWndFtp& layer) : CommandFamily(layer) {}

    // The root a typed drive names: its first character as typed, a colon and
    // a backslash. None for an empty entry, which ends the sheet as Cancel.
    static std::optional<QString> DrivePath(const QString& typed);

    // Asks for the drive; OK with a drive changes the pane to its root.
    void Ask(browser::NFileBrowser& pane);
    // The sheet's end: true when the folder change began.
    bool ChangeDrive(browser::NFileBrowser* pane, int code, const QString& typed);
};

}  // namespace window
