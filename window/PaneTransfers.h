// Copies between the panes of a document window: uploads and downloads
// become transfer lists handed to the transfer queue, one task per item, and
// the pane whose items were queued shows the queued notice; a copy between
// two FTP panes goes from server to server on the panes' own clients.
// Drops, pastes and the copy-to-the-other-pane action all come here.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "browser/CommandParam.h"
#include "window/AddedItemNotice.h"
#include "window/TransferList.h"

namespace seams {
class TransferQueue;
}

namespace browser {
class NFileBrowser;
class NFileBrowserRow;
}

class PaneTransfers {
public:
    // Engine commands of queued transfers.
    static constexpr int kGetOneItemCommand = 42;
    static constexpr int kPutOneItemCommand = 43;

    // All required.
    struct Services {
        seams::TransferQueue& queue;
        AddedItemNotice& notice;
        // The status line of a pane; null for a pane the window does not hold.
        std::function<PaneStatusLine*(browser::NFileBrowser&)> statusOf;
        // The window's transfer type (1 to 3).
        std::function<int()> transferType;
        // The window's command gate: true when the command begins on the pane
        // (now or after its keep-alive).
        std::function<bool(int command, const browser::SCommandParam& param, browser::NFileBrowser& pane)> issue;
    };

    explicit PaneTransfers(Services services);

    // Whether the pane can take either end of a copy from server to server:
    // a connected remote pane whose client pairs. The drop rules, this copy
    // and the hand-over of the source all ask this.
    static bool PairsSiteToSite(const browser::NFileBrowser& pane);

    // Local POSIX paths to a remote pane: into the row's folder, or the
    // pane's current folder without a row. The paths are looked at on the
    // pane's worker and queued when it answers (a beep when none is left):
    // true once asked.
    bool CopyLocalFilesToRemoteFromArray(const QStringList& paths,
                                         const std::optional<transferlist::SDestinationRow>& row,
                                         browser::NFileBrowser& pane, bool cut);
    // Remote rows of `pane` into a local folder. `srcDir`: the remote folder
    // the rows came from when it is not the one the pane shows.
    // `folderLookedAt`: the caller found `localFolder` there on a worker;
    // else the pane's worker looks for it and the list made now is queued
    // when it answers (a beep when the folder is gone): true once asked.
    bool CopyRemoteFilesToLocal(const std::vector<browser::NFileBrowserRow*>& rows, browser::NFileBrowser& pane,
                                const QString& localFolder, const std::optional<QString>& srcDir, bool cut,
                                bool folderLookedAt = false);
    bool CopyRemoteFilesToLocal(const std::vector<browser::NFileBrowserRow*>& rows, browser::NFileBrowser& pane,
                                const QString& localFolder) {
        return CopyRemoteFilesToLocal(rows, pane, localFolder, std::nullopt, false);
    }

    // Remote rows of `source` into the folder `destination` shows, or into
    // its folder row `into`, directly between the two servers (the
    // destination's client asks for the source's). False when either pane
    // cannot pair.
    bool CopyRemoteFilesToRemote(const std::vector<browser::NFileBrowserRow*>& rows, browser::NFileBrowser& source,
                                 browser::NFileBrowser& destination, bool cut,
                                 const browser::NFileBrowserRow* into = nullptr);

    // Copies the source pane's selection to the other pane: uploads from a
    // local pane to a remote one, downloads from a remote pane into the
    // folder a local pane shows, server to server between two remote panes
    // (`cut`: a move, which only that copy knows yet). False when nothing
    // was started.
    bool UpDownCopy(browser::NFileBrowser& source, browser::NFileBrowser& destination, bool cut = false);

private:
    bool Queue(int command, transferlist::SList list, browser::NFileBrowser& pane);
    transferlist::ServerName ServerNames(const browser::NFileBrowser& pane) const;

    Services fServices;
    // What the pane's worker found is queued only while this is still there.
    std::shared_ptr<int> fAlive = std::make_shared<int>(0);
};
