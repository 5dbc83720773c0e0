// A place whose items are copied out and in by the place itself (an archive: members are extracted,
// items are added to its file), never by their paths on the disk: the copy to the other pane, the
// drops onto it and the drags out of it reach the place through this interface, as its features
// (PaneLocation::addsDroppedItems, dragsOutCopies) say, and never ask what the place is.
#pragma once

#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace browser {
class NFileBrowser;
}

namespace window {

class PlaceItems {
public:
    virtual ~PlaceItems() = default;
    // The local items at `paths` join the level `pane` shows, as the pane's command.
    virtual bool AddPaths(browser::NFileBrowser& pane, const std::vector<std::string>& paths) = 0;
    // The items selected in `pane` are copied into the folder `destination` shows (a local one, or
    // a connected server's); false when nothing started.
    virtual bool CopyOut(browser::NFileBrowser& pane, browser::NFileBrowser& destination) = 0;
    // The items selected in the local pane `source` join the level `pane` shows.
    virtual bool CopyIn(browser::NFileBrowser& source, browser::NFileBrowser& pane) = 0;
    // The remote items selected in `source` are fetched by its own client (`fetch`: the names, the
    // local folder; false when nothing began) and then join the level `pane` shows.
    using RemoteFetch = std::function<bool(const QStringList& names, const QString& folder)>;
    virtual bool CopyRemoteIn(browser::NFileBrowser& source, browser::NFileBrowser& pane, const RemoteFetch& fetch) = 0;
};

}  // namespace window
