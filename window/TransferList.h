// The transfer lists of copies and moves between a local and a remote pane:
// a header entry (where the items go or come from, and how) followed by one
// entry per item. The queue gives every item its own task with a copy of the
// header.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/MacFS.h"
#include "core/XFileInfo.h"
#include "core/XString.h"
#include "engine/TransferLists.h"

class CServerInfo;

namespace transferlist {

// Queue kinds.
inline constexpr int kQueueDownload = 0;
inline constexpr int kQueueUpload = 1;

// A droplet window always transfers with this type.
inline constexpr int kDropletTransferType = 1;

// Turns a pane's name into the server's byte encoding; empty when it cannot.
using ServerName = std::function<std::string(const QString&)>;

// The folder row that received a drop; none for the pane's current folder.
struct SDestinationRow {
    std::string name;      // its path in the server's encoding
    QString displayName;   // its path relative to the pane's folder
    bool fullPath = false; // the row carries upload::kHeaderWholeFolder
};

struct SUpload {
    QStringList paths;                   // local POSIX paths
    std::optional<SDestinationRow> row;
    bool droplet = false;
    bool cut = false;
    int transferType = 1;
    ESrvTypes pathType = kSrvTypeUnix;   // the engine client's path type
    QString remotePath;                  // the pane's remote folder
    ServerName toServer;
    ESizeCalcSize sizeMode = kSizeDataLogical;
};

// One remote row: its listing entry and its path relative to the pane's folder.
struct SRemoteItem {
    const FileInfoClass* entry = nullptr;
    QString relativePath;
};

struct SDownload {
    std::vector<SRemoteItem> items;
    QString localFolder;                 // the destination folder's path
    // The caller knows the folder is there (it made it, or looked on a worker), or leaves it
    // to the engine's thread: not looked at here.
    bool folderLookedAt = false;
    std::optional<QString> srcDir;       // a remote source folder other than the shown one
    bool cut = false;
    bool droplet = false;
    int transferType = 1;
    QString remotePath;                  // the source pane's remote folder
    ServerName toServer;
};

// A copy between two remote panes: the source pane's rows into the folder
// the destination pane shows, passed directly from server to server.
struct SSiteToSite {
    std::vector<SRemoteItem> items;
    QString sourceFolder;                // the source pane's remote folder
    QString destinationFolder;           // the destination pane's remote folder
    bool cut = false;
    int transferType = 1;
    ServerName toSource;                 // the source server's encoding
    ServerName toDestination;            // the destination server's encoding
};

struct SList {
    std::unique_ptr<CFileInfoList> list;  // header first
    QString remoteFolder;
    QString localFolder;
    // Whether the pane whose current folder the transfer changes should be
    // listed again when its command ends.
    bool needRefresh = false;
};

// What the disk holds of an upload's local paths. Read on a worker: a folder's
// size may be summed, and a path may lie on a mount that never answers.
struct SLocalItems {
    bool firstThere = false;           // the first path exists
    std::vector<FileInfoClass> items;  // the paths found, in their order
};
SLocalItems ReadLocalItems(const QStringList& paths, ESizeCalcSize sizeMode);

// Nothing when the list cannot start: no paths, or one path that no longer
// exists (outside a droplet window), or no item left after skipping the
// vanished ones. Made from `found` alone, without a look at the disk.
std::optional<SList> MakeUploadList(const SUpload& upload, const SLocalItems& found);
// Both at once, for callers that may wait on the disk (off the window's thread).
std::optional<SList> MakeUploadList(const SUpload& upload);
// Nothing without items, without a destination folder or when the first row
// has no listing entry.
std::optional<SList> MakeDownloadList(const SDownload& download);
// Nothing without items or when the first row has no listing entry. The
// list goes to the destination's client; its source client gets a copy.
std::optional<SList> MakeSiteToSiteList(const SSiteToSite& copy);

// The server record the queue gets: the pane's own, or, when it holds no
// password or its protocol takes the password from the session (SFTP), a copy
// with the password (and for such a protocol the account) that the pane's
// client used for its own log-in.
std::shared_ptr<const CServerInfo> QueueServerRecord(const CServerInfo& record, const XString& clientPassword,
                                                     const XString& clientAccount);

}  // namespace transferlist
