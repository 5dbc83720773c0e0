// What the command layer keeps of one pane between its commands: how it was
// connected, where its log-in stands, the command waiting for the keep-alive,
// what the pane's engine left at its last end (message 4), and the folder
// sizes and permission change asked of it. The pane owns it; the command
// layer reads and writes it.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "browser/CommandParam.h"
#include "browser/FolderSizeQueue.h"
#include "seams/Scheduler.h"

#include "core/ServerInfo.h"

struct CommandResult;
class CFileInfoList;
class FileInfoClass;
class InfoRequester;
class ZIziClient;

namespace browser {

class NFileBrowser;

struct SPaneCommandState {
    int connectType = 0;
    bool clearPassword = false;
    bool login = false;  // from a successful log-in until the first folder change ended
    bool setDefPerm = false;
    bool useSelectRemoteOn = false;
    bool useOfflineBrowsing = false;
    bool listOfflineOptimize = false;
    // The folder shown is what a stopped or broken listing left: the status
    // line says so until a listing of it ends whole.
    bool listingIncomplete = false;
    std::string remoteHome;
    seams::Scheduler::TimerId delayedProgress = seams::Scheduler::kNoTimer;
    // An automatic reconnection was spent on the failing command.
    bool reconnectSpent = false;
    // The WebDAV log-in retry of this connect attempt was spent.
    bool webDavRetried = false;
    // The command kept across the last reconnection was run again.
    bool keptCommandRerun = false;
    // A command asked for while the keep-alive ran, begun once it ends.
    std::optional<std::pair<int, SCommandParam>> afterKeepAlive;
    // What the pane's engine left at the end of its last command (message 4).
    std::shared_ptr<const CommandResult> result;
    // Open the next folder without listing it.
    bool stopAfterCwd = false;
    // The folder was entered through a link: the client's folder shortcut
    // does not hold for it.
    bool cwdOnLink = false;
    // The drive letter of a DOS server's folder; empty when none.
    QString driveLetter;
    // Folder sizes asked one after another, and the window waiting for a
    // permission or owner change (one at a time).
    FolderSizeQueue sizes;
    InfoRequester* infoPerm = nullptr;
    // The Find window that takes the hits of the pane's remote search, a batch at a time; true: taken.
    std::function<bool(const CFileInfoList& hits)> findHits;
    // Local items copied to the pane while it logged in: uploaded into the
    // folder the log-in opens, once it is shown.
    QStringList uploadsAfterLogIn;
    // Items asked for download while the pane logged in: fetched one after
    // another, once the folder the log-in opens is shown.
    struct SDownloadAfterLogIn {
        QString name;
        QString localFolder;
        int transferType = 0;
    };
    std::vector<SDownloadAfterLogIn> downloadsAfterLogIn;
    // The log-in's folder is a path that may name a file: called, once, when
    // the server says it is no folder (a URL's file is downloaded then).
    std::function<void()> ifNotAFolder;
    // A working connection that a new connect replaces: kept until the new
    // one logs in, and given back to the pane, in its folder, when it fails.
    struct SStandby {
        std::shared_ptr<ZIziClient> engine;
        CServerInfo info;
        QString path;
        bool editable = true;
    };
    std::optional<SStandby> standby;
    // The pane whose items the pane's copy from server to server fetches, in
    // this window or another: its client is handed over when the engine asks.
    QPointer<NFileBrowser> siteToSiteSource;
};

}  // namespace browser
