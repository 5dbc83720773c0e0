// What a double click (or Return) on a pane's row does, from the pane's
// kind, the entry's attribute bits, the Alt key and the preference for
// remote files ("RemFileAction"). Plain values, tested by a table.
#pragma once

#include <cstdint>

namespace window {

enum class EDoubleClick {
    kNothing,
    kGoUp,
    kGoDown,
    kChangeToLink,  // a remote link to neither a folder nor a server: tried as a folder
    kDownload,      // the selection goes to the local disk
    kOpen,          // a remote file opened with its application
    kEdit,          // a remote file edited in the external editor
    kEnterArchive,  // an archive file, or a folder inside one, listed in the pane
    kOpenBySystem,  // a local item opened with its application
};

struct SDoubleClickFacts {
    int paneType = 0;            // 1 remote, 2 local
    std::uint32_t attributes = 0;
    bool upRow = false;          // the ".." row
    bool alt = false;            // Alt held at the click
    int remoteFileAction = 2;    // "RemFileAction"
    bool replaying = false;      // the linked pane replays the other's folder change
    bool locked = false;         // a remote pane runs a command
    bool archiveFile = false;    // a local name of a known archive type
    bool showsArchive = false;   // the local pane lists an archive already
};

EDoubleClick DoubleClickAction(const SDoubleClickFacts& facts);

}  // namespace window
