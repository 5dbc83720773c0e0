#include "window/PaneTransfers.h"
#include "window/PaneLocation.h"

#include <strings.h>

#include <QDir>
#include <QFileInfo>

#include "seams/Required.h"
#include "seams/TransferQueue.h"
#include "browser/BrowserTypes.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "seams/UStringQt.h"
#include "core/PathUtil.h"
#include "core/ServerInfo.h"
#include "engine/FtpClient.h"
#include "engine/SitePeerRequest.h"
#include "window/ClientFacts.h"

using browser::NFileBrowser;
using browser::NFileBrowserRow;

namespace {

ESrvTypes PathTypeOf(const NFileBrowser& pane) { return window::ClientFactsOf(pane).pathType; }

// Both panes on one account, the items going into the folder they are in:
// every item would be read and written at once; a server that locks the file
// waits for ever, and a stop then deletes the only copy.
bool OneFolderOfOneAccount(NFileBrowser& source, NFileBrowser& destination, const QString& into) {
    const CServerInfo& from = source.ConnectInfo();
    const CServerInfo& to = destination.ConnectInfo();
    return from.protocol == to.protocol && strcasecmp(from.addr.c_str(), to.addr.c_str()) == 0 &&
           from.user == to.user && source.RemotePath() == into;
}

}  // namespace

bool PaneTransfers::PairsSiteToSite(const NFileBrowser& pane) {
    return window::LocationOf(pane).onServer && pane.Ftp() && pane.ClientConnected() &&
           sitetosite::CanPair(*pane.Ftp());
}

transferlist::ServerName PaneTransfers::ServerNames(const NFileBrowser& pane) const {
    return [&pane](const QString& text) { return pane.RealFileName(text); };
}

PaneTransfers::PaneTransfers(Services services) : fServices(std::move(services)) {
    seams::Require(fServices.statusOf, "a window's transfers", "the panes' status lines");
    seams::Require(fServices.transferType, "a window's transfers", "the transfer type");
    seams::Require(fServices.issue, "a window's transfers", "the command gate");
}

bool PaneTransfers::Queue(int command, transferlist::SList list, NFileBrowser& pane) {
    seams::TransferHandOver transfer;
    transfer.command = command;
    const window::SClientFacts facts = window::ClientFactsOf(pane);
    transfer.server = transferlist::QueueServerRecord(pane.ConnectInfo(), facts.password, facts.account);
    transfer.items = std::shared_ptr<const CFileInfoList>(std::move(list.list));
    transfer.localFolder = list.localFolder;
    transfer.remoteFolder = list.remoteFolder;
    if (!fServices.queue.handOver(transfer)) return false;
    if (PaneStatusLine* line = fServices.statusOf(pane)) fServices.notice.NotifyOfAddedItem(*line);
    return true;
}

bool PaneTransfers::CopyLocalFilesToRemoteFromArray(const QStringList& paths,
                                                    const std::optional<transferlist::SDestinationRow>& row,
                                                    NFileBrowser& pane, bool cut) {
    transferlist::SUpload upload;
    upload.paths = paths;
    upload.row = row;
    upload.cut = cut;
    upload.transferType = fServices.transferType();
    upload.pathType = PathTypeOf(pane);
    upload.remotePath = pane.RemotePath();
    upload.toServer = ServerNames(pane);
    if (upload.paths.isEmpty()) return false;
    // The items are looked at on the pane's worker: they may lie on a mount that
    // hangs, and a folder's size may be summed. The list is made when they come.
    pane.LookAtDisk([this, alive = std::weak_ptr<int>(fAlive), &pane, upload]() -> std::function<void()> {
        auto found = std::make_shared<transferlist::SLocalItems>(transferlist::ReadLocalItems(upload.paths, upload.sizeMode));
        return [this, alive, &pane, upload, found] {
            if (alive.expired()) return;
            auto list = transferlist::MakeUploadList(upload, *found);
            if (list && list->needRefresh) pane.SetRelistMark(true);
            // Nothing went to the queue (the items vanished, or it refused them): heard, as a refused copy is.
            if (!list || !Queue(kPutOneItemCommand, std::move(*list), pane)) fServices.notice.NotifyOfNothingAdded();
        };
    });
    return true;
}

bool PaneTransfers::CopyRemoteFilesToLocal(const std::vector<NFileBrowserRow*>& rows, NFileBrowser& pane,
                                           const QString& localFolder, const std::optional<QString>& srcDir,
                                           bool cut, bool folderLookedAt) {
    if (!window::LocationOf(pane).onServer) return false;
    transferlist::SDownload download;
    for (const NFileBrowserRow* row : rows)
        if (row) download.items.push_back({row->iItemID, row->RelativePath()});
    download.localFolder = localFolder;
    // Made now from the rows, which may change; the folder is looked for below.
    download.folderLookedAt = true;
    download.srcDir = srcDir;
    download.cut = cut;
    download.transferType = fServices.transferType();
    download.remotePath = pane.RemotePath();
    download.toServer = ServerNames(pane);
    auto list = transferlist::MakeDownloadList(download);
    if (!list) return false;
    if (folderLookedAt) {
        pane.SetRelistMark(list->needRefresh);
        return Queue(kGetOneItemCommand, std::move(*list), pane);
    }
    // Whether the folder is there is asked on the pane's worker: it may lie on a mount that hangs.
    auto made = std::make_shared<transferlist::SList>(std::move(*list));
    pane.LookAtDisk([this, alive = std::weak_ptr<int>(fAlive), &pane, localFolder, made]() -> std::function<void()> {
        const bool there = QFileInfo(localFolder).isDir();
        return [this, alive, &pane, there, made] {
            if (alive.expired()) return;
            if (there) pane.SetRelistMark(made->needRefresh);
            // No folder to put them in, or the queue refused them: heard, as a refused copy is.
            if (!there || !Queue(kGetOneItemCommand, std::move(*made), pane)) fServices.notice.NotifyOfNothingAdded();
        };
    });
    return true;
}

bool PaneTransfers::CopyRemoteFilesToRemote(const std::vector<NFileBrowserRow*>& rows, NFileBrowser& source,
                                            NFileBrowser& destination, bool cut, const NFileBrowserRow* into) {
    if (&source == &destination || !PairsSiteToSite(source) || !PairsSiteToSite(destination)) return false;
    if (into && !into->iItemID) return false;
    // Onto a folder row the items go into that folder, below the one the destination shows.
    const QString folder =
        into ? seams::ToQString(pathutil::StringByAppendingRemotePathComponent(
                   seams::ToUString(destination.RemotePath()), seams::ToUString(into->RelativePath()),
                   PathTypeOf(destination)))
             : destination.RemotePath();
    if (OneFolderOfOneAccount(source, destination, folder)) return false;
    transferlist::SSiteToSite copy;
    for (const NFileBrowserRow* row : rows)
        if (row) copy.items.push_back({row->iItemID, row->RelativePath()});
    copy.sourceFolder = source.RemotePath();
    copy.destinationFolder = folder;
    copy.cut = cut;
    copy.transferType = fServices.transferType();
    copy.toSource = ServerNames(source);
    copy.toDestination = ServerNames(destination);
    auto list = transferlist::MakeSiteToSiteList(copy);
    if (!list) return false;
    browser::SCommandParam param;
    param.list = std::shared_ptr<const CFileInfoList>(std::move(list->list));
    // The source goes with the command: it may be a pane of another window.
    destination.CommandState().siteToSiteSource = &source;
    if (!fServices.issue(cmdSiteToSite, param, destination)) return false;
    // The destination lists its own folder at the end; an open folder row is listed too.
    if (into) destination.ListingRequest(QLatin1String(browser::kTagRelist) + into->RelativePath());
    return true;
}

bool PaneTransfers::UpDownCopy(NFileBrowser& source, NFileBrowser& destination, bool cut) {
    const std::vector<NFileBrowserRow*> selected = source.SelectedRows();
    if (selected.empty()) return false;
    if (window::LocationOf(source).onServer && window::LocationOf(destination).onServer)
        return CopyRemoteFilesToRemote(selected, source, destination, cut);
    if (window::LocationOf(source).onServer) {
        // A plain local pane receives the selection in the folder it shows.
        if (!window::LocationOf(destination).diskFolder) return false;
        return CopyRemoteFilesToLocal(selected, source, QString::fromStdString(destination.CurrentDirSpec().path),
                                      std::nullopt, cut);
    }
    if (window::LocationOf(source).showsLocalFolders) {
        if (!window::LocationOf(destination).onServer) return false;
        QStringList paths;
        for (const NFileBrowserRow* row : selected)
            if (row->iItemID && row->iItemID->spec) paths << QString::fromStdString(row->iItemID->spec->path);
        return CopyLocalFilesToRemoteFromArray(paths, std::nullopt, destination, cut);
    }
    return false;
}
